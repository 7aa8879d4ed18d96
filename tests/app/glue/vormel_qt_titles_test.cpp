/*
 * Checks the texts VormelQt builds for windows and the status bar. updateWindowTitle and
 * updateStatusTitle gather facts from canvas, document and host; the tests read the result from
 * the sub-window, the host or statusText. Showing the status is a separate step: updateStatusTitle
 * stores the text and sets statusChanged, and applyStatusTitle later passes it to the host.
 * NStatusText and setFpsMs are also tested on their own, with plain numbers.
 */
#include <gtest/gtest.h>

#include <QMdiSubWindow>

#include <lcms2.h>

#include <vector>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/glue/vormel_qt_internal.h"
#include "engine/document/engine_cms.h"
#include "engine/input/event.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "platform/keystate/keystate.h"
#include "qt_glue_fixture.h"
#include "tests/support/icc_profiles.h"
#include "vesk/core/key_state.h"

namespace vesk::test {
namespace {

// The description is set to a known name because the window title prints it in brackets.
std::vector<uint8_t> RgbProfile()
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    DescribeProfile(h, "Screen RGB");
    return ProfileBytes(h);
}

// A CMYK output profile that only has to carry its name.
std::vector<uint8_t> CmykProfile()
{
    return CmykProfileBytes({.name = "Press CMYK", .tables = false});
}

// The glue over a recording host whose document area holds the fixture's canvas.
class VormelQtTitles : public CanvasFixture
{
protected:
    DataHomeScope home;
    VormelQt qt;
    CRecordingHost host;
    QWidget* first = nullptr;
    // Owns the canvases added by a test; the host gets plain pointers to them.
    std::vector<std::unique_ptr<VormelCanvas>> more;

