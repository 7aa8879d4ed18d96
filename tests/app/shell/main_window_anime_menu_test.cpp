#include <gtest/gtest.h>

#include <QImage>

#include "app/dialogs/dialog_onion_play.h"
#include "app/shell/shell_globals.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine_animation.h"
#include "engine/view/view.h"
#include "tests/app/shell/painting_support.h"

using namespace vesk;

namespace {

// Three frames, each one layer painted in its own vertical band: frame 0 blue on the left, frame 1 green in
// the middle, frame 2 red on the right; the top frame is active.
class AnimeMenu : public vesk::test::PaintingWindow
{
protected:
    static constexpr uint32_t kColours[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};

    AnimeMenu()
    {
        Open(240, 120);
        CDovidEngine* e = Engine();
        e->AddLayer32(false, false);
        e->AddLayer32(false, false);
        for (int i = 0; i < 3; ++i) {
            CImageTile32& img = e->LayerAt(i)->Img32();
            for (int y = 0; y < 120; ++y)
                for (int x = i * 80; x < i * 80 + 80; ++x)
                    img.PixelSet(x, y, TBpp32::FromWord(kColours[i]));
            e->SetLayerEdit(e->LayerAt(i));
        }
        e->SetActive(2);
        w.dovidUpdate(0xFFFFFF);
        canvas->onUpdateDirty();
        QApplication::processEvents();
        AM()->System()->onionBeneath = 0;
    }
    CDovidEngineAnimation* Anime() const { return Engine()->Animation(); }

    // What the canvas widget shows at the middle of a band (frame 0, 1 or 2).
    uint32_t Shown(int band)
    {
        canvas->onUpdateDirty();
        QApplication::processEvents();
        double cx = 0, cy = 0;
        canvas->Canvas()->View()->ImageToClient(band * 80 + 40, 60, cx, cy);
        const QImage shot = canvas->grab().toImage();
        const qreal r = shot.devicePixelRatio();
        return shot.pixel(int(cx / r), int(cy / r)) | 0xFF000000u;
    }
    uint32_t Paper() { return Shown(-1); }
};

// Animation Mode shows the active frame only (its tick follows); the frame steps move the active frame and
// what is shown; the onion skin adds the neighbouring frames, by count and loop as chosen.
TEST_F(AnimeMenu, TheMenuDrivesFramesShownLayersAndTheOnionSkin)
{
    ASSERT_NE(canvas, nullptr);
    for (int band = 0; band < 3; ++band)
        ASSERT_EQ(Shown(band), kColours[band]) << band;

    ASSERT_TRUE(Choose(ui->action_AnimeMode));
    EXPECT_TRUE(Anime()->Enabled());
    Offered(ui->action_AnimeMode);
    EXPECT_TRUE(ui->action_AnimeMode->isChecked()) << "the tick did not stay";
    EXPECT_EQ(Anime()->ActiveFrame(), 2);
    EXPECT_EQ(Shown(2), kColours[2]);
    EXPECT_NE(Shown(0), kColours[0]) << "a frame other than the active one is still shown";

    // The onion skin of the previous frame tints its band; frame 0 lies two frames away.
    const uint32_t onionOne = Shown(1);
    const uint32_t far = Shown(0);
    ASSERT_TRUE(Choose(ui->action_AnimeOnionNextPrev));
    const bool onion = Anime()->ShowOnion();
    if (!onion) {
        ASSERT_TRUE(Choose(ui->action_AnimeOnionNextPrev));
    }
    ASSERT_TRUE(Anime()->ShowOnion());
    const uint32_t withOnion = Shown(1);
    ASSERT_TRUE(Choose(ui->action_AnimeOnionNextPrev));
    EXPECT_FALSE(Anime()->ShowOnion());
    const uint32_t without = Shown(1);
    EXPECT_NE(withOnion, without) << "the onion skin changed nothing on the canvas";
    (void)onionOne;
    ASSERT_TRUE(Choose(ui->action_AnimeOnionNextPrev));
    ASSERT_TRUE(Choose(ui->action_AnimeOnionNum2));
    EXPECT_EQ(Anime()->OnionNum(), 2);
    EXPECT_NE(Shown(0), far) << "two onion frames did not reach frame 0";
    ASSERT_TRUE(Choose(ui->action_AnimeOnionNum1));
    EXPECT_EQ(Shown(0), far);

    // The frame steps: lower to frame 1, then 0; Ctrl+Up goes back up.
    ASSERT_TRUE(Choose(ui->action_AnimeOnionLower));
    EXPECT_EQ(Anime()->ActiveFrame(), 1);
    EXPECT_EQ(Engine()->ActiveIndex(), 1);
    EXPECT_EQ(Shown(1), kColours[1]);
    ASSERT_TRUE(Choose(ui->action_AnimeOnionLower));
    EXPECT_EQ(Anime()->ActiveFrame(), 0);
    EXPECT_EQ(Shown(0), kColours[0]);
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Anime()->ActiveFrame(), 1);

