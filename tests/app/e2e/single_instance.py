"""The program as the desktop starts it when several files are opened: one process per file, on a virtual X
server, with private home, XDG and runtime folders per case, a file browser stand-in on PATH that records
every call (the program opens its data folder in it after a failed start), and the documents read back from
the auto-save side files each open document keeps (their whole content is the document's path).

usage: single_instance.py PROGRAM CASE
CASE: handover   a start with a.qvp, then a start with b.png and c.qvp (one relative), then a bare start:
                 the later starts end with 0 and the first program holds all three documents
      at_once    two starts at the same instant, one file each: one process with both documents
      two_displays  two programs that do run on one data folder (another display each): neither takes
                 the other's start marker for a crash nor offers the other's auto-save for recovery
      crash      kill -9 of the only program: the next start offers its auto-save
      signals    SIGTERM, then SIGHUP and SIGINT while the offer of the auto-save waits for an answer: each
                 leaves no lock, socket or temporary folder, and the next start offers the document again
      warning    a start with a file that is not there: the first program's warning shows on top of its
                 window (no window manager here keeps a dialog over its window)
      order      a start with three files handed to a running program: they open in the order given
      leftovers  no program: the reading of what an ended virtual X server left, on planted files
Every case: no file browser started (but where a crash is meant), no empty side file left after the close,
no start marker, lock, socket or temporary folder of the programs left, and nothing of the virtual X
servers left in /tmp."""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
# The helper module is imported from the source tree, which keeps no compiled copy of it.
sys.dont_write_bytecode = True
from close_window import alive, windows_of  # noqa: E402
from Xlib import X, display  # noqa: E402
from Xlib.protocol import event  # noqa: E402

resources = os.path.join(here, "..", "..", "..", "resources")
program = os.path.abspath(sys.argv[1])
case = sys.argv[2]


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def wait_for(condition, seconds, what):
    until = time.time() + seconds
    while time.time() < until:
        if condition():
            return
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def bound(path):
    """Whether a live socket of any process is bound to the Unix socket path."""
    try:
        with open("/proc/net/unix") as f:
            next(f)
            return any(line.split()[-1] == path for line in f if len(line.split()) >= 8)
    except OSError:
        return False


def server_leftovers(root, number, pid, socket_id):
    """What the ended server of display number, process pid, listening on the socket of (device, inode)
    socket_id, left in root: its lock (one naming its pid) and its socket (the file it listened on, no live
    socket bound to it). What another server made there since is that server's."""
    left = []
    lock = os.path.join(root, ".X%s-lock" % number)
    try:
        with open(lock) as f:
            owner = int(f.read().strip())
    except (OSError, ValueError):
        owner = None
    if owner == pid:
        left.append(lock)
    # The file system may give a new server's socket the inode this one's had: a bound one is not left.
    socket = os.path.join(root, ".X11-unix", "X" + number)
    try:
        st = os.lstat(socket)
        if socket_id is not None and (st.st_dev, st.st_ino) == socket_id and not bound(socket):
            left.append(socket)
    except OSError:
        pass
    return left


