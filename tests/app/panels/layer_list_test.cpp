/*
 * Drives the layer list model with synthetic pointer and key input over a prepared document, then
 * checks the rows it paints, the texts it builds and the edits it makes to the layers. The fixture
 * turns layer names into list positions and pixel coordinates, and its press and release helpers
 * first move the pointer, because the model acts on the row last hovered. Two numberings run
 * through the tests: a list position counts the shown rows from the bottom, while a layer index
 * counts all the document's layers, including those inside closed folders. Tests that need hit
 * rectangles hover a row and draw before reading them.
 */
#include "app/panels/layer_list.h"

#include <gtest/gtest.h>

#include <QScrollBar>

#include <algorithm>
#include <string>

#include "engine/base/dovid.h"
#include "engine/base/ui_draw.h"
#include "engine/base/update_flags.h"
#include "engine/document/engine_animation.h"
#include "engine/layer/layer_mask.h"
#include "engine/undo/undo_act.h"
#include "tests/app/panels/panel_fixture.h"
#include "vesk/image/image_view.h"

namespace vesk {
namespace {

using test::PanelDoc;

// The model over the document in a panel of 300 x 600 widget pixels at ratio 1: every row (40 pixels)
// is in view, the top row (pos 10, "closed") at y 0.
struct LayerPanel : PanelDoc
{
    CDovidViewLayer m;
    QScrollBar bar{Qt::Vertical};
    // Number of rows the document shows, which the coordinate helpers need to turn bottom-up
    // positions into top-down y values. It must change together with the document's visible rows.
    int count = 11;

    LayerPanel()
    {
        test::LoadIcons(m);
        m.Initialize(&bar, nullptr, 0);
        m.SetDevicePixelRatio(1.0);
        m.OnResize(nullptr, &view, 300, 600);
    }
    // The row scale is static, so a test that changes it would otherwise alter the row height for
    // the tests after it.
    ~LayerPanel() { CDovidViewLayer::g_mag = 1.0; }

