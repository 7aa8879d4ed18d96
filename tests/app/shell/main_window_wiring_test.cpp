/*
 * Builds a real main window for each test and checks which signals reach which slots, mostly by
 * trying to disconnect them. Because a successful probe removes the connection it finds, the tests
 * first take away the expected links and then ask whether anything is left. The window starts
 * intact in each test, since the fixture constructs a new one. Qt's log output is captured only
 * while the window is being constructed, so that failed string-based connects show up as text. The
 * last test makes no disconnects and checks the table of bar rows against Qt's meta-objects
 * instead.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMetaObject>

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/main_window_wiring.h"
#include "tests/app/support/ui_harness.h"

namespace vesk::test {
namespace {

// Messages may come from the workers the window starts as well as from the test's thread.
std::mutex gMessagesMutex;
// Points at the running fixture's list while its window is under construction and is null
// otherwise. Read and write it only with gMessagesMutex held.
QStringList* gMessages = nullptr;

// Stands in for Qt's message handler during SetUp. Text that arrives while gMessages is null is
// dropped, so a worker's late call cannot write into a list that a test is already reading.
void Collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::lock_guard<std::mutex> lock(gMessagesMutex);
    if (gMessages) gMessages->append(text);
}

// The "2" and "1" prefixes are the codes that Qt's SIGNAL and SLOT macros put before a signature,
// added here because the names come from tables at run time. A true result also means the
// connection is now gone, so asking the same question twice gives true and then false.
bool Wired(QObject* sender, const char* signal, QObject* receiver, const QByteArray& slot)
{
    // Disconnecting answers whether exactly this connection was made.
    return QObject::disconnect(sender, QByteArray("2") + signal, receiver, QByteArray("1") + slot);
}

// The actions whose slot breaks the naming rule, as the wiring names them.
const std::pair<const char*, const char*> kExceptions[] = {
    {"action_SelectFromOpacity", "onSelectFromLayerOpacity()"},
    {"action_SelectFromBrightness", "onSelectFromLayerBrightness()"},
    {"action_SnapParallel", "onSnapParaShortcut()"},
    {"action_SnapCrisscross", "onSnapXY()"},
    {"action_SnapSettings", "onSnapSettingButton()"},
    {"action_LayerVertically", "onLayerRotateV()"},
    {"action_LayerHorizontally", "onLayerRotateH()"},
    {"action_LayerRotateDeg", "onLayerRotateDegree()"},
    {"action_LayerAddKoma", "onLayerMaterialAddKoma()"},
    {"action_LayerRasterizeMaterial", "onLayerMaterialRasterize()"},
    {"action_AnimeOnionNextPrev", "onAnimeNextPrev()"},
    {"action_AnimeOnionNextPrevLoop", "onAnimeNextPrevLoop()"},
    {"action_AnimeOnionNum1", "onAnimeOnion1()"},
    {"action_AnimeOnionNum2", "onAnimeOnion2()"},
    {"action_AnimeOnionNum3", "onAnimeOnion3()"},
    {"action_AnimeOnionBase", "onAnimeBase()"},
    {"action_AnimeOnionSettings", "onAnimeSettings()"},
    {"action_AnimeOnionFirst", "onAnimeFirst()"},
    {"action_AnimeOnionLast", "onAnimeLast()"},
    {"action_AnimeOnionBright", "onAnimeBright()"},
    {"action_AnimeOnionOpacity", "onAnimeOpacity()"},
    {"action_AnimeOnionColor", "onAnimeColor()"},
    {"action_AnimeOnionPlay", "onAnimePlay()"},
    {"action_AnimeOnionUpper", "onAnimeUpper()"},
    {"action_AnimeOnionLower", "onAnimeLower()"},
    {"action_HelpAuto", "onHelpLangAuto()"},
    {"action_HelpEnglish", "onHelpLangEnglish()"},
    {"action_HelpJapanese", "onHelpLangJapanese()"},
    {"action_HelpChineseSimp", "onHelpLangChineseSimp()"},
    {"action_HelpChineseTrad", "onHelpLangChineseTrad()"},
    {"action_HelpKorean", "onHelpLangKorean()"},
    {"action_HelpPortugues", "onHelpLangPortugues()"},
    {"action_HelpSpanish", "onHelpLangSpanish()"},
    {"action_HelpGerman", "onHelpLangGerman()"},
    {"action_HelpFrench", "onHelpLangFrench()"},
    {"action_HelpRussian", "onHelpLangRussian()"},
    {"action_HelpHindi", "onHelpLangHindi()"},
    {"action_HelpBengali", "onHelpLangBengali()"},
    {"action_HelpPolish", "onHelpLangPolish()"},
    {"action_HelpDebugEnableTileAllocator", "onHelpDebugTileAllocator()"},
    {"action_HelpDebugEnableImgHandle", "onHelpDebugImgHandle()"},
    {"action_ToolBrush", "setBrushTool()"},
    {"action_ToolEraser", "setEraserTool()"},
    {"action_ToolDotBrush", "setDotTool()"},
    {"action_ToolLiquify", "setLiquifyTool()"},
    {"action_ToolMove", "setMoveTool()"},
    {"action_ToolFill", "setFillTool()"},
    {"action_ToolFillLasso", "setFillLassoTool()"},
    {"action_ToolBucket", "setBucketTool()"},
    {"action_ToolGradient", "setGradTool()"},
    {"action_ToolSelect", "setSelectTool()"},
    {"action_ToolLasso", "setLassoTool()"},
    {"action_ToolWand", "setWandTool()"},
    {"action_ToolSelectPen", "setSelectPenTool()"},
    {"action_ToolSelectErase", "setSelectEraserTool()"},
    {"action_ToolText", "setTextTool()"},
    {"action_ToolOp", "setOpTool()"},
    {"action_toolDivide", "setDivTool()"},
    {"action_ToolSpoit", "setSpoitTool()"},
    {"action_ToolHand", "setHandTool()"},
};

// Actions expected to have no connection to the window or to the application.
const char* const kNoSlot[] = {"action_LayerAddPen",   "action_LayerAddAdjust", "action_LayerAddVector",
                               "action_LayerAddLM",    "action_LayerRemoveLM",  "action_LayerApplyLM",
                               "action_LayerEnableLM", "action_WindowP0",       "action_WindowP1"};

class MainWindowWiring : public UiTest
{
protected:
    QStringList messages;
    std::unique_ptr<MainWindow> window;

    // The order matters: the list is in place before the handler is installed, and the old handler
    // is back before the list is detached.
    void SetUp() override
    {
        {
            // The inner scope releases the lock before the window is built. std::mutex is not
            // recursive, so a warning logged by the constructor on this thread would otherwise
            // deadlock in Collect.
            std::lock_guard<std::mutex> lock(gMessagesMutex);
            gMessages = &messages;
        }
        QtMessageHandler previous = qInstallMessageHandler(Collect);
        window = std::make_unique<MainWindow>();
        qInstallMessageHandler(previous);
        // Taking the lock waits for any append still running on a worker. Once the pointer is null
        // nobody writes to messages, and the tests can read it without locking.
        std::lock_guard<std::mutex> lock(gMessagesMutex);
        gMessages = nullptr;
    }

    // Searches the whole child tree by object name and gives null when nothing matches.
    QAction* action(const QString& name) { return window->findChild<QAction*>(name); }
};

TEST_F(MainWindowWiring, EveryConnectionIsMadeWithoutWarnings)
{
    EXPECT_EQ(window->connectFailures(), 0);
    // Only messages about failed connections count; other output from start-up is tolerated.
    for (const QString& m : messages) {
        EXPECT_FALSE(m.contains("No such slot") || m.contains("No such signal") || m.contains("InitConnect"))
            << m.toStdString();
    }
}

TEST_F(MainWindowWiring, ActionsReachTheirSlots)
{
    // Collects the exception names, so a name listed twice shows up as a smaller set in the size
    // check below.
    std::set<QString> special;
    for (const auto& [name, slot] : kExceptions) {
        special.insert(name);
        QAction* a = action(name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(Wired(a, "triggered()", window.get(), slot)) << name << " -> " << slot;
    }
    EXPECT_EQ(special.size(), 60u);

    int byRule = 0;
    for (int i = 0; i < kFormActionCount; ++i) {
        QAction* a = window->form()->action(TFormAction(i));
        // mid(7) cuts off "action_", so "action_FileNew" yields "onFileNew()".
        const QByteArray ruleSlot = "on" + a->objectName().mid(7).toLatin1() + "()";
        // The slot's existence is tested first, because Qt logs a warning when asked to disconnect
        // a slot that the class does not declare.
        if (window->metaObject()->indexOfSlot(ruleSlot) >= 0 &&
            Wired(a, "triggered()", window.get(), ruleSlot)) {
            ++byRule;
            EXPECT_EQ(special.count(a->objectName()), 0u) << a->objectName().toStdString();
        }
    }
    // An action that fails the condition above is skipped silently, so this total is what reveals
    // a lost connection. It has to change whenever an action that follows the rule is added or
    // removed.
    EXPECT_EQ(byRule, 303);
}

TEST_F(MainWindowWiring, RecentEntriesAndCommandlessActionsAreLeftAlone)
{
    std::vector<QAction*> alone;
    for (const char* name : kNoSlot)
        alone.push_back(action(name));
    for (int i = 0; i < 8; ++i) {
        // The recent menus connect their entries themselves; nothing else may reach the window.
        QAction* file = action(QString("action_File%1").arg(i));
        QAction* folder = action(QString("action_FileFolder%1").arg(i));
        // The result is ignored on purpose: the call only clears the expected link, for example to
        // onFileMRU3() when i is 3, so that the wildcard check below sees just what remains.
        Wired(file, "triggered()", window.get(), QByteArray("onFileMRU") + QByteArray::number(i) + "()");
        Wired(folder, "triggered()", window.get(),
              QByteArray("onFileMRUFolder") + QByteArray::number(i) + "()");
        alone.push_back(file);
        alone.push_back(folder);
    }
    // Nine names from kNoSlot plus two actions for each of the eight recent entries: 9 + 2 * 8 =
    // 25.
    ASSERT_EQ(alone.size(), 25u);
    for (QAction* a : alone) {
        ASSERT_NE(a, nullptr);
        // A null signal and a null slot act as wildcards, so this is true if any connection from
        // the action to the window exists.
        EXPECT_FALSE(QObject::disconnect(a, nullptr, window.get(), nullptr)) << a->objectName().toStdString();
        EXPECT_FALSE(QObject::disconnect(a, nullptr, qApp, nullptr)) << a->objectName().toStdString();
    }
}

TEST_F(MainWindowWiring, AboutQtGoesToTheApplication)
{
    QAction* about = window->form()->action_HelpQt;
    EXPECT_EQ(about->statusTip(), "Show the Qt library's About box");
    // aboutQt() is a slot of QApplication, so the receiver is qApp rather than the window.
    EXPECT_TRUE(Wired(about, "triggered()", qApp, "aboutQt()"));
    EXPECT_FALSE(QObject::disconnect(about, nullptr, window.get(), nullptr));
}

TEST_F(MainWindowWiring, MenusRunTheirStateSlots)
{
    const std::pair<const char*, const char*> shows[] = {
        {"menu_File", "onFileMenu()"},
        {"menu_Edit", "onEditMenu()"},
        {"menu_Layer", "onLayerMenu()"},
        {"menu_Filter", "onFilterMenu()"},
        {"menu_Select", "onSelectMenu()"},
        {"menu_Snap", "onSnapMenu()"},
        {"menu_Color", "onColorMenu()"},
        {"menu_Brush", "onBrushMenu()"},
        {"menu_Tool", "onToolMenu()"},
        {"menu_View", "onViewMenu()"},
        {"menu_Anime", "onAnimeMenu()"},
        {"menu_Project", "onProjectMenu()"},
        {"menu_Window", "onWindowMenu()"},
        {"menu_Help", "onHelpMenu()"},
        {"menu_FilterKFL", "onFilterKFLSubmenu()"},
    };
    // These probes also strip the aboutToShow links, which the wildcard check in the next loop
    // depends on.
    for (const auto& [name, slot] : shows)
        EXPECT_TRUE(Wired(window->findChild<QMenu*>(name), "aboutToShow()", window.get(), slot)) << name;

    int hides = 0;
    // Covers nested sub-menus too, as findChildren searches recursively. The aboutToHide link is
    // removed first, so whatever the wildcard then finds is unexpected.
    for (QMenu* m : window->findChildren<QMenu*>()) {
        const bool hiddenSlot = Wired(m, "aboutToHide()", window.get(), "onMenuHide()");
        hides += hiddenSlot ? 1 : 0;
        if (m->objectName() == "menu_Anime" || m->objectName() == "menu_Project") {
            EXPECT_FALSE(hiddenSlot) << m->objectName().toStdString();
        }
        // Nothing else of any menu reaches the window: the other sub-menus have no state slot.
        EXPECT_FALSE(QObject::disconnect(m, nullptr, window.get(), nullptr)) << m->objectName().toStdString();
    }
    // Pins how many menus run onMenuHide(), since the loop itself accepts a menu without it, and
    // menu_Anime and menu_Project must not have it.
    EXPECT_EQ(hides, 12);
}

// Each bar row names a signal its kind of control has and a slot the window declares with a signature the
// signal can feed.
TEST_F(MainWindowWiring, BarRowsNameRealSignalsAndSlots)
{
    // A row's signal is accepted when at least one of these classes has it; indexOfSignal looks
    // through base classes as well.
    const QMetaObject* kinds[] = {&QAction::staticMetaObject, &QAbstractButton::staticMetaObject,
                                  &QComboBox::staticMetaObject, &QAbstractSlider::staticMetaObject};
    std::set<int> controls;
    int late = 0;
    for (const TBarRow& row : NBarRows()) {
        controls.insert(int(row.control));
        late += row.late ? 1 : 0;
        // indexOfSlot expects the bare signature without the "1" prefix and returns -1 when there
        // is no such slot.
        const int slot = window->metaObject()->indexOfSlot(row.slot);
        ASSERT_GE(slot, 0) << row.slot;
        bool found = false;
        for (const QMetaObject* kind : kinds)
            found = found || kind->indexOfSignal(row.signal) >= 0;
        EXPECT_TRUE(found) << row.signal;
        // A slot may take fewer arguments than the signal sends, but not more, and those it takes
        // must match in type and order.
        EXPECT_TRUE(QMetaObject::checkConnectArgs(row.signal, row.slot)) << row.signal << " " << row.slot;
    }
    EXPECT_EQ(NBarRows().size(), 46u);
    // Several rows may share a control, so the distinct values are compared with the enum's Count
    // to show that no control was left without a row.
    EXPECT_EQ(controls.size(), size_t(TBarControl::Count));
    EXPECT_EQ(late, 3);
}

} // namespace
} // namespace vesk::test
