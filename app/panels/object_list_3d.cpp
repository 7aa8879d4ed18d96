/*
 * Shows the objects of a 3D scene as rows, highest index on top, and turns mouse input into
 * visibility changes, selection and reordering. OnMouseMove stores the pointer, and CurrentPos and
 * DragPos work out rows from that stored position and the scroll bar, so a move has to reach the
 * list before a press or release. A press on a row's body sets dragSource, UpdateView previews the
 * move while it is set, and OnMouseUp carries it out and clears it.
 */
#include "app/panels/object_list_3d.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

#include "app/panels/panel_frame.h"
#include "engine/base/dovid.h"
#include "engine/base/ui_draw.h"
#include "vesk/blend/blt_info.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/key_state.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/image_view.h"
#include "vesk/raster/line_draw.h"
#include "vesk/scene3d/scene3d.h"
#include "vesk/text/drawn_text.h"

namespace vesk {

namespace {

constexpr uint64_t kKeyControl = 0x01000021;
const TBpp32 kBlack = TBpp32::FromWord(0xff000000);
const TBpp32 kWhite = TBpp32::FromWord(0xffffffff);

int M(int n)
{
    return CDovid::MagInt(n);
}

void Frame(CImage32& image, int w, int h, TBpp32 c, uint8_t alpha)
{
    w = std::max(w, 2);
    h = std::max(h, 2);
    // The vertical edges start one pixel in, so a translucent colour is not laid twice on the
    // corners.
    DrawLine(&image, c, alpha, 0, 0, w - 1, 0);
    DrawLine(&image, c, alpha, 0, h - 1, w - 1, h - 1);
    DrawLine(&image, c, alpha, 0, 1, 0, h - 2);
    DrawLine(&image, c, alpha, w - 1, 1, w - 1, h - 2);
}

} // namespace

CDovidViewList3D::CDovidViewList3D() : panel(std::make_unique<CImageView>()) {}

CDovidViewList3D::~CDovidViewList3D() = default;

void CDovidViewList3D::Initialize(QScrollBar* b, int y)
{
    bar = b;
    yOffset = y;
}

// Leaves the scroll bar as it is; a list that never received one counts as unscrolled, because
// BarPos then returns 0.
void CDovidViewList3D::Initialize(int y)
{
    yOffset = y;
}

int CDovidViewList3D::RowHeight() const
{
    return M(40);
}

int CDovidViewList3D::CellWidth() const
{
    return M(20);
}

int CDovidViewList3D::Count() const
{
    return list ? list->count : 0;
}

int CDovidViewList3D::BarPos() const
{
    return bar ? ScrollBarPos(bar) : 0;
}

void CDovidViewList3D::OnResize(int width, int height)
{
    panel->Resize(std::max(1, width), std::max(1, height));
    if (list && bar) FitScrollBar(bar, list->count, RowHeight(), height);
}

// Converts the pointer's height to an object index, or -1 outside the panel or below the last row.
// With rows of 40, five objects, a scroll of 20 and hoverY = 70, the row is 90 / 40 = 2 and the
// index 5 - 1 - 2 = 2. hoverX is not looked at.
int CDovidViewList3D::CurrentPos() const
{
    if (hoverY < 0 || hoverY >= panel->Height()) return -1;
    const int row = (hoverY + BarPos()) / RowHeight();
    return row < Count() ? Count() - 1 - row : -1;
}

// Gives the index where a dragged object would land, or -1. It can return a row when no drag is
// under way, so callers must also check dragSource.
int CDovidViewList3D::DragPos() const
{
    if (CurrentPos() == dragSource) return -1;
    const int H = RowHeight();
    if (std::abs(hoverY - pressY) < H / 2 || hoverY < 0 || hoverY >= panel->Height()) return -1;
    int p = hoverY + BarPos();
    // Half a row is added on the way up and taken off on the way down, so the target changes in
    // the middle of a row. With rows of 40, no scroll and a press at 20, hoverY = 50 still gives
    // the first row and 65 the second.
    if (hoverY < pressY)
        p += H / 2;
    else if (hoverY > pressY)
        p -= H / 2;
    const int row = p / H;
    return row >= 0 && row < Count() ? Count() - 1 - row : -1;
}

// The numbers are shown as stored, with the unit as plain text. A type without a case gives an
// empty caption.
nstring CDovidViewList3D::Caption(const CObject3D& o)
{
    const auto n = [](double v) { return DoubleToStringN(v, 2); };
    switch (o.type) {
    case Primitive3DCamera:
        return nstring(o.defaultCamera ? L"*" : L"") + L"Camera [" + n(o.camera.angle) + L" deg]";
    case Primitive3DBox:
        return L"Box [" + n(o.box.x) + L" x " + n(o.box.y) + L" x " + n(o.box.z) + L" cm]";
    case Primitive3DPlane:
        return L"Plane [" + n(o.plane.x) + L" x " + n(o.plane.z) + L" cm]";
    case Primitive3DRoof:
        return L"Roof [" + n(o.roof.x) + L" x " + n(o.roof.y) + L" x " + n(o.roof.z) + L" cm]";
    case Primitive3DStairway:
        return L"Stairway [" + n(o.stairway.x) + L" x " + n(o.stairway.y) + L" x " + n(o.stairway.z) +
               L" cm]";
    case Primitive3DMesh:
        return L"Obj [" + IntToStringN(o.vertices.Count()) + L" vertices]";
    default:
        return nstring();
    }
}

nstring CDovidViewList3D::NameLine(const CObject3D& o)
{
    return (o.defaultCamera ? L"*" : L"") + o.name;
}

// Qt draws the text on a transparent image, and only its alpha is then used, as coverage for a
// black or white pen. This leaves the row's fills visible between the letters.
void CDovidViewList3D::DrawTexts(CImage32& row, const CObject3D& object, bool active)
{
    const int W = row.Width(), H = row.Height(), C = CellWidth();
    QImage layer(W, H, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read below.
        QPainter p(&layer);
        p.setPen(CDovid::DarkMode() ? Qt::white : Qt::black);
        QFont font = QGuiApplication::font();
        font.setPixelSize(M(12));
        font.setBold(false);
        p.setFont(font);
        NNoteDrawnText(Caption(object));
        NNoteDrawnText(NameLine(object));
        // The point is the text's baseline, not its top. With M(n) = n the two lines sit at 15 and
        // 33 in a row of 40.
        p.drawText(QPoint(C + M(8), M(10) + 5), QString::fromStdWString(Caption(object)));
        font.setPixelSize(M(14));
        font.setBold(active);
        p.setFont(font);
        p.drawText(QPoint(C + M(8), M(10) + M(18) + 5), QString::fromStdWString(NameLine(object)));
    }
    const TBpp32 pen = CDovid::DarkMode() ? kWhite : kBlack;
    for (int y = 0; y < H; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < W; ++x)
            if (const int a = qAlpha(line[x]); a != 0) row.PixelSet(x, y, pen, uint8_t(a));
    }
}