    // Finds the layer's place among the shown rows by looking up its layer index in the list the
    // model builds. A layer that has no row gives -1.
    int Pos(const wchar_t* name)
    {
        std::vector<CDovidLayer*> layers;
        std::vector<int> indices;
        m.LayerList(&view, layers, indices);
        auto it = std::find(indices.begin(), indices.end(), Index(name));
        return it == indices.end() ? -1 : int(it - indices.begin());
    }
    // Top edge of the row at ratio 1 and no scrolling. Position 10 gives (11 - 1 - 10) * 40 = 0
    // and position 5 gives 200. The helper knows nothing of the scroll bar, so it does not fit a
    // scrolled list.
    int RowY(const wchar_t* name) { return (count - 1 - Pos(name)) * 40; }
    // The eye moves right with the nesting depth, so its x has to be asked for per row.
    int EyeX(const wchar_t* name) { return m.IndentOfs(&view, Pos(name)) + 10; }
    void Draw() { m.UpdateView(nullptr, event, &view); }
    // Moves to the point before pressing, as a real pointer would, so that the hover state matches
    // the press. Callers that don't care about the event may leave it out, and a local one takes
    // its place.
    int Down(int x, int y, CDovidViewLayerEvent* r = nullptr, int button = 1)
    {
        CDovidViewLayerEvent ignored;
        m.OnMouseMove(&view, x, y);
        return m.OnMouseDown(nullptr, event, x, y, button, r ? r : &ignored);
    }
    int Up(int x, int y, CDovidViewLayerEvent* r = nullptr)
    {
        CDovidViewLayerEvent ignored;
        m.OnMouseMove(&view, x, y);
        return m.OnMouseUp(nullptr, event, x, y, 1, r ? r : &ignored);
    }
    void UndoLast()
    {
        int type = -1;
        CDovidUndoAct::Undo(&e, &undoView, &undo, type);
    }
    // One character per layer in index order, hidden layers of closed folders included, so that
    // two states of the whole document compare as strings.
    std::string Visibility() const
    {
        std::string s;
        for (int i = 0; i < e.LayerCount(); ++i)
            s += e.LayerAt(i)->Visible() ? '1' : '0';
        return s;
    }
};

TEST(LayerListLayout, RowsAndIconsFollowRatioAndRowScale)
{
    LayerPanel f;
    CDovidViewLayer::g_mag = 1.5;
    f.m.SetDevicePixelRatio(2.0);
    // Ratio 2.0 times row scale 1.5 makes a factor of 3, and 40 * 3 = 120.
    EXPECT_EQ(f.m.RowHeight(), 120);
    EXPECT_EQ(f.m.ScaledIcon(CDovidViewLayer::kGear).Width(), 54);
    EXPECT_EQ(f.m.ScaledIcon(CDovidViewLayer::kFolderOpen).Height(), 123);
    EXPECT_EQ(f.m.ScaledIcon(CDovidViewLayer::kLock).Width(), 27);
    EXPECT_EQ(f.m.ScaledIcon(CDovidViewLayer::kLock).Height(), 42);

    f.m.OnResize(nullptr, &f.view, 200, 100);
    // The size is given in widget pixels, but the panel and the scroll bar count device pixels.
    // The range is the height of all rows less one panel: 1320 - 200 = 1120.
    EXPECT_EQ(f.m.Panel().Width(), 400);
    EXPECT_EQ(f.m.Panel().Height(), 200);
    EXPECT_EQ(f.bar.maximum(), 11 * 120 - 200);
    EXPECT_EQ(f.bar.pageStep(), 200);
}

TEST(LayerListLayout, NoDocumentFillsOutsideOnly)
{
    LayerPanel f;
    f.m.UpdateView(nullptr, nullptr, nullptr);
    const TBpp32 outside = CDovidUI::ListOutside();
    // Samples on a 5 by 7 grid instead of reading each pixel; ASSERT ends the test at the first
    // mismatch, so a failure does not print thousands of lines.
    for (int y = 0; y < f.m.Panel().Height(); y += 7)
        for (int x = 0; x < f.m.Panel().Width(); x += 5)
            ASSERT_EQ(f.m.Panel().PixelGet(x, y).Word(), outside.Word()) << x << "," << y;
    EXPECT_EQ(f.m.AbsIndex(nullptr, 0), -1);
    // Positions run from 0 to 10, so 11 is the first one past the top row.
    EXPECT_EQ(f.m.AbsIndex(&f.view, 11), -1);
    EXPECT_EQ(f.m.AbsIndex(&f.view, 10), f.Index(L"closed"));
}

TEST(LayerListLayout, OnlyRowsMeetingThePanelAreDrawn)
{
    LayerPanel f;
    // Drawing a row hands the model's ratio to its layer. Starting each layer at 1.0 therefore
    // marks the drawn ones: they read 2.0 afterwards and the rest keep 1.0.
    for (int i = 0; i < f.e.LayerCount(); ++i)
        f.e.LayerAt(i)->SetDevicePixelRatio(1.0);
    // Ratio 2: rows of 80 device pixels in a panel 200 high, scrolled by five rows.
    f.m.SetDevicePixelRatio(2.0);
    // The panel shows 200 / 80 = 2.5 rows, so the third row is only half in view and still has to
    // be drawn.
    f.m.OnResize(nullptr, &f.view, 150, 100);
    f.bar.setValue(5 * 80);
    f.Draw();
    // Rows 5, 6 and 7 from the top: pos 5 ("vector"), 4 ("pen"), 3 ("64bit").
    for (int i = 0; i < f.e.LayerCount(); ++i) {
        const std::wstring& name = f.e.LayerAt(i)->Name();
        const bool drawn = name == L"vector" || name == L"pen" || name == L"64bit";
        EXPECT_EQ(f.e.LayerAt(i)->DevicePixelRatio(), drawn ? 2.0 : 1.0)
            << std::string(name.begin(), name.end());
    }
    // Past the last row the panel keeps the outside colour.
    f.bar.setValue(f.bar.maximum());
    // 1000 widget pixels are 2000 device pixels, while the eleven rows fill only 880, which leaves
    // the bottom of the panel without rows.
    f.m.OnResize(nullptr, &f.view, 150, 1000);
    f.Draw();
    EXPECT_EQ(f.m.Panel().PixelGet(f.m.Panel().Width() / 2, f.m.Panel().Height() - 1).Word(),
              CDovidUI::ListOutside().Word());
}

TEST(LayerListRows, NameAndSecondLineTexts)
{
    LayerPanel f;
    CDovidLayer* l8 = f.Layer(L"8bit");
    EXPECT_EQ(CDovidViewLayer::NameLine(l8, &f.e), L"8bit");
    // 128 of 255 shows as 50%. The halftone part depends on the type alone: with type 0 it
    // vanishes although the line count and the AA flag are still set.
    l8->SetAlpha(128);
    l8->Prop().HalftoneType = 1;
    l8->Prop().HalftoneLine = 60;
    l8->Prop().HalftoneAA = true;
    EXPECT_EQ(CDovidViewLayer::NameLine(l8, &f.e), L"8bit [50% 60L/AA]");
    l8->Prop().HalftoneType = 0;
    EXPECT_EQ(CDovidViewLayer::NameLine(l8, &f.e), L"8bit [50%]");

    CDovidLayer* top = f.Layer(L"32bit");
    top->SetReferenced(true);
    top->SetFrameNum(3);
    EXPECT_EQ(CDovidViewLayer::NameLine(top, &f.e), L">> 32bit");
    // The same frame count of 3 appears only once animation is enabled.
    f.e.Animation()->SetEnabled(true);
    EXPECT_EQ(CDovidViewLayer::NameLine(top, &f.e), L">> 32bit (3f)");
    // Only top-level layers show their frame count.
    f.Layer(L"child")->SetFrameNum(3);
    EXPECT_EQ(CDovidViewLayer::NameLine(f.Layer(L"child"), &f.e), L"child");

    // Up to 9999 the size stays in kB. From 10000 on it is divided by 1000 and shown with one
    // decimal, so 12345 becomes 12.3.
    EXPECT_EQ(CDovidViewLayer::SizeText(9999), L"9999 kB");
    EXPECT_EQ(CDovidViewLayer::SizeText(10000), L"10.0 MB");
    EXPECT_EQ(CDovidViewLayer::SizeText(12345), L"12.3 MB");
    const std::wstring second = CDovidViewLayer::SecondLine(top);
    EXPECT_NE(second.find(L" kB"), std::wstring::npos);
    EXPECT_EQ(CDovidViewLayer::SecondLine(f.Layer(L"folder")).find(L"kB"), std::wstring::npos);
}

TEST(LayerListRows, DebugLineFields)
{
    LayerPanel f;
    CDovidLayer* clipped = f.Layer(L"clipped");
    clipped->SetOffset(3, 4);
    clipped->SetEdited(true);
    const int index = f.Index(L"clipped");
    const std::wstring s = CDovidViewLayer::DebugLine(clipped, &f.e, index);
    const std::wstring head =
        L"[" + std::to_wstring(index) + L"] id:" + std::to_wstring(clipped->ID()) + L" pid:-1";
    // rfind with start 0 can match only at the beginning, so this checks that an edited layer's
    // line starts with the star.
    EXPECT_EQ(s.rfind(L"* ", 0), 0u) << std::string(s.begin(), s.end());
    EXPECT_NE(s.find(head), std::wstring::npos);
    // The cbi field carries the index of the layer this one is clipped to, here "32bit".
    EXPECT_NE(s.find(L" cbi:" + std::to_wstring(f.Index(L"32bit"))), std::wstring::npos);
    EXPECT_NE(s.find(L" L(3,4)"), std::wstring::npos);
    EXPECT_EQ(s.find(L" M("), std::wstring::npos);
    const std::wstring folder = CDovidViewLayer::DebugLine(f.Layer(L"folder"), &f.e, f.Index(L"folder"));
    EXPECT_NE(folder.find(L" range2 ["), std::wstring::npos);
}

// Whether any pixel of the panel row band [x0, x1) x [y0, y1) differs from the colour.
bool AnyOther(const CImage32& p, int x0, int x1, int y0, int y1, TBpp32 c)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (p.PixelGet(x, y).Word() != c.Word()) return true;
    return false;
}

TEST(LayerListRows, LongNameEndsAtThePlusColumnOnAnIndentedRow)
{
    LayerPanel f;
    // An indented row starts its text further right, so a width limit that ignored the indent
    // would let the name run into the plus column.
    const int y = f.RowY(L"child");
    f.Layer(L"child")->UpdateThumb();
    f.Layer(L"child")->SetName(std::wstring(80, L'W'));
    f.Draw();
    const TBpp32 bg = CDovidUI::ListBG();
    // The name line's band: text reaches up to the plus column and nothing is drawn beyond it.
    EXPECT_TRUE(AnyOther(f.m.Panel(), f.m.PlusLeft() - 30, f.m.PlusLeft(), y + 8, y + 20, bg));
    EXPECT_FALSE(AnyOther(f.m.Panel(), f.m.PlusLeft(), f.m.GearLeft(), y + 8, y + 20, bg));
}

// Counts clearly red pixels in the rectangle. The thresholds leave room for blended edges, and the
// comparison adds 1 or 0 per pixel.
int RedPixels(const CImage32& p, const NRECT& r)
{
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const TBpp32 c = p.PixelGet(x, y);
            n += c.r > 200 && c.g < 80 && c.b < 80;
        }
    return n;
}

