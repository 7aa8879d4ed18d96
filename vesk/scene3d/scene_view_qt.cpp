/*
 * Turns pointer, wheel and key input into camera and active-object changes, then recomposes and
 * paints the whole view. Input handlers write the pose or angles directly, set changed, and finish
 * in UpdateView, which renders the scene, lays the shadows over it and adds the rotation tracks. A
 * press stores the pointer position and the track flags, OnMouseMove works from them until the
 * release clears them, and a press itself runs through OnMouseMove. Picking and composing centre
 * the rendering with the same integer arithmetic, so a view point maps back to the pixel drawn
 * there. OnResize gives the images their sizes and has to come before drawing or picking.
 */
#include "vesk/scene3d/scene_view.h"

#include <QtCore/qnamespace.h>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vesk/blend/blend_mode.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/key_state.h"
#include "vesk/core/numbers.h"
#include "vesk/image/image.h"

namespace vesk {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr TBpp32 kBlack = TBpp32::FromWord(0xff000000);
constexpr TBpp32 kWhite = TBpp32::FromWord(0xffffffff);
// Serves both as the ink of the track marks and as the key colour of the shadow image, so the fill
// and the key in UpdateView have to stay the same colour.
constexpr TBpp32 kRed = TBpp32::FromWord(0xffff0000);

// Truncation toward zero that stays defined for angles read from documents (NaN, huge values).
int TruncInt(double v)
{
    // NaN is caught first because clamp would pass it through. The clamp keeps the value inside
    // int, since converting an out-of-range double is undefined. 9.9 gives 9 and -9.9 gives -9.
    if (!(v == v)) return 0;
    return int(std::clamp(v, -1e9, 1e9));
}

// A one-pixel horizontal or vertical line, both ends included, each pixel composited as the line
// primitives do.
void AxisLine(CImage32* image, TBpp32 c, uint8_t o, int x1, int y1, int x2, int y2)
{
    CImageLockPixelGuard<CImage32> guard(image);
    if (y1 == y2) {
        // The ends may come in either order and are cut to the image; a line wholly to one side
        // leaves a > b and draws nothing. A line that is neither horizontal nor vertical is
        // ignored.
        const int a = std::max(std::min(x1, x2), 0), b = std::min(std::max(x1, x2), image->Width() - 1);
        for (int x = a; x <= b; ++x)
            image->PixelSetDA(x, y1, c, o);
    } else if (x1 == x2) {
        const int a = std::max(std::min(y1, y2), 0), b = std::min(std::max(y1, y2), image->Height() - 1);
        for (int y = a; y <= b; ++y)
            image->PixelSetDA(x1, y, c, o);
    }
}

// A rectangle outline whose sides stop short of the corners, so that each corner is composited once; a
// side below 3 pixels counts as 2.
void Frame(CImage32* image, int x0, int y0, int w, int h, TBpp32 c, uint8_t o)
{
    // x1 and y1 are the last column and row, both inside the outline. A 180 x 20 frame at (0, 0)
    // has x1 = 179 and y1 = 19, and its upright sides cover rows 1 to 18.
    const int x1 = x0 + std::max(w, 2) - 1, y1 = y0 + std::max(h, 2) - 1;
    AxisLine(image, c, o, x0, y0, x1, y0);
    AxisLine(image, c, o, x0, y1, x1, y1);
    AxisLine(image, c, o, x0, y0 + 1, x0, y1 - 1);
    AxisLine(image, c, o, x1, y0 + 1, x1, y1 - 1);
}

void FillRect(CImage32* image, const NRECT& r, TBpp32 c)
{
    image->Fill(r.x, r.y, r.width, r.height, c);
}

// An axis letter drawn as strokes (no font needed) in black on the opaque blue that the rasteriser
// keys out; without anti-aliasing, so that every pixel is either the key or the ink.
std::unique_ptr<CImage32> AxisLabel(char letter, double scale)
{
    // At scale 1 the label is 9 x 11, at tiny scales at least 5 x 6, so the strokes keep some room
    // inside the one-pixel margin.
    const int w = std::max(TruncInt(9 * scale), 5), h = std::max(TruncInt(11 * scale), 6);
    QImage q(w, h, QImage::Format_ARGB32);
    q.fill(QColor(0, 0, 255, 255));
    {
        // The inner block ends the painter before the pixels of q are read below.
        QPainter p(&q);
        p.setRenderHint(QPainter::Antialiasing, false);
        // The pen grows with the scale, rounded to the nearest pixel: 1.4 gives 1, 1.5 gives 2.
        p.setPen(QPen(QColor(0, 0, 0, 255), std::max(1, TruncInt(scale + 0.5))));
        // At scale 1: l = 1, r = 7, t = 1, b = 9, with the middle at (4, 5).
        const int l = 1, r = w - 2, t = 1, b = h - 2, mx = w / 2, my = h / 2;
        switch (letter) {
        case 'X':
            p.drawLine(l, t, r, b);
            p.drawLine(r, t, l, b);
            break;
        case 'Y':
            p.drawLine(l, t, mx, my);
            p.drawLine(r, t, mx, my);
            p.drawLine(mx, my, mx, b);
            break;
        default:
            p.drawLine(l, t, r, t);
            p.drawLine(r, t, l, b);
            p.drawLine(l, b, r, b);
            break;
        }
    }
    auto out = std::make_unique<CImage32>(w, h);
    // The guard holds the raw image pointer. That stays valid on return, because the image itself
    // lives on under the returned unique_ptr.
    CImageLockPixelGuard<CImage32> guard(out.get());
    for (int y = 0; y < out->Height(); ++y)
        for (int x = 0; x < out->Width(); ++x)
            out->PixelSet(x, y, TBpp32::FromWord(q.pixel(x, y)));
    return out;
}

} // namespace

