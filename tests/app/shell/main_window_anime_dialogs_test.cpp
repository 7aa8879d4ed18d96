#include <gtest/gtest.h>

#include <QColorDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_onion_color.h"
#include "app/dialogs/dialog_timeline.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/widget_timeline.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class AnimeDialogs : public vesk::test::UiTest
{
protected:
    AnimeDialogs()
    {
        w.resize(900, 700);
        w.show();
    }
    // A document at 350 dpi with a pattern that a resample changes.
    WidgetCanvas* Document(int width = 1000, int height = 500)
    {
        WidgetCanvas* c = w.newCanvas(width, height, 350, kLayer32Bpp);
        e = c->Canvas()->Engine();
        CImageTile32& img = e->ActiveLayer()->Img32();
        for (int y = 0; y < height; y += 7)
            for (int x = 0; x < width; x += 3)
                img.PixelSet(x, y, TBpp32(uint8_t(x), uint8_t(y), uint8_t(x + y), 255));
        e->SetLayerEdit(e->ActiveLayer());
        e->Save();
        return c;
    }
    CDovidUndo* Undo() { return w.AC()->Canvas()->Event()->Undo(); }
    std::vector<uint32_t> Pixels() const
    {
        std::vector<uint32_t> out;
        const CImageTile32& img = e->ActiveLayer()->Img32();
        for (int y = 0; y < e->Height(); y += 5)
            for (int x = 0; x < e->Width(); x += 3)
                out.push_back(img.PixelGet(x, y).Word());
        return out;
    }
    // Animation > Timeline Settings with the dialog filled by fill and accepted.
    void TimelineSettings(std::function<void(DialogTimeline*)> fill)
    {
        modal.answer([fill](QWidget* widget) {
            auto* d = qobject_cast<DialogTimeline*>(widget);
            ASSERT_NE(d, nullptr);
            fill(d);
            d->accept();
        });
        w.form()->action_AnimeTimelineSettings->trigger();
        EXPECT_EQ(modal.pending(), 0);
    }

    MainWindow w;
    CDovidEngine* e = nullptr;
};

// A resolution alone is one resolution step; an unreadable resolution is the document's default of 600;
// the same size and resolution records nothing.
TEST_F(AnimeDialogs, TimelineResolutionSteps)
{
    Document();
    const int steps = Undo()->Count();
    const std::vector<uint32_t> before = Pixels();
    TimelineSettings([](DialogTimeline* d) {
        EXPECT_EQ(d->editWidth->text(), QStringLiteral("1000"));
        EXPECT_EQ(d->editDpi->text(), QStringLiteral("350"));
    });
    EXPECT_EQ(Undo()->Count(), steps);
    EXPECT_FALSE(e->IsEdit());

    TimelineSettings([](DialogTimeline* d) { d->editDpi->setText(QStringLiteral("200")); });
    EXPECT_EQ(e->Dpi(), 200);
    EXPECT_EQ(Undo()->Count(), steps + 1);
    EXPECT_TRUE(e->IsEdit());
    EXPECT_EQ(Pixels(), before);
    w.onEditUndo();
    EXPECT_EQ(e->Dpi(), 350);

    TimelineSettings([](DialogTimeline* d) { d->editDpi->setText(QStringLiteral("abc")); });
    EXPECT_EQ(e->Dpi(), 600);
    w.onEditUndo();
    EXPECT_EQ(e->Dpi(), 350);
    EXPECT_EQ(e->Width(), 1000);
}

// A new size resamples the whole document as one step whose undo gives every pixel back; Cancel changes
// nothing.
TEST_F(AnimeDialogs, TimelineResampleIsOneStep)
{
    Document();
    const int steps = Undo()->Count();
    const std::vector<uint32_t> before = Pixels();

    modal.reject();
    w.form()->action_AnimeTimelineSettings->trigger();
    EXPECT_EQ(Undo()->Count(), steps);

    TimelineSettings([](DialogTimeline* d) {
        d->editWidth->setFocus();
        d->editWidth->selectAll();
        QTest::keyClicks(d->editWidth, QStringLiteral("300"));
        d->editDpi->setText(QStringLiteral("72"));
    });
    EXPECT_EQ(e->Width(), 300);
    EXPECT_EQ(e->Height(), 150);
    EXPECT_EQ(e->Dpi(), 72);
    EXPECT_EQ(Undo()->Count(), steps + 1);
    EXPECT_TRUE(e->IsEdit());
    w.onEditUndo();
    EXPECT_EQ(e->Width(), 1000);
    EXPECT_EQ(e->Height(), 500);
    EXPECT_EQ(e->Dpi(), 350);
    EXPECT_EQ(Pixels(), before);
}

