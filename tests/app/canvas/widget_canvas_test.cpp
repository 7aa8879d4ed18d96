#include <gtest/gtest.h>

#include <cmath>

#include <QCloseEvent>
#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>

#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/input/event.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_snap.h"
#include "formats/autosave/auto_save.h"
#include "tests/app/canvas/canvas_widget_fixture.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/image/image_view.h"

using namespace vesk;
using vesk::test::CanvasWidgetTest;
using vesk::test::CModalAnswerer;
using vesk::test::IdClock;
using vesk::test::MessageBoxAnswer;

namespace {
QRect R(const NRECT& r)
{
    return QRect(r.x, r.y, r.width, r.height);
}
} // namespace

using WidgetCanvasIds = CanvasWidgetTest;
using WidgetCanvasClose = CanvasWidgetTest;
using WidgetCanvasLayout = CanvasWidgetTest;
using WidgetCanvasDeviceRatio = CanvasWidgetTest;

// Documents made within one second get consecutive ids; an id whose files an earlier run (or another
// instance) left is skipped, and each id is claimed on disk at once.
TEST_F(WidgetCanvasIds, StrictlyIncreaseAndSkipIdsWithFilesOnDisk)
{
    auto a = NewCanvas(false);
    auto b = NewCanvas(false);
    EXPECT_EQ(b->DocumentId(), a->DocumentId() + 1);
    EXPECT_TRUE(Files(AQ()->autosaveFolder).contains(Name(*b, "_auto_save_path.txt")));

    const uint64_t taken = b->DocumentId() + 1;
    QFile f(AQ()->autosaveFolder + QString::number(taken) + "_auto_save.qvz");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto c = NewCanvas(false);
    EXPECT_EQ(c->DocumentId(), taken + 1);

    // A clock set back still gives a larger id.
    IdClock::seconds -= 100;
    auto d = NewCanvas(false);
    EXPECT_EQ(d->DocumentId(), c->DocumentId() + 1);
    IdClock::seconds += 100;
}

// The folder name is the id's low 32 bits, unsigned, and both file names follow it.
TEST_F(WidgetCanvasIds, AutoSaveNamesUseTheUnsignedLow32Bits)
{
    IdClock::seconds = 0x180000005ull;
    auto w = NewCanvas(false);
    const uint64_t id = w->DocumentId();
    EXPECT_EQ(w->AutoSaveFolder(), QString::number(uint32_t(id)));
    nstring qvz, side;
    w->AutoSavePath(qvz, side);
    EXPECT_EQ(QString::fromStdString(nstring_to_utf8(qvz)),
              AQ()->autosaveFolder + QString::number(uint32_t(id)) + "_auto_save.qvz");
    EXPECT_EQ(QString::fromStdString(nstring_to_utf8(side)),
              AQ()->autosaveFolder + QString::number(uint32_t(id)) + "_auto_save_path.txt");
}

// A document without changes closes without a question; its fresh auto-save files go with the last view.
TEST_F(WidgetCanvasClose, UnchangedClosesSilentlyAndDeletesItsFiles)
{
    auto w = NewCanvas();
    const QString qvz = Name(*w, "_auto_save.qvz");
    ASSERT_TRUE(Files(AQ()->autosaveFolder).contains(qvz));
    QSignalSpy closed(w.get(), &WidgetCanvas::closed);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(closed.count(), 1);
    w.reset();
    EXPECT_TRUE(Files(AQ()->autosaveFolder).isEmpty());
    EXPECT_TRUE(Files(AQ()->autosaveBackupFolder).isEmpty());
}