CScene3DView::CScene3DView(CScene3D* scene_, double scale_)
    : scene(scene_), scale(scale_), viewImage(std::make_unique<CImageView>()),
      sceneImage(std::make_unique<CImage32>()), shadowImage(std::make_unique<CImage32>()),
      labelX(AxisLabel('X', scale_)), labelY(AxisLabel('Y', scale_)), labelZ(AxisLabel('Z', scale_))
{
    // The scene gets raw pointers to images this view owns, so the labels must not be replaced
    // later without handing over the new ones. A null scene is accepted.
    if (scene) {
        scene->labelX = labelX.get();
        scene->labelY = labelY.get();
        scene->labelZ = labelZ.get();
    }
}

// A label is taken back only while the scene still points to this view's image, so labels set
// since by another view on the same scene stay in place.
CScene3DView::~CScene3DView()
{
    if (!scene) return;
    // The scene may outlive the view: it must not keep pointers to the view's images.
    if (scene->labelX == labelX.get()) scene->labelX = nullptr;
    if (scene->labelY == labelY.get()) scene->labelY = nullptr;
    if (scene->labelZ == labelZ.get()) scene->labelZ = nullptr;
}

CCamera3D* CScene3DView::Camera() const
{
    return scene;
}

CObjects3DList* CScene3DView::Objects() const
{
    return scene ? scene->objects : nullptr;
}

// Null without a scene, without an object list, or when the list has no object at its active
// index; callers test for it.
CObject3D* CScene3DView::Active() const
{
    CObjects3DList* list = Objects();
    return list ? list->Get(list->active) : nullptr;
}

NRECT CScene3DView::ImgRect(int w, int h) const
{
    return FitRect(w, h, showRect.width, showRect.height);
}

void CScene3DView::OnResize(QPainter* painter, int w, int h)
{
    const NRECT r = ImgRect(w, h);
    // At least one pixel each way, so a collapsed widget still leaves images to draw into. The
    // shadow image must match the rendering, since both are blitted to the same place.
    sceneImage->Resize(std::max(r.width, 1), std::max(r.height, 1));
    shadowImage->Resize(sceneImage->Width(), sceneImage->Height());
    viewImage->Resize(std::max(w, 1), std::max(h, 1));
    UpdateView(painter);
}

