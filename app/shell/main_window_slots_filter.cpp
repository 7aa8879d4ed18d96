// The Filter menu's command slots. Every built-in filter runs the same guard and epilogue around its
// launcher in the command handlers. The program's start-up gives every launcher its dialog; one left
// without (only a test does that) ends as if it had been cancelled, and the command still records itself.
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QUrl>

#include <iterator>

#include "app/canvas/widget_canvas.h"
#include "app/colour/dialog_grad_edit.h"
#include "app/commands/main_misc.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/glue/vormel_qt.h"
#include "app/kfl/dialog_kfl_editor.h"
#include "app/kfl/dialog_kfl_list.h"
#include "app/kfl/widget_kfl.h"
#include "app/kfl_host/kfl_target.h"
#include "app/online/dialog_store.h"
#include "app/shell/main_window.h"
#include "app/shell/recorded_filters.h"
#include "app/strings/main_texts.h"
#include "app/strings/translation.h"
#include "app/widgets/platform_workarounds.h"
#include "engine/base/update_flags.h"
#include "kfl/ir/messages.h"
#include "vesk/core/key_state.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

namespace {

using R = TFilterRun;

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

constexpr TRecordedFilter kRecordedFilters[] = {
    {1, &MainWindow::onFilterLevel, R::Launcher, Level0, 10},
    {2, &MainWindow::onFilterBright, R::Launcher, MainMisc::OnFilterBright, 77},
    {3, &MainWindow::onFilterHue, R::Launcher, MainMisc::OnFilterHue, 11},
    {4, &MainWindow::onFilterToneCurve, R::Launcher, MainMisc::OnFilterTonecurve, 44},
    {5, &MainWindow::onFilterPoster, R::Launcher, MainMisc::OnFilterPoster, 78},
    {6, &MainWindow::onFilterGradMap, R::Launcher, MainMisc::OnFilterGradMap, 61},
    {7, &MainWindow::onFilterNegaPosi, R::Direct, nullptr, 73},
    {8, &MainWindow::onFilterMonoY, R::Direct, nullptr, 74},
    {9, &MainWindow::onFilterMonoRGB, R::Direct, nullptr, 75},
    {10, &MainWindow::onFilterChannelOp, R::Launcher, MainMisc::OnFilterChannelOp, 46},
    {11, &MainWindow::onFilterChromaticAberration, R::Launcher, MainMisc::OnFilterChromaticAberration, 49},
    {12, &MainWindow::onFilterUnsharpMask, R::Launcher, MainMisc::OnFilterUnsharpMask, 58},
    {13, &MainWindow::onFilterGauss, R::Launcher, MainMisc::OnFilterGauss, 12},
    {14, &MainWindow::onFilterMotionBlur, R::Launcher, MainMisc::OnFilterMotionBlur, 52},
    {15, &MainWindow::onFilterLensBlur, R::Launcher, MainMisc::OnFilterLensBlur, 59},
    {16, &MainWindow::onFilterMosaic, R::Launcher, MainMisc::OnFilterMosaic, 13},
    {17, &MainWindow::onFilterExtract, R::Launcher, Level1, 22},
    {18, &MainWindow::onFilterCloud, R::Simple, Cloud, 33},
    {19, &MainWindow::onFilterSand, R::Simple, Sand, 34},
    {20, &MainWindow::onFilterWagara, R::Launcher, MainMisc::OnFilterWagara, 60},
    {21, &MainWindow::onFilterNoise, R::Launcher, MainMisc::OnFilterNoise, 76},
    {22, &MainWindow::onFilterLineConcent, R::Launcher, MainMisc::OnFilterLineConcent, 55},
    {23, &MainWindow::onFilterLineRyusen, R::Launcher, MainMisc::OnFilterLineRyusen, 56},
    {24, &MainWindow::onFilterLineUrchin, R::Launcher, MainMisc::OnFilterLineUrchin, 57},
    {25, &MainWindow::onFilterKFLDialog, R::Installed, nullptr, 85},
};

// The filter language's web site; a setting so that a mirror can stand in.
const char* const kFilterLanguageSiteKey = "web/filterLanguageSite";
const char* const kFilterLanguageSiteDefault = "https://kestvormel.app/kfl/";

} // namespace

std::span<const TRecordedFilter> NRecordedFilters()
{
    return kRecordedFilters;
}

