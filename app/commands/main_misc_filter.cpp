/*
 * Connects the filter menu to the filters through two tables. kFilters, indexed by filter number,
 * gives the launcher and the enabled test, while gFilterDialogs holds the functions that create
 * and apply a dialog and is filled at run time by SetFilterDialog. A dialog launcher opens preview
 * mode, runs the registered dialog modally and, after OK, applies it and asks the main window to
 * refresh. A dialog therefore has to be registered before its launcher can do more than enter
 * preview mode. Cloud and Sand run without a dialog.
 */
#include <QDialog>

#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/strings/menu_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "vesk/core/wait_cursor.h"

using vesk::VormelCanvas;
using vesk::VormelFilter;

namespace {

constexpr int kFilterRefresh = 0x21; // LAYER | NAVI_R
constexpr int kLayerRefresh = 0xA20; // NAVI_R | CHILD_R | LAYER_R

// The filters that work on one raster layer's pixels through their own dialog: the active edit target must
// be the layer itself and exactly one raster layer selected.
bool OneRasterLayer(VormelCanvas* c, int minBpp)
{
    const vesk::CDovidEngine* e = c->Engine();
    const vesk::CDovidLayer* layer = e ? e->ActiveLayer() : nullptr;
    if (!layer || layer->OpMask()) return false;
    // minBpp is a lower bound on depth: for an 8 bit selection MotionBlur (8) and Lines (1) are
    // offered while LensBlur (32) is not.
    return e->SelectedIndexBitmap().size() == 1 && e->SelectedMaxBpp() >= minBpp;
}

// The table stores plain one-argument function pointers, so the fixed second argument of
// Simple_Enabled is bound in a small function of its own. The launchers below do the same for
// their mode or kind.
bool Simple0(VormelCanvas* c)
{
    return VormelFilter::Simple_Enabled(c, 0);
}
bool Simple1(VormelCanvas* c)
{
    return VormelFilter::Simple_Enabled(c, 1);
}
bool MotionBlur(VormelCanvas* c)
{
    return OneRasterLayer(c, 8);
}
bool LensBlur(VormelCanvas* c)
{
    return OneRasterLayer(c, 32);
}
bool Lines(VormelCanvas* c)
{
    return OneRasterLayer(c, 1);
}

void Level0(WidgetCanvas* c)
{
    MainMisc::OnFilterLevel(c, 0);
}
void Level1(WidgetCanvas* c)
{
    MainMisc::OnFilterLevel(c, 1);
}
void Cloud(WidgetCanvas* c)
{
    MainMisc::OnFilterSimple(c, 0);
}
void Sand(WidgetCanvas* c)
{
    MainMisc::OnFilterSimple(c, 1);
}

// Describes one menu filter. A row is reached by its position, so index serves the build-time
// check of the order and is not searched.
struct TFilterRow
{
    TFilterIndex index;
    void (*launcher)(WidgetCanvas*); // null: the main window runs it
    bool (*enabled)(VormelCanvas*);
};

// In TFilterIndex order; the names come from the index list itself.
constexpr TFilterRow kFilters[] = {
    {FilterIndexLevel, Level0, VormelFilter::Level_Enabled},
    {FilterIndexBright, MainMisc::OnFilterBright, VormelFilter::Brightness_Enabled},
    {FilterIndexHue, MainMisc::OnFilterHue, VormelFilter::HLS_Enabled},
    {FilterIndexToneCurve, MainMisc::OnFilterTonecurve, VormelFilter::ToneCurve_Enabled},
    {FilterIndexPoster, MainMisc::OnFilterPoster, VormelFilter::Poster_Enabled},
    {FilterIndexGradMap, MainMisc::OnFilterGradMap, VormelFilter::GradMap_Enabled},
    {FilterIndexNegaPosi, nullptr, VormelFilter::NegaPosi_Enabled},
    {FilterIndexMonoY, nullptr, VormelFilter::Mono_Enabled},
    {FilterIndexMonoRGB, nullptr, VormelFilter::Mono_Enabled},
    {FilterIndexChannelOp, MainMisc::OnFilterChannelOp, VormelFilter::ChannelOp_Enabled},
    {FilterIndexChromaticAberration, MainMisc::OnFilterChromaticAberration,
     VormelFilter::ChromaticAb_Enabled},
    {FilterIndexUnsharpMask, MainMisc::OnFilterUnsharpMask, VormelFilter::UnsharpMask_Enabled},
    {FilterIndexGauss, MainMisc::OnFilterGauss, VormelFilter::Gauss_Enabled},
    {FilterIndexMotionBlur, MainMisc::OnFilterMotionBlur, MotionBlur},
    {FilterIndexLensBlur, MainMisc::OnFilterLensBlur, LensBlur},
    {FilterIndexMosaic, MainMisc::OnFilterMosaic, VormelFilter::Mosaic_Enabled},
    {FilterIndexLineExtract, Level1, VormelFilter::LineExt_Enabled},
    {FilterIndexCloud, Cloud, Simple0},
    {FilterIndexSand, Sand, Simple1},
    {FilterIndexWagara, MainMisc::OnFilterWagara, VormelFilter::Pattern_Enabled},
    {FilterIndexNoise, MainMisc::OnFilterNoise, VormelFilter::Noise_Enabled},
    {FilterIndexLineConcent, MainMisc::OnFilterLineConcent, Lines},
    {FilterIndexLineRyusen, MainMisc::OnFilterLineRyusen, Lines},
    {FilterIndexLineUrchin, MainMisc::OnFilterLineUrchin, Lines},
    {FilterIndexKFL, nullptr, VormelFilter::KFL_Enabled},
};
// Numbers start at 1 and FilterIndexCount is one past the last, so the 25 rows need a count of 26.
// A new filter without a row stops the build here.
static_assert(std::size(kFilters) == FilterIndexCount - 1);

// The list macro is expanded with a helper that keeps the second argument, giving the menu text
// ids in the list's order. FilterName reads the array with the same index - 1 as kFilters.
constexpr int kNameIds[] = {
#define KV_FILTER_NAME_ID(name, nameId) nameId,
    KV_FILTER_INDEX_LIST(KV_FILTER_NAME_ID)
#undef KV_FILTER_NAME_ID
};

const TFilterRow* RowOf(int index)
{
    // Number 1 gives row 0 and 25 gives row 24; FilterIndexNone and 26 give null, so callers can
    // pass an unchecked number.
    if (index <= FilterIndexNone || index >= FilterIndexCount) return nullptr;
    return &kFilters[index - 1];
}

constexpr bool RowsInOrder()
{
    for (size_t i = 0; i < std::size(kFilters); ++i)
        if (kFilters[i].index != int(i) + 1) return false;
    return true;
}

// Both pointers may stay null: in RunFilterDialog no dialog opens without make, and without apply
// an accepted dialog just leads to the refresh.
struct TFilterDialogEntry
{
    MainMisc::TFilterDialogMake make = nullptr;
    MainMisc::TFilterDialogApply apply = nullptr;
};

TFilterDialogEntry gFilterDialogs[int(TFilterDialog::Count)];

// Filter-preview mode, the dialog run modally, the apply and refresh after OK; the dialog is deleted before
// the caller's epilogue drops the preview copies. Without a dialog the launcher ends as on Cancel.
void RunFilterDialog(WidgetCanvas* canvas, TFilterDialog kind, bool full = false)
{
    if (!canvas) return;
    VormelCanvas* c = canvas->Canvas();
    if (full) {
        c->BeginFilterModeFull(nullptr);
        VormelFilter::KFL_PreviewInit(c);
    } else {
        c->BeginFilterMode(nullptr);
    }
    const TFilterDialogEntry& entry = gFilterDialogs[int(kind)];
    std::unique_ptr<QDialog> dialog = entry.make ? entry.make(canvas) : nullptr;
    if (!dialog) return;
    // apply receives the dialog itself, so the object has to outlive exec; the unique_ptr destroys
    // it when the function returns. A cancelled dialog causes neither apply nor refresh.
    if (dialog->exec() == QDialog::Accepted) {
        if (entry.apply) entry.apply(dialog.get());
        if (CMainServices* m = MainServices()) m->dovidUpdate(kFilterRefresh);
    }
}

} // namespace