void CScene3DView::UpdateView(QPainter* painter)
{
    const CObject3D* obj = Active();
    // The view image keeps its previous content in this case and is not painted. An active object
    // also implies a scene, which the code below relies on.
    if (!obj) return;

    viewImage->FillChecker(TBpp32::FromWord(0xffd0d0d0), TBpp32::FromWord(0xffe8e8e8), 8);
    sceneImage->Fill(kWhite);
    if (background) {
        CBltInfo<TBpp32> over(kBltNormalDA);
        over.opacity = 255;
        sceneImage->Blt(&over, 0, 0, background);
    }
    shadowImage->Fill(kRed);

    // The handlers change the aim point, angles and distance without calling SetAim themselves; it
    // has to run here, before the scene is drawn with the new pose.
    if (CCamera3D* cam = Camera()) cam->SetAim();
    const NRECT rect(0, 0, sceneImage->Width(), sceneImage->Height());
    scene->Rasterlize(sceneImage.get(), shadowImage.get(), &rect);

    // Each half is truncated separately: a view 801 wide and a rendering 640 wide give 400 - 320 =
    // 80. ObjectIndex undoes exactly this, so change both together.
    const int a = viewImage->Width() / 2 - sceneImage->Width() / 2;
    const int b = viewImage->Height() / 2 - sceneImage->Height() / 2;
    viewImage->Blt(a, b, sceneImage.get());
    // The shadows lie faintly over the picture; the red background of the shadow image is left out.
    CBltInfo<TBpp32> keyed(kBltKey);
    keyed.key = kRed;
    keyed.opacity = 16;
    viewImage->Blt(&keyed, a, b, shadowImage.get());

    // Comes after the blits, which would otherwise cover it.
    Frame(viewImage.get(), a + rect.x, b + rect.y, rect.width, rect.height, kBlack, 128);

    // The same condition as CanRotateX; keep the two in step, or tracks would show for objects
    // that refuse to turn.
    if (mode == ModeRotate && obj->type != Primitive3DCamera && !obj->IsStage()) DrawTracks(obj);
    Display(painter);
}

void CScene3DView::DrawTracks(const CObject3D* obj)
{
    CImage32* img = viewImage.get();
    // Ticks at the start, quarter, middle and three quarters of a track, the middle one longer. A
    // length of 180 puts them at 0, 45, 90 and 135.
    const auto ticks = [img](const NRECT& r, bool vertical) {
        const int len = vertical ? r.height : r.width;
        const int at[4] = {0, len / 4, len / 2, len * 3 / 4};
        for (int i = 0; i < 4; ++i) {
            const int n = i == 2 ? 6 : 4;
            if (vertical)
                AxisLine(img, kBlack, 128, r.x, r.y + at[i], r.x + n - 1, r.y + at[i]);
            else
                AxisLine(img, kBlack, 128, r.x + at[i], r.y, r.x + at[i], r.y + n - 1);
        }
    };

    const NRECT tx = RotateTrackX(), ty = RotateTrackY(), tz = RotateTrackZ();

    FillRect(img, tx, kWhite);
    ticks(tx, false);
    if (!obj->billboard) {
        // The full track length stands for 360 degrees with 0 in the middle. The minus mirrors the
        // one in OnMouseMove, so the mark follows the pointer: on a width of 180, ry = 90 degrees
        // puts it 45 pixels left of the centre.
        const int mx = tx.x + tx.width / 2 - TruncInt(tx.width * Deg(obj->ry) / 360);
        AxisLine(img, kRed, 255, mx, tx.y, mx, tx.y + tx.height - 1);
    }
    Frame(img, tx.x, tx.y, tx.width, tx.height, kBlack, 255);

    FillRect(img, ty, kWhite);
    ticks(ty, true);
    // No minus here: a positive rx lies below the centre, as the drag sets it.
    const int my = ty.y + ty.height / 2 + TruncInt(ty.height * Deg(obj->rx) / 360);
    AxisLine(img, kRed, 255, ty.x, my, ty.x + ty.width - 1, my);
    Frame(img, ty.x, ty.y, ty.width, ty.height, kBlack, 255);

    FillRect(img, tz, kWhite);
    ticks(tz, false);
    const int mz = tz.x + tz.width / 2 + TruncInt(tz.width * Deg(obj->rz) / 360);
    AxisLine(img, kRed, 255, mz, tz.y, mz, tz.y + tz.height - 1);
    Frame(img, tz.x, tz.y, tz.width, tz.height, kBlack, 255);

    // A billboard refuses turning about this axis, so its track has no mark and is darkened, last,
    // over the finished frame.
    if (obj->billboard) img->Fill(&tx, kBlack, 64);
}

void CScene3DView::Display(QPainter* painter)
{
    if (painter) viewImage->Display(painter, false);
}

