// The overlay painter's object, its shared drawing primitives (anchor squares and discs, two-tone lines,
// Catmull-Rom anchor paths, rectangle outlines), the anchors of vector objects and materials with the
// material operation panel, and the grids.
#include "engine/view/view_aux.h"

#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "engine/stroke/ruler.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "engine/view/view_snap.h"
#include "vesk/core/numbers.h"
#include "vesk/core/saturate.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/image/image32_lines.h"
#include "vesk/image/image_view.h"
#include "vesk/raster/disc_fill.h"
#include "vesk/raster/line_draw.h"
#include "vesk/text/text_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vesk {

// Resize and the two ShownRuler methods dereference the ruler images without a test, so the images
// are created here, before anything can reach them. The view is kept as a plain pointer and may be
// null for Settings, GridLook and the grid passes, which test it.
CDovidViewAux::CDovidViewAux(CDovidView* v)
    : view(v), overlayButtons(std::make_unique<CDovidViewOverlayButtonList>()),
      stringCache(std::make_unique<CTextRenderCache>())
{
    for (auto& image : rulerImages)
        image = std::make_unique<CImageView>();
    stringCache->SetMax(200);
}

CDovidViewAux::~CDovidViewAux() = default;

// Converts a length in logical pixels to device pixels. Resize uses it for the ruler bars'
// thickness and DrawAnchorMaterial for the room the panel leaves to them, so the two must keep the
// same 35 and 20.
int CDovidViewAux::Mag(int n)
{
    return CDovid::MagInt(n, g_devicePixelRatio);
}

double CDovidViewAux::MagD(double x)
{
    return CDovid::MagDouble(x, g_devicePixelRatio);
}

// Falls back to one shared default object when the view, its engine or the engine's settings are
// null, so callers can read a setting without testing the chain. The reference points at the
// engine's own settings otherwise and must not be kept beyond them.
const CDovidSystem& CDovidViewAux::Settings() const
{
    static const CDovidSystem defaults;
    const CDovidEngine* e = view != nullptr ? view->Core() : nullptr;
    return e != nullptr && e->System() != nullptr ? *e->System() : defaults;
}

double CDovidViewAux::AnchorSize() const
{
    return Settings().anchorDistance;
}

// Images 0 and 2 are the horizontal bars, as wide as the client; 1 and 3 are the vertical ones, as
// high as the client. Whatever the bars showed before is cleared, so the rulers have to be drawn
// again after a resize.
void CDovidViewAux::Resize(int w, int h)
{
    rulerImages[0]->Resize(w, Mag(20));
    rulerImages[2]->Resize(w, Mag(20));
    rulerImages[1]->Resize(Mag(35), h);
    rulerImages[3]->Resize(Mag(35), h);
    // Transparent until the rulers are first drawn.
    for (auto& image : rulerImages)
        image->Fill(TBpp32());
}

CImage32& CDovidViewAux::ShownRulerH()
{
    return *rulerImages[2];
}

CImage32& CDovidViewAux::ShownRulerV()
{
    return *rulerImages[3];
}

// An index outside 0 to 4 is ignored. The index is also the button's place in the material panel,
// counted from the left.
void CDovidViewAux::SetMaterialOpIcon(int i, const CImage32& img)
{
    if (i < 0 || i >= 5) return;
    materialIcons[i].Copy(&img);
}

// An index out of range gives a shared empty image, so the returned reference is valid for any
// argument.
const CImage32& CDovidViewAux::MaterialOpIcon(int i) const
{
    static const CImage32 none;
    return i >= 0 && i < 5 ? materialIcons[i] : none;
}

// Converts in place: ImageToClient takes its inputs by value, so the same variables can serve as
// its outputs. The view is used without a test and must not be null here.
void CDovidViewAux::ImageToClientAnchor(double* x, double* y) const
{
    view->ImageToClient(*x, *y, *x, *y);
}

namespace {

const TBpp32 kBlack = TBpp32::FromWord(0xFF000000);
const TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFF);
const TBpp32 kAnchorLight = TBpp32::FromWord(0xFFF0F0F0);

// Clamps before narrowing, since a plain cast would wrap: 300 would become 44 instead of 255.
uint8_t Alpha8(int a)
{
    return uint8_t(std::clamp(a, 0, 255));
}

// Whether a client coordinate is near enough to the target to be worth converting to an int.
bool Drawable(double x, double y)
{
    // NaN and infinity fail too. The 1e9 limit stays well under the largest 32-bit int (about
    // 2.1e9), which leaves room for the marker sizes added to or taken from the converted value.
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) < 1e9 && std::fabs(y) < 1e9;
}

CVector2<double> Floor(const CVector2<double>& p)
{
    return CVector2<double>(std::floor(p.x), std::floor(p.y));
}

CVector2<double> Middle(const CVector2<double>& a, const CVector2<double>& b)
{
    return CVector2<double>((a.x + b.x) * 0.5, (a.y + b.y) * 0.5);
}

