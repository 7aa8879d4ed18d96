// The main window's start-up steps and the small window helpers that belong to no other unit.
#include <algorithm>

#include <QAction>
#include <QDateTime>
#include <QDockWidget>
#include <QLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QToolBar>

#include "app/colour/pattern_panel.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_support.h"
#include "app/docks/navigator_dock.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/panels/layer_list.h"
#include "app/shell/document_area.h"
#include "app/shell/language_choice.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/shell_host.h"
#include "app/shell/tablet_application.h"
#include "app/shell/window_state.h"
#include "app/strings/main_texts.h"
#include "app/strings/translation.h"
#include "app/widgets/dock_panel_state.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "engine/base/dovid_log.h"
#include "engine/base/program_version.h"
#include "engine/script/brush_program.h"
#include "engine/stroke/brush_preview.h"
#include "engine/stroke/ruler.h"
#include "engine/undo/undo_history.h"
#include "vesk/image/image32.h"
#include "vesk/runtime/task.h"

namespace {

// Brings the main window up in separate steps that hand results to each other through members and
// global managers. The data folder step carries the callback that opens the log, the language step
// fills the translation manager that later texts are read from, and the central step creates the
// widget and the host that widget registration and the final release depend on. Docks entered
// through registerDockPanel form the one list that the visibility helpers walk. releaseStartup
// frees what the steps allocated without a Qt parent.
const QString kLanguageKey = QStringLiteral("language/index");

} // namespace

void MainWindow::startupPhase(const char* name, const std::function<void()>& work)
{
    // Begin and End bracket the work, so the log shows which phase was running; an empty function
    // still leaves a begun and ended phase.
    vesk::CDovidLog::Begin(name);
    if (work) work();
    vesk::CDovidLog::End();
}

void MainWindow::initStartupDefaults()
{
    vesk::CBrushPreview::SetType(0);
    applyUndoCut();
    applyLayerUIMag();
    // QMainWindow would otherwise answer a right click with its own popup listing the docks and
    // toolbars.
    setContextMenuPolicy(Qt::NoContextMenu);
    vesk::VormelQt::SetDomainAppName();
}

void MainWindow::initDataFolder()
{
    // Starting the log is passed in as a callback, so NInitDataFolder decides when it runs; the
    // log start reads m_paths, which is handed over in the same call.
    NInitDataFolder(m_paths, vesk::AQ()->dataFolder, vesk::AQ()->settingsFolder,
                    [this]() { initDovidLogEtc(); });
}

void MainWindow::initDovidLogEtc()
{
    TStartupLogInfo info;
    info.version = QString::fromLatin1(vesk::kProgramVersion);
    info.threads = vesk::NProcessorNum();
    info.date = QDateTime::currentDateTime().toString(Qt::TextDate);
    // The start marker used here is given up much later, by timerAd once the window has been
    // shown.
    m_abortMarkerFound = NBeginStartupLog(
        m_paths, info, [this]() { onHelpConfig(); }, m_startMarker.Live());
}

void MainWindow::initLocale()
{
    vesk::CDovidLog::Begin("Locale");
    const QLocale system = QLocale::system();
    m_langSettings = vesk::NewSettings(m_paths.fileLanguage);
    // Without a stored index the member keeps the value it already had, and NChooseLanguage works
    // from that and the system locale.
    if (m_langSettings->contains(kLanguageKey)) m_languageIndex = m_langSettings->value(kLanguageKey).toInt();

    CTranslationManager* manager = Trans();
    const TLanguageChoice choice = NChooseLanguage(m_languageIndex, system);
    // The manager has to hold the choice before anything below runs: the font, the action texts,
    // the shortcuts, the brush program language and Qt's own translation all follow from it.
    NApplyLanguage(manager, choice);
    NApplyLanguageFont(manager);
    // Set ahead of TranslateActions, so a title the text map holds for this menu replaces it.
    if (choice.kind != TLanguageChoice::TranslationOff) {
        // The leading space keeps the platform from treating the menu as its own edit menu.
        m_ui->menu_Edit->setTitle(QStringLiteral(" Edit"));
    }
    // With translation off the texts are English whatever language is held.
    if (manager->DoTranslate() && manager->Language() != vesk::NLANG_EN) TranslateActions();
    MainMisc::TranslateShortcut();
    vesk::CDovidBrushProgram::SetLang(manager->LocaleStr().toStdString());
    NInstallQtTranslation(this, manager->Locale());
    vesk::CDovidLog::End();
}