int CScene3DView::ObjectIndex(int x, int y)
{
    if (!scene || !Objects()) return -1;
    // Has to be the same rectangle UpdateView renders with, or the pick would use another
    // projection than the picture.
    NRECT rect(0, 0, sceneImage->Width(), sceneImage->Height());
    // With the view 801 wide and the rendering 640 wide, x = 100 becomes 100 + 320 - 400 = 20.
    // Points beside the rendering give coordinates outside it.
    const int px = x + sceneImage->Width() / 2 - viewImage->Width() / 2;
    const int py = y + sceneImage->Height() / 2 - viewImage->Height() / 2;
    return scene->ObjectIndex(&rect, px, py);
}

void CScene3DView::OnMouseDown(QPainter* painter, int x, int y, int button_)
{
    button = button_;
    // Storing the press point first makes dx and dy zero in the OnMouseMove call that follows, so
    // the press shifts nothing by itself, while a press on a track already sets its angle.
    lastX = x;
    lastY = y;
    dragging = true;
    CObject3D* obj = Active();
    if (mode == ModeRotate) {
        if (button == kButtonRight) {
            // A right press on a track puts that angle back to 0.
            if (obj) {
                const bool onX = RotateTrackX().Inside(x, y), onY = RotateTrackY().Inside(x, y),
                           onZ = RotateTrackZ().Inside(x, y);
                if (onX) obj->ry = 0;
                if (onY) obj->rx = 0;
                if (onZ) obj->rz = 0;
                if (onX || onY || onZ) changed = true;
            }
        } else if (button == kButtonLeft) {
            // The flags are decided at the press alone, so a drag goes on when the pointer leaves
            // the track.
            dragRy = RotateTrackX().Inside(x, y);
            dragRx = RotateTrackY().Inside(x, y);
            dragRz = RotateTrackZ().Inside(x, y);
        } else {
            OnMouseMove(painter, x, y);
            return;
        }
    } else if (mode == ModeSelect && NoKeyDown()) {
        CObjects3DList* list = Objects();
        int index = ObjectIndex(x, y);
        if (list && index != list->active) {
            // Empty space selects the ground stage.
            if (index == -1) index = list->StageIndex();
            // Selecting does not set changed. The OnMouseMove call below fetches the active object
            // afresh and redraws with the new selection.
            if (list->Get(index)) list->SelectOnly(index);
        }
    }
    OnMouseMove(painter, x, y);
}

