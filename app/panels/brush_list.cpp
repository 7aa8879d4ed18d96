// The brush list's rows, thumbnail cache and drawing.
#include "app/panels/brush_list.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/panels/brush_thumb_worker.h"
#include "app/panels/panel_frame.h"
#include "engine/base/dovid.h"
#include "engine/base/strings.h"
#include "engine/base/ui_draw.h"
#include "vesk/blend/blt_info.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/string_convert.h"
#include "vesk/geometry/polygon.h"
#include "vesk/raster/line_draw.h"
#include "vesk/raster/polygon_fill.h"
#include "vesk/text/drawn_text.h"

namespace vesk {

namespace {

const TBpp32 kBlack = TBpp32::FromWord(0xFF000000);
const TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFF);

// The opacity is cut to one byte, so callers must pass 0 to 255; 256 would wrap round to 0 and set
// a fully transparent blit.
void BltOpacity(CImage32& dst, int x, int y, const CImage32& src, int opacity, TBltType type)
{
    CBltInfo<TBpp32> info(type);
    info.opacity = uint8_t(opacity);
    dst.Blt(&info, x, y, &src);
}

} // namespace

CDovidBrushListView::CDovidBrushListView()
{
    text.SetAA(true);
    textCache.SetMax(400);
    InitCache();
    worker = new BrushThumbWorker(nullptr);
    previewSeed = uint32_t(NTick());
}

CDovidBrushListView::~CDovidBrushListView()
{
    // The worker is asked to stop before it is deleted, so a render in progress hears of the
    // shutdown first.
    worker->requestStop();
    delete worker;
}

int CDovidBrushListView::MagInt(int n) const
{
    return CDovid::MagInt(n, uiMag);
}

void CDovidBrushListView::Initialize(QScrollBar* b, int top, std::vector<CBrushListItem>* it,
                                     std::vector<CBrushListGroup>* gr, int* active, int* store)
{
    // The list pointers go in first, then the bar is fitted to the rows, and only then is the
    // stored position put back: a scroll bar clamps its value to the range it has at that moment.
    Initialize(top, it, gr, active, store);
    bar = b;
    UpdateScrollbar();
    if (bar && scrollStore) SetScrollBarPos(bar, *scrollStore);
}

// Keeps the host's pointers without copying what they point to, so the list, the groups, the
// active index and the scroll store must outlive their use here. The bar is left as it was, and
// without one the view behaves as unscrolled.
void CDovidBrushListView::Initialize(int top, std::vector<CBrushListItem>* it,
                                     std::vector<CBrushListGroup>* gr, int* active, int* store)
{
    topOffset = top;
    items = it;
    groups = gr;
    activeIndex = active;
    scrollStore = store;
}

void CDovidBrushListView::UpdateScrollbar()
{
    if (bar) FitScrollBar(bar, ListNum(), HL(), panel.Height());
}

void CDovidBrushListView::OnResize(int w, int h, int pw, int ph)
{
    // The panel is sized in magnified pixels, rounded up and at least 1 by 1: a width of 101 at a
    // magnification of 1.5 gives 152. The preview size below is taken as given, and previewSized
    // stays false unless both sides are positive and the resize succeeded, which
    // UpdateBrushPreview checks before drawing.
    panel.Resize(std::max(1, int(std::ceil(w * uiMag))), std::max(1, int(std::ceil(h * uiMag))));
    previewSized = pw > 0 && ph > 0 && preview.Resize(pw, ph);
    UpdateScrollbar();
}

int CDovidBrushListView::BarPos() const
{
    return bar ? ScrollBarPos(bar) : 0;
}

void CDovidBrushListView::SaveScrollPos()
{
    if (bar && scrollStore) *scrollStore = ScrollBarPos(bar);
}

void CDovidBrushListView::SetEndScrollbar()
{
    if (bar && bar->isEnabled()) SetScrollBarPos(bar, bar->maximum());
}

// The panel column where the gear starts, 4 pixels short of the right edge: a panel of 300 with an
// icon of 16 gives 280. DrawGear uses the same sum, and the preview label is placed to the left of
// it.
int CDovidBrushListView::GearLeft() const
{
    return gearIcon ? panel.Width() - gearIcon->Width() - 4 : 0;
}

