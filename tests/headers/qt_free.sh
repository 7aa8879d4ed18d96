#!/usr/bin/env bash
# Qt stays out of engine/, formats/ and kfl/ but for the units that need it, named *_qt.cpp / *_qt.h, so that
# the rest of those libraries keeps building and testing without a GUI. Usage: qt_free.sh [ROOT]
# Fails, printing the include lines, when any other file includes a Qt header or a *_qt.h header.
set -uo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root" || exit 2

dirs=()
for d in engine formats kfl; do
    [ -d "$d" ] && dirs+=("$d")
done
# The thumbnailer and its platform layer build on the Qt-free libraries alone: no Qt, no _qt unit and
# nothing of engine/, whatever a file is named.
strict=()
for d in thumbnail platform/quicklook; do
    [ -d "$d" ] && strict+=("$d")
done

list() { find "$@" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.cpp' \) -print0 | sort -z; }
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*'
hits=""
if [ ${#dirs[@]} -gt 0 ]; then
    hits=$(find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.cpp' \) \
        ! -name '*_qt.cpp' ! -name '*_qt.h' -print0 | sort -z |
        xargs -0 -r grep -nHE "${include}([<\"]Q|[<\"][^>\"]*_qt\.h[>\"])")
fi
if [ ${#strict[@]} -gt 0 ]; then
    more=$(list "${strict[@]}" | xargs -0 -r grep -nHE "${include}([<\"]Q|[<\"][^>\"]*_qt\.h[>\"]|[<\"]engine/)")
    hits=$(printf '%s\n%s' "$hits" "$more" | sed '/^$/d')
fi
hits=$(printf '%s\n' "$hits" | sed '/^$/d' | sed -E 's/^([^:]*:[0-9]+:)[[:space:]]*/\1 /')
if [ -n "$hits" ]; then
    printf '%s\n' "$hits"
    echo "$(printf '%s\n' "$hits" | wc -l) include line(s) bring Qt outside a *_qt.cpp / *_qt.h unit"
    exit 1
fi
echo "Qt stays in the _qt units"
