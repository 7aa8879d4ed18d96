#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>

#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/developer/dialog_debug_pxv.h"
#include "app/dialogs/dialog_about.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/online/vormel_net.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/window_state.h"
#include "app/strings/main_texts.h"
#include "app/strings/translation.h"
#include "app/widgets/dock_panel_state.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/undo/undo_history.h"
#include "formats/autosave/auto_save.h"
#include "formats/pagedoc/tile_group.h"
#include "tests/app/shell/shell_test_log.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

// A dock content that keeps its panel flags the way every dock panel does.
class FlagPanel : public QWidget
{
public:
    CDockPanelState state;

protected:
    void hideEvent(QHideEvent*) override { state.OnHide(); }
    void showEvent(QShowEvent*) override { state.OnShow(); }
};

constexpr const char* kNames[] = {
    "DockColor", "DockColorHistory", "DockPalette", "DockBrushPreview", "DockBrushControl",
    "DockBrush", "DockNavi",         "DockLayer",   "DockReference",    "DockBrushSize",
};

class WindowHelp : public vesk::test::UiTest
{
protected:
    WindowHelp()
    {
        // The window's own docks where its start-up made them; a flagged stand-in for any it lacks.
        for (int i = 0; i < 10; ++i) {
            if (w.dockOf(TDockId(i))) continue;
            auto* panel = new FlagPanel;
            auto* dock = new QDockWidget;
            dock->setObjectName(QLatin1String(kNames[i]));
            dock->setWidget(panel);
            w.addDockWidget(i < 6 ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea, dock);
            w.registerDockPanel(dock, &panel->state);
        }
        w.resize(1000, 800);
        w.show();
        // As the start-up does once its docks exist: the layout Window > Initialize returns to.
        if (w.windowState()) w.windowState()->saveInitialState();
        w.restoreWidgetsTabState();
        // Every dock shown, the colour history too (a first start leaves it hidden).
        for (int i = 0; i < 10; ++i)
            Dock(i)->show();
        QCoreApplication::processEvents();
    }
    ~WindowHelp() override
    {
        AQ()->closing = false;
        Trans()->SetLanguage(language);
    }
    QDockWidget* Dock(int i) const { return w.dockOf(TDockId(i)); }
    CDockPanelState* State(int i) const { return w.dockState(TDockId(i)); }
    WidgetCanvas* Canvas() { return w.newCanvas(64, 48, 350, kLayer32Bpp); }

    const NLanguage language = Trans()->Language();
    MainWindow w;
};

// Show/Hide twice gives every dock its place back; a dock closed before stays closed with its flag.
TEST_F(WindowHelp, ShowHideAllDocksRestoresTheLayout)
{
    Dock(2)->close();
    ASSERT_TRUE(State(2)->Hidden());
    QCoreApplication::processEvents();
    std::vector<Qt::DockWidgetArea> areas;
    std::vector<QRect> places;
    for (int i = 0; i < 10; ++i) {
        areas.push_back(w.dockWidgetArea(Dock(i)));
        places.push_back(Dock(i)->geometry());
    }
    w.onWindowShowHide();
    EXPECT_TRUE(w.panelsHidden());
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(Dock(i)->isVisible()) << i;
        EXPECT_EQ(State(i)->Hidden(), i == 2) << i;
        EXPECT_FALSE(State(i)->Frozen()) << i;
    }
    w.onWindowShowHide();
    EXPECT_FALSE(w.panelsHidden());
    QCoreApplication::processEvents();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Dock(i)->isVisible(), i != 2) << i;
        EXPECT_EQ(State(i)->Hidden(), i == 2) << i;
        EXPECT_EQ(w.dockWidgetArea(Dock(i)), areas[size_t(i)]) << i;
        if (i != 2) {
            EXPECT_EQ(Dock(i)->geometry(), places[size_t(i)]) << i;
        }
    }
}