TEST(LayerListRows, DisabledMaskCrossAndEditTargetRings)
{
    LayerPanel f;
    CDovidLayer* l = f.Layer(L"32bit");
    l->SetOp(CDovidLayerProp::kOpLayer);
    l->UpdateThumb();
    // Hover the row so that the model reports its hit rectangles.
    f.m.OnMouseMove(&f.view, 250, f.RowY(L"32bit") + 5);
    f.Draw();
    // Copied, so that the later draws are all compared at the same places.
    const NRECT thumb = f.m.thumbRect, mask = f.m.maskRect;
    ASSERT_GT(mask.width, 4);
    ASSERT_GT(thumb.width, 4);
    // No red before the mask is disabled means that the red counted afterwards belongs to the
    // cross.
    EXPECT_EQ(RedPixels(f.m.Panel(), mask), 0);
    l->Mask()->Enabled = false;
    f.Draw();
    EXPECT_GT(RedPixels(f.m.Panel(), mask), mask.width);

    // Reads one pixel to the left of the rectangle at half its height. Outset 1 hits the white
    // inner ring of the edit target and outset 2 the grey outer one.
    const auto ring = [&](const NRECT& r, int outset) {
        return f.m.Panel().PixelGet(r.x - outset, r.y + r.height / 2).Word();
    };
    EXPECT_EQ(ring(thumb, 1), 0xFFFFFFFFu);
    EXPECT_EQ(ring(thumb, 2), 0xFF808080u);
    EXPECT_NE(ring(mask, 1), 0xFFFFFFFFu);
    l->Mask()->Enabled = true;
    l->SetOp(CDovidLayerProp::kOpMask);
    ASSERT_TRUE(l->OpMask());
    f.Draw();
    EXPECT_NE(ring(thumb, 1), 0xFFFFFFFFu);
    EXPECT_EQ(ring(mask, 1), 0xFFFFFFFFu);
    EXPECT_EQ(ring(mask, 2), 0xFF808080u);
}

