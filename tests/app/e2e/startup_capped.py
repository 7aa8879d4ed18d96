"""The program started under a limit on its address space (ulimit -v), on a virtual X server with private
folders, with a document named on the command line.

usage: startup_capped.py PROGRAM MIB
Under a limit of MIB MiB, which leaves the program room, it shows its one window with the document open,
stays up and closes cleanly, leaving no start marker."""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.dont_write_bytecode = True
from single_instance import run_case, shown, wait_for  # noqa: E402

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


def main():
    run_case(case, lambda s: with_room(s, int(case) * MiB))


if __name__ == "__main__":
    main()
