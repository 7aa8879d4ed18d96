#!/usr/bin/env bash
# Proves that the house checks fail where they should: probe files of one include line each are added to a
# copy of the tree (the floors) or to a tiny tree (Qt); the check must name the line of every probe that
# breaks a rule, and nothing else. Usage: checks_selftest.sh [ROOT]
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="${1:-$(cd "$here/../.." && pwd)}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
errors=0

# run_cases CHECK TREE SUMMARY [EXTRA]: reads "file include pass|fail" lines, writes each probe, runs CHECK
# once over TREE and compares its report with the cases. SUMMARY is the last line the check must print when
# it fails; EXTRA is one more line it must report besides the probes.
run_cases()
{
    local check="$1" tree="$2" summary="$3" extra="${4:-}" file include want out rc failing=0
    local -a cases=()
    while read -r file include want; do
        [ -n "$file" ] || continue
        mkdir -p "$tree/$(dirname "$file")"
        printf '#include %s\n' "$include" >"$tree/$file"
        cases+=("$file $include $want")
        [ "$want" = fail ] && failing=$((failing + 1))
    done
    [ -n "$extra" ] && failing=$((failing + 1))
    out="$(bash "$here/$check" "$tree" 2>&1)"
    rc=$?
    for c in "${cases[@]}"; do
        read -r file include want <<<"$c"
        if [ "$want" = fail ] && [[ "$out" != *"$file:1: #include $include"* ]]; then
            printf '%s: %s including %s should fail\n' "$check" "$file" "$include"
            errors=$((errors + 1))
        elif [ "$want" = pass ] && [[ "$out" == *"$file:"* ]]; then
            printf '%s: %s including %s should pass\n' "$check" "$file" "$include"
            errors=$((errors + 1))
        fi
    done
    if [ -n "$extra" ] && [[ "$out" != *"$extra"* ]]; then
        printf '%s: should report %s\n' "$check" "$extra"
        errors=$((errors + 1))
    fi
    if [ $rc -ne 1 ] || [[ "$out" != *"$failing $summary"* ]]; then
        printf '%s: should fail with %d finding(s) and exit status 1, got status %d:\n%s\n' "$check" "$failing" \
            $rc "$out"
        errors=$((errors + 1))
    fi
}

# The floors, on a copy of the tree so that its own tables and ties are what is tested. A tie that no source
# uses any more is reported as well, so that the list does not outlive the code.
floors="$tmp/floors"
mkdir -p "$floors"
for d in vesk engine formats kfl app platform; do
    [ -d "$root/$d" ] && cp -r "$root/$d" "$floors/"
done
grep -v '"engine/stroke/ruler.h"' "$root/engine/base/core.cpp" >"$floors/engine/base/core.cpp"
run_cases floors.sh "$floors" "finding(s): the floors do not hold" "tie engine/base -> engine/stroke" <<'CASES'
engine/document/probe1.h     "engine/undo/undo.h"              pass
engine/stroke/probe2.cpp     "engine/dab/dab_renderer.h"       pass
engine/command/probe3.cpp    "engine/base/dovid.h"             pass
formats/oplog/probe4.cpp     "formats/pagedoc/doc_load.h"      pass
vesk/core/probe5.cpp         "platform/keystate/key_state.h"   pass
engine/layer/probe6.h        "engine/view/view.h"              fail
engine/stroke/probe7.h       "engine/dab/dab_renderer.h"       fail
engine/layer/probe8.cpp      "engine/command/layer_move.h"     fail
vesk/blend/probe9.h          "vesk/text/text_render.h"         fail
vesk/image/probe10.cpp       "engine/layer/layer.h"            fail
engine/base/probe11.h        <formats/native/qvi.h>            fail
platform/keystate/probe12.cpp "engine/base/dovid.h"            fail
formats/pagedoc/probe13.cpp  "formats/oplog/oplog.h"           fail
formats/oplog/probe14.cpp    "formats/autosave/auto_save.h"    fail
engine/gadget/probe15.h      "engine/base/dovid.h"             fail
app/dialogs/probe16.cpp      "app/canvas/widget_canvas.h"      pass
app/canvas/probe17.cpp       "app/dialogs/dialog_lapse.h"      fail
app/widgets/probe18.h        "app/commands/main_misc.h"        fail
app/panels/probe19.cpp       "app/text/text_font.h"            fail
CASES

qt="$tmp/qt"
mkdir -p "$qt"
run_cases qt_free.sh "$qt" "include line(s) bring Qt outside a *_qt.cpp / *_qt.h unit" <<'CASES'
engine/view/probe1_qt.cpp    <QtWidgets/QScrollBar>            pass
engine/widget/probe2_qt.h    <QtGui/QPainter>                  pass
formats/native/probe3_qt.cpp "engine/widget/track_bar_qt.h"    pass
engine/view/probe4.cpp       <QScrollBar>                      fail
formats/native/probe5.h      <QtCore/QString>                  fail
engine/layer/probe6.cpp      "engine/widget/track_bar_qt.h"    fail
thumbnail/probe7.cpp         "formats/native/qvp_header.h"     pass
thumbnail/probe8_qt.cpp      <QtGui/QImage>                    fail
platform/quicklook/probe9.h  "engine/base/tiff_reader.h"       fail
CASES

if [ $errors -gt 0 ]; then
    echo "$errors case(s) of the house checks went wrong"
    exit 1
fi
echo "the house checks catch what they should"