// The points a vector object shows anchors at: its vertices, or the handles of the box kinds.
std::vector<CVector2<double>> VectorVertices(const CDovidVector& o)
{
    std::vector<CVector2<double>> out;
    // A type that fits none of the three branches gives an empty list, for which DrawAnchorVector
    // draws nothing.
    if (o.prop.type == VectorStroke) {
        for (const CVectorStrokePoint& p : o.strokePoints)
            out.emplace_back(p.x, p.y);
    } else if (o.prop.TypeVertex()) {
        out = o.points;
    } else if (o.prop.TypeRect()) {
        for (int i = 0; i < o.RectVertexMax(); ++i)
            out.push_back(o.RectVertex(i));
    }
    return out;
}

} // namespace

void CDovidViewAux::DrawAnchorRectClient(CImage32* image, double cx, double cy, bool selected) const
{
    if (image == nullptr || !Drawable(cx, cy)) return;
    // Both squares get even sides so that halving them centres them on the same pixel. A size of 7
    // gives an outer side of 8 and an inner side of 4 (4.9 cut to 4), which leaves a border two
    // pixels wide. The clamp bounds the size before it becomes an int.
    const int s = int(std::ceil(std::clamp(AnchorSize(), 0.0, 1000.0)));
    const int outer = s + (s % 2);
    int inner = int(s * 0.7);
    inner += inner % 2;
    const int x = NTruncInt32(cx), y = NTruncInt32(cy);
    // The outer square is filled first and the inner one over it, so what remains of the outer one
    // is the border. Selection swaps the two colours and leaves the sizes alone.
    image->Fill(x - outer / 2, y - outer / 2, outer, outer, selected ? kAnchorLight : kBlack);
    image->Fill(x - inner / 2, y - inner / 2, inner, inner, selected ? kBlack : kAnchorLight);
}

void CDovidViewAux::DrawAnchorCircleClient(CImage32* image, double cx, double cy, TBpp32 outer, TBpp32 inner,
                                           double scale) const
{
    if (image == nullptr || !Drawable(cx, cy)) return;
    // The disc is a fifth wider than the square marker's nominal size, and the inner disc, painted
    // second, has 0.6 of the outer radius. A size of 10 at scale 1 gives radii of 6 and 3.6.
    const double d = AnchorSize() * 1.2 * scale;
    CCirclePos pos;
    pos.x = NTruncInt32(cx);
    pos.y = NTruncInt32(cy);
    CCircleInfo<TBpp32> info;
    info.color = outer;
    pos.radius = d / 2;
    FillCircle32(&info, image, pos);
    info.color = inner;
    pos.radius = 0.6 * d / 2;
    FillCircle32(&info, image, pos);
}

void CDovidViewAux::DrawTwoToneLine(CImage32* image, double x0, double y0, double x1, double y1, TBpp32 c,
                                    TBpp32 outline, int alpha)
{
    if (image == nullptr) return;
    const uint8_t a = Alpha8(alpha);
    DrawLine(image, c, a, x0, y0, x1, y1);
    // The outline is the same line moved one pixel across its main direction, so the two tones lie
    // side by side instead of covering each other. A run of 10 by 4 moves it down; a steeper line,
    // or one at exactly 45 degrees, moves it right.
    if (std::fabs(x1 - x0) > std::fabs(y1 - y0))
        DrawLine(image, outline, a, x0, y0 + 1, x1, y1 + 1);
    else
        DrawLine(image, outline, a, x0 + 1, y0, x1 + 1, y1);
}

void CDovidViewAux::DrawAnchorRect(CImage32* image, double x, double y, bool selected)
{
    const TCall call(this, "DrawAnchorRect");
    // The position is turned into client pixels first and the square drawn there, so its size on
    // screen does not change with the zoom and its sides stay level in a turned view.
    ImageToClientAnchor(&x, &y);
    DrawAnchorRectClient(image, x, y, selected);
}

void CDovidViewAux::DrawAnchorCircle(CImage32* image, double x, double y, TBpp32 outer, TBpp32 inner,
                                     double scale)
{
    const TCall call(this, "DrawAnchorCircle");
    ImageToClientAnchor(&x, &y);
    DrawAnchorCircleClient(image, x, y, outer, inner, scale);
}

void CDovidViewAux::DrawAnchorCircle(CImage32* image, double x, double y)
{
    DrawAnchorCircle(image, x, y, kBlack, kAnchorLight, 1.0);
}

void CDovidViewAux::DrawAnchorLineColor(CImage32* image, double x0, double y0, double x1, double y1, TBpp32 c,
                                        int alpha)
{
    const TCall call(this, "DrawAnchorLineColor");
    // Both ends go to client pixels before drawing, so the line keeps its thickness at any zoom,
    // and DrawTwoToneLine picks the outline's side from the direction seen on screen. The outline
    // is white whatever the colour passed in.
    ImageToClientAnchor(&x0, &y0);
    ImageToClientAnchor(&x1, &y1);
    DrawTwoToneLine(image, x0, y0, x1, y1, c, kWhite, alpha);
}