// While the canvas is busy Show/Hide is refused; the single-dock commands flip one dock and its flag.
TEST_F(WindowHelp, ShowHideRefusedWhileBusyAndSingleDockToggles)
{
    WidgetCanvas* c = Canvas();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->Canvas()->Event()->TryBusy());
    w.onWindowShowHide();
    EXPECT_FALSE(w.panelsHidden());
    QCoreApplication::processEvents();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(Dock(i)->isVisible()) << i;
    c->Canvas()->Event()->EndBusy();

    void (MainWindow::*const slots[])() = {
        &MainWindow::onWindowColor,        &MainWindow::onWindowColorHistory, &MainWindow::onWindowPalette,
        &MainWindow::onWindowBrushPreview, &MainWindow::onWindowBrushControl, &MainWindow::onWindowBrush,
        &MainWindow::onWindowNavigator,    &MainWindow::onWindowLayer,        &MainWindow::onWindowReference,
        &MainWindow::onWindowBrushSize,
    };
    for (int i = 0; i < 10; ++i) {
        (w.*slots[i])();
        EXPECT_FALSE(Dock(i)->isVisible()) << i;
        EXPECT_TRUE(State(i)->Hidden()) << i;
        for (int j = 0; j < 10; ++j)
            if (j != i) {
                EXPECT_TRUE(Dock(j)->isVisible()) << i << " " << j;
            }
        (w.*slots[i])();
        EXPECT_TRUE(Dock(i)->isVisible()) << i;
        EXPECT_FALSE(State(i)->Hidden()) << i;
    }
}

// A new view edits the same document, and closing it leaves the document's auto-save attached.
TEST_F(WindowHelp, NewViewSharesTheDocument)
{
    WidgetCanvas* a = Canvas();
    ASSERT_NE(a, nullptr);
    w.onWindowNewView();
    ASSERT_EQ(w.Children().size(), 2u);
    WidgetCanvas* b = w.Children()[1];
    EXPECT_EQ(w.AC(), b);
    EXPECT_EQ(b->Canvas()->Data(), a->Canvas()->Data());
    EXPECT_EQ(b->Canvas()->Engine()->FileName(), a->Canvas()->Engine()->FileName());
    const int steps = a->Canvas()->Data()->Undo()->Count();
    ASSERT_TRUE(b->Canvas()->Data()->Undo()->PushUndoBG(b->Canvas()->Engine(), "edit"));
    EXPECT_EQ(a->Canvas()->Data()->Undo()->Count(), steps + 1);
    EXPECT_TRUE(a->Canvas()->CanUndo());

    DovidPXVAutoSave* autoSave = a->Canvas()->Data()->AutoSave();
    ASSERT_NE(autoSave, nullptr);
    const bool attached = autoSave->Attached();
    const nstring qvz = autoSave->AutoSavePath();
    QMdiSubWindow* sub = w.Central()->mdiArea->subWindowList().back();
    ASSERT_EQ(sub->widget(), b);
    modal.pressButton(QMessageBox::No); // the shared document stays open in the first view
    ASSERT_TRUE(sub->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(w.Children().size(), 1u);
    EXPECT_EQ(a->Canvas()->Data()->AutoSave()->Attached(), attached);
    EXPECT_EQ(a->Canvas()->Data()->AutoSave()->AutoSavePath(), qvz);
    if (!qvz.empty()) {
        EXPECT_TRUE(QFile::exists(QString::fromStdWString(qvz)));
    }
    EXPECT_EQ(a->Canvas()->Data()->Undo()->Count(), steps + 1);

    // Without an active canvas there is nothing to view.
    w.Central()->mdiArea->closeAllSubWindows();
}

// Window > Full Screen and back gives the window the state it had: maximised stays maximised, a normal
// window keeps its size.
TEST_F(WindowHelp, LeavingFullScreenRestoresTheStateBefore)
{
    QAction* full = w.form()->action_WindowFull;
    auto toggle = [&] {
        Q_EMIT w.findChild<QMenu*>(QStringLiteral("menu_Window"))->aboutToShow();
        ASSERT_TRUE(full->isEnabled());
        full->trigger();
        QTest::qWait(20);
    };
    w.showNormal();
    w.resize(640, 480);
    QTest::qWait(20);
    w.showMaximized();
    QTest::qWait(20);
    ASSERT_TRUE(w.isMaximized());
    const QSize maximised = w.size();
    toggle();
    EXPECT_TRUE(w.isFullScreen());
    toggle();
    EXPECT_FALSE(w.isFullScreen());
    EXPECT_TRUE(w.isMaximized());
    EXPECT_EQ(w.size(), maximised);

    w.showNormal();
    QTest::qWait(20);
    w.resize(900, 700);
    QTest::qWait(20);
    ASSERT_FALSE(w.isMaximized());
    const QSize normal = w.size();
    toggle();
    EXPECT_TRUE(w.isFullScreen());
    toggle();
    EXPECT_FALSE(w.isMaximized());
    EXPECT_EQ(w.size(), normal);
}

// Status bar and full screen flip; Initialize asks first and Cancel keeps everything as it is.
TEST_F(WindowHelp, StatusFullScreenAndInitialize)
{
    const bool status = w.statusBar()->isVisible();
    w.onWindowStatus();
    EXPECT_NE(w.statusBar()->isVisible(), status);
    w.onWindowFull();
    EXPECT_TRUE(w.isFullScreen());
    w.onWindowFull();
    EXPECT_FALSE(w.isFullScreen());

    Dock(4)->close();
    modal.pressButton(QMessageBox::Cancel);
    w.onWindowInitialize();
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].text, Trans_StrMain(62));
    EXPECT_TRUE(modal.seen()[0].title.isEmpty());
    EXPECT_FALSE(Dock(4)->isVisible());
    EXPECT_NE(w.statusBar()->isVisible(), status);

    modal.pressButton(QMessageBox::Ok);
    w.onWindowInitialize();
    EXPECT_TRUE(Dock(4)->isVisible());
    EXPECT_TRUE(w.statusBar()->isVisible());
}