int CDovidBrushListView::GearOfsY() const
{
    return gearIcon ? HL() / 2 - gearIcon->Height() / 2 + 1 : 0;
}

// Rows.

std::vector<int> CDovidBrushListView::GetGroup(int g) const
{
    std::vector<int> out;
    if (!items) return out;
    for (int i = 0; i < int(items->size()); ++i)
        if ((*items)[size_t(i)].brush.group == g) out.push_back(i);
    return out;
}

// Flattens groups and items into the rows as they appear: each header (kind 1), its items (kind 0)
// if it is open, and the ungrouped items last. UpdateView walks the same order by itself, so both
// must change together or a pointer would hit another row than the one drawn. An item whose group
// is neither -1 nor an existing group gets no row.
std::vector<CDovidBrushListView::UIItem> CDovidBrushListView::GetUIList() const
{
    std::vector<UIItem> out;
    const int ng = groups ? int(groups->size()) : 0;
    for (int g = 0; g < ng; ++g) {
        out.push_back({1, g, 0});
        if ((*groups)[size_t(g)].open)
            for (int i : GetGroup(g))
                out.push_back({0, 0, i});
    }
    for (int i : GetGroup(-1))
        out.push_back({0, 0, i});
    return out;
}

// The row of an item, or -1 when it has none, as when its group is closed.
int CDovidBrushListView::GetUIIndex(const std::vector<UIItem>& list, int item)
{
    for (int r = 0; r < int(list.size()); ++r)
        if (list[size_t(r)].kind == 0 && list[size_t(r)].item == item) return r;
    return -1;
}

int CDovidBrushListView::GetAbsIndex(const std::vector<UIItem>& list, int row)
{
    if (row < 0 || row >= int(list.size()) || list[size_t(row)].kind != 0) return -1;
    return list[size_t(row)].item;
}

// Returns a group index on a header and an item index on any other row, so the caller needs
// isGroup to tell them apart; -1 means no row. With y 100, a top offset of 30, a bar position of
// 50 and rows 24 high, v is 120 and the row is 5.
int CDovidBrushListView::OnIndex(int, int y, bool* isGroup) const
{
    if (isGroup) *isGroup = false;
    // The image is shown at the top offset, so a pointer at y sees image row y - offset.
    const int v = y - topOffset + BarPos();
    // A negative v must be turned away before the division, which rounds towards zero: -5 / 24 is
    // 0 and would hit the first row.
    if (v < 0 || HL() <= 0) return -1;
    const std::vector<UIItem> list = GetUIList();
    const int row = v / HL();
    if (row >= int(list.size())) return -1;
    const UIItem& r = list[size_t(row)];
    if (r.kind == 1) {
        if (isGroup) *isGroup = true;
        return r.group;
    }
    return r.item;
}

// What index means depends on hoverIsGroup: a group when it is set, an item otherwise. The caller
// must pass the one that matches the current hover state, as DrawDragMarker does.
int CDovidBrushListView::IndexToUI(int index) const
{
    if (index < 0) return -1;
    const std::vector<UIItem> list = GetUIList();
    for (int r = 0; r < int(list.size()); ++r) {
        const UIItem& u = list[size_t(r)];
        if (hoverIsGroup ? (u.kind == 1 && u.group == index) : (u.kind == 0 && u.item == index)) return r;
    }
    return -1;
}

// Cache.

int CDovidBrushListView::FindCache(int uniqueId) const
{
    for (int s = 0; s < kCacheSize; ++s)
        if (cacheKey[size_t(s)] == uniqueId) return s;
    return -1;
}

// Picks the slot used longest ago, the lowest one on a tie. Emptied slots carry the time 0 and so
// go before used ones: times of 500, 0, 300, 0 give slot 1.
int CDovidBrushListView::ChooseSlot() const
{
    int best = 0;
    for (int s = 1; s < kCacheSize; ++s)
        if (cacheLast[size_t(s)] < cacheLast[size_t(best)]) best = s;
    return best;
}