static_assert(RowsInOrder());

void MainMisc::SetFilterDialog(TFilterDialog kind, TFilterDialogMake make, TFilterDialogApply apply)
{
    // Count itself is no slot, so it is refused along with values outside the enum; otherwise the
    // next line would write outside the array.
    if (int(kind) < 0 || kind >= TFilterDialog::Count) return;
    gFilterDialogs[int(kind)] = {make, apply};
}

bool MainMisc::FilterEnabled(int index)
{
    const TFilterRow* row = RowOf(index);
    CMainServices* m = MainServices();
    WidgetCanvas* canvas = m ? m->AC() : nullptr;
    // The enabled test is not run without an open document, so a menu can ask at any time and gets
    // false.
    if (!row || !canvas || !canvas->Canvas()->Engine()) return false;
    return row->enabled(canvas->Canvas());
}

QString MainMisc::FilterName(int index)
{
    if (!RowOf(index)) return QString();
    return Trans_StrMenuLayer(kNameIds[index - 1]);
}

void MainMisc::OnFilterLevel(WidgetCanvas* canvas, int mode)
{
    // Any mode other than 1 opens the level dialog.
    RunFilterDialog(canvas, mode == 1 ? TFilterDialog::LineExtract : TFilterDialog::Level);
}
void MainMisc::OnFilterBright(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::Bright);
}
void MainMisc::OnFilterHue(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::Hue);
}
void MainMisc::OnFilterTonecurve(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::ToneCurve);
}
void MainMisc::OnFilterPoster(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::Poster);
}
// Has no row in kFilters, so FilterEnabled and FilterName do not cover it. The same goes for
// OnFilterSwirl and OnFilterWave.
void MainMisc::OnFilterColorBalance(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::ColorBalance);
}
void MainMisc::OnFilterChannelOp(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::ChannelOp);
}
void MainMisc::OnFilterChromaticAberration(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::ChromaticAberration);
}
void MainMisc::SetGradMapDialog(TFilterDialogMake make, TFilterDialogApply apply)
{
    SetFilterDialog(TFilterDialog::GradMap, make, apply);
}
void MainMisc::OnFilterGradMap(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::GradMap);
}
void MainMisc::OnFilterGauss(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::Gauss);
}
void MainMisc::OnFilterMotionBlur(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::MotionBlur);
}
void MainMisc::OnFilterLensBlur(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::LensBlur);
}
void MainMisc::OnFilterUnsharpMask(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::UnsharpMask);
}
void MainMisc::OnFilterMosaic(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::Mosaic);
}
void MainMisc::OnFilterSwirl(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::Swirl);
}
void MainMisc::OnFilterWave(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::Wave);
}
void MainMisc::OnFilterWagara(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::Wagara);
}
void MainMisc::OnFilterNoise(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::Noise);
}
void MainMisc::OnFilterLineConcent(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::LineConcent);
}
void MainMisc::OnFilterLineRyusen(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::LineRyusen);
}
void MainMisc::OnFilterLineUrchin(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::LineUrchin);
}
// The extra true selects the full filter mode and the KFL preview setup, which the other launchers
// leave out.
void MainMisc::OnFilterFullSize(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, TFilterDialog::FullSize, true);
}

