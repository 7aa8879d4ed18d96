#!/bin/sh
# Starts the program as its users do, on a virtual X server with private home and XDG folders and a
# session bus of its own, as every desktop session has one, as the user the tests run as (root in CI): with
# its start-up page on and no network (the product server is a loopback address that refuses), once bare
# and once with a document and a picture named on the command line. Each time the window must show and stay
# up with no other window, the program must exit cleanly and soon when the window is closed the way a
# window manager closes it, and leave no start marker behind; the files named must open.
# usage: startup_smoke.sh PROGRAM
set -u
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
resources="$here/../../../resources"
# The system's interpreter, which the Debian package of the X library belongs to.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
command -v Xvfb >/dev/null || { echo "missing: Xvfb (install ./dev's packages)"; exit 1; }
command -v dbus-run-session >/dev/null || { echo "missing: dbus-run-session (install ./dev's packages)"; exit 1; }
"$py" -c 'import Xlib' 2>/dev/null || { echo "missing: python3-xlib (install ./dev's packages)"; exit 1; }

home="$(mktemp -d)"
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
data="$home/data/Kestvormel/Kestvormel"
mkdir -p "$data"
# Port 1 of the loopback address refuses at once: the start-up page fails to load, deterministically.
printf '[General]\nprimaryHost=127.0.0.1:1\nsecondaryHost=127.0.0.1:1\nsketchHost=127.0.0.1:1\n' >"$data/Network.ini"

# The server picks a free display itself and writes its number: runs side by side (other build trees on
# the same machine) never race for one display, as a guessed number does.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$home/display" 2>"$home/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$home/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
number="$(head -n 1 "$home/display")"
[ -n "$number" ] || { echo "the virtual X server did not start"; cat "$home/xvfb.log"; exit 1; }

# run NAME CHECK [FILE...]: one start and close; the program's output goes to $home/NAME.log, CHECK (a
# shell command, may be empty) runs while the program shows its window.
run() {
    name="$1" check="$2"
    shift 2
    # The virtual X server has no GPU: without GL integration Qt does not load the software GL driver,
    # which this start and close never draw with and which leaves an allocation of its own behind when it
    # unloads.
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u KV_NO_START_PAGE DISPLAY=":$number" HOME="$home" \
        XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none timeout 60 \
        dbus-run-session -- sh -c 'program="$1" close="$2" py="$3" check="$4"; shift 4
               "$program" "$@" & pid=$!
               if [ -n "$check" ]; then "$py" "$close" "$pid" 40 3 sh -c "$check"; else "$py" "$close" "$pid" 40 3; fi
               closed=$?; wait "$pid"; status=$?
               [ "$closed" -eq 0 ] || exit $((90 + closed)); exit "$status"' \
        smoke "$program" "$here/close_window.py" "$py" "$check" "$@" >"$home/$name.log" 2>&1
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "$name: the program did not stay up and close cleanly (status $status)"
        cat "$home/$name.log"
        exit 1
    fi
    left="$(find "$home" -name '_Abort.dat' | head -n 1)"
    if [ -n "$left" ]; then
        echo "$name: start marker left behind: $left"
        exit 1
    fi
    # Without its web pages the program says so once; with them, the page that did not load is logged once.
    said="$(grep -c -e 'Web pages are off' -e 'Start page not shown' "$home/$name.log")"
    if [ "$said" -ne 1 ]; then
        echo "$name: expected one line on the start-up page, found $said"
        cat "$home/$name.log"
        exit 1
    fi
}

run bare ""

# Files named on the command line, one of them relative to the folder the program starts in: each gets its
# document window, whose auto-save side file names it, and the recent-files list keeps both.
cp "$resources/images_brush/preset_canvas.qvp" "$home/doc.qvp"
cp "$resources/images_brush/bb_star.png" "$home/pic.png"
named="grep -l -x -F '$home/doc.qvp' '$data'/autosave/*_path.txt && grep -l -x -F '$home/pic.png' '$data'/autosave/*_path.txt"
(cd "$home" && run files "$named" "$home/doc.qvp" pic.png) || exit 1
grep -q -F "$home/doc.qvp" "$data/Config.ini" || { echo "files: the document is not among the recent files"; exit 1; }
# The brushes' preset paper textures are in the user's texture folder.
[ -f "$data/brush_texture/preset_canvas.qvp" ] || { echo "the preset brush textures are missing"; exit 1; }
echo "closed cleanly"
