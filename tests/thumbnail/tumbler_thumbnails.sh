#!/bin/sh
# The thumbnailer under the desktop's own thumbnail daemon: the thumbnailer component installed into a
# prefix of its own, tumblerd started on a private session bus with that prefix among its data folders, and
# the daemon asked over D-Bus, as a file browser asks it, for thumbnails of a .qvp, a .qvz and a damaged
# .qvp. The daemon makes each output file itself and reads the picture back through the descriptor it
# keeps, so this is where a thumbnailer that replaces its output instead of writing into it shows.
# usage: tumbler_thumbnails.sh CMAKE BUILD_DIR MAKE_THUMBNAIL_DOCS
set -u
cmake="$1"
build="$2"
make_docs="$3"
here="$(cd "$(dirname "$0")" && pwd)"
tumblerd=""
for d in /usr/lib/*/tumbler-1 /usr/lib/tumbler-1 /usr/libexec/tumbler-1; do
    [ -x "$d/tumblerd" ] && tumblerd="$d/tumblerd" && break
done
[ -n "$tumblerd" ] || { echo "missing: tumblerd (install ./dev's packages)"; exit 1; }
for tool in dbus-run-session gdbus gio update-mime-database identify compare md5sum timeout; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (install ./dev's packages)"; exit 1; }
done
# Debian's Python, which the GObject bindings belong to.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" -c 'from gi.repository import Gio' 2>/dev/null || { echo "missing: python3-gi (install ./dev's packages)"; exit 1; }

fail() { echo "$*"; exit 1; }
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
prefix="$root/prefix"
"$cmake" --install "$build" --component thumbnailer --prefix "$prefix" >"$root/install.log" 2>&1 ||
    { cat "$root/install.log"; fail "the install failed"; }
mkdir -p "$root/docs" "$root/files"
"$make_docs" "$root/docs" >"$root/docs.log" 2>&1 || { cat "$root/docs.log"; fail "no test documents"; }
# Names a file browser shows: a space and a non-ASCII letter go into the URI escaped.
qvp="$root/files/the drawing é.qvp"
qvz="$root/files/pages.qvz"
damaged="$root/files/cut short.qvp"
cp "$root/docs/doc.qvp" "$qvp"
cp "$root/docs/doc.qvz" "$qvz"
head -c 64 "$root/docs/doc.qvp" >"$damaged"

# The user of the prefix: its data folders first (our entry and MIME types), a cache of its own.
export HOME="$root/home" XDG_CACHE_HOME="$root/cache" XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data" XDG_DATA_DIRS="$prefix/share:/usr/share" PATH="$prefix/bin:$PATH"
mkdir -p "$HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
# The install alone makes the types known: a file browser asks for thumbnails of known types only.
for t in qvp qvz; do
    [ -f "$prefix/share/mime/application/x-kestvormel-$t.xml" ] ||
        fail "the thumbnailer's install left application/x-kestvormel-$t out of the MIME database"
done

# A file's URI as the file browser has it from GIO.
uri() { gio info "$1" | sed -n 's/^uri: //p'; }
mime_qvp=application/x-kestvormel-qvp mime_qvz=application/x-kestvormel-qvz
uqvp="$(uri "$qvp")" uqvz="$(uri "$qvz")" udamaged="$(uri "$damaged")"

# On the private bus: the daemon, then the client's two requests, each waited for until it finished.
cat >"$root/session.sh" <<'SESSION'
#!/bin/sh
root="$1" tumblerd="$2"
shift 2
"$tumblerd" >"$root/tumblerd.log" 2>&1 &
daemon=$!
trap 'kill $daemon 2>/dev/null' EXIT
i=0
until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.thumbnails.Thumbnailer1 2>/dev/null |
    grep -q true; do
    i=$((i + 1))
    [ $i -le 100 ] || { echo "tumblerd took no name on the bus"; cat "$root/tumblerd.log"; exit 1; }
    sleep 0.1
done
"$@" >"$root/signals.log" || { cat "$root/signals.log" "$root/tumblerd.log"; exit 1; }
SESSION
chmod +x "$root/session.sh"
timeout 60 dbus-run-session -- "$root/session.sh" "$root" "$tumblerd" "$py" "$here/tumbler_client.py" 30 \
    normal "$uqvp $mime_qvp $uqvz $mime_qvz $udamaged $mime_qvp" large "$uqvp $mime_qvp $uqvz $mime_qvz" \
    >"$root/session.log" 2>&1 || { cat "$root/session.log"; fail "the session with the daemon failed"; }
signals="$root/signals.log"

# Ready for the sound files in both flavours, an Error for the damaged one and for nothing else.
for line in "Ready normal $uqvp" "Ready normal $uqvz" "Ready large $uqvp" "Ready large $uqvz"; do
    grep -qxF "$line" "$signals" || { cat "$signals"; fail "no signal: $line"; }
done
grep -qF "Error normal $udamaged " "$signals" || { cat "$signals"; fail "no Error for the damaged file"; }
[ "$(grep -c . "$signals")" = 5 ] || { cat "$signals"; fail "signals beyond four Ready and one Error"; }

# The pictures where every reader of the cache looks: the MD5 of the URI, the flavour's size, and the
# URI and modification time of the file they stand for (whole seconds, or finer, as this daemon writes it).
check() { # FILE URI FLAVOUR WIDTH HEIGHT
    png="$XDG_CACHE_HOME/thumbnails/$3/$(printf '%s' "$2" | md5sum | cut -d' ' -f1).png"
    [ -s "$png" ] || { ls -lR "$XDG_CACHE_HOME"; fail "no $3 thumbnail for $2"; }
    got="$(identify -format '%w %h|%[Thumb::URI]|%[Thumb::MTime]' "$png")"
    mtime="${got##*|}"
    got="${got%|*}|${mtime%%.*}"
    want="$4 $5|$2|$(stat -c %Y "$1")"
    [ "$got" = "$want" ] || fail "the $3 thumbnail of $2 is '$got', not '$want'"
}
check "$qvp" "$uqvp" normal 128 64
check "$qvz" "$uqvz" normal 128 64
check "$qvp" "$uqvp" large 256 128
check "$qvz" "$uqvz" large 256 128
# The daemon stores the very pictures the thumbnailer made, none of them lost between the two.
for pair in "$qvp|$uqvp" "$qvz|$uqvz"; do
    file="${pair%|*}" u="${pair#*|}"
    "$prefix/bin/kestvormel-thumbnailer" -s 256 "$file" "$root/direct.png" || fail "the thumbnailer failed by itself"
    png="$XDG_CACHE_HOME/thumbnails/large/$(printf '%s' "$u" | md5sum | cut -d' ' -f1).png"
    differ="$(compare -metric AE "$png" "$root/direct.png" null: 2>&1)"
    [ "$differ" = 0 ] || fail "the daemon's large thumbnail of $u differs from the thumbnailer's in $differ pixels"
done
for flavour in normal large; do
    png="$XDG_CACHE_HOME/thumbnails/$flavour/$(printf '%s' "$udamaged" | md5sum | cut -d' ' -f1).png"
    [ ! -e "$png" ] || fail "a $flavour thumbnail for the damaged file"
done
echo "tumbler made the thumbnails"
