#!/bin/sh
# Starts the program on a virtual X server with private home and XDG folders, closes its main window the
# way a window manager does once the window exists, and checks that it exits cleanly, soon, and leaves no
# start marker behind.
# usage: startup_smoke.sh PROGRAM
set -u
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
# The system's interpreter, which the Debian package of the X library belongs to.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
command -v Xvfb >/dev/null || { echo "missing: Xvfb (install ./dev's packages)"; exit 1; }
"$py" -c 'import Xlib' 2>/dev/null || { echo "missing: python3-xlib (install ./dev's packages)"; exit 1; }

home="$(mktemp -d)"
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"

# The server picks a free display itself and writes its number: runs side by side (other build trees on
# the same machine) never race for one display, as a guessed number does.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$home/display" 2>"$home/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$home/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
number="$(head -n 1 "$home/display")"
[ -n "$number" ] || { echo "the virtual X server did not start"; cat "$home/xvfb.log"; exit 1; }

# The virtual X server has no GPU: without GL integration Qt does not load the software GL driver, which
# this start and close never draw with and which leaves an allocation of its own behind when it unloads.
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=":$number" HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
    KV_NO_START_PAGE=1 QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none timeout 60 \
    sh -c '"$1" & pid=$!; "$3" "$2" "$pid" 30; closed=$?; wait "$pid"; status=$?;
           [ "$closed" -eq 0 ] || exit 90; exit "$status"' smoke "$program" "$here/close_window.py" "$py"
status=$?
if [ "$status" -ne 0 ]; then
    echo "the program did not close cleanly (status $status)"
    exit 1
fi
left="$(find "$home" -name '_Abort.dat' | head -n 1)"
if [ -n "$left" ]; then
    echo "start marker left behind: $left"
    exit 1
fi
echo "closed cleanly"