// A hit renews the slot's time, which keeps thumbnails still being painted from being replaced
// first. On a miss without create the answer is null and slot is -1. The flag created is only ever
// set to true, so the caller must clear it beforehand. The image belongs to the cache and changes
// its content once the slot is reused.
CImage32* CDovidBrushListView::GetCache(const CBrushInfo* brush, int* slot, bool create, bool* created)
{
    if (slot) *slot = -1;
    if (!brush) return nullptr;
    int s = FindCache(brush->uniqueId);
    if (s >= 0) {
        if (slot) *slot = s;
        cacheLast[size_t(s)] = Now();
        return &cacheImage[size_t(s)];
    }
    if (!create) return nullptr;
    s = ChooseSlot();
    CImage32* image = CreateCache(s, brush, brush->uniqueId, false);
    if (slot) *slot = s;
    if (created) *created = true;
    return image;
}

// Takes over the slot whatever it held: the new time and key replace the old ones, then the image
// is resized to the current thumbnail size and drawn. The lock is held for the drawing, so this
// call waits while another holder of the mutex renders.
CImage32* CDovidBrushListView::CreateCache(int slot, const CBrushInfo* brush, int id, bool fast)
{
    if (slot < 0 || slot >= kCacheSize) return nullptr;
    cacheLast[size_t(slot)] = Now();
    cacheKey[size_t(slot)] = id;
    CImage32& image = cacheImage[size_t(slot)];
    image.Resize(std::max(1, ThumbWidth()), std::max(1, HL()));
    // The thumbnail worker may be rendering at the same time, and previews share process-wide state.
    std::lock_guard<std::mutex> lock(gBrushThumbMutex);
    if (fast)
        (void)previewRenderer.DrawForListFast(brush, &image, 0);
    else
        (void)previewRenderer.DrawForList(brush, &image, 0);
    return &image;
}

void CDovidBrushListView::UpdateThumbCache(const CBrushInfo* brush)
{
    if (!brush) return;
    const int s = FindCache(brush->uniqueId);
    // Only a brush that already has a slot is redrawn, with the fast renderer. One without a slot
    // is left for OnTimer, which draws it once its row has been on screen long enough.
    if (s >= 0) CreateCache(s, brush, brush->uniqueId, true);
}

void CDovidBrushListView::ClearThumbCache(const CBrushInfo* brush)
{
    if (!brush) return;
    const int s = FindCache(brush->uniqueId);
    if (s >= 0) InitCache(s);
}

void CDovidBrushListView::ClearThumbCache()
{
    InitCache();
}

void CDovidBrushListView::InitCache()
{
    for (int s = 0; s < kCacheSize; ++s)
        InitCache(s);
}

// The key -1 marks the slot as empty, the time 0 makes ChooseSlot take it early, and the image
// shrinks to a single pixel.
void CDovidBrushListView::InitCache(int slot)
{
    if (slot < 0 || slot >= kCacheSize) return;
    cacheKey[size_t(slot)] = -1;
    cacheLast[size_t(slot)] = 0;
    cacheImage[size_t(slot)].Resize(1, 1);
}

void CDovidBrushListView::UpdateSeed()
{
    // The seed stays the same between calls, so repeated previews of a brush are drawn from the
    // same one until this is called.
    previewSeed = uint32_t(NTick());
}

// Makes the thumbnails that painting left out, for the rows noted by the last UpdateView; true
// asks the host to repaint. Plain text rows (mode 0) need none.
bool CDovidBrushListView::OnTimer()
{
    if (rowMode == 0) return false;
    const uint64_t t0 = Now();
    bool made = false;
    for (const TVisibleRow& row : visibleRows) {
        const uint64_t now = Now();
        // A row must have stood for 300 ticks since it was painted. Each repaint notes its rows
        // anew and restarts the wait, so rows that are merely scrolled past cost no rendering. The
        // first test guards the unsigned subtraction against wrapping when the clock reads earlier
        // than the note.
        if (now < row.drawn || now - row.drawn <= 299) continue;
        // The host may have changed its list since the row was drawn.
        if (!ValidItem(row.index) || &(*items)[size_t(row.index)].brush != row.brush ||
            row.brush->uniqueId != row.uniqueId)
            continue;
        const int s = FindCache(row.brush->uniqueId);
        if (s >= 0) {
            cacheLast[size_t(s)] = now;
        } else {
            CreateCache(ChooseSlot(), row.brush, row.brush->uniqueId, false);
            made = true;
        }
        // The time is checked after the work, so a call handles at least one due row and then
        // stops once 50 ticks are spent; the remaining rows wait for a later call.
        if (Now() - t0 >= 50) break;
    }
    if (repaintRequest) {
        repaintRequest = false;
        return true;
    }
    return made;
}