void CDovidViewAux::DrawAnchorLine(CImage32* image, double x0, double y0, double x1, double y1)
{
    const TCall call(this, "DrawAnchorLine");
    DrawAnchorLineColor(image, x0, y0, x1, y1, kBlack, 128);
}

void CDovidViewAux::DrawAnchorLineA(CImage32* image, double x0, double y0, double x1, double y1, int alpha)
{
    const TCall call(this, "DrawAnchorLineA");
    DrawAnchorLineColor(image, x0, y0, x1, y1, kBlack, alpha);
}

void CDovidViewAux::DrawAnchorLineCat(CImage32* image, const std::vector<CVector2<double>>& points)
{
    const TCall call(this, "DrawAnchorLineCat");
    DrawAnchorLineCatA(image, points, 128);
}

void CDovidViewAux::DrawAnchorLineCatA(CImage32* image, const std::vector<CVector2<double>>& points,
                                       int alpha)
{
    const TCall call(this, "DrawAnchorLineCatA");
    // A path of fewer than two points draws nothing, and one of exactly two is drawn as a plain
    // straight line without going through the spline.
    if (image == nullptr || points.size() < 2) return;
    if (points.size() == 2) {
        DrawAnchorLineColor(image, points[0].x, points[0].y, points[1].x, points[1].y, kBlack, alpha);
        return;
    }
    // The anchors are converted on a copy and the spline is built from client points, so the
    // caller's canvas points stay as they were.
    std::vector<CVector2<double>> client(points);
    for (CVector2<double>& p : client)
        ImageToClientAnchor(&p.x, &p.y);
    // One offset for the whole path, from its overall run on the canvas.
    const bool down =
        std::fabs(points.back().x - points.front().x) > std::fabs(points.back().y - points.front().y);
    std::vector<CVector2<double>> path;
    CCatmullRom::CreateStroke(client, path, 0, false);
    // The black curve is drawn in full before the white one, so where they overlap white lies on
    // top along the entire path. Mixing the passes segment by segment would let later black pieces
    // cover earlier white ones.
    const uint8_t a = Alpha8(alpha);
    for (size_t i = 1; i < path.size(); ++i)
        DrawLine(image, kBlack, a, path[i - 1].x, path[i - 1].y, path[i].x, path[i].y);
    // A path that runs 100 across and 20 down on the canvas gets its white copy one pixel lower
    // (dx 0, dy 1); any other gets it one pixel to the right.
    const double dx = down ? 0 : 1, dy = down ? 1 : 0;
    for (size_t i = 1; i < path.size(); ++i)
        DrawLine(image, kWhite, a, path[i - 1].x + dx, path[i - 1].y + dy, path[i].x + dx, path[i].y + dy);
}

void CDovidViewAux::DrawAnchorLineRect(CImage32* image, const NRECT& r)
{
    const TCall call(this, "DrawAnchorLineRect");
    DrawAnchorLineRect(image, r, kBlack);
}

void CDovidViewAux::DrawAnchorLineRect(CImage32* image, const NRECT& r, TBpp32 color)
{
    const TCall call(this, "DrawAnchorLineRect");
    // The far edges are summed in double, so a rectangle near the int limit does not overflow.
    // They lie one past the last pixel: x 10 with width 5 gives edges at 10 and 15, which encloses
    // the pixels 10 to 14.
    const double x0 = r.x, y0 = r.y, x1 = double(r.x) + r.width, y1 = double(r.y) + r.height;
    // The four sides are separate canvas lines whose ends are converted one by one, so the outline
    // turns with the view.
    DrawAnchorLineColor(image, x0, y0, x1, y0, color, 128);
    DrawAnchorLineColor(image, x1, y0, x1, y1, color, 128);
    DrawAnchorLineColor(image, x1, y1, x0, y1, color, 128);
    DrawAnchorLineColor(image, x0, y1, x0, y0, color, 128);
}

void CDovidViewAux::DrawAnchorVector(CImage32* image, const CDovidVector* object, bool inverted)
{
    const TCall call(this, "DrawAnchorVectorObject");
    if (image == nullptr || object == nullptr) return;
    const std::vector<CVector2<double>> v = VectorVertices(*object);
    if (v.empty()) return;
    const TVectorType kind = object->prop.type;
    const bool frame = kind == VectorFrame || kind == VectorFrameRect;
    // Decides whether the anchors are joined by lines: a polygon only when its round property is
    // set, a VectorRect not at all, and the two frame kinds are ruled out by the test below. The
    // chain is open, with no line from the last anchor back to the first.
    const bool chain = kind == VectorPolygon ? object->prop.round != 0 : kind != VectorRect;
    if (!frame && chain && v.size() >= 2)
        for (size_t i = 1; i < v.size(); ++i)
            DrawAnchorLineColor(image, v[i - 1].x, v[i - 1].y, v[i].x, v[i].y, kBlack, 128);
    // Squares come after the lines so that they cover the line ends.
    for (const CVector2<double>& p : v)
        DrawAnchorRect(image, p.x, p.y, inverted);
    // A VectorFrame also gets an anchor in the middle of each side. The modulo closes the ring, so
    // four vertices give four middles, the last one between vertex 3 and vertex 0.
    if (kind == VectorFrame)
        for (size_t i = 0; i < v.size(); ++i) {
            const CVector2<double> m = Middle(v[i], v[(i + 1) % v.size()]);
            DrawAnchorRect(image, m.x, m.y, inverted);
        }
}

