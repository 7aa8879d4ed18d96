#!/bin/sh
# Starts the program as its users do, on a virtual X server with private home and XDG folders and a
# session bus of its own, as every desktop session has one: with its start-up page on and no network (the
# product server is a loopback address that refuses), bare, with a document and a picture named on the
# command line, and as root with the web engine's sandbox switched off by the user's "--no-sandbox". Each
# time the window must show and stay up with no other window, the program must exit cleanly and soon when
# the window is closed the way a window manager closes it, and leave no start marker behind; the files named
# must open and an option must open nothing. As a user without privileges the web engine runs its pages in
# its sandbox; as root, where that sandbox cannot start, the program keeps its pages off and says so, unless
# the user switched the sandbox off. Run as root (CI), the script runs everything once as a user made for the
# test (as_test_user.sh), then as root.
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

if [ "$(id -u)" -eq 0 ]; then
    as_user="$here/as_test_user.sh"
    # The build or install tree may lie where only root can read it (a folder made private): the user then
    # runs a copy of the program with its data folder beside it, and of these scripts and fixtures.
    stage=""
    if ! "$as_user" sh -c '[ -x "$1" ] && [ -r "$2/close_window.py" ] && [ -r "$3/images_brush/bb_star.png" ]' \
        reach "$program" "$here" "$resources"; then
        # Where the user can enter: a private temporary folder of root's would keep him out of the copy.
        base="${TMPDIR:-/tmp}"
        "$as_user" test -x "$base" || base=/tmp
        stage="$(mktemp -d -p "$base")"
        chmod 755 "$stage"
        mkdir -p "$stage/bin" "$stage/share" "$stage/tests/app/e2e" "$stage/resources/images_brush"
        cp "$here"/*.sh "$here"/*.py "$stage/tests/app/e2e/"
        cp "$resources/images_brush/preset_canvas.qvp" "$resources/images_brush/bb_star.png" \
            "$stage/resources/images_brush/"
        ln "$program" "$stage/bin/kestvormel" 2>/dev/null || cp "$program" "$stage/bin/kestvormel"
        # The program looks for share/kestvormel up to three folders above its own.
        up="$(dirname "$program")"
        for _ in 1 2 3; do
            up="$(dirname "$up")"
            [ -d "$up/share/kestvormel" ] && { cp -r "$up/share/kestvormel" "$stage/share/"; break; }
        done
        # A sanitizer build reads its leak suppressions at start: the user gets his own copy of the file.
        supp="$(printf '%s' "${LSAN_OPTIONS:-}" | sed -n 's/.*suppressions=\([^:]*\).*/\1/p')"
        if [ -n "$supp" ]; then
            cp "$supp" "$stage/lsan.supp"
            LSAN_OPTIONS="$(printf '%s' "$LSAN_OPTIONS" | sed "s|suppressions=[^:]*|suppressions=$stage/lsan.supp|")"
            export LSAN_OPTIONS
        fi
        chmod -R a+rX "$stage"
    fi
    if [ -n "$stage" ]; then
        "$as_user" "$stage/tests/app/e2e/startup_smoke.sh" "$stage/bin/kestvormel"
    else
        "$as_user" "$here/startup_smoke.sh" "$program"
    fi
    status=$?
    [ -n "$stage" ] && rm -rf "$stage"
    [ "$status" -eq 0 ] || { echo "as the test user: failed"; exit 1; }
    echo "as the test user: passed"
fi

home="$(mktemp -d)"
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/tmp"
# The runtime folder is made private as a desktop session makes it (no test here is about its mode).
mkdir -m 700 "$home/runtime"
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

# run NAME SAYS CHECK [ARGUMENT...]: one start and close; the program's output goes to $home/NAME.log and
# must hold SAYS on exactly one line; CHECK (a shell command, may be empty, finds the program's process id
# in KV_SMOKE_PID) runs while the program shows its window.
run() {
    name="$1" wanted="$2" check="$3"
    shift 3
    # The virtual X server has no GPU: without GL integration Qt does not load the software GL driver,
    # which this start and close never draw with and which leaves an allocation of its own behind when it
    # unloads.
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u KV_NO_START_PAGE DISPLAY=":$number" HOME="$home" \
        XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none timeout 60 \
        dbus-run-session -- sh -c 'program="$1" close="$2" py="$3" check="$4"; shift 4
               "$program" "$@" & pid=$!
               export KV_SMOKE_PID=$pid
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
    said="$(grep -c -e "$wanted" "$home/$name.log")"
    if [ "$said" -ne 1 ]; then
        echo "$name: expected one line '$wanted', found $said"
        cat "$home/$name.log"
        exit 1
    fi
}

# With its web pages the start-up page that did not load is logged once; without them the program says so.
engine="'$py' '$here/web_engine_sandbox.py' \"\$KV_SMOKE_PID\""
if [ "$(id -u)" -eq 0 ]; then
    says='Web pages are off' sandboxed=""
else
    # The engine ends the whole program where its sandbox cannot start: up and sandboxed is what a user
    # gets.
    says='Start page not shown' sandboxed="$engine on"
fi
run bare "$says" "$sandboxed"

# As root, the user's own sandbox switch reaches the web engine, which then runs; the switch is no file.
if [ "$(id -u)" -eq 0 ]; then
    run nosandbox 'Start page not shown' "$engine off" --no-sandbox
    if grep -l -F -e '--no-sandbox' "$data"/autosave/*_path.txt 2>/dev/null; then
        echo "nosandbox: the option was opened as a document"
        exit 1
    fi
fi

# Files named on the command line, one of them relative to the folder the program starts in: each gets its
# document window, whose auto-save side file names it, and the recent-files list keeps both.
cp "$resources/images_brush/preset_canvas.qvp" "$home/doc.qvp"
cp "$resources/images_brush/bb_star.png" "$home/pic.png"
named="grep -l -x -F '$home/doc.qvp' '$data'/autosave/*_path.txt && grep -l -x -F '$home/pic.png' '$data'/autosave/*_path.txt"
(cd "$home" && run files "$says" "$named" "$home/doc.qvp" pic.png) || exit 1
grep -q -F "$home/doc.qvp" "$data/Config.ini" || { echo "files: the document is not among the recent files"; exit 1; }
# The brushes' preset paper textures are in the user's texture folder.
[ -f "$data/brush_texture/preset_canvas.qvp" ] || { echo "the preset brush textures are missing"; exit 1; }
echo "closed cleanly"