int CScene3DView::OnMouseMove(QPainter* painter, int x, int y)
{
    CObject3D* obj = Active();
    if (!dragging || !obj) return 0;
    const int dx = x - lastX, dy = y - lastY;
    int result = 0;

    // Tested on each move, not just at the press, so a mode switched during a drag stops the
    // turning and the move reports 3.
    const bool fixed = obj->type == Primitive3DCamera || obj->IsStage() || mode != ModeRotate;
    // The angle follows the pointer's offset from the track's centre, 90 pixels to half a turn.
    const auto angle = [](int offset) { return std::clamp(offset / 90.0 * kPi, -kPi, kPi); };
    if (dragRy) {
        const NRECT r = RotateTrackX();
        if (fixed || obj->billboard)
            result = 3;
        else {
            // Set from the pointer's position, not from dx, so small moves add up no error and the
            // angle stops at half a turn past the ends.
            obj->ry = -angle(x - (r.x + r.width / 2));
            changed = true;
            result = 1;
        }
    }
    if (dragRx) {
        const NRECT r = RotateTrackY();
        if (fixed)
            result = 3;
        else {
            obj->rx = angle(y - (r.y + r.height / 2));
            changed = true;
            result = 1;
        }
    }
    if (dragRz) {
        const NRECT r = RotateTrackZ();
        if (fixed)
            result = 3;
        else {
            obj->rz = angle(x - (r.x + r.width / 2));
            changed = true;
            result = 1;
        }
    }

    CCamera3D* cam = Camera();
    // The camera comes before the object: with Space or Alt held, a drag in move mode leaves the
    // object where it is. The camera branches signal through changed and leave result alone.
    if (cam && CameraKeyDown()) {
        if (button == kButtonRight) {
            const double step = correctAimMove(cam->distance);
            // The camera's sideways and upward directions, turned into world space about X first
            // and then Y; the order matters. With both angles 0 and distance 50 the step is 0.5,
            // so dx = 10 shifts ax by -5: the aim goes against the drag and the picture follows
            // the pointer.
            CVector3 u(-1, 0, 0), v(0, 1, 0);
            u.RotateArroundX(cam->rx);
            u.RotateArroundY(cam->ry);
            v.RotateArroundX(cam->rx);
            v.RotateArroundY(cam->ry);
            u.Mul(dx * step);
            v.Mul(dy * step);
            cam->ax += u.x + v.x;
            cam->ay += u.y + v.y;
            cam->az += u.z + v.z;
        } else {
            // Radians: a drag of 100 pixels turns the camera by 1, about 57 degrees.
            cam->ry -= 0.01 * dx;
            cam->rx -= 0.01 * dy;
        }
        changed = true;
    } else if (cam && ZoomKeyDown()) {
        const double step = correctZoomDrag(cam->distance);
        // Only the direction of dy counts; each move event zooms by one step, however far the
        // pointer went.
        if (dy > 0)
            Zoom(-step);
        else if (dy < 0)
            Zoom(step);
        changed = true;
    } else if (cam && mode == ModeMove && obj->type != Primitive3DCamera) {
        if (obj->IsStage())
            result = 3;
        else {
            // Rotates the screen drag by the camera's heading on the ground plane. With ry = 0 and
            // distance 200 the step is 0.25, so dx = 8 and dy = -8 pass (2, 2) to MovePos.
            const double c = std::cos(cam->ry), s = std::sin(cam->ry);
            const double step = correctObjectMove(cam->distance);
            // Dragging up moves the object away from the camera.
            if (button == kButtonRight)
                obj->MoveY(-dy * step);
            else
                obj->MovePos((dx * c + dy * s) * step, (dx * s - dy * c) * step);
            result = 2;
            changed = true;
        }
    }

    UpdateView(painter);
    // Makes the next dx and dy count from here; without it the whole drag so far would be added
    // again on each move.
    lastX = x;
    lastY = y;
    return result;
}

void CScene3DView::OnMouseUp(QPainter*, int, int, int)
{
    dragging = false;
    // Cleared with the drag, because a press outside rotate mode does not reset them.
    dragRy = dragRx = dragRz = false;
}

void CScene3DView::Zoom(double step)
{
    CCamera3D* cam = Camera();
    if (!cam) return;
    // The lower limit holds for wheel, keys and drags alike, since they all change the distance
    // through here.
    cam->distance = std::max(cam->distance + step, CCamera3D::kMinDistance);
    changed = true;
}

void CScene3DView::OnWheelDown(QPainter* painter)
{
    // The step comes from the distance before the change, so steps in and out may differ: 100 goes
    // to 90 by 10, and the way back adds 5.
    if (CCamera3D* cam = Camera()) Zoom(-correctAimDist(cam->distance));
    UpdateView(painter);
}

void CScene3DView::OnWheelUp(QPainter* painter)
{
    if (CCamera3D* cam = Camera()) Zoom(correctAimDist(cam->distance));
    UpdateView(painter);
}

void CScene3DView::OnKeyDown(QPainter* painter, int key)
{
    CObject3D* obj = Active();
    CCamera3D* cam = Camera();
    // Zooming by key needs an active object too, though it does not touch it.
    if (!obj || !cam) return;
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_Plus:
    case Qt::Key_Equal: // the unshifted plus key
        Zoom(-correctAimDist(cam->distance));
        UpdateView(painter);
        return;
    case Qt::Key_PageDown:
    case Qt::Key_Minus:
        Zoom(correctAimDist(cam->distance));
        UpdateView(painter);
        return;
    default:
        break;
    }

    const bool left = key == Qt::Key_Left, up = key == Qt::Key_Up, right = key == Qt::Key_Right,
               down = key == Qt::Key_Down;
    if (mode != ModeRotate || !(left || up || right || down)) return;
    // Steps land on the 15-degree grid; an angle off the grid first snaps to the neighbouring grid line in
    // the direction of the key. The remainder is taken downward so that negative angles step the same way.
    const auto step = [](int deg, bool plus, bool minus) {
        // The % of a negative number is negative in C++; adding 15 brings the remainder into 0 to
        // 14. For -20 it is 10, so plus gives -15 and minus -30; 50 goes to 60 or 45.
        const int r = ((deg % 15) + 15) % 15;
        if (plus) return deg + (r != 0 ? 15 - r : 15);
        if (minus) return deg - (r != 0 ? r : 15);
        return deg;
    };
    const int a = TruncInt(Deg(obj->rx)), b = TruncInt(Deg(obj->ry));
    // The stage and camera markers are not turned, as on the tracks.
    if (CanRotateX(obj)) {
        obj->rx = Rad(step(a, up, down));
        changed = true;
    }
    if (CanRotateY(obj)) {
        obj->ry = Rad(step(b, right, left));
        changed = true;
    }
    UpdateView(painter);
}