TEST(LayerListInput, InsertPositionByRowThirds)
{
    LayerPanel f;
    const int y = f.RowY(L"folder"), pos = f.Pos(L"folder");
    // Sets the drag source by hand in place of a press and a drag; without one InsertPos returns
    // -1.
    f.m.dragSource = f.Index(L"1bit");
    // The offsets sit on both sides of each boundary in a 40 pixel row: 0 to 12 is above, 13 to 26
    // into, 27 to 32 below and 33 to 39 bottom. Only the first kind inserts at pos + 1, the others
    // at pos itself.
    struct Case
    {
        int a;
        CDovidViewLayer::TDestType kind;
        int insert;
    } cases[] = {{0, CDovidViewLayer::DestAbove, pos + 1}, {12, CDovidViewLayer::DestAbove, pos + 1},
                 {13, CDovidViewLayer::DestInto, pos},     {26, CDovidViewLayer::DestInto, pos},
                 {27, CDovidViewLayer::DestBelow, pos},    {32, CDovidViewLayer::DestBelow, pos},
                 {33, CDovidViewLayer::DestBottom, pos},   {39, CDovidViewLayer::DestBottom, pos}};
    std::vector<CDovidLayer*> layers;
    std::vector<int> indices;
    f.m.LayerList(&f.view, layers, indices);
    for (const Case& c : cases) {
        f.m.OnMouseMove(&f.view, 100, y + c.a);
        // Starts at a value that is no valid row, which proves that the call wrote its result.
        int row = -2;
        CDovidViewLayer::TDestType kind = CDovidViewLayer::DestAbove;
        EXPECT_EQ(f.m.InsertPos(&f.view, indices, &row, &kind), c.insert) << c.a;
        EXPECT_EQ(kind, c.kind) << c.a;
        EXPECT_EQ(row, pos);
    }
    // Into the middle third of a folder row the parent is the folder; no drag, no position.
    f.m.OnMouseMove(&f.view, 100, y + 20);
    int ip = -1, dst = -1, parent = -1;
    CDovidViewLayer::TDestType kind = CDovidViewLayer::DestAbove;
    ASSERT_TRUE(f.m.GetInsertIndex(f.event, &ip, &dst, &kind, &parent));
    EXPECT_EQ(parent, f.Layer(L"folder")->ID());
    f.m.dragSource = -1;
    EXPECT_EQ(f.m.InsertPos(&f.view, indices, nullptr, nullptr), -1);
    EXPECT_FALSE(f.m.GetInsertIndex(nullptr, &ip, &dst, &kind, &parent));
}