void CDovidViewAux::DrawAnchorVector(CImage32* image, const CDovidLayer* layer)
{
    const TCall call(this, "DrawAnchorVector");
    if (image == nullptr || layer == nullptr) return;
    const CDovidVectorList& list = layer->Vector().List();
    // Without a valid active object nothing is drawn, even if other objects are marked as
    // selected.
    if (list.Count() == 0 || list.Active() < 0 || list.Active() >= list.Count() ||
        list.Get(list.Active()) == nullptr)
        return;
    // The selected objects are counted before any is drawn, because the anchor colours depend on
    // the total: with one selected the squares are light inside a dark border, with two or more
    // the colours are swapped on all of them.
    int selected = 0;
    for (int i = 0; i < list.Count(); ++i)
        selected += list.Selected(i) ? 1 : 0;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Selected(i) && list.Get(i) != nullptr) DrawAnchorVector(image, list.Get(i), selected > 1);
}

void CDovidViewAux::DrawAnchorMaterial(CImage32* image, const CDovidLayer* layer)
{
    const TCall call(this, "DrawAnchorMaterial");
    const CDovidEngine* engine = view != nullptr ? view->Core() : nullptr;
    if (image == nullptr || layer == nullptr || engine == nullptr || engine->Tool() == nullptr) return;
    const CDovidLayerOverlay& items = layer->Overlay();
    // Item outlines and the panel appear only while the layer has overlay items and the current
    // tool is a path tool.
    if (!items.Exists() || !engine->Tool()->IsPath()) return;

    const int active = items.Active();
    for (int i = 0; i < items.Count(); ++i) {
        const CDovidLayerOverlayData* item = items.Item(i);
        if (item == nullptr) continue;
        // Every item gets its outline, the active one at twice the alpha of the others. Only the
        // active item also gets anchor squares.
        const bool selected = i == active;
        const int alpha = selected ? 128 : 64;
        std::vector<CVector2<double>> ring, marks;
        if (item->Kind == CDovidLayerOverlayData::kFramePoly) {
            // Corners are floored to whole canvas pixels before conversion, so they move in whole
            // canvas pixels at high zoom.
            for (const CVector2<double>& p : item->prop.Points)
                ring.push_back(Floor(p));
            if (selected) {
                marks = ring;
                // Middles come from the exact points and are floored afterwards. Between 0.6 and
                // 1.6 the middle is 1.1, which gives 1; taken from the floored ends 0 and 1 it
                // would be 0.5 and give 0.
                for (size_t k = 0; k < item->prop.Points.size(); ++k)
                    marks.push_back(Floor(
                        Middle(item->prop.Points[k], item->prop.Points[(k + 1) % item->prop.Points.size()])));
            }
        } else {
            CVector2<double> c[4];
            item->GetCoordinate(&c[0], &c[1], &c[2], &c[3]);
            for (const CVector2<double>& p : c)
                ring.push_back(Floor(p));
            if (selected)
                for (const CVector2<double>& p : item->GetCoordinate8())
                    marks.push_back(Floor(p));
        }
        // The modulo joins the last corner to the first, so the outline is closed. The squares are
        // drawn after it and lie on top.
        for (size_t k = 0; k < ring.size() && ring.size() >= 2; ++k) {
            const CVector2<double>& a = ring[k];
            const CVector2<double>& b = ring[(k + 1) % ring.size()];
            DrawAnchorLineColor(image, a.x, a.y, b.x, b.y, kBlack, alpha);
        }
        for (const CVector2<double>& p : marks)
            DrawAnchorRect(image, p.x, p.y, false);
    }

    // The panel belongs to the active item alone, so an active index outside the list ends the
    // drawing here.
    const CDovidLayerOverlayData* item = active >= 0 && active < items.Count() ? items.Item(active) : nullptr;
    if (item == nullptr) return;
    // The panel hangs below the item: it starts 60 pixels left of the converted point and 5 below
    // it, in client pixels, so it does not scale with the zoom.
    double px = item->GetCenterCoordinate().x, py = item->GetBottomCoordinate().y;
    ImageToClientAnchor(&px, &py);
    if (!Drawable(px, py)) return;
    // The panel first keeps clear of the ruler bars, then is pulled back inside the right and
    // bottom edges. The second correction wins: in an image 800 wide, a point at 780 gives 720,
    // which would end at 870, so the panel moves to 650. An image narrower than 150 gives a
    // negative left.
    int left = std::max(NTruncInt32(px - 60), Mag(35));
    if (left + 150 > image->Width()) left = image->Width() - 150;
    int top = std::max(NTruncInt32(py + 5), Mag(20));
    if (top + 30 > image->Height()) top = image->Height() - 30;
    // Keeps the rectangle actually drawn, after both corrections, in the image's own pixels.
    materialPanel = NRECT(left, top, 150, 30);
    image->Fill(left, top, 150, 30, kWhite);
    const bool isImage = item->Kind == CDovidLayerOverlayData::kImage;
    // One flag per button in icon order: the first applies to images, the last to everything else,
    // the second and third depend on the engine, and the fourth applies to any item. A button that
    // does not apply is still drawn, at about a quarter of full opacity.
    const bool applies[5] = {isImage, engine->CanMaterialUpper(), engine->CanMaterialLower(), true, !isImage};
    for (int i = 0; i < 5; ++i) {
        CBltInfo<TBpp32> blt(kBltNormal);
        blt.opacity = applies[i] ? 255 : 64;
        image->Blt(&blt, left + 30 * i, top, &materialIcons[i]);
    }
}

