"""The program started under a limit on its address space (ulimit -v), on a virtual X server with private
folders, with a document named on the command line.

usage: startup_capped.py PROGRAM CASE
CASE: MIB      under a limit of MIB MiB, which leaves the program room, it shows its one window with the
               document open, stays up and closes cleanly, leaving no start marker
      refused  under 512 MiB, too little for the program but enough for a box, it opens no main window:
               it says on its output and in a box how much it has and needs, and ends with status 1 when
               the box is closed, leaving no start marker
      floor    under exactly the limit it says it needs, without the display's graphics driver and with it,
               it shows its window, opens a photo (4000 x 3000, 21 MB of PNG) and closes cleanly; under one
               MiB less it is refused with the box and the words
      stacks   the limit it needs grows with the processors by the stacks of the threads it makes for each
               (its two pools' workers and the toolkit's) and holds those of its other threads: with stacks
               of 1 MiB (ulimit -s 1024), 3 MiB a processor; with 8 MiB or unlimited stacks, cut to 2 MiB
               under a limit, 6 MiB a processor
      web      with its start-up page and the web engine's sandbox switched off by the user, under 1536
               MiB, too little for the engine: the program starts without its pages, says why, and closes
               cleanly
      gl       with the display's graphics driver, as a desktop has it, under several limits below the one
               it needs: each start is refused with the box and the words, none ends on a signal
      threads  with PRELOAD (failing_threads) preloaded, the system gives no more threads from the moment
               the window's menu bar is made, under 2048 MiB and under no limit: each start shows its window
               or is refused with the box, and never waits with neither
      bus      with PRELOAD (no_room_after_app) preloaded, the address space is used up once the
               application object exists, under 2048 MiB: the start is refused with the box and its words,
               ending with status 1, and never waits with neither

usage: startup_capped.py PROGRAM threads|bus PRELOAD"""
import os
import random
import re
import resource
import struct
import subprocess
import sys
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.dont_write_bytecode = True
from single_instance import fail, run_case, session_windows, shown, wait_for  # noqa: E402

MiB = 1 << 20

program_path = os.path.abspath(sys.argv[1])

case = sys.argv[2]