TEST(LayerListInput, DropNextToAClosedFolderStaysOutsideIt)
{
    LayerPanel f;
    f.m.dragSource = f.Index(L"1bit");
    const int y = f.RowY(L"closed");
    // Offset 28 lies in the below zone and 35 in the bottom zone. In both the layer must land
    // directly above "clipped" in the document and not become a child of the closed folder.
    for (int a : {28, 35}) {
        f.m.OnMouseMove(&f.view, 100, y + a);
        int ip = -1, dst = -1, parent = -1;
        CDovidViewLayer::TDestType kind = CDovidViewLayer::DestAbove;
        ASSERT_TRUE(f.m.GetInsertIndex(f.event, &ip, &dst, &kind, &parent)) << a;
        EXPECT_EQ(dst, f.Index(L"clipped") + 1) << a;
        EXPECT_NE(parent, f.Layer(L"closed")->ID()) << a;
    }
}

TEST(LayerListInput, EyeDragFlipsEachLayerOnceAndUndoes)
{
    LayerPanel f;
    // The pressed row belongs to the selection, so a single press on its eye hides all three
    // selected layers.
    f.e.SetActiveSelected({f.Index(L"32bit"), f.Index(L"16bit"), f.Index(L"8bit")});
    const std::string before = f.Visibility();
    const int flags = f.Down(f.EyeX(L"32bit"), f.RowY(L"32bit") + 20);
    EXPECT_TRUE(flags & DOVID_UPDATE_NAVI_R);
    for (const wchar_t* n : {L"32bit", L"16bit", L"8bit"})
        EXPECT_FALSE(f.Layer(n)->Visible());
    // Down the eye column and back, twice: each passed layer ends opposite to its state at the press.
    for (int k = 0; k < 2; ++k) {
        // Over both rounds the pointer enters "pen" twice and the other two rows repeatedly. If
        // each visit flipped the layer, "pen" would end visible again, so the hidden state
        // expected below shows that a row flips once per drag.
        for (const wchar_t* n : {L"folder", L"vector", L"pen"})
            f.m.OnMouseMove(&f.view, f.EyeX(n), f.RowY(n) + 20);
        for (const wchar_t* n : {L"vector", L"folder"})
            f.m.OnMouseMove(&f.view, f.EyeX(n), f.RowY(n) + 20);
    }
    f.Up(f.EyeX(L"folder"), f.RowY(L"folder") + 20);
    for (const wchar_t* n : {L"folder", L"vector", L"pen"})
        EXPECT_FALSE(f.Layer(n)->Visible());
    EXPECT_TRUE(f.Layer(L"64bit")->Visible());
    // One undo step covers the whole gesture, the press on the selection as well as the rows
    // passed in the drag.
    f.UndoLast();
    EXPECT_EQ(f.Visibility(), before);

    // In animation mode with onion skin the main window is asked to rebuild its playback cache.
    f.e.Animation()->SetEnabled(true);
    f.e.Animation()->SetShowOnion(true);
    EXPECT_TRUE(f.Down(f.EyeX(L"pen"), f.RowY(L"pen") + 20) & DOVID_UPDATE_ONIONPLAY);
    EXPECT_TRUE(f.m.OnMouseMove(&f.view, f.EyeX(L"vector"), f.RowY(L"vector") + 20) & DOVID_UPDATE_ONIONPLAY);
    f.Up(f.EyeX(L"vector"), f.RowY(L"vector") + 20);
}