// Grids

namespace {

// Holds what a grid pass needs to place lines: a zoom and an origin, with no angle, because the
// grid goes into the unrotated canvas image or a part of it and is turned together with the
// canvas.
struct TGridFrame
{
    double s = 1; // canvas zoom of the unrotated canvas image
    int ox = 0;   // target pixel of canvas pixel (0, 0)
    int oy = 0;
    int w = 0; // document size
    int h = 0;
    int dpi = 600;
    int top = 0; // vertical lines run from top to bottom, horizontal ones from left to right
    int bottom = 0;
    int left = 0;
    int right = 0;

    // X and Y take canvas pixels and apply the zoom themselves; Place takes a distance that is
    // already zoomed. The centimetre and millimetre passes scale their cell sizes beforehand and
    // call Place, since going through X would zoom twice.
    int X(double canvasX) const { return Place(canvasX * s, ox); }
    int Y(double canvasY) const { return Place(canvasY * s, oy); }
    // A line at distance d (target pixels) from the canvas origin: the distance is floored before the
    // origin is added, so a line keeps its pixel against the canvas however the view is panned.
    static int Place(double d, int origin)
    {
        // The sum is made in 64 bits and clamped, so a far origin cannot overflow. At zoom 0.5,
        // canvas pixel 5 is at 2.5, floored to 2; with an origin of -7 it lands on pixel -5.
        const int64_t v = int64_t(NFloorInt32(d)) + origin;
        return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    }
};

// The grid frame of the view's unrotated canvas image, for a target whose pixel (0, 0) is that image's
// pixel (dx, dy).
TGridFrame Frame(const CDovidView* v, int dx = 0, int dy = 0)
{
    TGridFrame f;
    const CDovidEngine* e = v->Core();
    f.s = v->CanvasZoom();
    // With the canvas origin at 40 and a target that starts at pixel 128 of the canvas image, the
    // origin becomes -88: the document begins 88 pixels to the left of the target.
    f.ox = int(std::clamp<int64_t>(int64_t(v->CanvasOriginX()) - dx, INT32_MIN, INT32_MAX));
    f.oy = int(std::clamp<int64_t>(int64_t(v->CanvasOriginY()) - dy, INT32_MIN, INT32_MAX));
    // Without an engine the document size stays 0, so the line counts come out as 0 and no grid
    // lines follow.
    if (e != nullptr) {
        f.w = e->Width();
        f.h = e->Height();
        f.dpi = e->Dpi();
    }
    f.left = f.ox;
    f.top = f.oy;
    // The far ends use the same rounding as the lines: a width of 1000 at zoom 0.25 with left at
    // 10 gives 260.
    f.right = TGridFrame::Place(f.w * f.s, f.left);
    f.bottom = TGridFrame::Place(f.h * f.s, f.top);
    return f;
}

bool FineGrid(const CDovidGrid& g, const CDovidView* v)
{
    // The threshold is compared with the zoom of the view's info, not with the power-of-two canvas
    // zoom that places the lines.
    return v->Info() != nullptr && v->Info()->Zoom() >= g.PixelGridZoom() && g.PixelGrid();
}

// The vertical lines of one grid pass, all over the frame's rows: gathered, then drawn row by row, which
// gives each pixel the same blends in the same order as drawing them one column at a time.
class CGridColumns
{
public:
    // The rows shared by the document and the clip, with both ends included. When they do not
    // meet, lo exceeds hi and Add drops every line.
    CGridColumns(CImage32* image, const TGridFrame& f, const NRECT& clip) : image(image), clip(clip)
    {
        lo = std::max(std::min(f.top, f.bottom), clip.y);
        hi = std::min(std::max(f.top, f.bottom), clip.y + clip.height - 1);
    }
    CGridColumns(const CGridColumns&) = delete;
    CGridColumns& operator=(const CGridColumns&) = delete;

