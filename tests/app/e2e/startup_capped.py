"""The program started under a limit on its address space (ulimit -v), on a virtual X server with private
folders, with a document named on the command line.

usage: startup_capped.py PROGRAM CASE
CASE: MIB      under a limit of MIB MiB, which leaves the program room, it shows its one window with the
               document open, stays up and closes cleanly, leaving no start marker
      refused  under 512 MiB, too little for the toolkit's own libraries, it opens no window and ends at
               once with status 1, saying on its output how much it has and needs
      web      with its start-up page and the web engine's sandbox switched off by the user, under 1536
               MiB, too little for the engine: the program starts without its pages, says why, and closes
               cleanly
      late     on four processors under 992 MiB it passes that check but runs out while its window is
               made: it says so in a box and on its output, ends with status 1 when the box is closed, and
               leaves no start marker for the next start to take for a crash"""
import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.dont_write_bytecode = True
from single_instance import fail, run_case, session_windows, shown, wait_for  # noqa: E402

MiB = 1 << 20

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


def refused(s):
    x = s.server()
    p = s.start(x, s.files["a.qvp"], cap=512 * MiB)
    code = ended(p, 20)
    said = output(p)
    want = "The program could not start: its address space is limited to 512 MiB (ulimit -v), and it needs at least "
    if code != 1 or want not in said:
        fail("under 512 MiB the program ended with %s and said %r" % (code, said))
    if marker_left(s):
        fail("the refused start left a start marker")


def late(s):
    # The room a start needs grows with the processors' worker threads; on four of them this limit passes
    # the check at the start and runs out while the window is made.
    os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:4])
    x = s.server()
    p = s.start(x, s.files["a.qvp"], cap=992 * MiB)
    wait_for(lambda: p.poll() is not None or session_windows(p), 30, "a window or the end of the start")
    if p.poll() is None:
        time.sleep(1.5)
    said = output(p)
    if "The program could not start: the system gave it no more memory or no more threads" not in said:
        fail("the start under 992 MiB on four processors was not refused (pick a lower limit for this case): "
             "ended with %s" % p.poll())
    x.close(p.pid)
    code = ended(p, 15)
    if code != 1:
        fail("the refused start ended with %s" % code)
    if marker_left(s):
        fail("the refused start left its start marker")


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
    elif case == "late":
        run_case(case, late)
    else:
        run_case(case, lambda s: with_room(s, int(case) * MiB))


if __name__ == "__main__":
    main()