TEST(LayerListInput, ShiftEyeFlipsEveryOtherLayer)
{
    LayerPanel f;
    // Hidden beforehand to show that the others are flipped, not just hidden: "pen" must come back
    // while the visible ones disappear. The pressed layer keeps its state.
    f.Layer(L"pen")->SetVisible(false);
    f.Hold({test::InputFixture::kShift});
    f.Down(f.EyeX(L"16bit"), f.RowY(L"16bit") + 20);
    f.ReleaseKeys();
    for (int i = 0; i < f.e.LayerCount(); ++i) {
        const CDovidLayer* l = f.e.LayerAt(i);
        if (l->Name() == L"16bit")
            EXPECT_TRUE(l->Visible());
        else
            EXPECT_EQ(l->Visible(), l->Name() == L"pen") << std::string(l->Name().begin(), l->Name().end());
    }
}

TEST(LayerListInput, PressAndReleaseResultKinds)
{
    LayerPanel f;
    f.Draw();
    // An x to the right of the thumbnails and left of the plus column, where a press counts as one
    // on the row itself.
    const int body = 200;
    CDovidViewLayerEvent r;
    f.Hold({test::InputFixture::kShift});
    f.Down(body, f.RowY(L"pen") + 20, &r);
    EXPECT_EQ(r.kind, 4);
    EXPECT_EQ(r.index, f.Index(L"pen"));
    f.Up(body, f.RowY(L"pen") + 20);
    f.Hold({test::InputFixture::kControl});
    f.Down(body, f.RowY(L"pen") + 20, &r);
    EXPECT_EQ(r.kind, 5);
    EXPECT_EQ(r.index, f.Index(L"pen"));
    f.Up(body, f.RowY(L"pen") + 20);
    // The plus button toggles the row's flag, except with Control held.
    const int plus = f.m.PlusLeft() + 2;
    f.Down(plus, f.RowY(L"pen") + 20, &r);
    // The event still held "pen" from the press before, so -1 also shows that a press clears old
    // results.
    EXPECT_EQ(r.index, -1);
    f.Up(plus, f.RowY(L"pen") + 20);
    f.ReleaseKeys();
    f.Down(plus, f.RowY(L"pen") + 20, &r);
    EXPECT_EQ(r.kind, 5);
    EXPECT_EQ(r.index, f.Index(L"pen"));
    f.Up(plus, f.RowY(L"pen") + 20);
    // A release over the gear column asks for the active layer's properties.
    const int active = f.e.ActiveIndex();
    f.Down(f.m.GearLeft() + 2, f.RowY(L"vector") + 20);
    f.Up(f.m.GearLeft() + 2, f.RowY(L"vector") + 20, &r);
    EXPECT_EQ(r.kind, 3);
    // Compared with the active index read after the release, not with the one saved before the
    // press.
    EXPECT_EQ(r.index, f.e.ActiveIndex());
    EXPECT_NE(active, -1);

    // A marked thumbnail turns the next press into a selection from the layer (adding with Shift).
    f.e.SetActive(f.Index(L"32bit"));
    f.Layer(L"32bit")->UpdateThumb();
    f.m.OnMouseMove(&f.view, 100, f.RowY(L"32bit") + 20);
    f.Draw();
    const NRECT t = f.m.thumbRect;
    ASSERT_GT(t.width, 0);
    f.Hold({test::InputFixture::kControl});
    f.m.OnMouseMove(&f.view, t.x + t.width / 2, t.y + t.height / 2);
    // The key handler sets the mark from the thumbnail under the pointer, so the pointer has to be
    // there first. The mark is a list position, while the event reports a layer index.
    f.m.OnKeyDown(&f.view);
    EXPECT_EQ(f.m.thumbMark, f.Pos(L"32bit"));
    f.Down(t.x + t.width / 2, t.y + t.height / 2, &r);
    EXPECT_EQ(r.kind, 6);
    EXPECT_EQ(r.markIndex, f.Index(L"32bit"));
    EXPECT_EQ(r.markKind, 0);
    f.Up(t.x + t.width / 2, t.y + t.height / 2);
    f.Hold({test::InputFixture::kControl, test::InputFixture::kShift});
    f.m.OnKeyDown(&f.view);
    f.Down(t.x + t.width / 2, t.y + t.height / 2, &r);
    EXPECT_EQ(r.kind, 7);
    f.Up(t.x + t.width / 2, t.y + t.height / 2);
    f.m.OnKeyUp();
    EXPECT_EQ(f.m.thumbMark, -1);
    f.ReleaseKeys();

    // A drag of a row to above another moves it.
    const int moved = f.Layer(L"1bit")->ID();
    f.Down(body, f.RowY(L"1bit") + 20);
    f.m.OnMouseMove(&f.view, body, f.RowY(L"pen") + 3);
    f.Draw();
    EXPECT_TRUE(f.m.dropPossible);
    f.Up(body, f.RowY(L"pen") + 3, &r);
    EXPECT_EQ(r.kind, 8);
    EXPECT_EQ(f.e.LayerAt(f.Index(L"pen") + 1)->ID(), moved);
    EXPECT_EQ(f.m.lastInsert[2], CDovidViewLayer::DestAbove);
}

