#include <gtest/gtest.h>

#include <vector>

#include "engine/base/select.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine_animation.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_act.h"
#include "tests/engine/support/input_fixture.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/image/image32.h"

using namespace vesk;
using namespace vesk::test;

namespace {

constexpr int32_t kPicked = DOVID_UPDATE_LAYERACTIVE | DOVID_UPDATE_CHILD_R | DOVID_UPDATE_OBJECT;
const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);
const TBpp32 kGreen = TBpp32::FromWord(0xFF00FF00);

class EventPick : public ::testing::Test, protected InputFixture
{
protected:
    void Pointer(double x, double y) { Mouse().currentImage = {x, y}; }
    // A 32-bit layer pixel at canvas (x, y) (the layers of the fixture used here sit at offset 0).
    void Paint(const wchar_t* name, int x, int y, TBpp32 c) { Put(Layer(name)->Img32(), x, y, c); }
    int Active() const { return e.ActiveIndex(); }
    // An image material of w x h opaque pixels centred on (x, y).
    static void AddMaterial(CDovidLayer* layer, double x, double y, int w, int h)
    {
        CImage32 image;
        ASSERT_TRUE(image.Resize(w, h));
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                image.PixelSet(i, j, kRed);
        CDovidLayerOverlayProp prop;
        prop.SetImg(x, y, 1, 1, 0);
        layer->Overlay().AddImg(image, prop, false);
    }
};

// The layer pick: an empty spot changes nothing and reports nothing; the topmost layer with a pixel is
// picked; with toggle a selected layer is deselected instead, an unselected one activated; the material
// under the point becomes the active and only selected one.
TEST_F(EventPick, LayerPick)
{
    Put(Layer(L"1bit")->Img1(), 10, 10, TBpp1(1));
    Put(Layer(L"8bit")->Img8(), 10 + 128, 10 + 128, TBpp8(255)); // the 8-bit layer sits at -128, -128
    const int top = Active();

    event->SetLayerPicked(true);
    EXPECT_EQ(event->SetLayerActive(200, 200, false), 0);
    EXPECT_EQ(Active(), top);
    EXPECT_FALSE(event->LayerPicked());

    EXPECT_EQ(event->ExistsLayerIndex(10, 10), (std::vector<int>{Index(L"8bit"), Index(L"1bit")}));
    EXPECT_EQ(event->SetLayerActive(10, 10, false), kPicked);
    EXPECT_EQ(Active(), Index(L"8bit"));
    EXPECT_TRUE(event->LayerPicked());

    e.SetActiveSelected({Index(L"1bit"), Index(L"8bit")});
    EXPECT_EQ(event->SetLayerActive(10, 10, true), kPicked);
    EXPECT_FALSE(e.Selected(Index(L"8bit")));
    EXPECT_TRUE(e.Selected(Index(L"1bit")));
    EXPECT_EQ(event->SetLayerActive(10, 10, true), kPicked);
    EXPECT_EQ(Active(), Index(L"8bit"));

    CDovidLayer* oneBit = Layer(L"1bit");
    AddMaterial(oneBit, 40, 40, 10, 10);
    AddMaterial(oneBit, 100, 40, 10, 10);
    ASSERT_EQ(oneBit->Overlay().Active(), 1);
    Mouse().pressImage = {41.7, 38.2};
    EXPECT_EQ(event->SetLayerActive(false), kPicked);
    EXPECT_EQ(Active(), Index(L"1bit"));
    EXPECT_EQ(oneBit->Overlay().Active(), 0);
    EXPECT_TRUE(oneBit->Overlay().Selected(0));
    EXPECT_FALSE(oneBit->Overlay().Selected(1));
}