void CDovidViewList3D::UpdateView(QPainter* painter)
{
    CImageView& P = *panel;
    P.Fill(CDovidUI::ListOutside());
    const int H = RowHeight(), W = P.Width(), C = CellWidth(), scroll = BarPos();
    const int hovered = CurrentPos();
    const int drop = DragPos();
    const bool inCell = hoverX >= 0 && hoverX < C;
    const bool control = IsKeydown(kKeyControl);
    const bool dark = CDovid::DarkMode();
    const int n = Count();
    // A press makes its row the active one, so comparing the drop place with the active index
    // keeps the preview off while the object would stay where it is.
    const bool dragging = dragSource >= 0 && drop != -1 && list && drop != list->active;
    CImage32 row, ghost;
    bool haveGhost = false;
    for (int r = 0; r < n; ++r) {
        const int i = n - 1 - r;
        const int y = r * H - scroll;
        // Rows wholly outside the panel are skipped. A dragged row scrolled out of sight therefore
        // leaves no ghost.
        if (y + H <= 0 || y >= P.Height() || W <= 0) continue;
        const CObject3D* o = list->Get(i);
        if (!o || !row.Resize(W, H)) continue;
        row.Fill(CDovidUI::ListBG());
        // The fill starts at C, so the eye cell keeps the plain background.
        if (i == list->active) row.Fill(C, 0, W - C, H, UIColorHighlight(), dark ? 196 : 128);
        if (i == hoverIndex && dragSource < 0 && !inCell) row.Fill(C, 0, W - C, H, UIColorHighlight(), 24);
        Frame(row, C, H, kBlack, 128);
        const bool camera = o->type == Primitive3DCamera;
        if (o->visible) {
            const double cx = C / 2, cy = H / 2;
            const double r1 = CDovid::MagDouble(5), r2 = CDovid::MagDouble(2.5);
            if (dark) {
                row.FillCircle(cx, cy, r1, kWhite, 160, true);
                row.FillCircle(cx, cy, r2, kWhite, 160, true);
            } else {
                row.FillCircle(cx, cy, r1, kBlack, camera ? 16 : 64, true);
                row.FillCircle(cx, cy, r2, kWhite, camera ? 24 : 96, true);
            }
        }
        if (inCell && (control ? i != hovered : i == hovered))
            row.Fill(0, 0, C, H, TBpp32::FromWord(0xffff0000), 12);
        DrawTexts(row, *o, i == list->active);
        Frame(row, W, H, kBlack, 255);
        // The ghost is copied once the row is finished but painted after the loop, so that no
        // later row covers it.
        if (dragging && i == dragSource) {
            ghost.Resize(W, H);
            ghost.Blt(0, 0, &row);
            haveGhost = true;
        }
        if (!camera) {
            // With M(n) = n and a row of 200 x 40, the colour square starts at (185, 25), inside a
            // one-pixel grey rim. Cameras get none.
            const int s = M(10), sx = W - M(10) - 5, sy = H - M(5) - M(10);
            row.Fill(sx - 1, sy - 1, s + 2, s + 2, TBpp32::FromWord(0xff808080), 255);
            row.Fill(sx, sy, s, s, o->color, 255);
        }
        int shift = 0;
        // Rows from the source to the drop place move 10 pixels to show the gap. A higher index
        // lies further up, so when drop > dragSource the object travels up and these rows move
        // down.
        if (dragging && i >= std::min(dragSource, drop) && i <= std::max(dragSource, drop))
            shift = drop > dragSource ? 10 : -10;
        CBltInfo<TBpp32> info(dragging && i == dragSource ? kBltNormal : kBltCopy);
        info.opacity = dragging && i == dragSource ? 64 : 255;
        P.Blt(&info, 0, y + shift, &row);
    }
    if (dragging && haveGhost) P.Blt(hoverX - pressX + 50, hoverY - H / 2, &ghost);
    P.Display(painter, xOffset, yOffset, false);
}

