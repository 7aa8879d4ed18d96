// The toolkit's own worker threads, which its painter and image code share large fills, conversions and
// scaling among while the calling thread waits for every part.
#pragma once

// Makes every worker of the toolkit's global pool now and keeps them for the program's life. The pool
// otherwise makes a worker when work comes and lets it go after a while idle; a worker that cannot be
// made then (no address space or memory left for its stack, as when a huge document has taken what the
// process may have) leaves its part of a fill unrun, and the window's next repaint waits for it for ever.
// Call once, on the UI thread, before the first window paints; later calls do nothing.
void NKeepToolkitWorkers();