    void Add(int x, TBpp32 color, int alpha)
    {
        if (x >= clip.x && x < clip.x + clip.width && lo <= hi) lines.push_back({x, color, Alpha8(alpha)});
    }
    // Nothing reaches the image before this call, so each pass calls it before its horizontal
    // lines, which then blend over the vertical ones. It also empties the list, which lets
    // DrawGrid_Cm use one collector for two rounds.
    void Draw()
    {
        if (image != nullptr && !lines.empty()) NDrawYLines(image, lines.data(), lines.size(), lo, hi);
        lines.clear();
    }

private:
    CImage32* image;
    NRECT clip;
    int lo = 0, hi = -1;
    std::vector<TYLine> lines;
};

// Narrows [first, last] to the line indices k whose position k * step + offset can fall on the pixels lo to
// hi: a margin of two pixels and two steps absorbs the rounding of the callers' own formulas, which still
// place and clip every line, so a small clip does not walk every line of the document.
void NarrowSteps(double step, double offset, int lo, int hi, int64_t& first, int64_t& last)
{
    // A step that is zero, negative or not finite leaves the range untouched, since it cannot be
    // divided by in a useful way.
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(offset) || first > last) return;
    // With step 10, offset 0 and pixels 100 to 199, a is 9 - 2 = 7 and b is 21 + 2 = 23, while the
    // lines that really show are 10 to 19. The surplus is dropped later by the clipping of each
    // line.
    const double a = std::floor((lo - 2 - offset) / step) - 2;
    const double b = std::ceil((hi + 2 - offset) / step) + 2;
    // The comparison is made in double before any cast, so bounds too large for 64 bits end here
    // or leave the limit as it is. An empty result is written as first = last + 1, which makes the
    // callers' loops run zero times.
    if (a > double(last) || b < double(first)) {
        first = last + 1;
        return;
    }
    if (a > double(first)) first = int64_t(a);
    if (b < double(last)) last = int64_t(b);
}

// The lines 1 to n of a grid pass that can show in clip, across (vertical lines) or down (horizontal).
struct TSteps
{
    int64_t first = 1, last = 0;
    TSteps(int64_t n, double step, double offset, const NRECT& clip, bool vertical) : last(n)
    {
        if (vertical)
            NarrowSteps(step, offset, clip.x, clip.x + clip.width - 1, first, last);
        else
            NarrowSteps(step, offset, clip.y, clip.y + clip.height - 1, first, last);
    }
};

// Line counts of a grid; a degenerate spacing draws nothing rather than loop for ever.
int64_t Count(double length, double step)
{
    // Written as negated comparisons so that NaN also counts as no lines. A length of 1000 with
    // step 300 gives 3, for lines at 300, 600 and 900. The cap of 1e7 keeps the indices within
    // int, even after the centimetre pass multiplies its count by ten.
    if (!(step > 0) || !(length > 0)) return 0;
    return int64_t(std::min(length / step, 1e7));
}

} // namespace

void CDovidViewAux::DrawGrid_XLine(CImage32* image, int x0, int x1, int y, TBpp32 color, int alpha,
                                   const NRECT& clip)
{
    // The ends may come in either order. The drawn span includes both ends, whereas the clip's
    // right edge is one past its last pixel, hence the - 1 below.
    if (image == nullptr || y < clip.y || y >= clip.y + clip.height) return;
    const int lo = std::max(std::min(x0, x1), clip.x);
    const int hi = std::min(std::max(x0, x1), clip.x + clip.width - 1);
    if (lo > hi) return;
    image->DrawXLine(lo, hi, y, color, Alpha8(alpha));
}

void CDovidViewAux::DrawGrid_YLine(CImage32* image, int x, int y0, int y1, TBpp32 color, int alpha,
                                   const NRECT& clip)
{
    if (image == nullptr || x < clip.x || x >= clip.x + clip.width) return;
    const int lo = std::max(std::min(y0, y1), clip.y);
    const int hi = std::min(std::max(y0, y1), clip.y + clip.height - 1);
    if (lo > hi) return;
    image->DrawYLine(x, lo, hi, color, Alpha8(alpha));
}

int CDovidViewAux::NGridAlpha(int a, int unit, int index, bool pixel)
{
    const int every = pixel ? unit : 10;
    int out = a / 2;
    if (every != 0 && index % every == 0) {
        out += 32;
        if (pixel && int64_t(unit) * unit != 0 && index % (int64_t(unit) * unit) == 0) out += 48;
    }
    return out;
}

int CDovidViewAux::CmAlpha(int a, int index)
{
    return index % 5 == 0 && index % 10 != 0 ? a / 2 + 16 : a / 2;
}

TBpp32 CDovidViewAux::GridColor(bool blue)
{
    return TBpp32::FromWord(blue ? 0xFF0000FFu : 0xFFFF0000u);
}

void CDovidViewAux::DrawShapeGrid(CImage32* image, const NRECT& clip)
{
    const TCall call(this, "DrawShapeGrid");
    DrawShapeGridUnrecorded(image, clip);
}