// Handles the left button: the eye cell changes visibility, the rest of the row selects and starts
// a drag. The row comes from the last stored move, while x only decides between the two areas.
int CDovidViewList3D::OnMouseDown(int x, int y, int button)
{
    x -= xOffset;
    y -= yOffset;
    pressX = x;
    pressY = y;
    if (x < 0) return 0;
    // Drops a single press; the flag resets itself, so the following one works as usual.
    if (swallow) {
        swallow = false;
        return 0;
    }
    const int i = CurrentPos();
    if (i < 0 || button != 1 || !list) return 0;
    CObject3D* o = list->Get(i);
    if (!o) return 0;
    if (x < CellWidth()) {
        // Control switches the other objects and leaves the clicked one as it is. Each one is
        // inverted on its own, so mixed states stay mixed, and cameras are left out.
        if (IsKeydown(kKeyControl)) {
            for (int k = 0; k < list->count; ++k)
                if (CObject3D* other = list->Get(k); k != i && other && other->type != Primitive3DCamera)
                    other->visible = !other->visible;
        } else if (o->type != Primitive3DCamera) {
            o->visible = !o->visible;
        }
        return 0;
    }
    if (i != list->active) {
        CWaitCursorScope wait;
        list->SelectOnly(i);
    }
    // Runs even if the camera was already active, so clicking it again puts the view back to its
    // stored values.
    if (o->type == Primitive3DCamera && viewCamera) viewCamera->Set(o->camera);
    // Reached only from the row's body, since the eye cell returns earlier and so cannot start a
    // drag.
    dragSource = i;
    return 0;
}

int CDovidViewList3D::OnMouseMove(int x, int y)
{
    hoverX = x - xOffset;
    hoverY = y - yOffset;
    hoverIndex = CurrentPos();
    return 0;
}

// The list must not be null. MoveBlock is given the place to insert before, which is one further
// when moving up the indices: from 1 to 3 passes 4, from 3 to 1 passes 1. A refused move leaves
// the selection alone.
void CDovidViewList3D::MoveObject(int to, int from)
{
    // The object and its selection flag move together; the moved object is the active one.
    const int before = to > from ? to + 1 : to;
    if (!list->MoveBlock(before, from, 1)) return;
    // The flags can follow only if there is one for each object; with another count the indices
    // would not match.
    if (list->selection.count == list->count) list->selection.MoveBlock(before, from, 1);
    list->active = to;
    list->selection.active = to;
}

int CDovidViewList3D::OnMouseUp(int, int, int)
{
    // Has to be read before dragSource is cleared, since DragPos compares against it.
    const int drop = DragPos();
    if (list && drop != -1 && dragSource >= 0 && drop != dragSource) {
        CWaitCursorScope wait;
        MoveObject(drop, dragSource);
    }
    // Cleared on each release, whether or not anything moved, so the preview cannot outlive the
    // drag.
    dragSource = -1;
    return 0;
}

// Returns the row's index for the caller to act on, or -1 for the eye cell and for a place without
// a row.
int CDovidViewList3D::OnDoubleClick()
{
    swallow = true;
    if (hoverX >= 0 && hoverX < CellWidth()) {
        OnMouseDown(hoverX + xOffset, hoverY + yOffset, 1);
        return -1;
    }
    return CurrentPos();
}

} // namespace vesk
