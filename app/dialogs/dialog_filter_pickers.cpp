/*
 * Draws the pickers' pictures into a work image and turns mouse positions into an angle or a
 * relative point. WidgetImageDir holds its own angle: a change redraws the picture and converts it
 * to a QImage, which painting then just copies. The point pickers write through references into
 * static pairs and draw their picture afresh at each paint. In both kinds a press starts a drag,
 * moves count while mPressed is set, and the release notifies the owner.
 */
#include "app/dialogs/dialog_filter_pickers.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/dialogs/dialog_filter_frame.h"
#include "app/glue/qt_image.h"
#include "engine/base/dovid.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/numbers.h"
#include "vesk/geometry/polygon.h"
#include "vesk/raster/line_draw.h"
#include "vesk/raster/polygon_fill.h"

using vesk::CDovid;
using vesk::CImage32;
using vesk::CVector2;
using vesk::TBpp32;

DialogFilterFrame* gDialogFilterLineRyusen = nullptr;
double WidgetLineConcentCenter::mMx = 0.5;
double WidgetLineConcentCenter::mMy = 0.5;
double WidgetLineRyusenDir::mMx = 0.5;
double WidgetLineRyusenDir::mMy = 0.5;

namespace {

// White is the ground and also the needle or arrow, so these look cut out of the grey disc.
constexpr TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFFu);
constexpr TBpp32 kDisc = TBpp32::FromWord(0xFFC0C0C0u);

// Halves away from zero.
int Round(double v)
{
    // The cast cuts toward zero, so the half is added on the value's own side: -2.5 becomes -3.0
    // and gives -3, 2.4 becomes 2.9 and gives 2.
    return int(v + (v < 0 ? -0.5 : 0.5));
}

// An anti-aliased disc as a fine polygon.
void FillDisc(CImage32& image, double cx, double cy, double r, TBpp32 c)
{
    if (r <= 0) return;
    // Four corners per pixel of radius keep the edges near 1.6 pixels: r = 67.5 gives 270 corners.
    // Small discs still get 32.
    const int n = std::max(32, int(r * 4));
    std::vector<CVector2<double>> points;
    points.reserve(n);
    for (int i = 0; i < n; ++i) {
        // The loop stops short of the full turn, so the first corner is not repeated.
        const double a = 2 * M_PI * i / n;
        points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    vesk::CPolygonInfo info;
    info.aa = 1;
    vesk::FillPolygon(&info, &image, points, c, 255);
}

// The corners rotated by the angle about the origin, then moved to the centre.
void FillTurned(CImage32& image, std::vector<CVector2<double>> corners, double a, int cx, int cy, TBpp32 c)
{
    const double cs = std::cos(a), sn = std::sin(a);
    // The vector is the function's own copy, and both new coordinates are computed from the old
    // ones before p is assigned. With y down a positive angle turns clockwise on screen: (1, 0)
    // turned by pi/2 becomes (0, 1), below the centre.
    for (auto& p : corners)
        p = {p.x * cs - p.y * sn + cx, p.x * sn + p.y * cs + cy};
    vesk::CPolygonInfo info;
    info.aa = 1;
    vesk::FillPolygon(&info, &image, corners, c, 255);
}

void FillWhite(CImage32& image)
{
    image.Fill(0, 0, image.Width(), image.Height(), kWhite, 255);
}

void Show(QWidget* widget, const CImage32& image)
{
    QImage shown(image.Width(), image.Height(), QImage::Format_ARGB32);
    vesk::SetQtImage(image, shown, 0);
    QPainter painter(widget);
    painter.drawImage(0, 0, shown);
}

// The relative-point rule: rounded, divided by the widget's size, clamped to the widget.
void RelativePoint(const QWidget* w, QMouseEvent* event, double& mx, double& my)
{
    const int x = Round(event->position().x()), y = Round(event->position().y());
    // A widget without width gives 0 instead of a division by zero. A drag may leave the widget:
    // in a width of 150, x = 75 gives 0.5, x = 180 is held at 1 and x = -10 at 0.
    mx = std::clamp(w->width() > 0 ? double(x) / w->width() : 0.0, 0.0, 1.0);
    my = std::clamp(w->height() > 0 ? double(y) / w->height() : 0.0, 0.0, 1.0);
}

} // namespace

void NDrawDirPicture(CImage32& image, double radians)
{
    const int w = image.Width(), cx = w / 2, cy = image.Height() / 2;
    FillWhite(image);
    FillDisc(image, cx, cy, 0.45 * w, kDisc);
    // The needle is symmetric about the centre, so an angle and its opposite look the same. At a
    // width of 150 it is 105 pixels long and 15 wide.
    FillTurned(image, {{0, -0.05 * w}, {0.35 * w, 0}, {0, 0.05 * w}, {-0.35 * w, 0}}, radians, cx, cy,
               kWhite);
}

void NDrawArrowPicture(CImage32& image, double radians)
{
    const int w = image.Width(), cx = w / 2, cy = image.Height() / 2;
    FillWhite(image);
    FillDisc(image, cx, cy, 0.45 * w, kDisc);
    // The tip lies twice as far from the centre as the back edge, which puts the triangle's
    // centroid on the turning point and makes the sense of the direction visible.
    FillTurned(image, {{-0.175 * w, -0.05 * w}, {0.35 * w, 0}, {-0.175 * w, 0.05 * w}}, radians, cx, cy,
               kWhite);
}

