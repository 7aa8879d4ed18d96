/*
 * Registers with MainMisc, for each filter kind, a function that makes its dialog and one that
 * applies it. The makers are templates instantiated per dialog class, so a table row is enough to
 * add an ordinary filter. Applying goes through Apply to the dialog's own Filter, except for layer
 * alignment, whose ApplyAlign passes the dialog's choices to the engine command.
 */
#include "app/shell/filter_dialogs.h"

#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_filter_align.h"
#include "app/dialogs/dialog_filter_blur.h"
#include "app/dialogs/dialog_filter_colour.h"
#include "app/dialogs/dialog_filter_full_size.h"
#include "app/dialogs/dialog_filter_level.h"
#include "app/dialogs/dialog_filter_lines.h"
#include "app/dialogs/dialog_filter_motion_blur.h"
#include "app/dialogs/dialog_filter_simple.h"
#include "app/dialogs/dialog_filter_tone_curve.h"
#include "app/dialogs/dialog_filter_wagara.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "engine/command/layer_move.h"

namespace {

// Over the window of the canvas they preview on.
QWidget* Over(WidgetCanvas* canvas)
{
    // Without a canvas the dialog gets no parent and stands as a window of its own.
    return canvas ? canvas->window() : nullptr;
}

// The caller owns the dialog although it also has a Qt parent: it must be destroyed before that
// window, which would otherwise delete it a second time.
template <class D> std::unique_ptr<QDialog> Make(WidgetCanvas* canvas)
{
    return std::make_unique<D>(Over(canvas));
}

// The effect-line dialogs take their centre from the canvas as it is when the command runs.
template <class D> std::unique_ptr<QDialog> MakeLines(WidgetCanvas* canvas)
{
    // Held as D until the return, because InitParam is called on the concrete class.
    auto dialog = std::make_unique<D>(Over(canvas));
    dialog->InitParam(false);
    return dialog;
}

// The mode is a template argument so that both variants keep the signature of the other makers and
// fit the same table.
template <int mode> std::unique_ptr<QDialog> MakeLevel(WidgetCanvas* canvas)
{
    return std::make_unique<DialogFilterLevel>(mode, Over(canvas));
}

// The layer command applies the alignment through the filter front with the dialog's three choices.
void ApplyAlign(QDialog* dialog)
{
    auto* align = qobject_cast<DialogFilterAlign*>(dialog);
    vesk::VormelCanvas* c = DialogFilterFrame::Controller();
    if (!align || !c) return;
    // The casts carry the numbers over unchanged, so the dialog's choices must be numbered like
    // the enumerators of TPos, TBase and TRef.
    vesk::VormelFilter::LayerAlign(c, vesk::CLayerAlignMisc::TPos(align->Pos()),
                                   vesk::CLayerAlignMisc::TBase(align->Base()),
                                   vesk::CLayerAlignMisc::TRef(align->Ref()));
}

// A dialog not derived from DialogFilterFrame is passed over silently, so a class added to the
// table must derive from it for its filter to run.
void Apply(QDialog* dialog)
{
    if (auto* frame = qobject_cast<DialogFilterFrame*>(dialog)) frame->Filter();
}

} // namespace

void NInstallFilterDialogs()
{
    using K = TFilterDialog;
    const struct
    {
        K kind;
        MainMisc::TFilterDialogMake make;
    } rows[] = {
        {K::Level, MakeLevel<0>},
        {K::LineExtract, MakeLevel<1>},
        {K::Bright, Make<DialogFilterBright>},
        {K::Hue, Make<DialogFilterHue>},
        {K::ToneCurve, Make<DialogFilterToneCurve>},
        {K::ColorBalance, Make<DialogFilterColorBalance>},
        {K::ChannelOp, Make<DialogFilterChannelOp>},
        {K::ChromaticAberration, Make<DialogFilterChromaticAbe>},
        {K::Gauss, Make<DialogFilterGauss>},
        {K::LensBlur, Make<DialogFilterLensBlur>},
        {K::MotionBlur, Make<DialogFilterMotionBlur>},
        {K::Mosaic, Make<DialogFilterMosaic>},
        {K::Noise, Make<DialogFilterNoise>},
        {K::Poster, Make<DialogFilterPoster>},
        {K::UnsharpMask, Make<DialogFilterUnsharpMask>},
        {K::Swirl, Make<DialogFilterSwirl>},
        {K::Wave, Make<DialogFilterWave>},
        {K::FullSize, Make<DialogFilterFullSize>},
        {K::Wagara, Make<DialogFilterWagara>},
        {K::LineConcent, MakeLines<DialogFilterLineConcent>},
        {K::LineRyusen, MakeLines<DialogFilterLineRyusen>},
        {K::LineUrchin, MakeLines<DialogFilterLineUrchin>},
    };
    for (const auto& row : rows)
        MainMisc::SetFilterDialog(row.kind, row.make, Apply);
    // Kept out of the table because the loop gives every row the same Apply.
    MainMisc::SetFilterDialog(K::LayerAlign, Make<DialogFilterAlign>, ApplyAlign);
}