bool CScene3DView::NoKeyDown()
{
    return !IsKeydown(Qt::Key_Alt) && !IsKeydown(Qt::Key_Control) && !IsKeydown(Qt::Key_Space);
}

bool CScene3DView::CameraKeyDown() const
{
    const bool control = IsKeydown(Qt::Key_Control);
    // Control rules this out and ZoomKeyDown demands it, so the two are never true together.
    // cameraDrag stands in for Space here but not for zooming.
    return ((cameraDrag || IsKeydown(Qt::Key_Space)) && !control) || (IsKeydown(Qt::Key_Alt) && !control);
}

bool CScene3DView::ZoomKeyDown()
{
    return (IsKeydown(Qt::Key_Space) || IsKeydown(Qt::Key_Alt)) && IsKeydown(Qt::Key_Control);
}

// Also accepts a null object, which cannot be turned.
bool CScene3DView::CanRotateX(const CObject3D* obj) const
{
    return mode == ModeRotate && obj && !obj->IsStage() && obj->type != Primitive3DCamera;
}

bool CScene3DView::CanRotateY(const CObject3D* obj) const
{
    return CanRotateX(obj) && !obj->billboard;
}

bool CScene3DView::CanRotateZ(const CObject3D* obj) const
{
    return CanRotateX(obj);
}

// The lengths are scaled and truncated one by one, here and in RotateTrackY, so the two tracks
// meet at a corner at any scale. In a view 800 wide at scale 1 this one covers x 590 to 769 and y
// 10 to 29; the other starts at (770, 30).
NRECT CScene3DView::RotateTrackX() const
{
    const auto t = [this](double v) { return TruncInt(v * scale); };
    return NRECT(viewImage->Width() - t(10) - t(180) - t(20), t(10), t(180), t(20));
}

NRECT CScene3DView::RotateTrackY() const
{
    const auto t = [this](double v) { return TruncInt(v * scale); };
    return NRECT(viewImage->Width() - t(20) - t(10), t(20) + t(10), t(20), t(180));
}

NRECT CScene3DView::RotateTrackZ() const
{
    const auto t = [this](double v) { return TruncInt(v * scale); };
    return NRECT(t(10), viewImage->Height() - t(10) - t(20), t(180), t(20));
}

double CScene3DView::correctAimDist(double d)
{
    d = std::fabs(d);
    // Upper bounds are exclusive: a distance of exactly 10 already steps by 2.
    return d < 10     ? 1
           : d < 30   ? 2
           : d < 100  ? 5
           : d < 400  ? 10
           : d < 600  ? 15
           : d < 800  ? 20
           : d < 2000 ? 40
                      : 100;
}

double CScene3DView::correctAimMove(double d)
{
    d = std::fabs(d);
    return d < 10 ? 0.1 : d < 30 ? 0.25 : d < 100 ? 0.5 : d < 500 ? 1 : d < 1000 ? 2 : 5;
}

double CScene3DView::correctZoomDrag(double d)
{
    d = std::fabs(d);
    // Half the steps of correctAimDist over the same distance bands; a drag sends many events,
    // each worth one step.
    return d < 10     ? 0.5
           : d < 30   ? 1
           : d < 100  ? 2.5
           : d < 400  ? 5
           : d < 600  ? 7.5
           : d < 800  ? 10
           : d < 2000 ? 20
                      : 50;
}

double CScene3DView::correctObjectMove(double d)
{
    d = std::fabs(d);
    return d < 300 ? 0.25 : d < 1000 ? 1 : d < 3000 ? 2 : 5;
}

} // namespace vesk