    VormelQtTitles()
    {
        qt.SetHost(&host);
        first = host.Add(canvas.get());
        KeyEventClear();
    }
    // The host's list goes first because it refers to the canvases freed on the next line, and
    // those go before the base fixture takes down the manager they were built with.
    ~VormelQtTitles() override
    {
        host.canvases.clear();
        more.clear();
    }
    // Building on the other canvas's Data() gives a second canvas of the same document, while
    // AddDocument below starts one of its own.
    QWidget* AddView(VormelCanvas* on)
    {
        more.push_back(std::make_unique<VormelCanvas>(manager.get(), on->Data()));
        return host.Add(more.back().get());
    }
    QWidget* AddDocument()
    {
        more.push_back(std::make_unique<VormelCanvas>(manager.get()));
        more.back()->Initialize(64, 64, 72);
        return host.Add(more.back().get());
    }
    QString Title(QWidget* w)
    {
        qt.updateWindowTitle(w);
        return host.Find(w)->sub->windowTitle();
    }
    // Returns the stored text, which has not yet been shown by the host.
    QString Status()
    {
        qt.updateStatusTitle();
        return qt.statusText;
    }
    // The pieces after zoom that the input controller contributes.
    QString Captions()
    {
        // Each caption is followed by three spaces even when it is empty.
        return QString::fromStdWString(canvas->Event()->Caption1()) + "   " +
               QString::fromStdWString(canvas->Event()->Caption2()) + "   ";
    }
};

TEST_F(VormelQtTitles, FileNameAndFullPath)
{
    EXPECT_EQ(Title(first), "Untitled");
    qt.fullPath = true;
    EXPECT_EQ(Title(first), "Untitled"); // no " - " for a new document

    E().SetFileName(L"/home/u/pics/cat.qvp");
    EXPECT_EQ(Title(first), "cat.qvp - /home/u/pics/cat.qvp");
    qt.fullPath = false;
    EXPECT_EQ(Title(first), "cat.qvp");

    // The title is set only when it changes.
    host.calls.clear();
    Title(first);
    EXPECT_TRUE(host.calls.isEmpty());
}

// Numbers count canvases of the same document in list order. The list is first, other, second,
// third, yet second gets #2 because other belongs to another document. refNumber still answers 1
// for a lone canvas; the title just leaves it out.
TEST_F(VormelQtTitles, CanvasesOfOneDocumentAreNumbered)
{
    QWidget* other = AddDocument();
    QWidget* second = AddView(canvas.get());
    QWidget* third = AddView(canvas.get());
    EXPECT_EQ(Title(first), "Untitled #1");
    EXPECT_EQ(Title(second), "Untitled #2");
    EXPECT_EQ(Title(third), "Untitled #3");
    EXPECT_EQ(Title(other), "Untitled"); // a document with one canvas has no number
    EXPECT_EQ(qt.refNumber(other), 1);
    EXPECT_EQ(qt.getCanvasList(), QList<QWidget*>({first, other, second, third}));
    EXPECT_TRUE(qt.hasOpenChild());
}

TEST_F(VormelQtTitles, ProfileMemoryAndDepthParts)
{
    CDovidEngineCMS& cms = *E().CMS();
    const std::vector<uint8_t> rgb = RgbProfile(), cmyk = CmykProfile();
    ASSERT_TRUE(cms.OpenProfileRGB(rgb.data(), unsigned(rgb.size())));
    ASSERT_TRUE(cms.OpenProfileCMYK(cmyk.data(), unsigned(cmyk.size())));
    // Both profiles are loaded by now, but no name appears until colour management is enabled.
    // Soft proofing then replaces the RGB name with the CMYK one.
    EXPECT_EQ(Title(first), "Untitled"); // colour management off
    cms.SetEnabled(true);
    EXPECT_EQ(Title(first), "Untitled  [Screen RGB]");
    cms.SetCMYKSoftProof(true);
    EXPECT_EQ(Title(first), "Untitled  [Press CMYK]");

    E().SetLC(kLayerChannel16);
    host.showMemory = true;
    // Built with the same function as the title, so the test fixes the position of the part and
    // not a byte count.
    const QString memory = QString::fromStdWString(VormelCanvas::MemoryString(E().SizeActual()));
    EXPECT_EQ(Title(first), "Untitled  [Press CMYK] [" + memory + "] (16 bit/ch)");
}

TEST_F(VormelQtTitles, UndoMemoryTextFollowsTheHistory)
{
    Title(first);
    EXPECT_TRUE(host.UndoMemoryText(first).isEmpty());
    Drag(10, 10, 100, 100);
    // The undo text is refreshed by the title update, so it has to run again after the stroke; the
    // status line then repeats the same text.
    Title(first);
    ASSERT_NE(Undo().Size(), 0u);
    EXPECT_EQ(host.UndoMemoryText(first), QString::fromStdWString(VormelCanvas::MemoryString(Undo().Size())));
    EXPECT_TRUE(Status().contains("[Undo " + host.UndoMemoryText(first) + "]   "));
}

TEST_F(VormelQtTitles, AlreadyOpenIsCaseSensitive)
{
    E().SetFileName(L"/p/Page.qvp");
    QWidget* other = AddDocument();
    more.back()->Engine()->SetFileName(L"/p/page.qvp");
    EXPECT_EQ(qt.checkAlreadyOpen("/p/Page.qvp"), host.Find(first)->sub);
    EXPECT_EQ(qt.checkAlreadyOpen("/p/page.qvp"), host.Find(other)->sub);
    EXPECT_EQ(qt.checkAlreadyOpen("/p/PAGE.qvp"), nullptr);
}

TEST_F(VormelQtTitles, StatusTextOfTheActiveCanvas)
{
    canvas->Initialize(800, 600, 72);
    CDovidViewInfo* info = canvas->View()->Info();
    // Zoom is cut, not rounded: 0.999 shows as 99 %. The size in cm is rounded to one decimal: 800
    // / 72 * 2.54 = 28.22 gives 28.2, and 600 / 72 * 2.54 = 21.17 gives 21.2.
    info->SetZoom(0.999);
    EXPECT_EQ(Status(), "800 * 600 pixel   (28.2 * 21.2 cm)   72 dpi   99 %   " + Captions());
    EXPECT_TRUE(qt.statusChanged);

    info->SetUseMirror(true);
    qt.setFpsMs(9);
    KeyEventDown(Qt::Key_Space);
    EXPECT_EQ(Status(), "[Space]    800 * 600 pixel   (28.2 * 21.2 cm)   72 dpi   99 % (Flip)   111 fps    " +
                            Captions());
    KeyEventClear();

    host.active = nullptr;
    EXPECT_EQ(Status(), "");
    // The text is already empty, so after this manual reset a second update must not raise the
    // flag again.
    qt.statusChanged = false;
    EXPECT_EQ(Status(), "");
    EXPECT_FALSE(qt.statusChanged); // unchanged text marks nothing
}

TEST(VormelQtStatus, PiecesOfTheFacts)
{
    TStatusFacts f;
    f.width = 800;
    f.height = 600;
    // A resolution of 0 prints 0 cm instead of dividing by it. The nine spaces at the end are
    // three after the zoom and three after each empty caption.
    f.dpi = 0;
    EXPECT_EQ(NStatusText(f).toStdString(), "800 * 600 pixel   (0 * 0 cm)   0 dpi   100 %         ");

    // A4 at 300 dpi: 20.997 cm rounds to 21.0 and prints as 21, 29.70 cm as 29.7.
    f.width = 2480;
    f.height = 3508;
    f.dpi = 300;
    // The keys print as Control, Shift, Alt in both naming styles, whatever order the facts are
    // set in.
    f.control = true;
    f.alt = true;
    f.shift = true;
    f.undoText = "2 MB";
    f.caption1 = "x 1";
    f.caption2 = "pen";
    const QString pieces =
        "2480 * 3508 pixel   (21 * 29.7 cm)   300 dpi   100 %   [Undo 2 MB]   x 1   pen   ";
    const bool macKeys = kv::NMacKeyNames();
    kv::NSetMacKeyNames(false);
    EXPECT_EQ(NStatusText(f).toStdString(), ("[Ctrl] [Shift] [Alt]    " + pieces).toStdString());
    kv::NSetMacKeyNames(true);
    EXPECT_EQ(NStatusText(f).toStdString(), ("[command] [shift] [option]    " + pieces).toStdString());
    kv::NSetMacKeyNames(macKeys);
}

TEST(VormelQtStatus, FrameRateText)
{
    GlueApp();
    DataHomeScope home;
    VormelQt qt;
    // The rate is 1000 / ms in whole numbers: 9 gives 111, 333 gives 3 and 1001 gives 0. Times of
    // 1 and 8 ms would give 1000 and 125 and print as "120+", and 0 gives an empty text. The
    // largest 64-bit value checks that a huge time ends at 0.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, ""}, {1, "120+"}, {8, "120+"}, {9, "111"}, {333, "3"}, {1000, "1"}, {1001, "0"}, {~0ull, "0"},
    };
    for (const auto& [ms, text] : cases) {
        qt.setFpsMs(ms);
        EXPECT_EQ(qt.fpsText.toStdString(), text) << ms;
    }
}

