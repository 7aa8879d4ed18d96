"""Waits for a top-level window of the given process on the X display and sends it WM_DELETE_WINDOW,
as a window manager does when the user closes the window.

usage: close_window.py PID TIMEOUT [SETTLE [CHECK...]]
Once the first window shows, the process is left SETTLE seconds (default 1) to finish its start; it must
still run then and show exactly one window (no dialog), and CHECK, when given, is run as a command and must
succeed within 15 seconds. Exit status 0 once the process has exited after a close, 1 on timeout, 2 when the process ended on
its own, 3 when it showed more than its window, 4 when the check failed."""
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.protocol import event


def windows_of(d, root, pid):
    pid_atom = d.intern_atom("_NET_WM_PID")
    found = []
    stack = [root]
    while stack:
        w = stack.pop()
        try:
            prop = w.get_full_property(pid_atom, X.AnyPropertyType)
            attrs = w.get_attributes()
            children = w.query_tree().children
        except Exception:
            continue
        if prop and prop.value and int(prop.value[0]) == pid and attrs.map_state == X.IsViewable:
            found.append(w)
        stack.extend(children)
    return found


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            # A process that has exited but not been waited for is a zombie: it is gone for this purpose.
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def main():
    pid = int(sys.argv[1])
    deadline = time.time() + float(sys.argv[2])
    settle = float(sys.argv[3]) if len(sys.argv) > 3 else 1.0
    check = sys.argv[4:]
    d = display.Display()
    root = d.screen().root
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    status = None
    while time.time() < deadline:
        if not alive(pid):
            return 0 if status is not None else 2
        targets = windows_of(d, root, pid)
        if targets:
            if status is None:
                # Let the program finish its start before it is looked at and asked to close.
                time.sleep(settle)
                if not alive(pid):
                    print("the program ended on its own after its window showed")
                    return 2
                shown = windows_of(d, root, pid)
                status = 0
                if len(shown) != 1:
                    print("the program shows %d windows, not only its main window" % len(shown))
                    status = 3
                elif check:
                    # A loaded machine (a sanitizer build) may need longer to open what it was given.
                    until = time.time() + 15
                    while subprocess.call(check, stdout=subprocess.DEVNULL) != 0:
                        if time.time() > until or not alive(pid):
                            status = 4
                            break
                        time.sleep(0.5)
            for w in windows_of(d, root, pid):
                msg = event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
                w.send_event(msg, event_mask=X.NoEventMask)
            d.flush()
            # A window that comes up after the close (the main window after an early one, on a loaded
            # machine) is closed in turn, as a user would close it.
            for _ in range(20):
                if not alive(pid):
                    return status
                time.sleep(0.1)
            continue
        time.sleep(0.2)
    return 1


if __name__ == "__main__":
    sys.exit(main())
