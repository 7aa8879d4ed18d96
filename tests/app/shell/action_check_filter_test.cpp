#include "app/commands/main_misc.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk::test;
using A = TFormAction;

// A stroked layer, with the filter's dialog accepted as it opens (its own defaults).
void StrokedAccept(CActionCheck& h)
{
    Stroked(h);
    h.answers().accept();
}

// The filter ran as one step and is the one Filter > Last now repeats.
TActionVerify Remembered(int index)
{
    return [index](CActionCheck& h) { EXPECT_EQ(h.window().lastFilterIndex(), index); };
}

constexpr unsigned kApplied = kEffectDialog | kEffectPixels | kEffectUndo;
constexpr unsigned kDirect = kEffectPixels | kEffectUndo;

const TActionRow kRows[] = {
    // The repeat runs the last filter again: a second negative brings the stroke back as a new step.
    {A::action_FilterLast,
     [](CActionCheck& h) {
         Stroked(h);
         h.use(A::action_FilterNegaPosi);
     },
     kDirect, Remembered(FilterIndexNegaPosi)},
    {A::action_FilterLevel, StrokedAccept, kApplied, Remembered(FilterIndexLevel)},
    {A::action_FilterBright, StrokedAccept, kApplied, Remembered(FilterIndexBright)},
    {A::action_FilterHue, StrokedAccept, kApplied, Remembered(FilterIndexHue)},
    {A::action_FilterToneCurve, StrokedAccept, kApplied, Remembered(FilterIndexToneCurve)},
    {A::action_FilterPoster, StrokedAccept, kApplied, Remembered(FilterIndexPoster)},
    {A::action_FilterGradMap, StrokedAccept, kApplied, Remembered(FilterIndexGradMap)},
    {A::action_FilterNegaPosi, Stroked, kDirect, Remembered(FilterIndexNegaPosi)},
    {A::action_FilterMonoY, Stroked, kDirect, Remembered(FilterIndexMonoY)},
    {A::action_FilterMonoRGB, Stroked, kDirect, Remembered(FilterIndexMonoRGB)},
    {A::action_FilterChannelOp, StrokedAccept, kApplied, Remembered(FilterIndexChannelOp)},
    {A::action_FilterChromaticAberration, StrokedAccept, kApplied,
     Remembered(FilterIndexChromaticAberration)},
    {A::action_FilterUnsharpMask, StrokedAccept, kApplied, Remembered(FilterIndexUnsharpMask)},
    {A::action_FilterGauss, StrokedAccept, kApplied, Remembered(FilterIndexGauss)},
    {A::action_FilterMotionBlur, StrokedAccept, kApplied, Remembered(FilterIndexMotionBlur)},
    {A::action_FilterLensBlur, StrokedAccept, kApplied, Remembered(FilterIndexLensBlur)},
    {A::action_FilterMosaic, StrokedAccept, kApplied, Remembered(FilterIndexMosaic)},
    {A::action_FilterExtract, StrokedAccept, kApplied, Remembered(FilterIndexLineExtract)},
    // Cloud and sand fill the layer at once, without a dialog.
    {A::action_FilterCloud, Stroked, kDirect, Remembered(FilterIndexCloud)},
    {A::action_FilterSand, Stroked, kDirect, Remembered(FilterIndexSand)},
    {A::action_FilterWagara, StrokedAccept, kApplied, Remembered(FilterIndexWagara)},
    {A::action_FilterNoise, StrokedAccept, kApplied, Remembered(FilterIndexNoise)},
    {A::action_FilterLineConcent, StrokedAccept, kApplied, Remembered(FilterIndexLineConcent)},
    {A::action_FilterLineRyusen, StrokedAccept, kApplied, Remembered(FilterIndexLineRyusen)},
    {A::action_FilterLineUrchin, StrokedAccept, kApplied, Remembered(FilterIndexLineUrchin)},
};

// The Filter menu's refresh keeps these hidden whatever the document holds: colour balance, median,
// swirl, wave, the full-size filter, the installed-filter list and the whole KFL sub-menu with the items
// under it.
const TInertRow kInert[] = {
    {A::action_FilterColorBalance, TInert::Hidden}, {A::action_FilterMedian, TInert::Hidden},
    {A::action_FilterSwirl, TInert::Hidden},        {A::action_FilterWave, TInert::Hidden},
    {A::action_FilterFullSize, TInert::Hidden},     {A::action_FilterKFLDialog, TInert::Hidden},
    {A::action_FilterKFLStore, TInert::Hidden},     {A::action_FilterKFLEditor, TInert::Hidden},
    {A::action_FilterKAFImport, TInert::Hidden},    {A::action_FilterKFLDelete, TInert::Hidden},
    {A::action_FilterAboutKFL, TInert::Hidden},
};

} // namespace

KV_ACTION_GROUP(menu_Filter, kRows, kInert)
