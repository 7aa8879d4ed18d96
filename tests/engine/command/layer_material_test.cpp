#include "engine/command/layer_material.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/comic_template.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "vesk/color/color_convert.h"
#include "vesk/image/image32.h"
#include "vesk/text/text_balloon.h"

namespace vesk::test {
namespace {

const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);
const TBpp32 kGreen = TBpp32::FromWord(0xFF00FF00);

CImage32 Solid(int w, int h, TBpp32 c)
{
    CImage32 image;
    image.Resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.PixelSet(x, y, c);
    return image;
}

struct MaterialFixture : LayerCommandFixture
{
    CDovidLayerOverlay& Materials(const wchar_t* name) { return Layer(name)->Overlay(); }
    // Three items on the layer, added without commands: two images and a frame (the last, active).
    void Seed(const wchar_t* name)
    {
        CDovidLayerOverlay& o = Materials(name);
        CDovidLayerOverlayProp a, b, frame;
        a.SetImg(20, 20, 2, 1, 0.5);
        b.SetImg(60, 40, 1, 1, 0);
        frame.SetFrameRect(10, 10, 90, 70, 3);
        o.AddImg(Solid(8, 8, kRed), a, false);
        o.AddImg(Solid(8, 8, kGreen), b, false);
        o.AddFrame(frame, true, true);
    }
    // The document with the active material of every layer (State leaves the active index out).
    std::string Full()
    {
        std::string s = State();
        for (int i = 0; i < e.LayerCount(); ++i)
            s += " active material " + std::to_string(e.LayerAt(i)->Overlay().Active());
        return s;
    }
};

// Each command, run and then undone, gives back the document it started from, under its exact label.
TEST(LayerMaterial, EachCommandUndoesUnderItsLabel)
{
    struct TCase
    {
        const char* label;
        const wchar_t* layer;
        bool seed;
        int active; // material made active before the command, -1 to leave it
        std::function<void(MaterialFixture&)> run;
    };
    const CImage32 image = Solid(10, 6, kRed);
    const TCase cases[] = {
        {"Add Material", L"8bit", false, -1,
         [&](MaterialFixture& f) { EXPECT_TRUE(EventAddMaterial(f.event, &image, 30, 40)); }},
        {"Add Material (Koma)", L"32bit", true, -1,
         [](MaterialFixture& f) { EXPECT_TRUE(EventAddMaterialKoma(f.event, 5, 6, 50, 40, 2, true)); }},
        {"Delete Material", L"32bit", true, -1,
         [](MaterialFixture& f) { EXPECT_TRUE(EventDeleteMaterial(f.event)); }},
        {"Reset", L"32bit", true, 0,
         [](MaterialFixture& f) { EXPECT_TRUE(EventResetMaterial(f.event, true, true, "Reset")); }},
        {"Upper", L"32bit", true, 0,
         [](MaterialFixture& f) { EXPECT_TRUE(EventUpperMaterial(f.event, "Upper")); }},
        {"Lower", L"32bit", true, -1,
         [](MaterialFixture& f) { EXPECT_TRUE(EventLowerMaterial(f.event, "Lower")); }},
        {"Merge Material", L"64bit", true, -1,
         [](MaterialFixture& f) { EventMergeMaterial(f.event, "Merge Material"); }},
        {"Vector (Add)", L"vector", false, -1,
         [&](MaterialFixture& f) { EXPECT_TRUE(EventVectorAddImage(f.event, image, L"picture")); }},
        {"Vector (Add Text)", L"vector", false, -1,
         [](MaterialFixture& f) { EventVectorAddText(f.event, CTextBalloon(), 10, 20, L"text"); }},
        {"Vector (Add Template)", L"vector", false, -1,
         [](MaterialFixture& f) {
             EXPECT_TRUE(EventVectorAddComicGuide(f.event, TComicTemplate(), L"page"));
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        MaterialFixture f;
        f.Activate(c.layer);
        if (c.seed) f.Seed(c.layer);
        if (c.active >= 0) f.Materials(c.layer).items.SelectOnly(c.active, f.Materials(c.layer).flags);
        const std::string before = f.Full();
        c.run(f);
        EXPECT_EQ(f.undo.Count(), 1);
        EXPECT_EQ(f.Last(), c.label);
        EXPECT_NE(f.Full(), before);
        f.Undo();
        EXPECT_EQ(f.Full(), before);
    }
}

// Refused commands answer false and record nothing: no bitmap layer for the adds, no item (or no room to
// move) for delete, reset and the reorders, no vector layer for the object adds.
TEST(LayerMaterial, RefusalsRecordNothing)
{
    const CImage32 image = Solid(4, 4, kRed);
    struct TCase
    {
        const char* what;
        const wchar_t* layer;
        bool seed;
        int active; // material made active first, -1 to leave it
        std::function<bool(CDovidEvent*)> run;
    };
    const TCase cases[] = {
        {"add on vector", L"vector", false, -1,
         [&](CDovidEvent* e) { return EventAddMaterial(e, &image, 0, 0); }},
        {"koma on folder", L"folder", false, -1,
         [](CDovidEvent* e) { return EventAddMaterialKoma(e, 0, 0, 9, 9, 1, false); }},
        {"delete none", L"32bit", false, -1, EventDeleteMaterial},
        {"reset none", L"32bit", false, -1,
         [](CDovidEvent* e) { return EventResetMaterial(e, true, true, "R"); }},
        {"up none", L"32bit", false, -1, [](CDovidEvent* e) { return EventUpperMaterial(e, "Upper"); }},
        {"down none", L"32bit", false, -1, [](CDovidEvent* e) { return EventLowerMaterial(e, "Lower"); }},
        {"up at top", L"32bit", true, 2, [](CDovidEvent* e) { return EventUpperMaterial(e, "Upper"); }},
        {"down at bottom", L"32bit", true, 0, [](CDovidEvent* e) { return EventLowerMaterial(e, "Lower"); }},
        {"image on bitmap", L"32bit", false, -1,
         [&](CDovidEvent* e) { return EventVectorAddImage(e, image, L"x"); }},
        {"template on bitmap", L"8bit", false, -1,
         [](CDovidEvent* e) { return EventVectorAddComicGuide(e, TComicTemplate(), L"x"); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        MaterialFixture f;
        f.Activate(c.layer);
        if (c.seed) f.Seed(c.layer);
        if (c.active >= 0) f.Materials(c.layer).items.SelectOnly(c.active, f.Materials(c.layer).flags);
        const std::string before = f.Full();
        EXPECT_FALSE(c.run(f.event));
        EXPECT_EQ(f.undo.Count(), 0);
        EXPECT_EQ(f.Full(), before);
    }
    MaterialFixture f;
    EventMergeMaterial(f.event, "Merge");
    EventVectorAddText(f.event, CTextBalloon(), 0, 0, L"x");
    EXPECT_EQ(f.undo.Count(), 0);

    // Full lists: 1024 materials, 1024 objects.
    CDovidLayerOverlay& o = f.Materials(L"32bit");
    while (o.Count() < CDovidLayerOverlay::kMaxItems)
        ASSERT_TRUE(o.Append(std::make_unique<CDovidLayerOverlayData>()));
    EXPECT_FALSE(EventAddMaterial(f.event, &image, 0, 0));
    EXPECT_FALSE(EventAddMaterialKoma(f.event, 0, 0, 9, 9, 1, false));
    f.Activate(L"vector");
    CDovidVectorList& list = f.Layer(L"vector")->Vector().List();
    while (list.Count() < CDovidVectorList::kCapacity)
        ASSERT_NE(list.Add(), nullptr);
    EXPECT_FALSE(EventVectorAddImage(f.event, image, L"x"));
    EventVectorAddText(f.event, CTextBalloon(), 0, 0, L"x");
    EXPECT_EQ(list.Count(), CDovidVectorList::kCapacity);
    EXPECT_EQ(f.undo.Count(), 0);
}

// Materials on one-bit and grey layers are stored grey; the caller's image stays as it was.
TEST(LayerMaterial, GreyOnGreyLayers)
{
    for (const wchar_t* name : {L"1bit", L"8bit", L"16bit", L"32bit"}) {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        MaterialFixture f;
        f.Activate(name);
        const CImage32 image = Solid(4, 4, kRed);
        ASSERT_TRUE(EventAddMaterial(f.event, &image, 50, 50));
        EXPECT_EQ(image.PixelGet(1, 1).Word(), kRed.Word());
        const TBpp32 stored = f.Materials(name).Item(0)->img.PixelGet(1, 1);
        const uint8_t y = uint8_t(ARGB2Y(kRed));
        const bool grey = std::wstring(name) != L"32bit";
        EXPECT_EQ(stored.Word(), grey ? TBpp32(y, y, y, 255).Word() : kRed.Word());
    }
}

// The frame colour: black or the foreground, always opaque; the foreground's luma on grey layers even when
// black was asked; white on one-bit layers unless the one-bit drawing colour is black.
TEST(LayerMaterial, PanelFrameColour)
{
    struct TCase
    {
        const wchar_t* layer;
        bool useForeground;
        uint32_t foreground;
        uint32_t colour;
    };
    const uint8_t y = uint8_t(ARGB2Y(kRed));
    const uint32_t luma = TBpp32(y, y, y, 255).Word();
    const TCase cases[] = {
        {L"32bit", false, 0xFF00FF00, 0xFF000000}, {L"32bit", true, 0x8000FF00, 0xFF00FF00},
        {L"8bit", false, 0xFFFF0000, luma},        {L"8bit", true, 0xFFFF0000, luma},
        {L"16bit", false, 0xFFFF0000, luma},       {L"1bit", true, 0xFF000000, 0xFF000000},
        {L"1bit", false, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const TCase& c : cases) {
        MaterialFixture f;
        f.Activate(c.layer);
        f.Control().SetColor(TBpp32::FromWord(c.foreground));
        ASSERT_TRUE(EventAddMaterialKoma(f.event, 10, 20, 30, 40, 2, c.useForeground));
        const CDovidLayerOverlayData* item = f.Materials(c.layer).Item(0);
        EXPECT_EQ(item->Kind, CDovidLayerOverlayData::kFrameRect);
        EXPECT_EQ(item->prop.Color.Word(), c.colour) << c.useForeground << " " << std::hex << c.foreground;
        EXPECT_EQ(item->prop.x1, 40);
        EXPECT_EQ(item->prop.y1, 60);
        EXPECT_EQ(item->prop.fw, 2);
    }
}

// Delete and reorder act on the active item: deleting the last item makes the new last one active; a
// move keeps the others' order and the moved item selected.
TEST(LayerMaterial, DeleteAndReorderTheActiveItem)
{
    MaterialFixture f;
    f.Seed(L"32bit");
    CDovidLayerOverlay& o = f.Materials(L"32bit");
    ASSERT_TRUE(EventDeleteMaterial(f.event));
    ASSERT_EQ(o.Count(), 2);
    EXPECT_EQ(o.Active(), 1);
    EXPECT_TRUE(o.Selected(1));
    EXPECT_EQ(f.Last(), "Delete Material");

    const CDovidLayerOverlayData* green = o.Item(1);
    ASSERT_TRUE(EventLowerMaterial(f.event, "Lower"));
    EXPECT_EQ(o.Item(0), green);
    EXPECT_EQ(o.Active(), 0);
    EXPECT_TRUE(o.Selected(0));
    EXPECT_FALSE(o.Selected(1));

    o.Item(0)->prop.mulx = 3;
    o.Item(0)->prop.rot = 1;
    ASSERT_TRUE(EventResetMaterial(f.event, false, true, "Rotation"));
    EXPECT_EQ(o.Item(0)->prop.mulx, 3);
    EXPECT_EQ(o.Item(0)->prop.rot, 0);
}

// Merging composites every item into the pixels at every bitmap depth, where the view shows it (also on
// layers larger than the canvas), and empties the list; undo restores both.
TEST(LayerMaterial, MergeReachesThePixelsOfEveryDepth)
{
    const uint8_t ink = uint8_t(255 - ARGB2Y(kRed)); // 179
    for (const wchar_t* name : {L"1bit", L"8bit", L"16bit", L"32bit", L"64bit"}) {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        MaterialFixture f;
        f.Activate(name);
        CDovidLayer* layer = f.Layer(name);
        const CImage32 image = Solid(8, 8, kRed);
        ASSERT_TRUE(EventAddMaterial(f.event, &image, 40, 40));
        const std::string before = f.Full();
        const TBpp16 before16 = layer->Img16().PixelGet(40, 40);
        EventMergeMaterial(f.event, "Merge");
        EXPECT_EQ(f.Last(), "Merge");
        EXPECT_FALSE(layer->Overlay().Exists());
        const int x = 40 - layer->OfsX(), y = 40 - layer->OfsY();
        switch (layer->Type()) {
        case kLayer1Bpp:
            EXPECT_EQ(int(layer->Img1().PixelGet(x, y)), 1);
            break;
        case kLayer8Bpp:
            EXPECT_EQ(int(layer->Img8().PixelGet(x, y)), ink);
            EXPECT_EQ(int(layer->Img8().PixelGet(x + 20, y)), 0);
            break;
        case kLayer16Bpp:
            EXPECT_EQ(int(layer->Img16().PixelGet(x, y)), 257 * ink);
            break;
        case kLayer32Bpp:
            EXPECT_EQ(layer->Img32().PixelGet(x, y).Word(), kRed.Word());
            break;
        default:
            EXPECT_EQ(layer->Img64().PixelGet(x, y).a, 65535);
            EXPECT_EQ(layer->Img64().PixelGet(x, y).r, 65535);
            EXPECT_EQ(layer->Img64().PixelGet(x, y).g, 0);
            break;
        }
        f.Undo();
        EXPECT_EQ(f.Full(), before);
        EXPECT_EQ(layer->Img16().PixelGet(40, 40), before16);
        EXPECT_TRUE(layer->Overlay().Exists());
    }
}

// A text object carries the style's colour at (x, y), and the text goes to the time-lapse log.
TEST(LayerMaterial, TextObjectTakesTheStyleAndIsLogged)
{
    struct TextLog : RecorderTimelapse
    {
        void TextFromBalloon(int kind, double x, double y, const CTextBalloon& style,
                             const std::string& text) override
        {
            calls.push_back("text " + std::to_string(kind) + " " + N(x) + "," + N(y) + " " +
                            std::to_string(style.color.Word()) + " " + text);
        }
    };
    MaterialFixture f;
    TextLog log;
    f.e.Timelapse().SetLog(&log);
    f.e.Timelapse().SetRecording(true);
    f.Activate(L"vector");
    log.calls.clear(); // the activation's own entry
    CTextBalloon style;
    style.color = kGreen;
    style.AA = false;
    EventVectorAddText(f.event, style, 30, 40, L"Hi");
    const CDovidVectorList& list = f.Layer(L"vector")->Vector().List();
    ASSERT_EQ(list.Count(), 1);
    const CDovidVector* text = list.Get(0);
    EXPECT_EQ(text->prop.type, VectorText);
    EXPECT_EQ(text->prop.color.Word(), kGreen.Word());
    EXPECT_EQ(text->prop.aa, 0);
    EXPECT_EQ(text->rect.x, 30);
    EXPECT_EQ(text->rect.y, 40);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0], "layers selected 1");
    EXPECT_EQ(log.calls[1], "text 0 30,40 " + std::to_string(kGreen.Word()) + " Hi");
    f.e.Timelapse().SetLog(&f.lapse);
}

} // namespace
} // namespace vesk::test