void MainWindow::initDockCorners()
{
    // Qt gives the corners to the top and bottom areas by default. With all four handed to the
    // sides, the left and right docks run the full height and the other two areas fit between
    // them.
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
}

void MainWindow::initCentral()
{
    m_central = new WidgetCentral(this);
    // The form's placeholder goes with this; the form keeps pointing at the real central widget.
    setCentralWidget(m_central);
    m_ui->centralWidget = m_central;
    // The host needs the finished central widget, and it is owned by hand: releaseStartup deletes
    // it.
    m_host = new CShellHost(this, m_central);
    vesk::AQ()->SetHost(m_host);
    vesk::AQ()->watchKeyReleases();
    NFitDialogTitles();
    connect(m_central, &WidgetCentral::fileOpenRequested, this, &MainWindow::onFileOpen);
    // Dropped files take the road of every file that comes from outside the open dialog.
    connect(m_central, &WidgetCentral::fileDropped, this,
            [this](const QString& path) { NRequestOpen(this, path); });
}

void MainWindow::registerWidgets()
{
    // Belongs after initCentral and the creation of the docks, since these pointers are what Man()
    // has to offer; the text tool, for one, finds the layer dock through it.
    Man()->Init(this, m_navi, m_widgetLayer, m_brushWidget, m_brushControl, m_brushPreview, m_brushSize,
                m_color, m_colorHistory, m_palette, m_central, m_reference);
}

void MainWindow::initSystemSettings()
{
    vesk::VormelManager* am = vesk::AM();
    am->SetKestvormelDefault();
    am->System()->viewDelay = 1;
    // Multiplies the ratio already held instead of replacing it, so the defaults must be set
    // first. With a screen ratio of 2 and an interface scale of 1.5 the held value grows
    // threefold.
    am->System()->devicePixelRatio *= devicePixelRatioF() * vesk::CDovid::UIMag();
}

void MainWindow::initCurveImages()
{
    struct
    {
        const char* resource;
        vesk::CImage32* target;
    } images[] = {
        {":/images/curve_close.png", &vesk::CDovidAlignImage::g_curveCloseImage},
        {":/images/curve_mirror.png", &vesk::CDovidAlignImage::g_curveMirrorImage},
        {":/images/curve_updown.png", &vesk::CDovidAlignImage::g_curveUpdownImage},
        {":/images/curve_rotate.png", &vesk::CDovidAlignImage::g_curveRotateImage},
    };
    for (const auto& image : images) {
        vesk::CImage32 loaded;
        // The canvas draws these buttons pixel for pixel: the drawing is rendered at the magnified size
        // instead of enlarging a small bitmap.
        QSvgRenderer drawing(NIconManager()->iconFile(QString::fromLatin1(image.resource)));
        // A valid drawing is rendered at the final size; anything else falls back to the bitmap
        // resource, enlarged afterwards. If either way fails, the loop moves on and that target
        // keeps its present content.
        if (drawing.isValid()) {
            const int side = vesk::CDovid::MagInt(16);
            QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined pixels, so without the fill the parts the drawing leaves
            // open would show garbage.
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            drawing.render(&painter);
            // The painter must let go of the picture before its pixels are read and converted.
            painter.end();
            if (!vesk::GetQtImage(picture.convertToFormat(QImage::Format_ARGB32), loaded)) continue;
        } else {
            if (!vesk::GetQtResource(QString::fromLatin1(image.resource), loaded)) continue;
            vesk::CDovid::ApplyUIMag(&loaded, 1);
        }
        image.target->Copy(loaded);
    }
}

