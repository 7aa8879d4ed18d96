"""Tells whether the web engine of a running program has its helper processes up, and how they run.

usage: web_engine_sandbox.py PID on|off
on: at least one helper process of the engine, a descendant of PID, runs in a PID namespace of its own, as
the engine's namespace sandbox puts its helpers (the engine ends the program where that sandbox cannot
start). off: the helpers run, started with the sandbox switched off. Exit status 0 when so, 1 otherwise;
what was found is printed either way."""
import os
import sys


def processes():
    """pid -> (parent pid, command name) of every process that can be read."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1 : stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2 :].split()[1])
        found[int(entry)] = (parent, name)
    return found


def descendants(pid, table):
    out, stack = [], [pid]
    while stack:
        p = stack.pop()
        for child, (parent, _) in table.items():
            if parent == p:
                out.append(child)
                stack.append(child)
    return out


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def main():
    pid, want = int(sys.argv[1]), sys.argv[2]
    table = processes()
    helpers = [p for p in descendants(pid, table) if table[p][1].startswith("QtWebEngineProc")]
    if not helpers:
        print("no helper process of the web engine runs under %d" % pid)
        return 1
    isolated, unsandboxed = [], []
    for p in helpers:
        status = read("/proc/%d/status" % p).decode(errors="replace")
        nspid = next((line.split()[1:] for line in status.splitlines() if line.startswith("NSpid:")), [])
        # The engine's helpers rewrite their process title, which then holds every argument in one string
        # joined by spaces instead of one string per argument.
        args = read("/proc/%d/cmdline" % p).replace(b" ", b"\0").split(b"\0")
        kind = next((a.decode() for a in args if a.startswith(b"--type=")), "--type=?")
        print("helper %d %s NSpid %s%s" % (p, kind, " ".join(nspid), " --no-sandbox" if b"--no-sandbox" in args else ""))
        if len(nspid) > 1:
            isolated.append(p)
        if b"--no-sandbox" in args:
            unsandboxed.append(p)
    if want == "on":
        return 0 if isolated and not unsandboxed else 1
    return 0 if unsandboxed and not isolated else 1


if __name__ == "__main__":
    sys.exit(main())