const TRecordedFilter* NRecordedFilter(int index)
{
    if (index < 1 || index > int(std::size(kRecordedFilters))) return nullptr;
    return &kRecordedFilters[index - 1];
}

bool MainWindow::checkBeforeFilter(WidgetCanvas** canvas)
{
    AQ()->CancelTransform();
    if (isMenuForbidden()) return false;
    endFloating(true);
    *canvas = AC();
    return *canvas != nullptr;
}

void MainWindow::afterFilter(WidgetCanvas* canvas)
{
    if (canvas && canvas->Canvas()) VormelFilter::EndModelessPreview(canvas->Canvas());
    KeyEventClear();
}

void MainWindow::runFilter(void (*launch)(WidgetCanvas*), bool epilogue)
{
    WidgetCanvas* canvas = nullptr;
    if (!checkBeforeFilter(&canvas)) return;
    // The launcher's dialog runs an event loop in which the document may be closed.
    QPointer<WidgetCanvas> guard(canvas);
    if (launch) launch(canvas);
    if (epilogue && guard) afterFilter(canvas);
}

void MainWindow::runDirectFilter(int index)
{
    WidgetCanvas* canvas = nullptr;
    if (!checkBeforeFilter(&canvas)) return;
    BeginWaitCursor();
    const bool done = index == 7 ? VormelFilter::NegaPosi(canvas->Canvas(), nullptr)
                                 : VormelFilter::Mono(canvas->Canvas(), index == 8 ? 0 : 1, nullptr);
    // A refused undo record changed nothing; the user hears why instead of seeing nothing happen.
    if (!done) QMessageBox::warning(this, QString(), Trans_StrMain(700), QMessageBox::Ok);
    dovidUpdate(DOVID_UPDATE_NAVI_R | DOVID_UPDATE_OBJECT_R | DOVID_UPDATE_CHILD_R | DOVID_UPDATE_LAYER_R);
    EndWaitCursor(0);
}

void MainWindow::runInstalledFilters()
{
    WidgetCanvas* canvas = nullptr;
    if (!checkBeforeFilter(&canvas)) return;
    canvas->Canvas()->BeginFilterMode(nullptr);
    // The packages' titles and the compiler's messages follow the interface language.
    kfl_resource::SetLanguage(Trans()->Language());
    QPointer<WidgetCanvas> guard(canvas);
    qt_pal::KFLTarget target(*canvas->Canvas(), [this](const std::string& line) { KFLLogToEditor(line); });
    target.SetCanvasGuard(canvas);
    auto* dialog = new DialogKFLList(std::move(target), QDir(m_paths.folderFilterKaf), this);
    // Closing the canvas or this window while a preview runs waits until the run has returned.
    dialog->Panel()->WatchCloseOf(canvas);
    dialog->Panel()->WatchCloseOf(this);
    connect(dialog, &DialogKFLList::updatePreview, canvas, [guard] {
        if (guard) guard->checkRepaint();
    });
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (accepted && guard) dialog->Panel()->Filter();
    delete dialog;
    if (!guard) return;
    afterFilter(canvas);
    dovidUpdate(DOVID_UPDATE_NAVI_R | DOVID_UPDATE_OBJECT_R | DOVID_UPDATE_CHILD_R | DOVID_UPDATE_LAYER_R);
}

void MainWindow::runRecordedFilter(int index)
{
    const TRecordedFilter* row = NRecordedFilter(index);
    if (!row) return;
    // Written before the guard: a refused command is still the one the repeat offers.
    m_lastFilterIndex = row->index;
    switch (row->run) {
    case TFilterRun::Launcher:
        runFilter(row->launch, true);
        break;
    case TFilterRun::Simple:
        runFilter(row->launch, false);
        break;
    case TFilterRun::Direct:
        runDirectFilter(row->index);
        break;
    case TFilterRun::Installed:
        runInstalledFilters();
        break;
    }
}

void MainWindow::onFilterLast()
{
    if (const TRecordedFilter* row = NRecordedFilter(m_lastFilterIndex)) (this->*row->slot)();
}

void MainWindow::onFilterLevel()
{
    runRecordedFilter(1);
}

void MainWindow::onFilterBright()
{
    runRecordedFilter(2);
}

void MainWindow::onFilterHue()
{
    runRecordedFilter(3);
}

void MainWindow::onFilterToneCurve()
{
    runRecordedFilter(4);
}

void MainWindow::onFilterPoster()
{
    runRecordedFilter(5);
}

