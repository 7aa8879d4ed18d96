#!/usr/bin/env bash
# The include floors of the tree. Usage: floors.sh [ROOT]
#
# Libraries, lowest first: vesk < engine < formats < kfl < app; a file includes its own library or a lower
# one. platform/ is used by anyone and includes nothing but vesk/ and platform/.
# Inside vesk/, engine/ and formats/ the sub-folders stand on floors (below, ground first). A header never
# includes a sub-folder on a higher floor (the same floor is fine). A source may, only along the ties
# listed below, which the class design makes on purpose; a tie no source uses any more fails as well, so
# that the list stays the truth. A sub-folder without a floor fails until it is given one.
# Every offending include line is printed; the exit status is 1 when there is any.
set -uo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root" || exit 2

libraries=(vesk engine formats kfl app)

declare -A floor
set_floors()
{
    local lib="$1" level=0 group sub
    shift
    for group in "$@"; do
        for sub in $group; do
            floor["$lib/$sub"]=$level
        done
        level=$((level + 1))
    done
}
set_floors vesk core "memory runtime color geometry" blend image "transform raster mipmap" "draw scene3d" text
set_floors engine "base filter effect transform widget" "brush stroke script unified" "dab layer" \
    "document undo input" view "command fill select"
set_floors formats native "pagestore codec resource" pagedoc autosave
set_floors kfl ir front back exec run package host
set_floors app strings glue widgets canvas "panels tools text kfl_host brush_script" colour dialogs export commands brush \
    "brush_editor online" settings "document kfl" docks shell
# The operation log stands apart: it may read the documents of the page store, and nothing but the start-up
# list of the formats library includes it.
floor[formats/oplog]=${floor[formats/pagedoc]}
oplog_door="formats/autosave/formats_startup.cpp"

# Deliberate upward ties of sources: "from-folder to-folder reason". Ties that run down or across a floor
# (the renderers receive the stroke engine, pen layers draw through the dab renderers, commands take the
# input controller) need no entry.
ties=(
    "vesk/blend vesk/image the blits read the 8-bit mask image that their info carries"
    "engine/stroke engine/document the stroke engine blits its dabs into the document's layers"
    "engine/stroke engine/layer the stroke engine blits into the layer images it is given"
    "engine/stroke engine/dab the stroke engine calls the dab renderer of the brush's kind"
    "engine/script engine/document scripts read the document's layers and canvas"
    "engine/script engine/layer scripts read the pixels of the layers they sample"
    "engine/input engine/view the input controller drives the view it handles events for"
    "engine/base engine/stroke the document core keeps the ruler's snaps"
    "formats/native formats/resource the pen layers store the brush of each stroke as a brush element"
)
declare -A tie_reason tie_used
for t in "${ties[@]}"; do
    read -r from to reason <<<"$t"
    tie_reason["$from $to"]="$reason"
    tie_used["$from $to"]=0
done

declare -A lib_rank
for i in "${!libraries[@]}"; do
    lib_rank[${libraries[$i]}]=$i
done

# The first include seen from one sub-folder of app/ into another, for the circle check.
declare -A folder_edge

failures=0
fail()
{
    printf '%s\n    %s\n' "$1" "$2"
    failures=$((failures + 1))
}

dirs=()
for d in "${libraries[@]}" platform; do
    [ -d "$d" ] && dirs+=("$d")
done
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]((vesk|engine|formats|kfl|app|platform)/[^>"]*)[>"]'

while IFS= read -r hit; do
    file="${hit%%:*}"
    rest="${hit#*:}"
    line="${rest%%:*}"
    text="${rest#*:}"
    [[ "$text" =~ $include_re ]] || continue
    target="${BASH_REMATCH[1]}"
    from_lib="${file%%/*}"
    to_lib="${target%%/*}"
    where="$file:$line: ${text#"${text%%[![:space:]]*}"}"

    case "$file" in
    *.h | *.hpp | *.inl) header=1 ;;
    *) header=0 ;;
    esac

    if [ "$from_lib" = platform ]; then
        if [ "$to_lib" != vesk ] && [ "$to_lib" != platform ]; then
            fail "$where" "platform/ includes nothing above vesk/"
        fi
        continue
    fi
    [ "$to_lib" = platform ] && continue
    if [ "${lib_rank[$to_lib]}" -gt "${lib_rank[$from_lib]}" ]; then
        fail "$where" "$from_lib/ includes the higher library $to_lib/"
        continue
    fi
    [ "$from_lib" = "$to_lib" ] || continue
    case "$from_lib" in
    vesk | engine | formats | kfl | app) ;;
    *) continue ;;
    esac

    from_dir="${file%/*}"
    to_dir="${target%/*}"
    [ "$from_dir" = "$to_dir" ] && continue
    from_rest="${file#*/}"
    to_rest="${target#*/}"
    # The schema code that flatc generates sits in the library's own folder, under every floor.
    [[ "$to_rest" == */* ]] || continue
    from_sub="$from_lib/${from_rest%%/*}"
    to_sub="$to_lib/${to_rest%%/*}"
    [ "$from_sub" = "$to_sub" ] && continue
    if [ "$from_lib" = app ] && [ -z "${folder_edge["$from_sub $to_sub"]+set}" ]; then
        folder_edge["$from_sub $to_sub"]="$where"
    fi
    if [ -z "${floor[$from_sub]+set}" ]; then
        fail "$where" "$from_sub/ has no floor: give it one in tests/headers/floors.sh"
        continue
    fi
    if [ -z "${floor[$to_sub]+set}" ]; then
        fail "$where" "$to_sub/ has no floor: give it one in tests/headers/floors.sh"
        continue
    fi
    if [ "$to_sub" = formats/oplog ]; then
        [ "$file" = "$oplog_door" ] || fail "$where" "only $oplog_door includes the operation log"
        continue
    fi
    [ "${floor[$to_sub]}" -le "${floor[$from_sub]}" ] && continue
    if [ $header = 1 ]; then
        fail "$where" "a header of $from_sub/ includes $to_sub/, on a higher floor"
    elif [ -n "${tie_reason["$from_sub $to_sub"]+set}" ]; then
        tie_used["$from_sub $to_sub"]=1
    else
        fail "$where" "$from_sub/ includes $to_sub/, on a higher floor, and the tie is not in the list"
    fi
done < <(find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.cpp' \) \
    -print0 | sort -z | xargs -0 -r grep -nHE "$include_re")

for t in "${!tie_used[@]}"; do
    if [ "${tie_used[$t]}" = 0 ]; then
        fail "tie ${t/ / -> }" "no source uses this tie any more: remove it from tests/headers/floors.sh"
    fi
done

# Floors allow includes across one floor; no two sub-folders of app/ may still include each other,
# directly or around a circle (the engine's listed ties are circles by design). tsort names the folders of
# each circle it finds; the includes between them are printed.
if [ ${#folder_edge[@]} -gt 0 ]; then
    circles=$(for e in "${!folder_edge[@]}"; do echo "$e"; done | tsort 2>&1 >/dev/null | grep -v 'input contains a loop' |
        sed 's/^tsort: //')
    if [ -n "$circles" ]; then
        fail "include circle between sub-folders:" "$(echo $circles)"
        for e in "${!folder_edge[@]}"; do
            case " $(echo $circles) " in
            *" ${e%% *} "*) case " $(echo $circles) " in *" ${e#* } "*) echo "    ${folder_edge[$e]}" ;; esac ;;
            esac
        done
    fi
fi

if [ $failures -gt 0 ]; then
    echo "$failures finding(s): the floors do not hold"
    exit 1
fi
echo "floors hold"