class Xserver:
    def __init__(self, root):
        self.log = open(os.path.join(root, "xvfb-%d.log" % id(self)), "w")
        read, write = os.pipe()
        # The server picks a free display and writes its number: parallel runs never race for one.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
            pass_fds=[write], stdout=self.log, stderr=self.log)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                fail("the virtual X server did not start")
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()
        # The server listens once it has written its number: its socket is known by its inode from here on,
        # apart from one another server makes at the same path after this one has ended.
        try:
            st = os.lstat("/tmp/.X11-unix/X" + number.decode().strip())
            self.socket = (st.st_dev, st.st_ino)
        except OSError:
            self.socket = None
        self.display = display.Display(self.name)

    def windows(self, pid):
        return windows_of(self.display, self.display.screen().root, pid)

    def close(self, pid):
        """Closes every window of pid the way a window manager does, until the process ends."""
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        until = time.time() + 30
        while alive(pid) and time.time() < until:
            for w in self.windows(pid):
                w.send_event(event.ClientMessage(window=w, client_type=protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                             event_mask=X.NoEventMask)
            self.display.flush()
            time.sleep(0.3)

    def stop(self):
        """Ends the server as its own shutdown wants it: SIGTERM, so that it removes its socket and lock file
        (SIGKILL leaves them in /tmp, where only their owner may remove them). What it leaves all the same is
        removed, and returned."""
        try:
            self.display.close()
        except Exception:
            pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        number = self.name[1:]
        # Once this server has ended, another test's server may take its free display at once, or be ending
        # there itself: what is there then is that server's (a lock naming another pid, a socket of another
        # inode) and stays.
        left = server_leftovers("/tmp", number, self.process.pid, self.socket)
        for path in left:
            try:
                os.remove(path)
            except OSError:
                pass
        return left


class Session:
    """One user's home, data and runtime folders, a recording file browser, and the programs started."""

    def __init__(self):
        self.root = tempfile.mkdtemp()
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "runtime")
        self.tmp = os.path.join(self.root, "tmp")
        self.runtimes = [self.runtime]
        for d in ("home/config", "home/data", "home/cache", "bin", "runtime", "tmp"):
            os.makedirs(os.path.join(self.root, d))
        os.chmod(self.runtime, 0o700)
        self.data = os.path.join(self.home, "data", "Kestvormel", "Kestvormel")
        os.makedirs(self.data)
        with open(os.path.join(self.data, "Network.ini"), "w") as f:
            f.write("[General]\nprimaryHost=127.0.0.1:1\nsecondaryHost=127.0.0.1:1\nsketchHost=127.0.0.1:1\n")
        self.calls = os.path.join(self.root, "browser-calls")
        stub = os.path.join(self.root, "bin", "xdg-open")
        with open(stub, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' % self.calls)
        os.chmod(stub, 0o755)
        self.files = {}
        for name, source in (("a.qvp", "images_brush/preset_canvas.qvp"), ("b.png", "images_brush/bb_star.png"),
                             ("c.qvp", "images_brush/preset_canvas.qvp")):
            self.files[name] = os.path.join(self.home, name)
            shutil.copy(os.path.join(resources, source), self.files[name])
        self.servers = []
        self.processes = []

    def server(self):
        s = Xserver(self.root)
        self.servers.append(s)
        return s

    def start(self, server, *files, runtime=None, cap=None, start_page=False, extra_env=None):
        """Starts the program with files; cap, when given, limits its address space to so many bytes;
        start_page shows the start-up page (on the loopback hosts, which refuse); extra_env sets variables
        over the case's own."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(DISPLAY=server.name, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"), XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   XDG_RUNTIME_DIR=runtime or self.runtime, TMPDIR=self.tmp, QT_QPA_PLATFORM="xcb",
                   QT_XCB_GL_INTEGRATION="none",
                   KV_NO_START_PAGE="1", PATH=os.path.join(self.root, "bin") + ":" + os.environ.get("PATH", ""))
        if start_page:
            del env["KV_NO_START_PAGE"]
        if extra_env:
            env.update(extra_env)
        if runtime and runtime not in self.runtimes:
            self.runtimes.append(runtime)
        log = open(os.path.join(self.root, "program-%d.log" % len(self.processes)), "w")
        limit = None
        if cap is not None:
            def limit():
                resource.setrlimit(resource.RLIMIT_AS, (cap, resource.getrlimit(resource.RLIMIT_AS)[1]))
        p = subprocess.Popen([program] + list(files), cwd=self.home, env=env, stdout=log, stderr=subprocess.STDOUT,
                             preexec_fn=limit)
        p.server = server
        p.log = log.name
        self.processes.append(p)
        return p

    def autosave(self):
        return os.path.join(self.data, "autosave")

    def side_files(self):
        folder = self.autosave()
        if not os.path.isdir(folder):
            return {}
        found = {}
        for name in os.listdir(folder):
            if name.endswith("_auto_save_path.txt"):
                try:
                    with open(os.path.join(folder, name), "rb") as f:
                        found[name] = f.read().decode("utf-8", "replace")
                except OSError:
                    pass
        return found

    def documents(self):
        return sorted(v for v in self.side_files().values() if v)

    def browser_calls(self):
        if not os.path.exists(self.calls):
            return []
        with open(self.calls) as f:
            return f.read().splitlines()

    def show_logs(self):
        for p in self.processes:
            print("--- program %d (%s) ---" % (p.pid, p.log))
            with open(p.log) as f:
                sys.stdout.write(f.read())

    def finish(self):
        """Closes every program still running, then checks what they left."""
        for p in self.processes:
            if p.poll() is None:
                p.server.close(p.pid)
        for p in self.processes:
            try:
                code = p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                fail("program %d did not end after its window was closed" % p.pid)
            if code != 0 and code != -getattr(p, "ended_by", signal.SIGKILL):
                fail("program %d ended with %d" % (p.pid, code))
        empty = [n for n, v in self.side_files().items() if not v]
        if empty:
            fail("empty side files left in the auto-save folder: %s" % empty)
        if os.path.exists(os.path.join(self.data, "_Abort.dat")):
            fail("the start marker was left behind")
        # Their locks, sockets and temporary folders go with the programs (a killed one's with the next).
        left = self.left_behind()
        if left:
            fail("the programs left behind: %s" % sorted(left))

    def left_behind(self):
        """The locks, sockets and temporary files of programs in the runtime and temporary folders."""
        left = [os.path.join(r, "kestvormel", n) for r in self.runtimes if os.path.isdir(os.path.join(r, "kestvormel"))
                for n in os.listdir(os.path.join(r, "kestvormel"))]
        return left + [os.path.join(self.tmp, n) for n in os.listdir(self.tmp)]

    def cleanup(self):
        """Ends what is still running and removes the case's folders; returns what the X servers left in
        /tmp."""
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        left = []
        for s in self.servers:
            left += s.stop()
        shutil.rmtree(self.root, ignore_errors=True)
        return left


def shown(session, p, count=1):
    """Waits for the window of p to show and its start to settle; it must show exactly count windows."""
    wait_for(lambda: session_windows(p), 30, "the window of program %d" % p.pid)
    time.sleep(1.5)
    if not alive(p.pid):
        fail("program %d ended after its window showed" % p.pid)
    windows = session_windows(p)
    if len(windows) != count:
        fail("program %d shows %d windows, not %d (a dialog?): %s"
             % (p.pid, len(windows), count, [w.get_wm_name() for w in windows]))


def session_windows(p):
    return p.server.windows(p.pid)


def ended_with_zero(p, seconds=30):
    try:
        code = p.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        fail("program %d did not hand its files over and end" % p.pid)
    if code != 0:
        fail("program %d ended with %d" % (p.pid, code))


def handover(s):
    x = s.server()
    first = s.start(x, s.files["a.qvp"])
    shown(s, first)
    wait_for(lambda: s.documents() == [s.files["a.qvp"]], 15, "a.qvp to open")
    second = s.start(x, "file://" + s.files["b.png"], "c.qvp")
    ended_with_zero(second)
    # A start from a terminal that ends at once says where its files went.
    with open(second.log) as f:
        said = f.read()
    if "Handed over to the running Kestvormel, pid %d." % first.pid not in said:
        fail("the second start did not say it handed over to pid %d: %r" % (first.pid, said))
    want = sorted(s.files.values())
    wait_for(lambda: s.documents() == want, 15, "b.png and c.qvp to open in the first program")
    if x.windows(second.pid):
        fail("the second start showed a window")
    bare = s.start(x)
    ended_with_zero(bare)
    time.sleep(0.5)
    if not alive(first.pid) or len(x.windows(first.pid)) != 1:
        fail("the first program does not show its one window")
    if s.documents() != want:
        fail("the documents changed after a bare start: %s" % s.documents())
    # A runtime folder of its own starts a program beside the running one (as the README tells a developer
    # who wants a fresh build next to the installed copy).
    beside_runtime = os.path.join(s.root, "runtime-beside")
    os.makedirs(beside_runtime, mode=0o700)
    beside = s.start(x, runtime=beside_runtime)
    shown(s, beside)
    if not alive(first.pid):
        fail("the first program ended when a program started beside it")


def at_once(s):
    x = s.server()
    both = [s.start(x, s.files["a.qvp"]), s.start(x, s.files["b.png"])]
    wait_for(lambda: any(p.poll() is not None for p in both), 30, "one of the two starts to end")
    ended = [p for p in both if p.poll() is not None]
    running = [p for p in both if p.poll() is None]
    if len(ended) != 1 or ended[0].returncode != 0:
        fail("of two starts at once, %d ended (codes %s)" % (len(ended), [p.returncode for p in ended]))
    shown(s, running[0])
    want = sorted([s.files["a.qvp"], s.files["b.png"]])
    wait_for(lambda: s.documents() == want, 15, "both documents to open in the one program")


def two_displays(s):
    x, y = s.server(), s.server()
    # Started together, the two are within each other's start; the first has its document open (and its
    # auto-save written) before the third starts and recovers.
    first = s.start(x, s.files["a.qvp"])
    second = s.start(y, s.files["b.png"])
    shown(s, first)
    shown(s, second)
    want = sorted([s.files["a.qvp"], s.files["b.png"]])
    wait_for(lambda: s.documents() == want, 15, "each program's document to open")
    third = s.start(y, s.files["c.qvp"])
    ended_with_zero(third)
    wait_for(lambda: s.documents() == sorted(s.files.values()), 15, "c.qvp to open in the second program")
    fourth_display = s.server()
    fourth = s.start(fourth_display)
    shown(s, fourth)
    if s.documents() != sorted(s.files.values()):
        fail("a program on a third display took over documents: %s" % s.documents())
    for p in (first, second):
        if len(x.windows(p.pid) if p is first else y.windows(p.pid)) != 1:
            fail("program %d shows more than its window" % p.pid)


def crash(s):
    x = s.server()
    first = s.start(x, s.files["a.qvp"])
    shown(s, first)
    wait_for(lambda: s.documents() == [s.files["a.qvp"]], 15, "a.qvp to open")
    # Its auto-save has been written once the side file names the document.
    os.kill(first.pid, signal.SIGKILL)
    first.wait()
    again = s.start(x)
    # The recovery's message over the main window.
    shown(s, again, count=2)
    if s.documents() != [s.files["a.qvp"]]:
        fail("the killed program's document did not come back: %s" % s.documents())


def signals(s):
    """A logout or a kill ends the program with a signal, even while it waits for an answer: what it owns in
    the runtime and temporary folders goes with it, and its document's auto-save stays for the next start."""
    x = s.server()
    first = s.start(x, s.files["a.qvp"])
    shown(s, first)
    wait_for(lambda: s.documents() == [s.files["a.qvp"]], 15, "a.qvp to open")
    program = first
    for number, sig in enumerate((signal.SIGTERM, signal.SIGHUP, signal.SIGINT)):
        if not s.left_behind():
            fail("program %d keeps no lock, socket or temporary file to check" % program.pid)
        os.kill(program.pid, sig)
        program.ended_by = sig
        try:
            code = program.wait(timeout=15)
        except subprocess.TimeoutExpired:
            fail("program %d did not end on %s" % (program.pid, sig.name))
        if code != -sig:
            fail("program %d ended on %s with %d" % (program.pid, sig.name, code))
        left = s.left_behind()
        if left:
            fail("program %d ended by %s left behind: %s" % (program.pid, sig.name, sorted(left)))
        autosaves = [n for n in os.listdir(s.autosave()) if n.endswith("_auto_save.qvz")]
        if s.documents() != [s.files["a.qvp"]] or len(autosaves) != 1:
            fail("the auto-save did not stay after %s: %s, %s" % (sig.name, s.documents(), autosaves))
        # The next start offers the document back, its message over the main window: the program then
        # waits for an answer when the next signal comes.
        program = s.start(x)
        shown(s, program, count=2)
        if s.documents() != [s.files["a.qvp"]]:
            fail("the document did not come back after %s: %s" % (sig.name, s.documents()))


def warning(s):
    x = s.server()
    first = s.start(x)
    shown(s, first)
    main_window = x.windows(first.pid)[0]
    second = s.start(x, os.path.join(s.home, "gone.png"))
    ended_with_zero(second)
    wait_for(lambda: len(x.windows(first.pid)) == 2, 15, "the first program's warning")
    time.sleep(0.5)
    # The root's children come bottom to top.
    stack = [w.id for w in x.display.screen().root.query_tree().children]
    box = [w for w in x.windows(first.pid) if w.id != main_window.id][0]
    if stack.index(box.id) < stack.index(main_window.id):
        fail("the warning is under the main window")


def recent_files(s):
    """File > Open Recent as the closed program stored it, most recent first."""
    for folder, _, names in os.walk(s.home):
        for name in names:
            if not name.endswith((".ini", ".conf")):
                continue
            found, section = {}, None
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                for line in f:
                    line = line.strip()
                    if line.startswith("["):
                        section = line
                    elif section == "[mru]" and line.startswith("file") and "=" in line:
                        key, value = line.split("=", 1)
                        if key[4:].isdigit():
                            found[int(key[4:])] = value
            if found:
                return [found[i] for i in sorted(found)]
    return []


def order(s):
    x = s.server()
    first = s.start(x)
    shown(s, first)
    # Each file opens behind a progress that lets events through, where the next one's request waits.
    handed = [s.files["a.qvp"], s.files["c.qvp"], s.files["b.png"]]
    second = s.start(x, *handed)
    ended_with_zero(second)
    wait_for(lambda: s.documents() == sorted(handed), 15, "the three files to open in the first program")
    time.sleep(0.5)
    x.close(first.pid)
    try:
        first.wait(timeout=10)
    except subprocess.TimeoutExpired:
        fail("the first program did not end after its window was closed")
    # Every open puts its file first in the list, as it puts its tab last: the list is the tabs' order,
    # last first.
    recent = recent_files(s)
    if recent[:3] != handed[::-1]:
        fail("the files handed over opened in the order %s, not %s" % (recent[:3][::-1], handed))


def run_case(name, body):
    """Runs body in a session of its own: its logs are shown when it fails, and a virtual X server it
    leaves behind fails it."""
    s = Session()
    try:
        body(s)
    except SystemExit:
        s.show_logs()
        raise
    finally:
        left = s.cleanup()
    if left:
        fail("the virtual X servers left behind: %s" % left)
    print("passed:", name)


def leftovers_selfcheck():
    """The reading of an ended server's leftovers, on files planted in a folder of its own: another
    server's lock and socket there are not this one's."""
    root = tempfile.mkdtemp()
    try:
        os.makedirs(os.path.join(root, ".X11-unix"))
        me, other = 4242, 4243
        socket_path = os.path.join(root, ".X11-unix", "X7")
        with open(socket_path, "w"):
            pass
        st = os.lstat(socket_path)
        mine = (st.st_dev, st.st_ino)
        lock = os.path.join(root, ".X7-lock")
        cases = [  # what the lock names, whose socket inode, what is left
            ("%10d\n" % me, mine, [lock, socket_path]),
            ("%10d\n" % other, mine, [socket_path]),
            ("%10d\n" % me, (mine[0], mine[1] + 1), [lock]),
            ("%10d\n" % other, (mine[0], mine[1] + 1), []),
            ("not a pid\n", None, []),
        ]
        for text, socket_id, want in cases:
            with open(lock, "w") as f:
                f.write(text)
            got = server_leftovers(root, "7", me, socket_id)
            if got != want:
                fail("lock %r, socket %s: read as left %s, not %s" % (text, socket_id, got, want))
        # A socket another server listens on at the same path is not left, whatever its inode.
        import socket as sockets
        os.remove(socket_path)
        listener = sockets.socket(sockets.AF_UNIX, sockets.SOCK_STREAM)
        listener.bind(socket_path)
        listener.listen(1)
        st = os.lstat(socket_path)
        got = server_leftovers(root, "7", other, (st.st_dev, st.st_ino))
        listener.close()
        if got != []:
            fail("a socket a live server listens on was read as left: %s" % got)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("passed: leftovers")


def main():
    if case == "leftovers":
        leftovers_selfcheck()
        return

    def body(s):
        {"handover": handover, "at_once": at_once, "two_displays": two_displays, "crash": crash, "signals": signals,
         "warning": warning, "order": order}[case](s)
        calls = s.browser_calls()
        if calls:
            fail("the file browser was started: %s" % calls)
        s.finish()

    run_case(case, body)


if __name__ == "__main__":
    main()
