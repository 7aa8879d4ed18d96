#!/bin/sh
# Installs the program's component of the build into a prefix of its own, as the README's command does, and
# checks it as the desktop sees it: a valid desktop entry, its icon in the hicolor theme, our file types
# known to the MIME database there and opened by our entry, with a named desktop and without one. Then the
# installed binary (not the build tree's) runs as startup_smoke.sh runs it, with a document and a picture on
# its command line, and finds its installed data.
# usage: install_smoke.sh CMAKE BUILD_DIR
set -u
cmake="$1"
build="$2"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in desktop-file-validate update-mime-database update-desktop-database xdg-mime xdg-open mimetype gio; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (install ./dev's packages)"; exit 1; }
done

# The installed program runs as the test user too (startup_smoke.sh, as root): the prefix is his to read,
# so it lies where he can enter, which a private temporary folder of root's is not.
base="${TMPDIR:-/tmp}"
if [ "$(id -u)" -eq 0 ] && ! "$here/as_test_user.sh" test -x "$base"; then
    base=/tmp
fi
root="$(mktemp -d -p "$base")"
chmod 755 "$root"
trap 'rm -rf "$root"' EXIT
prefix="$root/prefix"
"$cmake" --install "$build" --component program --prefix "$prefix" >"$root/install.log" 2>&1 ||
    { echo "the install failed"; cat "$root/install.log"; exit 1; }

fail() { echo "$*"; exit 1; }
entry="$prefix/share/applications/kestvormel.desktop"
[ -x "$prefix/bin/kestvormel" ] || fail "no program in $prefix/bin"
[ -f "$prefix/share/icons/hicolor/scalable/apps/kestvormel.svg" ] || fail "no icon in the hicolor theme"
[ -f "$prefix/share/mime/packages/kestvormel-mime.xml" ] || fail "no MIME types"
[ -f "$prefix/share/kestvormel/images_brush/preset_canvas.qvp" ] || fail "no preset brush textures"
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
# The desktop's session began before the first install made the prefix's bin folder, so its PATH lacks
# it: the entry names the installed program by its path, or the desktop hides it and opens nothing.
grep -qxF "Exec=$prefix/bin/kestvormel %F" "$entry" || fail "the entry does not hand the installed program its files"
grep -qxF "TryExec=$prefix/bin/kestvormel" "$entry" || fail "the entry's TryExec does not name the installed program"

# The desktop as a user of the prefix has it: its data folders first, the system's after.
export XDG_DATA_HOME="$root/home-data" XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_CONFIG_HOME="$root/config"
export XDG_CONFIG_DIRS="$root/config-dirs" HOME="$root"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
# The install alone refreshes the desktop's caches of the prefix.
[ -f "$prefix/share/mime/application/x-kestvormel-qvp.xml" ] || fail "the install left the MIME database stale"
[ -f "$prefix/share/applications/mimeinfo.cache" ] || fail "the install left the desktop database stale"
resources="$here/../../../resources"
cp "$resources/images_brush/preset_canvas.qvp" "$root/doc.qvp"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<Qvidesk width="8" height="8"/>\n' >"$root/doc.qvi"
# What xdg-open starts stands where the entry names the installed program, the program set aside: it notes
# its files. The prefix's bin folder is on no PATH here, as in a session begun before the first install.
mv "$prefix/bin/kestvormel" "$root/kestvormel.real"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/opened"\n' "$root" >"$root/stub"
install -m 755 "$root/stub" "$prefix/bin/kestvormel"
# A named desktop (xdg-utils asks gio, as the desktop's file browser does) and a bare session, as under a
# plain window manager (xdg-utils' own road, through the MIME database's Perl reader): both must find our
# types, our entry as their handler, and start the program with the file.
for desktop in "" GNOME; do
    if [ -n "$desktop" ]; then
        export XDG_CURRENT_DESKTOP="$desktop"
    else
        unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION \
            MATE_DESKTOP_SESSION_ID LXQT_SESSION_CONFIG
    fi
    session="${desktop:-a bare session}"
    for pair in doc.qvp:application/x-kestvormel-qvp doc.qvi:application/x-kestvormel-qvi; do
        file="${pair%%:*}" type="${pair#*:}"
        got="$(xdg-mime query filetype "$root/$file")"
        [ "$got" = "$type" ] || fail "$session: $file is of type '$got', not $type"
        default="$(xdg-mime query default "$type")"
        [ "$default" = "kestvormel.desktop" ] || fail "$session: $type opens with '$default', not kestvormel.desktop"
        rm -f "$root/opened"
        # xdg-open opens files only where it believes a display is; the stub needs none.
        DISPLAY="${DISPLAY:-:99}" xdg-open "$root/$file" >"$root/open.log" 2>&1 ||
            { cat "$root/open.log"; fail "$session: xdg-open $file failed"; }
        i=0
        until [ -s "$root/opened" ] || [ $i -ge 50 ]; do sleep 0.1; i=$((i + 1)); done
        [ "$(cat "$root/opened" 2>/dev/null)" = "$root/$file" ] ||
            { cat "$root/open.log"; fail "$session: xdg-open $file did not start our program with it"; }
    done
done

mv -f "$root/kestvormel.real" "$prefix/bin/kestvormel"

# The installed binary, with its installed data; the build tree is out of reach of its search. The prefix
# is moved, not copied: a sanitizer build's program is hundreds of megabytes, and the tests run side by side.
mv "$prefix" "$root/moved"
"$here/startup_smoke.sh" "$root/moved/bin/kestvormel" || exit 1
echo "installed and opened"