bool CDovidViewAux::TGridLook::operator==(const TGridLook& o) const
{
    // Two looks that draw nothing are equal whatever else they hold, which allows GridLook to
    // return a half-filled one.
    if (drawn != o.drawn) return false;
    if (!drawn) return true;
    const CDovidGrid& a = grid;
    const CDovidGrid& b = o.grid;
    // Every setting that changes the drawn lines has to be compared here, or a change to it would
    // pass as the same look. The canvas origin is left out on purpose of the comparison's meaning:
    // panning moves the lines together with the canvas.
    const bool sameGrid = a.Enabled() == b.Enabled() && a.Unit() == b.Unit() && a.PixelX() == b.PixelX() &&
                          a.PixelY() == b.PixelY() && a.CmX() == b.CmX() && a.CmY() == b.CmY() &&
                          a.MmX() == b.MmX() && a.MmY() == b.MmY() && a.InchX() == b.InchX() &&
                          a.InchY() == b.InchY() && a.DivX() == b.DivX() && a.DivY() == b.DivY() &&
                          a.Subdiv() == b.Subdiv() && a.PixelGrid() == b.PixelGrid() &&
                          a.PixelGridUnit() == b.PixelGridUnit() && a.PixelGridZoom() == b.PixelGridZoom();
    return sameGrid && fine == o.fine && zoom == o.zoom && dpi == o.dpi && width == o.width &&
           height == o.height;
}

CDovidViewAux::TGridLook CDovidViewAux::GridLook() const
{
    TGridLook look;
    const CDovidEngine* e = view != nullptr ? view->Core() : nullptr;
    if (e == nullptr) return look;
    const CDovidSystem& sys = Settings();
    const CDovidGrid& g = sys.grid;
    const CDovidAlign* ruler = e->Align();
    if (ruler != nullptr) {
        // The grid gives way to an active ruler if the setting says so. Independently of that
        // setting, it is also hidden while a brush tool is used with the grid ruler.
        if (sys.gridYieldsToRuler && !ruler->BrushNone()) return look;
        if (e->Tool() != nullptr && e->Tool()->IsBrush() && ruler->BrushGrid()) return look;
    }
    // The pixel grid has its own switch and zoom limit, so it can show while the ordinary grid is
    // disabled.
    look.fine = FineGrid(g, view);
    if (!look.fine && !g.Enabled()) return look;
    // The inch unit draws no lines unless the pixel grid shows.
    if (!look.fine && !g.UnitPixel() && !g.UnitCm() && !g.UnitMm() && !g.UnitDiv()) return look;
    look.drawn = true;
    look.grid = g;
    look.zoom = view->CanvasZoom();
    look.dpi = e->Dpi();
    look.width = e->Width();
    look.height = e->Height();
    return look;
}

void CDovidViewAux::DrawShapeGridUnrecorded(CImage32* image, const NRECT& clip, int dx, int dy) const
{
    if (image == nullptr) return;
    const TGridLook look = GridLook();
    if (!look.drawn) return;
    const CDovidGrid& g = look.grid;
    // At high zoom the pixel grid takes the place of the pixel, centimetre and millimetre units,
    // whereas the division lines are drawn as well. They test Enabled themselves because a fine
    // look can exist with the grid switched off.
    if (look.fine || g.UnitPixel()) DrawGrid_Pixel(image, clip, true, dx, dy);
    if (!look.fine) {
        if (g.UnitCm()) DrawGrid_Cm(image, clip, true, dx, dy);
        if (g.UnitMm()) DrawGrid_Mm(image, clip, true, dx, dy);
    }
    if (g.Enabled() && g.UnitDiv()) DrawGrid_Div(image, clip, true, dx, dy);
}

void CDovidViewAux::DrawGrid_Pixel(CImage32* image, const NRECT& clip, bool blue, int dx, int dy) const
{
    if (image == nullptr || view == nullptr) return;
    const CDovidGrid& g = Settings().grid;
    const TGridFrame f = Frame(view, dx, dy);
    if (FineGrid(g, view)) {
        const int u = g.PixelGridUnit();
        CGridColumns columns(image, f, clip);
        const TSteps across(f.w, f.s, f.ox, clip, true), down(f.h, f.s, f.oy, clip, false);
        for (int64_t k = across.first; k <= across.last; ++k) {
            const int a = NGridAlpha(64, u, int(k), true);
            const int x = f.X(double(k));
            // A black line with a white one right beside it stays visible on dark and on light
            // artwork alike. The same pairing is used for the rows below.
            columns.Add(x, kBlack, a);
            columns.Add(x + 1, kWhite, a);
        }
        columns.Draw();
        for (int64_t k = down.first; k <= down.last; ++k) {
            const int a = NGridAlpha(64, u, int(k), true);
            const int y = f.Y(double(k));
            DrawGrid_XLine(image, f.left, f.right, y, kBlack, a, clip);
            DrawGrid_XLine(image, f.left, f.right, y + 1, kWhite, a, clip);
        }
        // Returns before the unit grid, so the two kinds of pixel lines are not laid over each
        // other.
        return;
    }
    const TBpp32 c = GridColor(blue);
    const double sx = g.PixelX(), sy = g.PixelY();
    CGridColumns columns(image, f, clip);
    // The count is taken in canvas pixels and the step in target pixels, matching f.X below, which
    // applies the zoom to sx * k. Every tenth line is twice as strong: with cells of 50, the one
    // at canvas pixel 500.
    const TSteps across(Count(f.w, sx), sx * f.s, f.ox, clip, true);
    const TSteps down(Count(f.h, sy), sy * f.s, f.oy, clip, false);
    for (int64_t k = across.first; k <= across.last; ++k)
        columns.Add(f.X(sx * double(k)), c, k % 10 == 0 ? 64 : 32);
    columns.Draw();
    for (int64_t k = down.first; k <= down.last; ++k)
        DrawGrid_XLine(image, f.left, f.right, f.Y(sy * double(k)), c, k % 10 == 0 ? 64 : 32, clip);
}