// The current language changes nothing; another one says why, keeps the index and closes, and the close
// writes it for the next start. A refused close keeps the new index for the next close.
TEST_F(WindowHelp, LanguageChoice)
{
    const int current = w.languageIndex();
    w.onHelpLangIndex(current);
    EXPECT_TRUE(modal.seen().empty());
    EXPECT_TRUE(w.isVisible());

    const int target = current == 2 ? 3 : 2;
    WidgetCanvas* c = Canvas();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->Canvas()->Data()->Undo()->PushUndoBG(c->Canvas()->Engine(), "edit"));
    modal.pressButton(QMessageBox::Ok);
    modal.pressButton(QMessageBox::Cancel); // the document refuses to close
    if (target == 2)
        w.onHelpLangJapanese();
    else
        w.onHelpLangChineseSimp();
    ASSERT_GE(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].text, Trans_StrMain(66));
    EXPECT_TRUE(modal.seen()[0].title.isEmpty());
    EXPECT_EQ(w.languageIndex(), target);
    EXPECT_FALSE(AQ()->closing);
    EXPECT_TRUE(w.Exists(c));

    modal.pressButton(QMessageBox::No);
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(AQ()->closing);
    QSettings saved(w.paths().fileLanguage, QSettings::IniFormat);
    EXPECT_EQ(saved.value(QStringLiteral("language/index")).toInt(), target);
}

// Help > About runs a fresh box modally and frees it; the hidden gesture closes it.
TEST_F(WindowHelp, AboutBoxRunsModally)
{
    QString title;
    modal.answer([&](QWidget* box) {
        title = box->windowTitle();
        for (int i = 0; i < DialogAbout::kUnlockCount; ++i)
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    });
    w.onHelpAbout();
    EXPECT_EQ(title, QStringLiteral("ver 2.16.5"));
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_TRUE(modal.seen()[0].answered);
    EXPECT_TRUE(w.findChildren<DialogAbout*>().isEmpty());
}

// The web site opens in the browser, its "ja/" page in Japanese; the address is a setting.
TEST_F(WindowHelp, OfficialSiteFollowsLanguageAndSetting)
{
    // A window that never reached its delayed start left the marker that opens the data folder.
    urls.clear();
    Trans()->SetLanguage(NLanguage(0));
    w.onHelpOfficial();
    Trans()->SetLanguage(NLanguage(1));
    w.onHelpOfficial();
    w.settings()->setValue(QStringLiteral("web/official"), QStringLiteral("https://example.org/kv/"));
    w.onHelpOfficial();
    ASSERT_EQ(urls.urls().size(), 3);
    EXPECT_EQ(urls.urls()[1], urls.urls()[0].resolved(QUrl(QStringLiteral("ja/"))));
    EXPECT_TRUE(urls.urls()[1].path().endsWith(QStringLiteral("/ja/")));
    EXPECT_EQ(urls.urls()[2], QUrl(QStringLiteral("https://example.org/kv/ja/")));
}

