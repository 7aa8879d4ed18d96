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
    return e->SelectedIndexBitmap().size() == 1 && e->SelectedMaxBpp() >= minBpp;
}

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
static_assert(std::size(kFilters) == FilterIndexCount - 1);

constexpr int kNameIds[] = {
#define KV_FILTER_NAME_ID(name, nameId) nameId,
    KV_FILTER_INDEX_LIST(KV_FILTER_NAME_ID)
#undef KV_FILTER_NAME_ID
};

const TFilterRow* RowOf(int index)
{
    if (index <= FilterIndexNone || index >= FilterIndexCount) return nullptr;
    return &kFilters[index - 1];
}

constexpr bool RowsInOrder()
{
    for (size_t i = 0; i < std::size(kFilters); ++i)
        if (kFilters[i].index != int(i) + 1) return false;
    return true;
}

// The dialog of a filter launcher: made without a parent, previewing on the canvas while it runs; on OK
// its apply runs the filter with its undo step. A null maker stands for a dialog the program does not
// have yet: the launcher then ends as if it had been cancelled.
using TFilterDialog = std::unique_ptr<QDialog> (*)(WidgetCanvas* canvas);
using TFilterApply = void (*)(QDialog* dialog);

void RunFilterDialog(WidgetCanvas* canvas, TFilterDialog make, TFilterApply apply, bool full = false)
{
    if (!canvas) return;
    VormelCanvas* c = canvas->Canvas();
    if (full) {
        c->BeginFilterModeFull(nullptr);
        VormelFilter::KFL_PreviewInit(c);
    } else {
        c->BeginFilterMode(nullptr);
    }
    std::unique_ptr<QDialog> dialog = make ? make(canvas) : nullptr;
    if (!dialog) return;
    if (dialog->exec() == QDialog::Accepted) {
        if (apply) apply(dialog.get());
        if (CMainServices* m = MainServices()) m->dovidUpdate(kFilterRefresh);
    }
}

} // namespace

static_assert(RowsInOrder());

bool MainMisc::FilterEnabled(int index)
{
    const TFilterRow* row = RowOf(index);
    CMainServices* m = MainServices();
    WidgetCanvas* canvas = m ? m->AC() : nullptr;
    if (!row || !canvas || !canvas->Canvas()->Engine()) return false;
    return row->enabled(canvas->Canvas());
}

QString MainMisc::FilterName(int index)
{
    if (!RowOf(index)) return QString();
    return Trans_StrMenuLayer(kNameIds[index - 1]);
}

bool MainMisc::RunFilter(int index, WidgetCanvas* canvas)
{
    const TFilterRow* row = RowOf(index);
    if (!row || !row->launcher || !canvas) return false;
    row->launcher(canvas);
    return true;
}

// The filter dialogs come with the filter dialog family; until then each launcher's dialog step is empty.
void MainMisc::OnFilterLevel(WidgetCanvas* canvas, int)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterBright(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterHue(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterTonecurve(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterPoster(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterColorBalance(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterChannelOp(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterChromaticAberration(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
static TFilterDialog gGradMapMake = nullptr;
static TFilterApply gGradMapApply = nullptr;
void MainMisc::SetGradMapDialog(std::unique_ptr<QDialog> (*make)(WidgetCanvas*), void (*apply)(QDialog*))
{
    gGradMapMake = make;
    gGradMapApply = apply;
}
void MainMisc::OnFilterGradMap(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, gGradMapMake, gGradMapApply);
}
void MainMisc::OnFilterGauss(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterMotionBlur(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterLensBlur(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterUnsharpMask(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterMosaic(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterSwirl(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterWave(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterWagara(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterNoise(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterLineConcent(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterLineRyusen(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterLineUrchin(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr);
}
void MainMisc::OnFilterFullSize(WidgetCanvas* canvas)
{
    RunFilterDialog(canvas, nullptr, nullptr, true);
}

void MainMisc::OnFilterSimple(WidgetCanvas* canvas, int kind)
{
    if (!canvas) return;
    {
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
    // The align dialog comes with the filter dialog family; without it the preview closes as on Cancel.
    VormelFilter::LayerAlign_Close(c);
    if (CMainServices* m = MainServices()) m->dovidUpdate(kFilterRefresh);
    canvas->checkRepaint();
}