// Drawing.

const CImage8& CDovidBrushListView::TextCoverage(const nstring& str)
{
    bool hit = false;
    textCache.GetString(text, coverage, str, hit);
    return coverage;
}

void CDovidBrushListView::DrawText(CImage32& image, const nstring& str, int x, int y)
{
    NNoteDrawnText(str);
    const CImage8& c = TextCoverage(str);
    // The loops are clipped to the image on all sides: at x 90 in an image 100 wide only the first
    // 10 columns of the coverage are used, and at x -3 the loop starts at column 3. The coverage
    // value serves as the opacity of the text colour.
    const int w = std::min(c.Width(), image.Width() - x), h = std::min(c.Height(), image.Height() - y);
    for (int j = std::max(0, -y); j < h; ++j)
        for (int i = std::max(0, -x); i < w; ++i)
            if (const uint8_t v = c.PixelGet(i, j); v != 0) image.PixelSet(x + i, y + j, text.color, v);
}

TBpp32 CDovidBrushListView::ThumbColor(TBrushType type)
{
    // Types not listed below keep this white.
    uint32_t c = 0xffffffff;
    switch (type) {
    case kBrushPen:
        c = 0xff303030;
        break;
    case kBrushAir:
        c = 0xffd0d0d0;
        break;
    case kBrushWC:
        c = 0xff83e6ff;
        break;
    case kBrushEdge:
        c = 0xff1bbb00;
        break;
    case kBrushEdge2:
        c = 0xff107300;
        break;
    case kBrushBlur:
        c = 0xffffb4fe;
        break;
    case kBrushFinger:
        c = 0xffffe4cf;
        break;
    case kBrushMix:
        c = 0xffc0b5ff;
        break;
    case kBrushProgram:
        c = 0xffff3a3a;
        break;
    case kBrushBitmap:
        c = 0xffeee323;
        break;
    case kBrushBitmapWC:
        c = 0xffc6ed74;
        break;
    case kBrushScatter:
        c = 0xff3a59f8;
        break;
    case kBrushScatterWC:
        c = 0xffbe22ff;
        break;
    case kBrushScatterMix:
        c = 0xff8976ff;
        break;
    case kBrushPattern:
        c = 0xffffac00;
        break;
    case kBrushRoller:
        c = 0xffc7aa72;
        break;
    case kBrushUnified:
        c = 0xffc2ff00;
        break;
    default:
        break;
    }
    return TBpp32::FromWord(c);
}

nstring CDovidBrushListView::SizeText(double size)
{
    // From 100 up the fraction is dropped, not rounded: 149.9 shows as 149.
    if (size >= 100.0) return IntToStringN(int(size));
    return DoubleToStringN(size, 1);
}

nstring CDovidBrushListView::NameText(const CBrushInfo& brush)
{
    nstring s = brush.name;
    if (brush.blend != kBlendNormal) s += L" [" + S(brush.blend) + L"]";
    return s;
}

nstring CDovidBrushListView::GroupLabel(int g) const
{
    if (!ValidGroup(g)) return nstring();
    nstring s = (*groups)[size_t(g)].name;
    const int n = int(GetGroup(g).size());
    if (n > 0) s += L" [" + IntToStringN(n) + L"]";
    return s;
}

void CDovidBrushListView::DrawTriangle(CImage32& image, double cx, double cy, double r, double angle,
                                       int alpha)
{
    std::vector<CVector2<double>> points;
    for (int k = 0; k < 3; ++k) {
        // The angle runs clockwise from straight up, since y grows downwards: 0 points up, a
        // quarter turn points right and a half turn points down. DrawHeader uses the last two for
        // closed and open groups.
        const double phi = angle + k * 2.0 * M_PI / 3.0;
        points.push_back(CVector2<double>(cx + r * std::sin(phi), cy - r * std::cos(phi)));
    }
    CPolygonInfo info;
    FillPolygon(&info, &image, points, kBlack, uint8_t(alpha));
}