void MainWindow::onFilterGradMap()
{
    // The gradient map edits the same list in its own window.
    HideDialogGrad();
    runRecordedFilter(6);
}

void MainWindow::onFilterNegaPosi()
{
    runRecordedFilter(7);
}

void MainWindow::onFilterMonoY()
{
    runRecordedFilter(8);
}

void MainWindow::onFilterMonoRGB()
{
    runRecordedFilter(9);
}

void MainWindow::onFilterChannelOp()
{
    runRecordedFilter(10);
}

void MainWindow::onFilterChromaticAberration()
{
    runRecordedFilter(11);
}

void MainWindow::onFilterUnsharpMask()
{
    runRecordedFilter(12);
}

void MainWindow::onFilterGauss()
{
    runRecordedFilter(13);
}

void MainWindow::onFilterMotionBlur()
{
    runRecordedFilter(14);
}

void MainWindow::onFilterLensBlur()
{
    runRecordedFilter(15);
}

void MainWindow::onFilterMosaic()
{
    runRecordedFilter(16);
}

void MainWindow::onFilterExtract()
{
    runRecordedFilter(17);
}

void MainWindow::onFilterCloud()
{
    runRecordedFilter(18);
}

void MainWindow::onFilterSand()
{
    runRecordedFilter(19);
}

void MainWindow::onFilterWagara()
{
    runRecordedFilter(20);
}

void MainWindow::onFilterNoise()
{
    runRecordedFilter(21);
}

void MainWindow::onFilterLineConcent()
{
    runRecordedFilter(22);
}

void MainWindow::onFilterLineRyusen()
{
    runRecordedFilter(23);
}

void MainWindow::onFilterLineUrchin()
{
    runRecordedFilter(24);
}

void MainWindow::onFilterKFLDialog()
{
    runRecordedFilter(25);
}

// The unrecorded filters: the same guard and epilogue, the repeat left as it was.
void MainWindow::onFilterColorBalance()
{
    runFilter(MainMisc::OnFilterColorBalance, true);
}

void MainWindow::onFilterSwirl()
{
    runFilter(MainMisc::OnFilterSwirl, true);
}

void MainWindow::onFilterWave()
{
    runFilter(MainMisc::OnFilterWave, true);
}

void MainWindow::onFilterFullSize()
{
    runFilter(MainMisc::OnFilterFullSize, true);
}

void MainWindow::onFilterMedian() {}

void MainWindow::onFilterKFLStore()
{
    auto* store = new DialogKFLStore(this);
    store->exec();
    delete store;
}

// The editor window is made once, kept above the main window as a tool window, and shown or hidden by each
// call. Its Run button does nothing: the window edits source, and nothing compiles it from there.
void MainWindow::onFilterKFLEditor()
{
    if (!m_kflEditor) {
        m_kflEditor = new DialogKFLEditor(this);
        m_kflEditor->setWindowFlag(Qt::Tool, true);
        WidgetKFLEditor* editor = m_kflEditor->editor;
        m_kflEditor->ctrl->SetSampleCallback([editor](const QString& text) { editor->SetEdit(text); });
        m_kflEditor->ctrl->SetRunCallback([](bool) {});
        m_kflEditor->ctrl->onScriptSelect(0);
    }
    m_kflEditor->setVisible(!m_kflEditor->isVisible());
}

void MainWindow::KFLLogToEditor(const std::string& line)
{
    if (!m_kflEditor) return;
    m_kflEditor->ctrl->AddDebugEdit(QString::fromUtf8(line.data(), qsizetype(line.size())).trimmed());
}

void MainWindow::onFilterKAFImport()
{
    // Packages are not installed: nothing downloaded or chosen is unpacked or run.
    const QStringList files =
        workaroundGetOpenFileNames(this, Trans_StrMain(601), GetQtDesktopPath(), Trans_StrMain(600));
    Q_UNUSED(files);
}

bool MainWindow::importKAF(const QString&)
{
    return false;
}

void MainWindow::onFilterKFLDelete() {}

void MainWindow::onFilterAboutKFL()
{
    const QString site = m_settings ? m_settings
                                          ->value(QLatin1String(kFilterLanguageSiteKey),
                                                  QLatin1String(kFilterLanguageSiteDefault))
                                          .toString()
                                    : QString::fromLatin1(kFilterLanguageSiteDefault);
    BeginWaitCursor();
    QDesktopServices::openUrl(QUrl(site));
    EndWaitCursor(0);
}