// On a vector layer the topmost visible object with an opaque pixel at the point is chosen: a frame whose
// transparent inside holds the point is passed over, a hidden object is skipped.
TEST_F(EventPick, VectorObjectByOpaquePixel)
{
    CDovidLayer* layer = Layer(L"vector");
    CDovidVector* fill = e.AddVector(layer, 0);
    fill->SetRect(20, 100, 60, 40);
    CDovidVector* frame = e.AddVector(layer, 1);
    frame->SetFrameRect(10, 90, 110, 70, 3);
    CDovidVector* hidden = e.AddVector(layer, 2);
    hidden->SetRect(0, 0, 256, 256);
    hidden->prop.visible = 0;
    CDovidVectorList& list = layer->Vector().List();
    list.SelectOnly(2);

    EXPECT_EQ(event->SetLayerActive(50, 120, false), kPicked);
    EXPECT_EQ(Active(), Index(L"vector"));
    EXPECT_EQ(list.Active(), 0);
    EXPECT_TRUE(list.Selected(0));
    EXPECT_FALSE(list.Selected(1));
    EXPECT_FALSE(list.Selected(2));

    EXPECT_EQ(event->SetLayerActive(11, 120, false), kPicked);
    EXPECT_EQ(list.Active(), 1);
    EXPECT_FALSE(list.Selected(0));
}

// In an animation with the same-frame setting, the pick keeps to the active layer's top-level folder, and
// finds nothing when the active layer lies outside every folder.
TEST_F(EventPick, AnimationSameFrame)
{
    Paint(L"32bit", 30, 30, kRed);
    Paint(L"child", 60, 60, kRed);
    e.Animation()->SetEnabled(true);
    Control().pathSameFrame = true;
    EXPECT_EQ(event->SetLayerActive(30, 30, false), 0);
    EXPECT_EQ(event->SetLayerActive(60, 60, false), 0);
    Activate(L"child");
    EXPECT_EQ(event->SetLayerActive(30, 30, false), 0);
    EXPECT_EQ(event->SetLayerActive(60, 60, false), kPicked);
    Control().pathSameFrame = false;
    EXPECT_EQ(event->SetLayerActive(30, 30, false), kPicked);
    EXPECT_EQ(Active(), Index(L"32bit"));
}

// The eyedropper's source in effect: the canvas for source 0, the active layer for source 1, and the
// other one with swap; an unknown source takes nothing, nor does a layer without a pixel there.
TEST_F(EventPick, EyedropperSourceAndSwap)
{
    Paint(L"child", 100, 100, kGreen);
    Paint(L"32bit", 100, 100, kRed);
    Activate(L"child");
    struct TCase
    {
        int source;
        bool swap;
        int x;
        int32_t result;
        uint32_t colour;
    };
    const uint32_t kUnchanged = 0xFF123456;
    const TCase cases[] = {
        {0, false, 100, DOVID_UPDATE_COLOR_CHANGE, kRed.Word()},
        {0, true, 100, DOVID_UPDATE_COLOR_CHANGE, kGreen.Word()},
        {1, false, 100, DOVID_UPDATE_COLOR_CHANGE, kGreen.Word()},
        {1, true, 100, DOVID_UPDATE_COLOR_CHANGE, kRed.Word()},
        {2, false, 100, 0, kUnchanged},
        {1, false, 150, 0, kUnchanged},
        {0, false, -1, 0, kUnchanged},
    };
    for (const TCase& c : cases) {
        Control().SetColor(TBpp32::FromWord(kUnchanged));
        Control().spoitSource = c.source;
        EXPECT_EQ(event->DoSpoit(c.x, 100, c.swap), c.result) << c.source << c.swap << c.x;
        EXPECT_EQ(Control().Color().Word(), c.colour) << c.source << c.swap << c.x;
    }
}

// Averaging: the mean over the square of the radius, of the points the eyedropper may sample. Without the
// transparent setting the points outside the canvas are left out; with it they count as transparent.
TEST_F(EventPick, EyedropperAveragesInsideTheCanvas)
{
    const TBpp32 c = TBpp32::FromWord(0xFFC86432);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            Paint(L"32bit", x, y, c);
    ASSERT_EQ(e.PixelGetSpoit(0, 0, false, false, false).Word(), c.Word());
    Control().spoitRadius = 0;
    EXPECT_EQ(event->SpoitColorCanvas(1, 1).Word(), c.Word());
    Control().spoitRadius = 1;
    EXPECT_EQ(event->SpoitColorCanvas(0, 0).Word(), c.Word());
    // Inside the canvas the whole square counts: five white pixels join the four.
    EXPECT_NE(event->SpoitColorCanvas(1, 1).Word(), c.Word());
    Control().spoitTransparent = true;
    const TBpp32 mean = event->SpoitColorCanvas(0, 0);
    EXPECT_EQ(mean.Word() & 0xFFFFFF, c.Word() & 0xFFFFFF);
    EXPECT_EQ(mean.a, 4 * 255 / 9);
}