void CDovidBrushListView::DrawRowBorder(CImage32& row, int height)
{
    const TBpp32 grey = TBpp32::FromWord(0xff808080);
    const int W = row.Width();
    const int F = W < 3 ? 1 : W - 1;
    // The bottom line is the row's last pixel row, so every row keeps its own.
    const int S = height < 3 ? 1 : height - 1;
    DrawLine(&row, grey, 255, 0, 0, F, 0);
    DrawLine(&row, grey, 255, 0, S, F, S);
    // The sides start one pixel in and end one pixel early, so the corners belong to the top and
    // bottom lines alone.
    DrawLine(&row, grey, 255, 0, 1, 0, S - 1);
    DrawLine(&row, grey, 255, F, 1, F, S - 1);
}

// Needs a valid g, since the group is read without a check; UpdateView passes only existing ones.
// The row is composed in the shared rowImage and then copied, which clips a header that is partly
// outside the panel.
void CDovidBrushListView::DrawHeader(CImage32& image, int g, int y)
{
    const int W = image.Width(), H = HL();
    if (!rowImage.Resize(W, H)) return;
    rowImage.Fill(TBpp32::FromWord(0xffdbdbdb));
    if (hoverIsGroup && hoverGroup == g) rowImage.Fill(UIColorHighlight(), 32);
    const bool empty = GetGroup(g).empty();
    const bool open = (*groups)[size_t(g)].open;
    // An empty group keeps its triangle, but at an opacity of 32 instead of 255.
    DrawTriangle(rowImage, MagInt(20) / 2, H / 2, MagInt(20) / 4, open ? M_PI : M_PI / 2, empty ? 32 : 255);
    DrawRowBorder(rowImage, H);
    text.SetBold(false);
    // The division comes first and drops its remainder: 20 gives 6 * 2 = 12, not 13. The text's y
    // uses the same third, so with rows 24 high it is 12 - 6 + 1 = 7.
    text.SetCharSize((MagInt(20) / 3) * 2);
    text.SetColor(kBlack);
    DrawText(rowImage, GroupLabel(g), MagInt(24), H / 2 - MagInt(20) / 3 + 1);
    image.Blt(0, y, &rowImage);
}

void CDovidBrushListView::DrawSwatch(CImage32& row, TBrushType type, int x, int y, int s)
{
    row.Fill(x, y, s, s, ThumbColor(type), 255);
    CDovidUI::DrawBox(&row, x, y, s, s, 0, kBlack, 128, double(CDovid::MagLineWidth()));
}

void CDovidBrushListView::DrawList(CImage32& image, int g, int& y)
{
    const int x = g != -1 ? GI() : 0;
    for (int i : GetGroup(g)) {
        DrawItem(image, i, x, y);
        // The position moves on for every item, drawn or not, and goes back to the caller through
        // the reference, so that the next group starts below this one.
        y += HL();
    }
}

void CDovidBrushListView::DrawItem(CImage32& image, int i, int x, int y)
{
    if (!ValidItem(i)) return;
    const CBrushListItem& item = (*items)[size_t(i)];
    const bool active = i == Active(), hover = i == hoverItem;
    if (rowMode == 0)
        DrawItemString(image, item, x, y, active, hover);
    else
        DrawItemPreview(image, item, x, y, active, hover, i);
}

namespace {

bool RowVisible(const CImage32& image, int x, int y, int w, int h)
{
    return w > 0 && h > 0 && x < image.Width() && y < image.Height() && x + w > 0 && y + h > 0;
}

} // namespace