TEST(LayerListInput, DeferredActivationUnlessTheRowIsDragged)
{
    LayerPanel f;
    f.e.SetActiveSelected({f.Index(L"32bit"), f.Index(L"16bit")});
    const int y = f.RowY(L"16bit") + 20;
    f.Down(200, y);
    // Pressing a selected row that is not the active one changes nothing yet, so that a drag can
    // still take the whole selection. The row is only noted for the release.
    EXPECT_EQ(f.e.ActiveIndex(), f.Index(L"32bit"));
    EXPECT_EQ(f.m.deferredActive, f.Index(L"16bit"));
    // Offset 20 + 19 = 39 is the last pixel line of the same row, so this still counts as a click.
    f.Up(200, y + 19);
    EXPECT_EQ(f.e.ActiveIndex(), f.Index(L"16bit"));

    f.e.SetActiveSelected({f.Index(L"32bit"), f.Index(L"16bit")});
    const std::string order = test::Fingerprint(f.e);
    f.Down(200, y);
    CDovidViewLayerEvent r;
    // Released over another row, the same press becomes a move, and the document's fingerprint
    // changes.
    f.Up(200, f.RowY(L"closed") + 3, &r);
    EXPECT_EQ(r.kind, 8);
    EXPECT_NE(test::Fingerprint(f.e), order);
}