// Where the desktop refuses the address, Help > Official Website, Help > Open Config Folder and File > Open
// Auto-save Backup Folder say so and name what they tried to open; where it opens it, nothing more is shown.
TEST_F(WindowHelp, ADesktopThatRefusesTheAddressIsToldToTheUser)
{
    // A handler without the named slot: the desktop services report failure, as without any handler.
    QObject refusing;
    for (const char* scheme : {"https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &refusing, "noSuchSlot");
    const struct
    {
        QAction* item;
        QString named;
    } rows[] = {
        {w.form()->action_HelpOfficial, w.officialUrl().toDisplayString()},
        {w.form()->action_HelpConfig, QDir::toNativeSeparators(AQ()->dataFolder)},
        {w.form()->action_FileAutoBackup, QDir::toNativeSeparators(AQ()->autosaveBackupFolder)},
    };
    for (const auto& row : rows) {
        modal.clearSeen();
        modal.pressButton(QMessageBox::Ok);
        for (const char* menu : {"menu_Help", "menu_File"})
            Q_EMIT w.findChild<QMenu*>(QLatin1String(menu))->aboutToShow();
        ASSERT_TRUE(row.item->isEnabled());
        row.item->trigger();
        ASSERT_EQ(modal.seen().size(), 1u) << row.named.toStdString();
        EXPECT_EQ(modal.seen()[0].className, QStringLiteral("QMessageBox"));
        const QString text = modal.seen()[0].text;
        EXPECT_TRUE(text.contains(QLatin1String("could not open")) && text.contains(row.named))
            << text.toStdString();
    }
    for (const char* scheme : {"https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &urls, "open");
    modal.clearSeen();
    for (const auto& row : rows)
        row.item->trigger();
    EXPECT_TRUE(modal.seen().empty());
    EXPECT_GE(urls.urls().size(), 2);
}

// The client is made once, with one reply connection and one log line, and is let go with its window.
TEST_F(WindowHelp, InitHttpConnectsOnce)
{
    ASSERT_EQ(VormelNet::gHttp.manager, nullptr);
    vesk::test::CRecordedLog log;
    // The download goes to a closed loopback port, never to the network.
    VormelNet::gWebViewDomain = QStringLiteral("127.0.0.1:1");
    w.initHttp();
    w.initHttp();
    w.onBrushDownload(12);
    EXPECT_EQ(log.count(QStringLiteral(" ms [Http::Init]")), 1);
    EXPECT_EQ(log.count(QStringLiteral("onBrushDownload: 12")), 1);
    ASSERT_NE(VormelNet::gHttp.manager, nullptr);
    EXPECT_EQ(VormelNet::gHttp.manager->parent(), &w);
    {
        MainWindow other;
        other.initHttp();
        EXPECT_EQ(log.count(QStringLiteral(" ms [Http::Init]")), 1);
    }
    EXPECT_NE(VormelNet::gHttp.manager, nullptr);
    EXPECT_EQ(VormelNet::gReply.size(), 1);
    delete VormelNet::gHttp.manager;
    EXPECT_EQ(VormelNet::gHttp.manager, nullptr);
    EXPECT_TRUE(VormelNet::gReply.isEmpty()) << "no record outlives its reply";
}

// The threshold text is a 32-bit unsigned decimal or 0; the three switches follow their boxes.
TEST_F(WindowHelp, PageStoreSwitches)
{
    const struct
    {
        const char* text;
        uint64_t threshold;
    } cases[] = {{"abc", 0}, {"4294967296", 0},           {"-1", 0},
                 {"", 0},    {"4294967295", 4294967295u}, {"65536", 65536}};
    const bool gc = NFLAGS_pxv_enable_stream_gc.load();
    for (const auto& c : cases) {
        w.applyDebugPxv(QString::fromLatin1(c.text), true, true, !gc);
        EXPECT_EQ(NGetTileGroupSizeThreshold(), c.threshold) << c.text;
    }
    EXPECT_TRUE(NIsTileGroupSaveEnabled());
    EXPECT_TRUE(w.autoSaver().streamStatistics());
    EXPECT_EQ(NFLAGS_pxv_enable_stream_gc.load(), !gc);
    w.applyDebugPxv(QStringLiteral("131072"), false, false, gc);
    EXPECT_EQ(NGetTileGroupSizeThreshold(), 131072u);
    EXPECT_FALSE(NIsTileGroupSaveEnabled());
    EXPECT_EQ(NFLAGS_pxv_enable_stream_gc.load(), gc);
}

// Help > Pxv Debug Settings shows the four current values; OK applies what the dialog holds, Cancel
// nothing even after edits.
TEST_F(WindowHelp, PageStoreSwitchesDialogShowsAndApplies)
{
    const bool gc = NFLAGS_pxv_enable_stream_gc.load();
    w.applyDebugPxv(QStringLiteral("131072"), false, false, gc);
    const auto edit = [](bool accept) {
        return [accept](QWidget* widget) {
            auto* d = dynamic_cast<DialogDebugPxv*>(widget);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->tileGroupMax->text(), QStringLiteral("131072"));
            EXPECT_FALSE(d->tileGroupSave->isChecked());
            EXPECT_FALSE(d->streamStats->isChecked());
            d->streamGc->setChecked(!d->streamGc->isChecked());
            d->tileGroupSave->setChecked(true);
            d->streamStats->setChecked(true);
            d->tileGroupMax->setText(QStringLiteral("65536"));
            accept ? d->accept() : d->reject();
        };
    };
    modal.answer(edit(false));
    w.form()->action_HelpDebugPxv->trigger();
    EXPECT_EQ(NGetTileGroupSizeThreshold(), 131072u);
    EXPECT_FALSE(NIsTileGroupSaveEnabled());
    EXPECT_FALSE(w.autoSaver().streamStatistics());
    EXPECT_EQ(NFLAGS_pxv_enable_stream_gc.load(), gc);

    modal.answer(edit(true));
    w.form()->action_HelpDebugPxv->trigger();
    EXPECT_EQ(NGetTileGroupSizeThreshold(), 65536u);
    EXPECT_TRUE(NIsTileGroupSaveEnabled());
    EXPECT_TRUE(w.autoSaver().streamStatistics());
    EXPECT_EQ(NFLAGS_pxv_enable_stream_gc.load(), !gc);
    modal.answer([gc](QWidget* widget) {
        auto* d = dynamic_cast<DialogDebugPxv*>(widget);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->streamGc->isChecked(), !gc) << "the dialog shows the switch as it was left";
        d->reject();
    });
    w.form()->action_HelpDebugPxv->trigger();
    w.applyDebugPxv(QStringLiteral("131072"), false, false, gc);
}

// Parent Layer takes every layer out of its folder as one step; Debug 0 merges the selected layers.
TEST_F(WindowHelp, ParentLayerAndMergeSelected)
{
    w.onHelpParentLayer(); // without a canvas: nothing
    WidgetCanvas* c = Canvas();
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = c->Canvas()->Engine();
    CDovidLayer* folder = e->AddLayerFolder(false, false);
    ASSERT_NE(folder, nullptr);
    CDovidLayer* child = e->AddLayer32(false, false);
    ASSERT_NE(child, nullptr);
    child->SetParentID(folder->ID());
    const int steps = c->Canvas()->Data()->Undo()->Count();
    w.onHelpParentLayer();
    EXPECT_EQ(c->Canvas()->Data()->Undo()->Count(), steps + 1);
    for (int i = 0; i < e->LayerCount(); ++i)
        EXPECT_EQ(e->LayerAt(i)->ParentID(), -1) << i;

    const int layers = e->LayerCount();
    std::vector<int> both;
    for (int i = 0; i < layers; ++i)
        if (e->LayerAt(i) != folder) both.push_back(i);
    ASSERT_GE(both.size(), 2u);
    e->SetActiveSelected(both);
    w.onHelpDebug0();
    EXPECT_EQ(e->LayerCount(), layers - int(both.size()) + 1);
    EXPECT_EQ(c->Canvas()->Data()->Undo()->Count(), steps + 2);
}

} // namespace