void CDovidBrushListView::DrawItemString(CImage32& image, const CBrushListItem& item, int x, int y,
                                         bool active, bool hover)
{
    const int W = image.Width(), H = HL();
    if (!RowVisible(image, x, y, W, H) || W - x <= 0) return;
    // The row image is narrower by the indent, so indented rows still end at the panel's right
    // edge. Everything below is placed in row coordinates, with 0 at the indent.
    if (!rowImage.Resize(W - x, H)) return;
    const int w = rowImage.Width();
    rowImage.Fill(CDovidUI::ListBG());
    if (active) {
        CDovidUI::ListFillActive(&rowImage, 0, 0, w, H, true);
    } else {
        // Selected rows get the same fill as the active one and may take the hover fill on top;
        // the active row shows no hover fill.
        if (item.selected) CDovidUI::ListFillActive(&rowImage, 0, 0, w, H, true);
        if (hover) CDovidUI::ListFillHover(&rowImage, 0, 0, w, H);
    }
    const CBrushInfo& b = item.brush;
    // With rows 24 high the swatch is 16 wide and starts at 12 - 8 = 4 from the left and the top.
    const int s = int(H * 0.7), m = H / 2 - s / 2;
    DrawSwatch(rowImage, b.type, m, m, s);
    TBpp32 colour = CDovidUI::ListText();
    // The size turns red while it differs from curSize; the colour is set back before the name is
    // drawn.
    if (b.size != b.curSize) colour = TBpp32::FromWord(CDovid::DarkMode() ? 0xffff8080 : 0xffff0000);
    text.SetBold(active);
    text.SetCharSize((H / 3) * 2);
    text.SetColor(colour);
    DrawText(rowImage, SizeText(b.size), MagInt(22), MagInt(5));
    text.SetColor(CDovidUI::ListText());
    DrawText(rowImage, NameText(b), MagInt(54), MagInt(5));
    DrawRowBorder(rowImage, H);
    // The offset -x undoes the indent, so the gear stands in the same panel column on every row.
    DrawGear(rowImage, -x, 0, active, hover);
    image.Blt(x, y, &rowImage);
}

void CDovidBrushListView::DrawItemPreview(CImage32& image, const CBrushListItem& item, int x, int y,
                                          bool active, bool hover, int listIndex)
{
    const int W = image.Width(), H = HL();
    if (!RowVisible(image, x, y, W, H) || W - x <= 0) return;
    if (!rowImage.Resize(W - x, H)) return;
    const int w = rowImage.Width();
    rowImage.Fill(CDovidUI::ListBG());
    if (active) {
        CDovidUI::ListFillActive(&rowImage, 0, 0, w, H, true);
    } else {
        if (item.selected) CDovidUI::ListFillActive(&rowImage, 0, 0, w, H, true);
        if (hover) CDovidUI::ListFillHover(&rowImage, 0, 0, w, H);
    }
    const CBrushInfo& b = item.brush;
    int slot = -1;
    // Painting never renders a thumbnail: on a miss the row appears without one, and the note
    // taken below lets OnTimer make it later.
    if (const CImage32* thumb = GetCache(&b, &slot, false, nullptr))
        BltOpacity(rowImage, 0, 0, *thumb, 255, kBltNormal);
    visibleRows.push_back({&b, Now(), listIndex, b.uniqueId});

    nstring label = NameText(b) + L" <" + SizeText(b.size) + L">";
    if (CDovid::DebugLayerID())
        label += L" uid " + IntToStringN(b.uniqueId) + L", cidx" + IntToStringN(slot) + L", id" +
                 IntToStringN(item.id) + L", lidx" + IntToStringN(listIndex);
    const int c = int(H * 0.35);
    text.SetBold(active);
    text.SetCharSize(c);
    text.SetColor(CDovidUI::ListText());
    const CImage8& cov = TextCoverage(label);
    const NRECT r(0, 0, cov.Width(), cov.Height());
    // The label ends MagInt(10) before the gear, in row coordinates: a gear at 280, a label 100
    // wide, an indent of 12 and a gap of 10 give 158. The backing box is filled first, so that the
    // label stays readable over the thumbnail.
    const int lx = GearLeft() - r.width - x - MagInt(10), ly = H - MagInt(2) - c;
    const int g2 = MagInt(2);
    if (CDovid::DarkMode())
        rowImage.Fill(r.x + lx - g2, r.y + ly - g2, r.width + 2 * g2, r.height + 2 * g2, kBlack, 64);
    else
        rowImage.Fill(r.x + lx - g2, r.y + ly - g2, r.width + 2 * g2, r.height + 2 * g2, kWhite, 196);
    DrawText(rowImage, label, lx, ly);
    if (!b.IsUnified() && g_showTypeRect) DrawSwatch(rowImage, b.type, lx - int(c * 1.35), ly, c);
    DrawRowBorder(rowImage, H);
    DrawGear(rowImage, -x, 0, active, hover);
    image.Blt(x, y, &rowImage);
}