TEST(LayerListInput, DoubleClickSwallowsTheNextPressOnlyOnARowBody)
{
    LayerPanel f;
    f.Draw();
    const int y = f.RowY(L"vector") + 20;
    f.m.OnMouseMove(&f.view, 200, y);
    EXPECT_EQ(f.m.OnDoubleClick(nullptr, f.event), f.Index(L"vector"));
    const int active = f.e.ActiveIndex();
    // The press that follows a double click on a row body is dropped once: it returns 0 and leaves
    // the active layer alone. The one after it works normally.
    EXPECT_EQ(f.Down(200, y), 0);
    EXPECT_EQ(f.e.ActiveIndex(), active);
    EXPECT_FALSE(f.m.swallowNext);
    f.Up(200, y);
    EXPECT_NE(f.Down(200, y), 0);
    EXPECT_EQ(f.e.ActiveIndex(), f.Index(L"vector"));
    f.Up(200, y);

    // On the eye column the double click replays its press at once: the next press acts.
    f.m.OnMouseMove(&f.view, f.EyeX(L"pen"), f.RowY(L"pen") + 20);
    EXPECT_EQ(f.m.OnDoubleClick(nullptr, f.event), -1);
    EXPECT_FALSE(f.m.swallowNext);
    // Read after the double click, which has already replayed a press on the eye and may have
    // flipped the layer.
    const bool visible = f.Layer(L"pen")->Visible();
    f.Down(f.EyeX(L"pen"), f.RowY(L"pen") + 20);
    EXPECT_NE(f.Layer(L"pen")->Visible(), visible);
}

TEST(LayerListInput, SpaceDragScrollsTheList)
{
    LayerPanel f;
    f.m.OnResize(nullptr, &f.view, 300, 100);
    f.Hold({test::InputFixture::kSpace});
    const std::string before = f.Visibility();
    // With Space held, the press begins a scroll and must not reach the row, which the unchanged
    // visibility confirms at the end.
    EXPECT_EQ(f.Down(10, 90), 0);
    f.m.OnMouseMove(&f.view, 10, 40);
    // The list follows the pointer: from y 90 to 40 it scrolls by 50. At y 95 the result would be
    // -5, which the bar clamps to 0, while savedScroll keeps 50.
    EXPECT_EQ(f.bar.value(), 50);
    EXPECT_EQ(f.m.savedScroll, 50);
    f.m.OnMouseMove(&f.view, 10, 95);
    EXPECT_EQ(f.bar.value(), 0);
    EXPECT_EQ(f.m.savedScroll, 50);
    f.Up(10, 95);
    f.ReleaseKeys();
    EXPECT_EQ(f.Visibility(), before);
    EXPECT_FALSE(f.m.spaceScroll);
}

} // namespace
} // namespace vesk