def with_room(s, cap):
    x = s.server()
    p = s.start(x, s.files["a.qvp"], cap=cap)
    try:
        shown(s, p)
    except SystemExit:
        print("under a limit of %d MiB the program ended with %s" % (cap // MiB, p.poll()))
        raise
    wait_for(lambda: s.documents() == [s.files["a.qvp"]], 15, "the document to open")
    s.finish()


def ended(p, seconds):
    try:
        return p.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        fail("program %d did not end within %d seconds" % (p.pid, seconds))


def output(p):
    with open(p.log) as f:
        return f.read()


def marker_left(s):
    return os.path.exists(os.path.join(s.data, "_Abort.dat"))


NEEDS = re.compile(r"its address space is limited to (\d+) MiB \(ulimit -v\), and it needs at least (\d+) MiB")


def refused_in_a_box(s, cap, extra_env=None):
    """Starts the program under cap bytes, too few: it must say so on its output and in its one box (no
    main window), and end with status 1 once the box is closed as a window manager closes it. Returns the
    MiB it says it needs."""
    x = s.server()
    p = s.start(x, s.files["a.qvp"], cap=cap, extra_env=extra_env)
    wait_for(lambda: p.poll() is not None or session_windows(p), 30, "a box or the end of the start")
    said = output(p)
    found = NEEDS.search(said)
    if not found or int(found.group(1)) != cap // MiB:
        fail("under %d MiB the program did not say it was refused: ended with %s, said %r"
             % (cap // MiB, p.poll(), said))
    titles = [w.get_wm_name() for w in session_windows(p)]
    if p.poll() is not None or titles != ["Kestvormel"]:
        fail("under %d MiB the refusal showed windows %s (ended with %s)" % (cap // MiB, titles, p.poll()))
    x.close(p.pid)
    code = ended(p, 15)
    if code != 1:
        fail("the refused start ended with %s" % code)
    if marker_left(s):
        fail("the refused start left a start marker")
    # Its end is checked: the session's own check at the finish wants status 0 of the programs it closes.
    s.processes.remove(p)
    return int(found.group(2))


def refused(s):
    refused_in_a_box(s, 512 * MiB)


def photo(s):
    """Writes a picture of a photo's size and weight into the session's home: 4000 x 3000 RGB, some 21 MB
    of PNG (noise in the low four bits of each sample, which deflate cannot squeeze much), and returns its path."""
    path = os.path.join(s.home, "photo.png")
    width, height = 4000, 3000
    noise = random.Random(1180).randbytes(width * 3 * height).translate(bytes(b & 0x0F for b in range(256)))
    raw = b"".join(b"\0" + noise[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))
    return path


def opens_at(s, x, cap, picture, label, extra_env=None):
    """Starts the program under cap bytes with picture: its window shows and the picture opens, no box."""
    p = s.start(x, picture, cap=cap, extra_env=extra_env)
    try:
        shown(s, p)
        wait_for(lambda: s.documents() == [picture], 30, "%s to open %s" % (os.path.basename(picture), label))
    except SystemExit:
        print("%s, under %d MiB the program ended with %s: %r" % (label, cap // MiB, p.poll(), output(p)))
        raise
    windows = [w.get_wm_name() for w in session_windows(p)]
    if len(windows) != 1:
        fail("%s, under %d MiB the open of %s showed windows %s: %r" % (label, cap // MiB, picture, windows, output(p)))
    x.close(p.pid)
    ended(p, 15)
    s.processes.remove(p)


def floor(s):
    """The limit the program says it needs lets it start and open a photo, without the graphics driver and
    with it."""
    picture = photo(s)
    x = s.server()
    for label, env in (("without the graphics driver", None), ("with the graphics driver", WITH_DRIVER)):
        need = refused_in_a_box(s, 512 * MiB, env)
        below = refused_in_a_box(s, (need - 1) * MiB, env)
        if below != need:
            fail("%s the start needs %d MiB under one limit and %d MiB under another" % (label, need, below))
        for _ in range(3):
            opens_at(s, x, need * MiB, picture, label, env)
        if env is None:
            plain = need
        elif need <= plain:
            fail("with the graphics driver the start says it needs %d MiB, no more than the %d without it"
                 % (need, plain))
    s.finish()


def stacks(s):
    """The MiB the program says it needs on 1, 2 and 4 processors under several limits on a thread's stack;
    started with no display, it says so on its output only and ends at once."""
    everyone = sorted(os.sched_getaffinity(0))
    if len(everyone) < 4:
        fail("the case needs 4 processors, this machine lets it have %d" % len(everyone))
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(HOME=s.home, XDG_CONFIG_HOME=os.path.join(s.home, "config"),
               XDG_DATA_HOME=os.path.join(s.home, "data"), XDG_RUNTIME_DIR=s.runtime)

    def need(processors, stack):
        def limit():
            os.sched_setaffinity(0, everyone[:processors])
            hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
            resource.setrlimit(resource.RLIMIT_STACK, (stack, hard))
            resource.setrlimit(resource.RLIMIT_AS, (512 * MiB, resource.getrlimit(resource.RLIMIT_AS)[1]))
        done = subprocess.run([program_path, s.files["a.qvp"]], env=env, cwd=s.home, preexec_fn=limit,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        said = done.stdout.decode("utf-8", "replace")
        found = NEEDS.search(said)
        if done.returncode != 1 or not found:
            fail("on %d processors with %s stacks under 512 MiB the program ended with %s and said %r"
                 % (processors, stack, done.returncode, said))
        return int(found.group(2))

    # Each processor adds three stacks (a worker of each of the two pools and one of the toolkit's); the
    # threads made once whatever the processors (the display's reader, the session bus's, the sequential
    # pool's and the libraries') add eight more. Under a limit every thread's stack is cut to 2 MiB where
    # the system's is larger: the 8 MiB of a desktop's default, and an unlimited stack.
    base = need(1, 1 << 20)
    unlimited = resource.RLIM_INFINITY
    for stack, label, stack_mib in ((1 << 20, "1 MiB", 1), (8 << 20, "8 MiB", 2), (unlimited, "unlimited", 2)):
        figures = [need(n, stack) for n in (1, 2, 4)]
        growth = (figures[1] - figures[0], figures[2] - figures[0])
        if growth != (3 * stack_mib, 9 * stack_mib):
            fail("with %s stacks the program needs %s MiB on 1, 2 and 4 processors: its floor does not grow by "
                 "three stacks of %d MiB a processor" % (label, figures, stack_mib))
        if figures[0] - base != 11 * (stack_mib - 1):
            fail("on one processor the program needs %d MiB with %s stacks and %d MiB with 1 MiB stacks: the "
                 "difference is not the eleven stacks of the threads it makes (three for the processor, eight "
                 "others) grown to %d MiB" % (figures[0], label, base, stack_mib))
    if marker_left(s):
        fail("a refused start left a start marker")


# The variable the cases set to keep the graphics driver out, empty: the toolkit takes the display's own.
WITH_DRIVER = {"QT_XCB_GL_INTEGRATION": ""}


def gl(s):
    """The software driver, loaded into the room a limit leaves, frees a block twice when that room runs
    out as it loads, or dereferences what it never got: a box that loads it ends the program on a signal."""
    need = refused_in_a_box(s, 512 * MiB, WITH_DRIVER)
    for below in (10, 26, 66, 126):
        refused_in_a_box(s, (need - below) * MiB, WITH_DRIVER)


START_REFUSED = "The program could not start: the system gave it no more memory or no more threads"


def threads(s, preload):
    """The toolkit's session bus answers from a thread of its own, made at its first question; a question
    whose thread could not be made waits for ever. From the menu bar on the preload lets no thread be made."""
    for cap in (2048 * MiB, None):
        x = s.server()
        p = s.start(x, s.files["a.qvp"], cap=cap, extra_env={"LD_PRELOAD": preload})
        under = "under %d MiB" % (cap // MiB) if cap else "under no limit"
        try:
            wait_for(lambda: p.poll() is not None or session_windows(p), 60, "a window or a box " + under)
        except SystemExit:
            print("the start %s shows neither its window nor a box: %r" % (under, output(p)))
            raise
        titles = [w.get_wm_name() for w in session_windows(p)]
        if p.poll() is not None:
            fail("the start %s ended with %s and showed nothing: %r" % (under, p.returncode, output(p)))
        if titles == ["Kestvormel"]:
            if START_REFUSED not in output(p):
                fail("the box %s came without the words: %r" % (under, output(p)))
            x.close(p.pid)
            if ended(p, 15) != 1:
                fail("the refused start %s ended with %s" % (under, p.returncode))
            s.processes.remove(p)
        elif titles != ["Kestvormel (64bit)"]:
            fail("the start %s shows windows %s" % (under, titles))
    s.finish()


def bus(s, preload):
    """The toolkit's session bus answers from a thread of its own, made at its first question, and a question
    whose thread could not be made waits for ever; the window's build, and the box that says it failed, ask
    it. With the preload no room is left once the application object exists but what the program held for
    the bus's thread and for the box: the start is refused with the box, and never waits with neither."""
    x = s.server()
    p = s.start(x, s.files["a.qvp"], cap=2048 * MiB, extra_env={"LD_PRELOAD": preload})
    try:
        wait_for(lambda: p.poll() is not None or session_windows(p), 60, "a box or the end of the start")
    except SystemExit:
        print("with no room after the application object the start shows nothing: %r" % output(p))
        raise
    titles = [w.get_wm_name() for w in session_windows(p)]
    if p.poll() is not None or titles != ["Kestvormel"] or START_REFUSED not in output(p):
        fail("with no room after the application object the start ended with %s, showed %s and said %r"
             % (p.poll(), titles, output(p)))
    x.close(p.pid)
    if ended(p, 15) != 1:
        fail("the refused start ended with %s" % p.returncode)
    s.processes.remove(p)
    if marker_left(s):
        fail("the refused start left a start marker")


def web(s):
    x = s.server()
    p = s.start(x, "--no-sandbox", s.files["a.qvp"], cap=1536 * MiB, start_page=True)
    shown(s, p)
    wait_for(lambda: s.documents() == [s.files["a.qvp"]], 15, "the document to open")
    want = "Web pages are off: the limit on the address space (1536 MiB, ulimit -v) leaves the web engine too little room"
    said = output(p)
    if want not in said:
        fail("the program did not say why its pages are off: %r" % said)
    s.finish()


def main():
    if case == "refused":
        run_case(case, refused)
    elif case == "web":
        run_case(case, web)
    elif case == "floor":
        run_case(case, floor)
    elif case == "stacks":
        run_case(case, stacks)
    elif case == "gl":
        run_case(case, gl)
    elif case == "threads":
        run_case(case, lambda s: threads(s, os.path.abspath(sys.argv[3])))
    elif case == "bus":
        run_case(case, lambda s: bus(s, os.path.abspath(sys.argv[3])))
    else:
        run_case(case, lambda s: with_room(s, int(case) * MiB))


if __name__ == "__main__":
    main()