    // The first frame as a background stays shown with any active frame.
    ASSERT_TRUE(Choose(ui->action_AnimeOnionUpper));
    ASSERT_TRUE(Choose(ui->action_AnimeOnionBase));
    EXPECT_TRUE(Anime()->FirstFrameAlways());
    EXPECT_EQ(Shown(0), kColours[0]);
    EXPECT_EQ(Shown(2), kColours[2]);

    // Off again: every layer is shown.
    ASSERT_TRUE(Choose(ui->action_AnimeMode));
    EXPECT_FALSE(Anime()->Enabled());
    for (int band = 0; band < 3; ++band)
        EXPECT_EQ(Shown(band), kColours[band]) << band;
}

// The composition items set the onion mode and its order, each checked alone in the refreshed menu; Loop
// and the frame counts are switches of the document.
TEST_F(AnimeMenu, OnionSettingsAreCheckedInTheMenu)
{
    ASSERT_TRUE(Choose(ui->action_AnimeMode));
    const struct
    {
        QAction* action;
        int mode;
    } modes[] = {
        {ui->action_AnimeOnionOpacity, 1}, {ui->action_AnimeOnionColor, 2}, {ui->action_AnimeOnionBright, 0}};
    for (const auto& m : modes) {
        ASSERT_TRUE(Choose(m.action));
        EXPECT_EQ(Anime()->OnionMode(), m.mode);
        Offered(m.action);
        for (const auto& other : modes)
            EXPECT_EQ(other.action->isChecked(), other.mode == m.mode);
    }
    ASSERT_TRUE(Choose(ui->action_AnimeOnionFirst));
    EXPECT_EQ(AM()->System()->onionBeneath, 1);
    ASSERT_TRUE(Choose(ui->action_AnimeOnionLast));
    EXPECT_EQ(AM()->System()->onionBeneath, 0);
    const bool loop = Anime()->LoopOnion();
    ASSERT_TRUE(Choose(ui->action_AnimeOnionNextPrevLoop));
    EXPECT_NE(Anime()->LoopOnion(), loop);
    ASSERT_TRUE(Choose(ui->action_AnimeOnionNum3));
    EXPECT_EQ(Anime()->OnionNum(), 3);
    Offered(ui->action_AnimeOnionNum3);
    EXPECT_TRUE(ui->action_AnimeOnionNum3->isChecked());
    EXPECT_FALSE(ui->action_AnimeOnionNum1->isChecked());

    // AutoPlay is ticked while its window is open.
    ASSERT_TRUE(Choose(ui->action_AnimeOnionPlay));
    ASSERT_NE(gDialogOnionPlay, nullptr);
    Offered(ui->action_AnimeOnionPlay);
    EXPECT_TRUE(ui->action_AnimeOnionPlay->isChecked());
    ASSERT_TRUE(Choose(ui->action_AnimeOnionPlay));
    Offered(ui->action_AnimeOnionPlay);
    EXPECT_FALSE(ui->action_AnimeOnionPlay->isChecked());
}

} // namespace