void CDovidViewAux::DrawGrid_Cm(CImage32* image, const NRECT& clip, bool blue, int dx, int dy) const
{
    if (image == nullptr || view == nullptr) return;
    const CDovidGrid& g = Settings().grid;
    const TGridFrame f = Frame(view, dx, dy);
    const TBpp32 c = GridColor(blue);
    // Cell sizes in pixels of the canvas image; the counts come from the document size in centimetres.
    const double cx = Cm2Pixel(g.CmX(), f.dpi) * f.s, cy = Cm2Pixel(g.CmY(), f.dpi) * f.s;
    const int64_t nx = Count(Pixel2Cm(f.w, f.dpi), g.CmX()), ny = Count(Pixel2Cm(f.h, f.dpi), g.CmY());
    CGridColumns columns(image, f, clip);
    // When millimetres are shown, each cell is split into ten. The ten extra lines cover the
    // incomplete cell that may follow the last whole one.
    if (g.ShowMiliGrid(f.s, f.dpi)) {
        const TSteps across(nx * 10 + 10, cx / 10, f.ox, clip, true);
        const TSteps down(ny * 10 + 10, cy / 10, f.oy, clip, false);
        for (int64_t v = across.first; v <= across.last; ++v)
            columns.Add(TGridFrame::Place(cx * double(v) / 10, f.ox), c, CmAlpha(64, int(v)));
        columns.Draw();
        for (int64_t v = down.first; v <= down.last; ++v)
            DrawGrid_XLine(image, f.left, f.right, TGridFrame::Place(cy * double(v) / 10, f.oy), c,
                           CmAlpha(64, int(v)), clip);
    }
    // The whole-cell lines are blended over the subdivisions at the same pixels, which makes them
    // the strongest.
    const TSteps across(nx, cx, f.ox, clip, true), down(ny, cy, f.oy, clip, false);
    for (int64_t k = across.first; k <= across.last; ++k)
        columns.Add(TGridFrame::Place(cx * double(k), f.ox), c, 64);
    columns.Draw();
    for (int64_t k = down.first; k <= down.last; ++k)
        DrawGrid_XLine(image, f.left, f.right, TGridFrame::Place(cy * double(k), f.oy), c, 64, clip);
}

void CDovidViewAux::DrawGrid_Mm(CImage32* image, const NRECT& clip, bool blue, int dx, int dy) const
{
    if (image == nullptr || view == nullptr) return;
    const CDovidGrid& g = Settings().grid;
    const TGridFrame f = Frame(view, dx, dy);
    const TBpp32 c = GridColor(blue);
    const double sx = Mm2Pixel(g.MmX(), f.dpi) * f.s, sy = Mm2Pixel(g.MmY(), f.dpi) * f.s;
    CGridColumns columns(image, f, clip);
    // The count comes from the document size in millimetres and the step from the zoomed cell
    // size, as in the centimetre pass but without subdivisions.
    const TSteps across(Count(Pixel2Mm(f.w, f.dpi), g.MmX()), sx, f.ox, clip, true);
    const TSteps down(Count(Pixel2Mm(f.h, f.dpi), g.MmY()), sy, f.oy, clip, false);
    for (int64_t k = across.first; k <= across.last; ++k)
        columns.Add(TGridFrame::Place(sx * double(k), f.ox), c, 64);
    columns.Draw();
    for (int64_t k = down.first; k <= down.last; ++k)
        DrawGrid_XLine(image, f.left, f.right, TGridFrame::Place(sy * double(k), f.oy), c, 64, clip);
}

void CDovidViewAux::DrawGrid_Div(CImage32* image, const NRECT& clip, bool blue, int dx, int dy) const
{
    if (image == nullptr || view == nullptr) return;
    const CDovidGrid& g = Settings().grid;
    const TGridFrame f = Frame(view, dx, dy);
    const TBpp32 c = GridColor(blue);
    CGridColumns columns(image, f, clip);
    // Starts at 1 and stops before the number of parts, so the document edges get no line, and 0
    // or 1 parts skip the loop and its division. Positions are rounded in canvas pixels before the
    // zoom: a width of 1000 in 3 parts gives 333 and 667, which at zoom 0.5 fall on 166 and 333
    // from the origin.
    for (int k = 1; k < g.DivX(); ++k)
        columns.Add(f.X(NRoundHalfAway(double(f.w) / g.DivX() * k)), c, 64);
    columns.Draw();
    for (int k = 1; k < g.DivY(); ++k)
        DrawGrid_XLine(image, f.left, f.right, f.Y(NRoundHalfAway(double(f.h) / g.DivY() * k)), c, 64, clip);
}

} // namespace vesk