void NDrawCentrePicture(CImage32& image, double mx, double my)
{
    const int w = image.Width(), h = image.Height();
    FillWhite(image);
    const TBpp32 line = TBpp32::FromWord(0xFFA0A0A0u);
    vesk::DrawLine(&image, line, 255, w / 2, 0, w / 2, h);
    vesk::DrawLine(&image, line, 255, 0, h / 2, w, h / 2);
    const int x = int(mx * w), y = int(my * h);
    // The larger black disc goes first; the highlight disc over it leaves a dark ring around the
    // marker.
    FillDisc(image, x, y, CDovid::MagDouble(5), TBpp32::FromWord(0xFF000000u));
    FillDisc(image, x, y, CDovid::MagDouble(3), vesk::UIColorHighlight());
}

// The direction picker.

WidgetImageDir::WidgetImageDir(QWidget* parent) : QWidget(parent)
{
    // With tracking on, moves also arrive without a button held, so mouseMoveEvent has to test
    // mPressed.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const int side = int(150 * CDovid::UIMag());
    mView.Resize(side, side);
    // Also sets mSize, which sizeHint() returns, so it must run before a layout asks for the size.
    updateImage();
}

void WidgetImageDir::setDir(double radians)
{
    mDir = radians;
    updateImage();
    update();
}

void WidgetImageDir::updateDir(QMouseEvent* event)
{
    const int dx = Round(event->position().x()) - mView.Width() / 2;
    const int dy = Round(event->position().y()) - mView.Height() / 2;
    // The vertical distance comes first. In a 150-pixel view the pointer at (75, 120) gives dy =
    // 45 and dx = 0, which is pi/2, straight down.
    mDir = vesk::Atan3(dy, dx);
}

// Has to follow each change of mDir, because paintEvent shows mImage and does not look at the
// angle.
void WidgetImageDir::updateImage()
{
    NDrawDirPicture(mView, mDir);
    mImage = QImage(mView.Width(), mView.Height(), QImage::Format_ARGB32);
    vesk::SetQtImage(mView, mImage, 0);
    mSize = mImage.size();
}

void WidgetImageDir::mousePressEvent(QMouseEvent* event)
{
    updateDir(event);
    updateImage();
    update();
    mPressed = true;
}

void WidgetImageDir::mouseMoveEvent(QMouseEvent* event)
{
    if (!mPressed) return;
    updateDir(event);
    updateImage();
    update();
}

// The release reports the direction of the press or the last move; its own position is not applied.
void WidgetImageDir::mouseReleaseEvent(QMouseEvent*)
{
    // Cleared before the callback, so a move that arrives while it runs is not taken as a drag.
    mPressed = false;
    if (mCallback) mCallback(mDir);
}

void WidgetImageDir::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, mImage);
}

void WidgetImageDir::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mView.Resize(width(), height());
}

// The point pickers.

WidgetPointPicker::WidgetPointPicker(QWidget* parent, double& mx, double& my)
    : QWidget(parent), pointX(mx), pointY(my)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize WidgetPointPicker::sizeHint() const
{
    return QSize(CDovid::MagInt(150), CDovid::MagInt(150));
}

void WidgetPointPicker::updateMousePos(QMouseEvent* event)
{
    // The references lead to the class's static pair; other instances show the new point at their
    // next paint.
    RelativePoint(this, event, pointX, pointY);
}

void WidgetPointPicker::mousePressEvent(QMouseEvent* event)
{
    mPressed = true;
    updateMousePos(event);
    update();
}

void WidgetPointPicker::mouseMoveEvent(QMouseEvent* event)
{
    if (!mPressed) return;
    updateMousePos(event);
    update();
}

void WidgetPointPicker::mouseReleaseEvent(QMouseEvent* event)
{
    mPressed = false;
    // Unlike the direction picker, the release position counts, and it is stored before released()
    // so that the hook sees the final point.
    updateMousePos(event);
    update();
    released();
}

void WidgetPointPicker::paintEvent(QPaintEvent*)
{
    drawPicture();
    Show(this, mView);
}

void WidgetPointPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The pictures take their proportions from the work image, so it must match the widget for the
    // drawn point to lie under the pointer.
    mView.Resize(width(), height());
}

// The focus-line centre.

WidgetLineConcentCenter::WidgetLineConcentCenter(QWidget* parent) : WidgetPointPicker(parent, mMx, mMy) {}

void WidgetLineConcentCenter::drawPicture()
{
    NDrawCentrePicture(mView, mMx, mMy);
}

void WidgetLineConcentCenter::released()
{
    if (mCallback) mCallback();
}

// The speed-line direction.

WidgetLineRyusenDir::WidgetLineRyusenDir(QWidget* parent) : WidgetPointPicker(parent, mMx, mMy) {}

double WidgetLineRyusenDir::GetAngle()
{
    // The angle runs from the widget's middle to the point: (0.5, 1) gives the differences 0.5
    // down and 0 across, so pi/2.
    return vesk::Atan3(mMy - 0.5, mMx - 0.5);
}

void WidgetLineRyusenDir::ResetAngle()
{
    mMx = mMy = 0.5;
}

void WidgetLineRyusenDir::drawPicture()
{
    NDrawArrowPicture(mView, GetAngle());
}

void WidgetLineRyusenDir::released()
{
    if (gDialogFilterLineRyusen) gDialogFilterLineRyusen->UpdateChild();
}