// Edited x last view x answer: No keeps the file attached while another view shows the document, and moves
// it to the backup folder from the last view; Cancel keeps everything.
TEST_F(WidgetCanvasClose, SaveQuestionMatrix)
{
    auto first = NewCanvas();
    Edit(*first);
    auto second = std::make_unique<WidgetCanvas>(nullptr, first->Canvas()->Data());
    const QString qvz = Name(*first, "_auto_save.qvz");
    const QString side = Name(*first, "_auto_save_path.txt");

    {
        MessageBoxAnswer cancel(QMessageBox::Cancel);
        EXPECT_FALSE(first->close());
        EXPECT_EQ(cancel.asked, 1);
    }
    EXPECT_TRUE(first->Canvas()->Data()->AutoSave()->Attached());

    {
        MessageBoxAnswer no(QMessageBox::No);
        EXPECT_TRUE(first->close());
        EXPECT_EQ(no.asked, 1);
    }
    first.reset();
    EXPECT_TRUE(second->Canvas()->Data()->AutoSave()->Attached());
    EXPECT_TRUE(Files(AQ()->autosaveFolder).contains(qvz));
    EXPECT_TRUE(Files(AQ()->autosaveFolder).contains(side));

    {
        MessageBoxAnswer no(QMessageBox::No);
        EXPECT_TRUE(second->close());
        EXPECT_EQ(no.asked, 1);
    }
    second.reset();
    EXPECT_TRUE(Files(AQ()->autosaveFolder).isEmpty());
    EXPECT_EQ(Files(AQ()->autosaveBackupFolder), QStringList{qvz});
}

// Yes whose save fails keeps the window; an edited document destroyed without a close (a crash) leaves
// its files for recovery; a resumed document asks even with an empty history.
TEST_F(WidgetCanvasClose, FailedSaveAndUnsavedWorkKeepTheFiles)
{
    auto w = NewCanvas();
    w->mEdited = true;
    EXPECT_TRUE(w->IsEdited());
    {
        // Yes to the question, then the Save As dialog of the untitled document cancelled: the save fails.
        CModalAnswerer answers;
        answers.pressButton(QMessageBox::Yes);
        answers.reject();
        EXPECT_FALSE(w->close());
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(answers.seen().size(), 2u);
    }
    const QStringList before = Files(AQ()->autosaveFolder);
    EXPECT_EQ(before.size(), 2);
    w.reset();
    EXPECT_EQ(Files(AQ()->autosaveFolder), before);
}

TEST_F(WidgetCanvasClose, RefusedWhileTheEngineWorks)
{
    auto w = NewCanvas();
    Edit(*w);
    w->Canvas()->Engine()->SetWorking(true);
    MessageBoxAnswer none(QMessageBox::No);
    EXPECT_FALSE(w->close());
    QApplication::processEvents();
    EXPECT_EQ(none.asked, 0);
    w->Canvas()->Engine()->SetWorking(false);
}

TEST_F(WidgetCanvasClose, DisableAutoSaveDetachesAndDeletesBothFiles)
{
    auto w = NewCanvas();
    w->DisableAutoSave();
    EXPECT_FALSE(w->AutoSaveEnabled());
    EXPECT_FALSE(w->Canvas()->Data()->AutoSave()->Attached());
    EXPECT_TRUE(Files(AQ()->autosaveFolder).isEmpty());
}