TEST_F(VormelQtTitles, ShownOnlyWhenChangedAndNeverDuringAStroke)
{
    Status();
    qt.applyStatusTitle();
    ASSERT_EQ(host.statusMessages.size(), 1);
    EXPECT_EQ(host.statusMessages[0], qt.statusText);
    EXPECT_FALSE(qt.statusChanged);
    qt.applyStatusTitle();
    EXPECT_EQ(host.statusMessages.size(), 1);

    // A stroke in progress holds the text back until it ends.
    qt.updateStatusTitle(QString("saving"));
    Press(20, 20);
    GlueClock::Advance(10);
    Move(60, 60);
    // Without a stroke really running, the checks below would not test the holding back.
    ASSERT_TRUE(canvas->Brushing());
    qt.applyStatusTitle();
    EXPECT_EQ(host.statusMessages.size(), 1);
    // The flag stays set, which is how the text survives the stroke and appears with the next
    // apply.
    EXPECT_TRUE(qt.statusChanged);
    GlueClock::Advance(10);
    Release(60, 60);
    qt.applyStatusTitle();
    EXPECT_EQ(host.statusMessages.last(), "saving");

    // A hidden status bar still takes the change; no canvas shows an empty message.
    host.statusVisible = false;
    qt.updateStatusTitle(QString("hidden"));
    qt.applyStatusTitle();
    // The flag is used up although no message was sent, so this text is not shown later when the
    // bar becomes visible again.
    EXPECT_FALSE(qt.statusChanged);
    EXPECT_EQ(host.statusMessages.last(), "saving");
    host.statusVisible = true;
    host.active = nullptr;
    // With no active canvas the stored text becomes empty, which counts as a change and so clears
    // the bar.
    Status();
    qt.applyStatusTitle();
    EXPECT_EQ(host.statusMessages.last(), "");
}

} // namespace
} // namespace vesk::test