// The selection under the pointer: everything without a stored tile, 0 outside the canvas, else the
// stored value; "exists" needs both content and a non-zero value there.
TEST_F(EventPick, SelectionAtThePointer)
{
    CDovidSelect* select = e.CurrentSelect();
    ASSERT_NE(select, nullptr);
    Pointer(-5, 10);
    EXPECT_EQ(event->SelectPixelGet(), 255);
    EXPECT_FALSE(event->SelectPixelExists());
    Put(select->img, 5, 5, TBpp8(128));
    Pointer(5.5, 5.9);
    EXPECT_EQ(event->SelectPixelGet(), 128);
    EXPECT_TRUE(event->SelectPixelExists());
    Pointer(-0.5, 5);
    EXPECT_EQ(event->SelectPixelGet(), 0);
    EXPECT_FALSE(event->SelectPixelExists());
    Pointer(200, 200);
    EXPECT_EQ(event->SelectPixelGet(), 0);
    EXPECT_FALSE(event->SelectPixelExists());
}

// Materials under the pointer are the active layer's, topmost first.
TEST_F(EventPick, MaterialUnderThePointer)
{
    Pointer(40, 40);
    EXPECT_EQ(event->InsideMaterial(), -1);
    CDovidLayer* layer = Layer(L"32bit");
    AddMaterial(layer, 40, 40, 20, 20);
    AddMaterial(layer, 45, 45, 20, 20);
    EXPECT_EQ(event->InsideMaterial(), 1);
    Pointer(32, 32);
    EXPECT_EQ(event->InsideMaterial(), 0);
    Pointer(100, 100);
    EXPECT_EQ(event->InsideMaterial(), -1);
    Activate(L"8bit");
    Pointer(40, 40);
    EXPECT_EQ(event->InsideMaterial(), -1);
}

// A new text needs the text tool and no held key at all.
TEST_F(EventPick, AddTextOnlyWithoutKeys)
{
    Activate(L"vector");
    Pointer(50, 50);
    EXPECT_FALSE(event->CanAddText(50, 50));
    Tool().SetText();
    EXPECT_TRUE(event->CanAddText(50, 50));
    Hold({kShift});
    EXPECT_FALSE(event->CanAddText(50, 50));
    Hold({'A'});
    EXPECT_FALSE(event->CanAddText(50, 50));
    ReleaseKeys();
    EXPECT_TRUE(event->CanAddText(50, 50));
}

// The text tool finds a visible text object of a visible, unlocked vector layer under the pointer (and
// may make its layer active), not while Space is held; a new text is refused over an existing one.
TEST_F(EventPick, TextObjectUnderThePointer)
{
    CDovidLayer* layer = Layer(L"vector");
    CDovidVector* text = e.AddVector(layer, 0);
    text->prop.type = VectorText;
    text->rect = NRECT(40, 50, 60, 20);
    Tool().SetText();
    Pointer(70, 60);
    int li = -1, oi = -1;
    EXPECT_TRUE(event->CanEditTextVector(li, oi, false));
    EXPECT_EQ(li, Index(L"vector"));
    EXPECT_EQ(oi, 0);
    EXPECT_EQ(Active(), Index(L"32bit"));
    EXPECT_TRUE(event->CanEditTextVector(li, oi, true));
    EXPECT_EQ(Active(), Index(L"vector"));
    EXPECT_FALSE(event->CanAddText(70, 60));
    EXPECT_TRUE(event->CanAddText(10, 10));

    Pointer(100, 60); // just past the right edge
    EXPECT_FALSE(event->CanEditTextVector(li, oi, false));
    Pointer(70, 60);
    Hold({kSpace});
    EXPECT_FALSE(event->CanEditTextVector(li, oi, false));
    ReleaseKeys();
    text->prop.visible = 0;
    EXPECT_FALSE(event->CanEditTextVector(li, oi, false));
    text->prop.visible = 1;
    layer->SetLocked(true);
    EXPECT_FALSE(event->CanEditTextVector(li, oi, false));
}

} // namespace