void MainWindow::initToolBarSpacing()
{
    // Reaches the toolbars that exist at the time of the call, at any depth; one added later keeps
    // the style's spacing.
    for (QToolBar* bar : findChildren<QToolBar*>())
        if (bar->layout()) bar->layout()->setSpacing(0);
}

void MainWindow::releaseStartup()
{
    // Detach before deleting, or the global would keep a dangling pointer. The comparison leaves
    // the host alone when another window has put its own in place.
    if (vesk::gVormelQt && vesk::gVormelQt->Host() == m_host) vesk::gVormelQt->SetHost(nullptr);
    delete m_host;
    m_host = nullptr;
    // The close sequence deletes the settings objects and clears these; a window destroyed without it
    // (tests make several) must not leak them.
    delete m_settings;
    m_settings = nullptr;
    delete m_langSettings;
    m_langSettings = nullptr;
}

void MainWindow::registerDockPanel(QDockWidget* dock, CDockPanelState* state, const char* visibleKey)
{
    // The helpers and closeEvent use dock and state without a null check, so both must be valid
    // and outlive the window's use of the list.
    m_dockPanels.push_back({dock, state, visibleKey});
}

QString MainWindow::Str(int id) const
{
    return Trans_StrMain(id);
}

void MainWindow::sMenu(QMenu* menu, const QString& text)
{
    // An empty text means there is no translation, and the title already there stays.
    if (menu && !text.isEmpty()) menu->setTitle(text);
}

void MainWindow::sAction(QAction* action, const QString& text)
{
    if (action && !text.isEmpty()) action->setText(text);
}

QString MainWindow::PalettePath(int i) const
{
    // The first palette has no number and the others count from two: 0 gives Palette.ini, 1 gives
    // Palette2.ini, 2 gives Palette3.ini. The name is appended directly, so dataFolder must
    // already end with a separator.
    const QString name = i <= 0 ? QStringLiteral("Palette.ini") : QStringLiteral("Palette%1.ini").arg(i + 1);
    return vesk::AQ()->dataFolder + name;
}

void MainWindow::initWindowSettings()
{
    // All docks are shown before the recorded initial layout is put back over them.
    setWidgetsVisible(true);
    if (m_windowState) m_windowState->restoreInitialState();
    showMaximized();
    statusBar()->show();
    setBrushTool();
}

void MainWindow::setWidgetsVisible(bool visible)
{
    for (const TDockPanel& panel : m_dockPanels)
        panel.dock->setVisible(visible);
}

void MainWindow::restoreWidgetsTabState()
{
    // The saved dock layout always holds every dock; which ones the user had closed comes from their flags.
    for (const TDockPanel& panel : m_dockPanels)
        panel.state->SetFrozen(false);
    // A second pass, so that no dock is hidden while some state is still frozen.
    for (const TDockPanel& panel : m_dockPanels)
        if (panel.state->Hidden()) panel.dock->hide();
}

void MainWindow::applyTabletSettings()
{
    vesk::AM()->System()->SetTabletAPI(1);
    // A negative value means no choice was made, and the 1 set above stands.
    if (m_tabletApi >= 0) vesk::AM()->System()->SetTabletAPI(m_tabletApi);
}

void MainWindow::applyUndoCut()
{
    // The clamped value is written back, so the member and the engine agree: a stored 7 becomes 3,
    // a stored -2 becomes 0.
    m_undoCutIndex = std::clamp(m_undoCutIndex, 0, 3);
    vesk::CDovidUndo::SetCutIndex(m_undoCutIndex);
}

void MainWindow::applyLayerUIMag()
{
    // The layer panel's row scale for the index.
    m_layerUIMag = layerUIMagOf(m_layerUIMagIndex);
    vesk::CDovidViewLayer::g_mag = m_layerUIMag;
}

double MainWindow::layerUIMagOf(int index)
{
    constexpr double kMag[] = {1.0, 1.25, 1.5, 2.0};
    // Index 2 gives 1.5; an index outside 0 to 3 gives normal size instead of reading past the
    // table.
    return index >= 0 && index < 4 ? kMag[index] : 1.0;
}
