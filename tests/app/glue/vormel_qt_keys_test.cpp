/*
 * Drives VormelQt through a recording host: key and activation events go into onMainWindowEvent,
 * menu texts through the text functions, and transforms through TransformMenu, BeginTransform,
 * ApplyTransform and CancelTransform. Results are read from the two returned flags, the key table,
 * the canvas's floating state and the calls and panels the host recorded. The key table and the
 * Mac key switch belong to the process, so the base fixture resets them around each test. The
 * transform fixtures add their starting layer in their own constructors, after the base fixture
 * has put the canvas in the host.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "engine/input/event.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_floating.h"
#include "platform/keystate/keystate.h"
#include "qt_glue_fixture.h"
#include "vesk/core/key_state.h"

namespace vesk::test {
namespace {

// The glue and a recording host with one canvas (a 32-bit layer carrying a stroke) made active.
class VormelQtHook : public CanvasFixture
{
protected:
    // Declared before qt because members are built in order: VormelQt makes its folders on
    // construction, and they have to land in this scoped data home.
    DataHomeScope home;
    VormelQt qt;
    CRecordingHost host;
    // Taken before a test body can flip the switch, so the destructor can put the old value back.
    const bool macKeys = kv::NMacKeyNames();

    VormelQtHook()
    {
        qt.SetHost(&host);
        host.Add(canvas.get());
        KeyEventClear();
    }
    // Clean-up sits in the destructor so that it also runs when an ASSERT ends a test early; a
    // held key or a flipped switch would otherwise reach the next test.
    ~VormelQtHook() override
    {
        KeyEventClear();
        kv::NSetMacKeyNames(macKeys);
    }

    struct TOut
    {
        // Both flags start true, so an expected false shows that the hook really wrote it.
        bool refresh = true;
        bool swallow = true;
    };
    // Hands the event straight to the hook, bypassing Qt's event queue and focus handling. The
    // modifiers stay empty even for Control, so the tests depend on the key code alone.
    TOut Send(QEvent::Type type, int key, bool repeat = false)
    {
        QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
        TOut out;
        qt.onMainWindowEvent(out.refresh, out.swallow, &e);
        return out;
    }
    CDovidViewFloating& F() { return *canvas->View()->Floating(); }
};

// The rows form one sequence over a single key table, so their order matters: each heldAfter
// depends on the rows before it.
TEST_F(VormelQtHook, KeyEventsKeepTheKeyTable)
{
    struct Case
    {
        QEvent::Type type;
        int key;
        bool repeat;
        bool refresh;
        bool swallow;
        // Always asks about Key_A, whatever key the row sends; the Space row therefore checks that
        // A stays held.
        bool heldAfter; // Key_A
        const char* line7;
    };
    // ShortcutOverride asks for a refresh but leaves the table alone; the KeyPress after it marks
    // A as held. Repeats are swallowed without a refresh. A repeated release keeps A held, since
    // Qt sends such releases while the key is still down; the final release, with repeat false,
    // clears it.
    const Case cases[] = {
        {QEvent::ShortcutOverride, Qt::Key_A, false, true, false, false, "QEvent::ShortcutOverride: 65"},
        {QEvent::KeyPress, Qt::Key_A, false, true, false, true, "QEvent::KeyPress: 65"},
        {QEvent::ShortcutOverride, Qt::Key_A, true, false, true, true, "QEvent::ShortcutOverride: 65"},
        {QEvent::KeyPress, Qt::Key_A, true, false, true, true, "QEvent::KeyPress: 65"},
        {QEvent::ShortcutOverride, Qt::Key_Space, false, false, false, true, "QEvent::ShortcutOverride: 32"},
        {QEvent::KeyRelease, Qt::Key_A, true, false, true, true, "QEvent::KeyRelease: 65"},
        {QEvent::KeyRelease, Qt::Key_A, false, false, false, false, "QEvent::KeyRelease: 65"},
    };
    int step = 0;
    for (const Case& c : cases) {
        const TOut out = Send(c.type, c.key, c.repeat);
        EXPECT_EQ(out.refresh, c.refresh) << step;
        EXPECT_EQ(out.swallow, c.swallow) << step;
        EXPECT_EQ(IsKeydown(Qt::Key_A), c.heldAfter) << step;
        EXPECT_EQ(host.debugLines.value(7).toStdString(), c.line7) << step;
        ++step;
    }
    // Other events pass untouched.
    QEvent paint(QEvent::Paint);
    bool refresh = true, swallow = true;
    qt.onMainWindowEvent(refresh, swallow, &paint);
    EXPECT_FALSE(refresh);
    EXPECT_FALSE(swallow);
}

TEST_F(VormelQtHook, ControlReleaseUnderBothKeySemantics)
{
    // B goes down and gets no release of its own, so whether it is still held afterwards depends
    // on what the release of Control did.
    for (const bool mac : {false, true}) {
        kv::NSetMacKeyNames(mac);
        // The whole log is compared below, so entries from the pass before must be gone.
        host.debugLog.clear();
        Send(QEvent::KeyPress, Qt::Key_B);
        Send(QEvent::KeyPress, Qt::Key_Control);
        Send(QEvent::KeyRelease, Qt::Key_Control);
        // Mac keyboards send no release for keys let go while Command is down: Command's release clears all.
        EXPECT_EQ(IsKeydown(Qt::Key_B), !mac) << mac;
        EXPECT_EQ(host.debugLog, mac ? QStringList{"QEvent -> ClearKeyState"} : QStringList()) << mac;
        // In the pass without Mac keys B is still held here; the next pass needs an empty table.
        KeyEventClear();
    }
}

// Two separate records hold the key: the table filled by Send and the canvas's own key sequence
// filled by OnKeyDown. The ASSERTs prove that both hold B first, as the later checks would
// otherwise pass with nothing cleared.
TEST_F(VormelQtHook, ActivationChangeClearsTheKeyTableAndTheCanvasKeys)
{
    Send(QEvent::KeyPress, Qt::Key_B);
    canvas->OnKeyDown(Qt::Key_B);
    ASSERT_TRUE(IsKeydown(Qt::Key_B));
    ASSERT_FALSE(canvas->Event()->KeySequence().NoKeydown());

    QEvent activation(QEvent::ActivationChange);
    bool refresh = true, swallow = true;
    qt.onMainWindowEvent(refresh, swallow, &activation);
    EXPECT_FALSE(IsKeydown(Qt::Key_B));
    EXPECT_TRUE(canvas->Event()->KeySequence().NoKeydown());
    EXPECT_FALSE(refresh);
    EXPECT_FALSE(swallow);
}

TEST(VormelQtMenuText, AccessKeyMarks)
{
    struct Case
    {
        const char* text;
        const char* clean;
        const char* name; // r4s
    };
    // A mark is "(&", exactly one character and ")"; "(&AB)" and "(&)" stay. With two marks the
    // last one goes. r4s also drops one closing "...": "Wait... (&W)..." becomes "Wait... ..."
    // without its mark, then "Wait... ", with the inner dots and the space kept.
    const Case cases[] = {
        {"File(&F)", "File", "File"},
        {"Open(&O)...", "Open...", "Open"},
        {"Save As(&A)...", "Save As...", "Save As"},
        {"Mark(&AB)", "Mark(&AB)", "Mark(&AB)"},
        {"Empty(&)", "Empty(&)", "Empty(&)"},
        {"Plain text", "Plain text", "Plain text"},
        {"A(&B) then (&C)", "A(&B) then ", "A(&B) then "},
        {"Wait... (&W)...", "Wait... ...", "Wait... "},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VormelQt::removeMenuShortcut(c.text).toStdString(), c.clean) << c.text;
        EXPECT_EQ(VormelQt::r4s(c.text).toStdString(), c.name) << c.text;
    }

    // The text functions above work on plain strings, but a QMenu is a widget and needs the
    // application object first.
    GlueApp();
    QMenu menu("Edit(&E)");
    QAction action("Undo(&Z)");
    VormelQt::rMenu(&menu);
    VormelQt::rAction(&action);
    EXPECT_EQ(menu.title(), "Edit");
    EXPECT_EQ(action.text(), "Undo");
}

class VormelQtTransform : public VormelQtHook
{
protected:
    VormelQtTransform() { Drag(40, 40, 200, 200); }
};

// While a transform runs, the argument of TransformMenu does not choose a kind: 2 would begin a
// free transform from rest, but here it just ends the running one. The panel count shows it, as
// each begin adds one panel and an end adds none.
TEST_F(VormelQtTransform, AnyEntryEndsARunningTransformAndBeginsNothing)
{
    qt.transformAnchor = 0;
    qt.TransformMenu(0);
    ASSERT_NE(F().TransformMode(), 0);
    EXPECT_TRUE(F().TypeRotZoom());
    ASSERT_EQ(host.transformPanels.size(), 1u);
    EXPECT_TRUE(host.transformPanels[0].interpolationEnabled);
    EXPECT_EQ(host.transformPanels[0].interpolation, 2);
    EXPECT_TRUE(F().TransformCenter());

    // Untouched: Free ends it by cancelling.
    host.calls.clear();
    qt.TransformMenu(2);
    EXPECT_EQ(host.calls, QStringList({"cancel"}));
    EXPECT_EQ(F().TransformMode(), 0);
    EXPECT_EQ(host.transformPanels.size(), 1u);

    // Moved: Free ends it by applying.
    qt.TransformMenu(0);
    // An offset of 5 is what turns the next end from a cancel into an apply.
    F().SetTransformOfsX(5);
    host.calls.clear();
    qt.TransformMenu(2);
    EXPECT_EQ(host.calls, QStringList({"apply"}));
    EXPECT_EQ(host.transformPanels.size(), 2u);
    EXPECT_FALSE(F().TypeFree());
}

// ApplyTransform returns true when it applied something. It returns false both when nothing runs
// and when an untouched transform was cancelled, and the recorded calls tell these two apart.
TEST_F(VormelQtTransform, CommitAndCancelOfTheActiveCanvas)
{
    EXPECT_FALSE(qt.ApplyTransform()); // nothing runs
    EXPECT_TRUE(host.calls.isEmpty());

    ASSERT_TRUE(qt.BeginTransform(0));
    // Drops what beginning the transform recorded, so the exact comparison below sees the ending
    // alone.
    host.calls.clear();
    EXPECT_FALSE(qt.ApplyTransform()); // untouched: cancelled
    EXPECT_EQ(host.calls, QStringList({"cancel"}));

    ASSERT_TRUE(qt.BeginTransform(2));
    EXPECT_TRUE(F().TypeFree());
    F().SetTransformOfsY(3);
    host.calls.clear();
    EXPECT_TRUE(qt.ApplyTransform());
    EXPECT_EQ(host.calls, QStringList({"apply"}));

    host.calls.clear();
    qt.CancelTransform();
    EXPECT_EQ(host.calls, QStringList({"cancel"})); // handed to the canvas, which has nothing to cancel

    // Without an active canvas BeginTransform reports false, and the menu and cancel entries
    // return without calling the host.
    host.active = nullptr;
    host.calls.clear();
    EXPECT_FALSE(qt.BeginTransform(0));
    qt.TransformMenu(0);
    qt.CancelTransform();
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_EQ(F().TransformMode(), 0);
}

TEST_F(VormelQtTransform, MeshUsesThePanelsDivisionsPlusTwo)
{
    // The panel's numbers count inner divisions, and the two outer edges are added: 3 gives 5
    // columns and 5 gives 7 rows.
    host.meshFirst = 3;
    host.meshSecond = 5;
    // The chosen filter has to arrive twice: in the panel the host shows and in the view's drawing
    // settings.
    qt.meshFilter = 1;
    ASSERT_TRUE(qt.BeginTransform(1));
    EXPECT_TRUE(host.meshDivisionsEnabled);
    EXPECT_TRUE(F().TypeMesh());
    EXPECT_EQ(F().MeshColumns(), 5);
    EXPECT_EQ(F().MeshRows(), 7);
    ASSERT_EQ(host.meshPanels.size(), 1u);
    EXPECT_EQ(host.meshPanels[0].interpolation, 1);
    EXPECT_TRUE(host.meshPanels[0].interpolationEnabled);
    EXPECT_EQ(host.meshPanels[0].symmetryY, F().MeshSymmY());
    EXPECT_EQ(host.meshPanels[0].lock, F().meshLock);
    EXPECT_EQ(canvas->View()->Draw()->interpolation, 1);
    EXPECT_EQ(host.calls.last(), "resize");
}

TEST_F(VormelQtTransform, AnchorOtherThanCentreTurnsAboutTheAnchor)
{
    // Anchor 0 turns about the centre, as the first transform test shows; 3 switches that off and
    // is passed on to the panel.
    qt.transformAnchor = 3;
    qt.transformFilter = 1;
    ASSERT_TRUE(qt.BeginTransform(0));
    EXPECT_FALSE(F().TransformCenter());
    EXPECT_EQ(host.transformPanels.back().anchor, 3);
    EXPECT_EQ(canvas->View()->Draw()->interpolation, 1);
}

// Kind 7 still returns true although no transform mode is set, so the result alone does not tell
// that a transform is running.
TEST_F(VormelQtTransform, UnknownKindOnlyResizes)
{
    host.calls.clear();
    EXPECT_TRUE(qt.BeginTransform(7));
    EXPECT_EQ(F().TransformMode(), 0);
    EXPECT_EQ(host.calls, QStringList({"resize"}));
}

// A 1-bit layer keeps hard pixels: its transform panel offers no interpolation.
class VormelQtTransform1Bit : public VormelQtHook
{
protected:
    // Initialises the canvas again in place, so the pointer the host already holds stays good
    // while the layer becomes 1-bit.
    VormelQtTransform1Bit() { canvas->Initialize(kSide, kSide, kLayer1Bpp, 350); }
};

TEST_F(VormelQtTransform1Bit, InterpolationIsDisabled)
{
    ASSERT_TRUE(qt.BeginTransform(0));
    ASSERT_EQ(host.transformPanels.size(), 1u);
    EXPECT_FALSE(host.transformPanels[0].interpolationEnabled);
}

} // namespace
} // namespace vesk::test