void CDovidBrushListView::DrawGear(CImage32& row, int dx, int y, bool active, bool hover)
{
    if (!gearIcon || (!active && !hover)) return;
    const int iw = gearIcon->Width(), ih = gearIcon->Height();
    const int W = panel.Width();
    const int gx = W + dx - iw - 4, gy = y + HL() / 2 - ih / 2 + 1;
    // pointerX is compared in panel coordinates, without dx. A row that is only hovered shows the
    // gear, faintly, just while the pointer is at the gear's column or beyond; the active row
    // always shows it, at full strength when the pointer is not left of it.
    const bool leftOfGear = pointerX < W - iw - 4;
    if (hover && !leftOfGear) BltOpacity(row, gx, gy, *gearIcon, 96, kBltNormalDA);
    if (active) BltOpacity(row, gx, gy, *gearIcon, leftOfGear ? 210 : 255, kBltNormalDA);
}

void CDovidBrushListView::DrawDragMarker()
{
    if (!dragArmed) return;
    const bool overItem = !hoverIsGroup && ValidItem(hoverItem);
    const bool overHeader = hoverIsGroup && ValidGroup(hoverGroup);
    if (!overItem && !overHeader) return;
    // The hover is either a group or an item, and IndexToUI reads the same hoverIsGroup flag to
    // know which of the two it was given.
    const int t = IndexToUI(overHeader ? hoverGroup : hoverItem);
    if (t < 0) return;
    int y = HL() * t - BarPos();
    const int W = panel.Width();
    const int indent =
        overItem && ValidItem(pressItem) && (*items)[size_t(pressItem)].brush.group != -1 ? GI() : 0;
    if (!CanDragInsert()) return;
    if (overItem) {
        // Dragging downwards puts the line below the hovered row, dragging upwards above it: from
        // item 2 to item 5 the line is drawn at the lower edge of item 5's row.
        if (pressItem < hoverItem) y += HL();
        CDovid::DrawInsertLine(&panel, indent, y, W, UIColorHighlight3());
    } else {
        CDovidUI::DrawBoxFolder(&panel, indent, y, W - indent, HL(), UIColorHighlight3(), uiMag);
    }
}

void CDovidBrushListView::UpdateView(QPainter* painter, bool disabled)
{
    const int W = panel.Width();
    // The first row starts above the panel by the scroll position: at 50 with rows 24 high, rows 0
    // and 1 lie outside and row 2 starts at -2, partly visible.
    int y = -BarPos();
    panel.Fill(CDovidUI::ListOutside());
    // The notes for OnTimer describe only the latest painting, so they are dropped before the rows
    // add themselves again.
    visibleRows.clear();
    const int ng = groups ? int(groups->size()) : 0;
    for (int g = 0; g < ng; ++g) {
        if (RowVisible(panel, 0, y, W, HL())) DrawHeader(panel, g, y);
        y += HL();
        if ((*groups)[size_t(g)].open) DrawList(panel, g, y);
    }
    DrawList(panel, -1, y);
    // Sets the alpha byte of every pixel to 255, whatever the blits before it left there.
    panel.Filter(FilterOr, TBpp32::FromWord(0xff000000));
    DrawDragMarker();
    if (disabled) panel.Fill(kWhite, 192);
    if (painter) panel.Display(painter, 0, topOffset, true);
}

void CDovidBrushListView::UpdateBrushPreview()
{
    if (!previewSwitch) return;
    const int w = preview.Width(), h = preview.Height();
    if (!previewSized || w <= 0 || h <= 0) return;
    // Without a valid active item the renderer is still called, with a null brush, and the frame
    // is drawn all the same.
    const CBrushInfo* brush = ValidItem(Active()) ? &(*items)[size_t(Active())].brush : nullptr;
    {
        // The lock covers only the renderer, whose state is shared with the thumbnail worker; the
        // frame lines touch nothing but the preview and are drawn after it is released.
        std::lock_guard<std::mutex> lock(gBrushThumbMutex);
        (void)previewRenderer.Draw(brush, &preview, int(previewSeed));
    }
    const int wd = w < 3 ? 1 : w - 1;
    const int hd = std::max(h, 2) - 1;
    DrawLine(&preview, kBlack, 128, 0, 0, wd, 0);
    DrawLine(&preview, kBlack, 128, 0, hd, wd, hd);
    // At an opacity of 128 a pixel drawn twice would come out darker, so the side lines leave the
    // corners to the top and bottom lines.
    DrawLine(&preview, kBlack, 128, 0, 1, 0, hd - 1);
    DrawLine(&preview, kBlack, 128, wd, 1, wd, hd - 1);
}

} // namespace vesk