void MainMisc::OnFilterSimple(WidgetCanvas* canvas, int kind)
{
    if (!canvas) return;
    {
        // The inner block ends the wait cursor before the main window is refreshed. The filter
        // reports through QtProgress between BeforeQtProgress and AfterQtProgress, so the three
        // calls keep this order.
        vesk::CWaitCursorScope wait;
        BeforeQtProgress();
        VormelFilter::Simple(canvas->Canvas(), kind, QtProgress);
        AfterQtProgress();
    }
    if (CMainServices* m = MainServices()) m->dovidUpdate(kLayerRefresh);
}

void MainMisc::OnLayerAlign(WidgetCanvas* canvas)
{
    if (!canvas) return;
    VormelCanvas* c = canvas->Canvas();
    c->BeginFilterMode(nullptr);
    // The dialog's apply step moves the layers after OK; otherwise (or without the dialog) the preview
    // closes with its anchor frame.
    const TFilterDialogEntry& entry = gFilterDialogs[int(TFilterDialog::LayerAlign)];
    std::unique_ptr<QDialog> dialog = entry.make ? entry.make(canvas) : nullptr;
    // Just one of apply and LayerAlign_Close runs. An accepted dialog with no apply function
    // registered is handled like a cancel, so the preview does not stay open.
    if (dialog && dialog->exec() == QDialog::Accepted && entry.apply)
        entry.apply(dialog.get());
    else
        VormelFilter::LayerAlign_Close(c);
    // Destroyed by hand so that the dialog is gone before the refresh and the repaint, not at the
    // end of the function.
    dialog.reset();
    if (CMainServices* m = MainServices()) m->dovidUpdate(kFilterRefresh);
    canvas->checkRepaint();
}