// Onion colours: a pick shows on the canvas at once and Cancel brings both colours back; a cancelled
// picker changes nothing; OK keeps the pick; the dialog opens again where it was closed.
TEST_F(AnimeDialogs, OnionColoursAreLiveAndRestoredOnCancel)
{
    Document();
    CDovidSystem* system = AM()->System();
    system->onionColorPrev = TBpp32::FromWord(0xFFFF0000u);
    system->onionColorNext = TBpp32::FromWord(0xFF00FF00u);
    // Picks a colour in the picker that the click on a swatch opens (accept false: the picker's Cancel).
    auto pick = [](WidgetOnionColor* swatch, uint32_t argb, bool accept) {
        QTimer::singleShot(0, [argb, accept] {
            auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            picker->setCurrentColor(QColor::fromRgba(argb));
            if (accept)
                picker->accept();
            else
                picker->reject();
        });
        QTest::mouseClick(swatch, Qt::LeftButton);
    };
    QPoint closedAt;
    uint32_t seenDuring = 0;
    modal.answer([&](QWidget* widget) {
        auto* d = qobject_cast<DialogOnionColor*>(widget);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Onion Skin Settings"));
        pick(d->swatchPrev, 0x800000FFu, false);
        EXPECT_EQ(system->onionColorPrev.Word(), 0xFFFF0000u) << "the picker was cancelled";
        EXPECT_TRUE(d->isVisible());
        pick(d->swatchPrev, 0x800000FFu, true);
        seenDuring = system->onionColorPrev.Word();
        pick(d->swatchNext, 0xFF112233u, true);
        d->move(d->pos() + QPoint(37, 23));
        closedAt = d->pos();
        d->reject();
    });
    w.form()->action_AnimeOnionSettings->trigger();
    EXPECT_EQ(seenDuring, 0x800000FFu) << "written while the dialog was open, alpha included";
    EXPECT_EQ(system->onionColorPrev.Word(), 0xFFFF0000u);
    EXPECT_EQ(system->onionColorNext.Word(), 0xFF00FF00u);

    QPoint openedAt;
    modal.answer([&](QWidget* widget) {
        auto* d = qobject_cast<DialogOnionColor*>(widget);
        ASSERT_NE(d, nullptr);
        openedAt = d->pos();
        pick(d->swatchNext, 0xFF445566u, true);
        // The swatch shows its colour inside a highlight and a white frame.
        const QImage shot = d->swatchNext->grab().toImage();
        EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2), 0xFF445566u);
        EXPECT_EQ(shot.pixel(0, shot.height() / 2), 0xFF3399FFu);
        EXPECT_EQ(shot.pixel(1, shot.height() / 2), 0xFFFFFFFFu);
        d->accept();
    });
    w.form()->action_AnimeOnionSettings->trigger();
    EXPECT_EQ(openedAt, closedAt);
    EXPECT_EQ(system->onionColorNext.Word(), 0xFF445566u);
    system->onionColorNext = TBpp32::FromWord(0xFF00FF00u);
}

// The timeline strip: hidden until Animation > Timeline, which toggles it; six rows in the layout's
// colours, the margin and a narrow strip in the background colour; bars along the bottom and right.
TEST_F(AnimeDialogs, TimelineStripTogglesAndDrawsItsRows)
{
    WidgetTimeline* strip = w.Central()->timeline;
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->isVisible());
    Document();
    w.form()->action_AnimeTimeline->trigger();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->sizeHint().height(), 200);

    strip->resize(600, 200);
    const CImageView& v = strip->View();
    ASSERT_EQ(v.Width(), 600);
    const uint32_t bg = 0xFF404040u, first = 0xFFE0E0E0u, other = 0xFF808080u;
    EXPECT_EQ(v.PixelGet(150, 5).Word(), bg) << "left margin";
    EXPECT_EQ(v.PixelGet(151, 0).Word(), bg);
    EXPECT_EQ(v.PixelGet(151, 1).Word(), first);
    EXPECT_EQ(v.PixelGet(599, 28).Word(), first);
    EXPECT_EQ(v.PixelGet(300, 29).Word(), bg);
    EXPECT_EQ(v.PixelGet(300, 31).Word(), other);
    EXPECT_EQ(v.PixelGet(300, 178).Word(), other);
    EXPECT_EQ(v.PixelGet(300, 179).Word(), bg);
    EXPECT_EQ(strip->barH->geometry(), QRect(0, 180, 600, 20));
    EXPECT_EQ(strip->barV->geometry(), QRect(580, 0, 20, 180));

    strip->resize(151, 200);
    for (int y = 0; y < 200; y += 9)
        for (int x = 0; x < 151; x += 5)
            EXPECT_EQ(strip->View().PixelGet(x, y).Word(), bg) << x << "," << y;

    w.form()->action_AnimeTimeline->trigger();
    EXPECT_FALSE(strip->isVisible());
}

} // namespace