// Scroll bars along the right and bottom edges, the view beside them (at least 1 x 1), the share and
// pixiv buttons stacked at the top right and the time-lapse indicator at the top left.
TEST_F(WidgetCanvasLayout, ScrollBarsViewAndOverlayButtons)
{
    auto w = NewCanvas(false);
    w->resize(300, 200);
    AM()->System()->rulerShown = 0;
    w->onResize();
    const int s = CDovid::MagInt(20);
    EXPECT_EQ(w->VScrollBar()->geometry(), QRect(300 - s, 0, s, 200 - s));
    EXPECT_EQ(w->HScrollBar()->geometry(), QRect(0, 200 - s, 300, s));
    EXPECT_EQ(w->Canvas()->View()->ClientWidth(), 300 - s);
    EXPECT_EQ(w->Canvas()->View()->ClientHeight(), 200 - s);

    const auto& b = w->Canvas()->View()->Aux()->OverlayButtons().items;
    ASSERT_EQ(b.size(), 3u);
    const int m = CDovid::MagInt(8);
    const int bw = b[0].image.Width();
    ASSERT_GT(bw, 0);
    EXPECT_EQ(R(b[0].rect), QRect(300 - s - m - bw, m, bw, b[0].image.Height()));
    EXPECT_EQ(R(b[1].rect), QRect(300 - s - m - bw, m + m + b[0].image.Height(), bw, b[1].image.Height()));
    EXPECT_EQ(b[2].rect.x, 8);
    EXPECT_EQ(b[2].rect.y, 8);
    EXPECT_TRUE(b[2].visible);

    AM()->System()->rulerShown = 1;
    w->onResize();
    EXPECT_EQ(b[0].rect.y, m + CDovid::MagInt(20));
    EXPECT_EQ(b[2].rect.x, 4 + CDovid::MagInt(35));
    EXPECT_EQ(b[2].rect.y, 4 + CDovid::MagInt(20));

    w->resize(s + 1, 5);
    w->onResize();
    EXPECT_EQ(w->Canvas()->View()->ClientWidth(), 1);
    EXPECT_EQ(w->Canvas()->View()->ClientHeight(), 1);
}

// The same layout at the widget's device-pixel ratio: the bars stay in logical pixels, while the view, the
// button images and the buttons' places are in device pixels. The program also runs this suite in a process
// with QT_SCALE_FACTOR=2, where the widget must really see ratio 2.
TEST_F(WidgetCanvasDeviceRatio, PlacesFollowTheRatio)
{
    const double wanted = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                              ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                              : 1.0;
    ASSERT_EQ(CDovid::UIMag(), 1.0);
    auto w = NewCanvas(false);
    const double r = w->devicePixelRatioF();
    ASSERT_EQ(r, wanted);
    const auto up = [r](int n) { return int(std::ceil(n * r)); };

    w->resize(301, 201);
    AM()->System()->rulerShown = 0;
    w->onResize();
    EXPECT_EQ(w->VScrollBar()->geometry(), QRect(281, 0, 20, 181));
    EXPECT_EQ(w->HScrollBar()->geometry(), QRect(0, 181, 301, 20));
    const int dw = int(301 * r), dh = int(201 * r);
    EXPECT_EQ(w->Canvas()->View()->ClientWidth(), dw - 20);
    EXPECT_EQ(w->Canvas()->View()->ClientHeight(), dh - 20);
    EXPECT_EQ(CDovidViewAux::g_devicePixelRatio, r);

    const auto& b = w->Canvas()->View()->Aux()->OverlayButtons().items;
    ASSERT_EQ(b.size(), 3u);
    const int side = up(32), m = up(8), x = dw - 20 - m - side;
    EXPECT_EQ(R(b[0].rect), QRect(x, m, side, side));
    EXPECT_EQ(R(b[1].rect), QRect(x, m + m + side, side, side));
    EXPECT_EQ(R(b[2].rect), QRect(int(r * 8), int(r * 8), side, side));

    AM()->System()->rulerShown = 1;
    w->onResize();
    EXPECT_EQ(R(b[0].rect), QRect(x, m + up(20), side, side));
    EXPECT_EQ(R(b[1].rect), QRect(x, m + up(20) + m + side, side, side));
    EXPECT_EQ(R(b[2].rect), QRect(int(r * 4) + up(35), int(r * 4) + up(20), side, side));
    AM()->System()->rulerShown = 0;
}

TEST(WidgetCanvasTouchType, ByButton)
{
    vesk::test::GlueApp();
    const struct
    {
        Qt::MouseButton button;
        int type;
    } cases[] = {{Qt::LeftButton, 3}, {Qt::MiddleButton, 4}, {Qt::RightButton, 5}, {Qt::NoButton, 3}};
    for (const auto& c : cases) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), c.button, c.button,
                      Qt::NoModifier);
        EXPECT_EQ(GetTouchType(&e), c.type) << int(c.button);
    }
}
