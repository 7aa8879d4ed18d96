#include <gtest/gtest.h>

#include <QComboBox>

#include "app/dialogs/dialog_filter_align.h"
#include "engine/document/layer_table.h"
#include "engine/view/view.h"
#include "tests/app/dialogs/filter_dialog_fixture.h"

using namespace vesk;
using vesk::test::FilterDialogs;

namespace {

class LayerAlignDialog : public FilterDialogs
{
public:
    LayerAlignDialog()
    {
        // Wide enough that no bar leaves the canvas.
        canvas = w.newCanvas(160, 64, 72, kLayer32Bpp);
        a = Add(30, 20);
        b = Add(70, 40);
        E().SetActive(a);
        E().LayerTable().ClearSelected();
        E().LayerTable().SetSelected(a, true);
        E().LayerTable().SetSelected(b, true);
        DialogFilterAlign::gPos = DialogFilterAlign::gBase = DialogFilterAlign::gRef = 0;
    }
    // A layer whose content is a bar at x, w pixels wide.
    int Add(int x, int w)
    {
        int index = -1;
        E().AddLayer32(true, false, &index);
        CDovidLayer* l = E().LayerAt(index);
        for (int y = 5; y < 15; ++y)
            for (int i = x; i < x + w; ++i)
                if (auto* t = l->Img32().AllocTile(i / 128, y / 128))
                    t->PixelSet(i % 128, y % 128, TBpp32(0, 0, 255, 255));
        l->OnUpdate();
        return index;
    }
    // The canvas column where the layer's bar begins.
    int Left(int index)
    {
        const CDovidLayer* l = E().LayerAt(index);
        for (int x = 0; x < 160; ++x) {
            const int lx = x - int(l->OfsX()), ly = 10 - int(l->OfsY());
            if (lx >= 0 && ly >= 0 && lx < l->Img32().width && ly < l->Img32().height &&
                l->Img32().PixelGet(lx, ly).a)
                return x;
        }
        return 1000;
    }
    // The align command with the dialog driven by drive.
    void Align(const std::function<void(DialogFilterAlign&)>& drive)
    {
        modal.answer([&](QWidget* widget) {
            auto* d = qobject_cast<DialogFilterAlign*>(widget);
            ASSERT_NE(d, nullptr);
            drive(*d);
            if (d->isVisible()) d->reject();
        });
        w.onLayerAlign();
    }
    int a = -1, b = -1;
};

} // namespace

// Left alignment of bars at x 30 (w 20) and x 70 (w 40): edges to x 30 (offsets 0, -40); then their
// centres to x 30 (offsets -10, -20 from there; -10, -60 in all).
TEST_F(LayerAlignDialog, LeftEdgesAndCentres)
{
    ASSERT_EQ(Left(a), 30);
    ASSERT_EQ(Left(b), 70);
    const int steps = Undo().Count();
    Align([&](DialogFilterAlign& d) {
        EXPECT_FALSE(canvas->Canvas()->View()->Highlight().IsNull()) << "the anchor frame is shown";
        d.accept();
    });
    EXPECT_EQ(Left(a), 30);
    EXPECT_EQ(Left(b), 30);
    EXPECT_EQ(Undo().Count(), steps + 1);
    EXPECT_TRUE(canvas->Canvas()->View()->Highlight().IsNull());
    // Centres on the reference's left edge (still x 30).
    Align([&](DialogFilterAlign& d) {
        d.baseCombo->setCurrentIndex(1);
        d.accept();
    });
    EXPECT_EQ(Left(a), 20);
    EXPECT_EQ(Left(b), 10);
}

// The centre positions disable the base; Cancel moves nothing and removes the frame; the choices stay.
TEST_F(LayerAlignDialog, CancelKeepsLayersAndChoices)
{
    const uint64_t pixels = PixelHash();
    Align([&](DialogFilterAlign& d) {
        EXPECT_TRUE(d.baseCombo->isEnabled());
        d.posCombo->setCurrentIndex(4);
        EXPECT_FALSE(d.baseCombo->isEnabled());
        d.posCombo->setCurrentIndex(1);
        EXPECT_FALSE(d.baseCombo->isEnabled());
        d.posCombo->setCurrentIndex(0);
        EXPECT_TRUE(d.baseCombo->isEnabled());
        d.posCombo->setCurrentIndex(5);
        d.refCombo->setCurrentIndex(1);
        d.reject();
    });
    EXPECT_EQ(PixelHash(), pixels);
    EXPECT_EQ(Left(a), 30);
    EXPECT_EQ(Left(b), 70);
    EXPECT_TRUE(canvas->Canvas()->View()->Highlight().IsNull());
    Align([&](DialogFilterAlign& d) {
        EXPECT_EQ(d.Pos(), 5);
        EXPECT_EQ(d.Ref(), 1);
    });
}
