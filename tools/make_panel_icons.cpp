// Writes the icons of the reference window's and the 3D scene editor's tool bars that the resources lack,
// each at 20 and at 40 pixels ("_x2"):
//
//     make_panel_icons app/resources/images
//
// Every icon is drawn from fixed shapes in grey on transparency, so every run writes the same pixels; run
// it again after a change to the shapes and commit its output.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Shapes on a 1 x 1 square; the painter is scaled to the icon size.
using TDraw = std::function<void(QPainter&)>;

// name has no size suffix or extension: one entry becomes icon_copy.png and icon_copy_x2.png, both
// through the same draw.
struct TIcon
{
    const char* name;
    TDraw draw;
};

// The left arrow sweeps counterclockwise from 30 degrees over the top to the bottom at 270; the
// right one mirrors it, from 150 by -240 degrees. The head sits at the side of the circle and
// points down, the way the sweep runs there.
void Arrow(QPainter& g, bool left)
{
    QPainterPath arc;
    // Starts the path on the arc; arcTo alone would first draw a line from the origin.
    arc.arcMoveTo(QRectF(0.2, 0.2, 0.6, 0.6), left ? 30 : 150);
    arc.arcTo(QRectF(0.2, 0.2, 0.6, 0.6), left ? 30 : 150, left ? 240 : -240);
    // The painter has no pen, so the stroke brings its own in the brush's colour. Its width scales
    // with the icon: 0.1 is 2 pixels at size 20 and 4 at 40.
    g.strokePath(arc, QPen(g.brush(), 0.1));
    const double x = left ? 0.22 : 0.78;
    QPolygonF head;
    head << QPointF(x - 0.14, 0.42) << QPointF(x + 0.14, 0.42) << QPointF(x, 0.6);
    head.translate(0, -0.12);
    g.drawPolygon(head);
}

// The closed outline plus three inner edges that meet at (0.5, 0.48), stroked as one path so that
// a half-transparent cube has no darker crossings.
void Cube(QPainter& g)
{
    QPainterPath p;
    p.moveTo(0.5, 0.12);
    p.lineTo(0.85, 0.3);
    p.lineTo(0.85, 0.72);
    p.lineTo(0.5, 0.9);
    p.lineTo(0.15, 0.72);
    p.lineTo(0.15, 0.3);
    p.closeSubpath();
    p.moveTo(0.15, 0.3);
    p.lineTo(0.5, 0.48);
    p.lineTo(0.85, 0.3);
    p.moveTo(0.5, 0.48);
    p.lineTo(0.5, 0.9);
    g.strokePath(p, QPen(g.brush(), 0.07));
}

void Plane(QPainter& g)
{
    QPolygonF p;
    p << QPointF(0.3, 0.3) << QPointF(0.92, 0.3) << QPointF(0.7, 0.72) << QPointF(0.08, 0.72);
    g.drawPolygon(p);
}

// The triangle's tip touches the body at half its height, 0.32 + 0.42 / 2 = 0.53.
void Camera(QPainter& g)
{
    g.drawRoundedRect(QRectF(0.08, 0.32, 0.6, 0.42), 0.06, 0.06);
    QPolygonF lens;
    lens << QPointF(0.68, 0.53) << QPointF(0.92, 0.36) << QPointF(0.92, 0.7);
    g.drawPolygon(lens);
}

// A small plus centred on (0.76, 0.16), drawn over the shape that an add icon has painted first.
void Plus(QPainter& g)
{
    g.drawRect(QRectF(0.72, 0.04, 0.08, 0.24));
    g.drawRect(QRectF(0.64, 0.12, 0.24, 0.08));
}

const TIcon kIcons[] = {
    {"icon_file",
     [](QPainter& g) {
         g.drawRect(QRectF(0.2, 0.1, 0.6, 0.8));
         // Clear cuts the next bars out of the sheet down to transparency; the brush colour plays
         // no part.
         g.setCompositionMode(QPainter::CompositionMode_Clear);
         g.drawRect(QRectF(0.45, 0.3, 0.1, 0.4));
         g.drawRect(QRectF(0.3, 0.45, 0.4, 0.1));
     }},
    {"ref_random",
     [](QPainter& g) {
         g.drawRoundedRect(QRectF(0.15, 0.15, 0.7, 0.7), 0.1, 0.1);
         g.setCompositionMode(QPainter::CompositionMode_Clear);
         for (const QPointF c : {QPointF(0.32, 0.32), QPointF(0.5, 0.5), QPointF(0.68, 0.68)})
             g.drawEllipse(c, 0.07, 0.07);
     }},
    {"icon_zoomfit",
     [](QPainter& g) {
         const double s = 0.25, w = 0.08;
         for (const QPointF c :
              {QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.1, 0.9), QPointF(0.9, 0.9)}) {
             // c is the bracket's outer corner and the arms must run inward. For (0.9, 0.1) dx is
             // -0.25, so the horizontal arm covers x 0.65 to 0.9 and y 0.1 to 0.18.
             const double dx = c.x() < 0.5 ? 0 : -s, dy = c.y() < 0.5 ? 0 : -s;
             g.drawRect(QRectF(c.x() + dx, c.y() + (c.y() < 0.5 ? 0 : -w), s, w));
             g.drawRect(QRectF(c.x() + (c.x() < 0.5 ? 0 : -w), c.y() + dy, w, s));
         }
         g.drawRect(QRectF(0.32, 0.32, 0.36, 0.36));
     }},
    {"icon_rotate_left", [](QPainter& g) { Arrow(g, true); }},
    {"icon_rotate_right", [](QPainter& g) { Arrow(g, false); }},
    {"icon_reset",
     [](QPainter& g) {
         g.drawRect(QRectF(0.1, 0.46, 0.8, 0.08));
         g.drawRect(QRectF(0.46, 0.15, 0.08, 0.7));
     }},
    {"icon_inversion",
     [](QPainter& g) {
         QPolygonF a, b;
         a << QPointF(0.44, 0.15) << QPointF(0.44, 0.85) << QPointF(0.08, 0.85);
         b << QPointF(0.56, 0.15) << QPointF(0.56, 0.85) << QPointF(0.92, 0.85);
         g.drawPolygon(a);
         g.strokePath(
             [&] {
                 QPainterPath p;
                 p.addPolygon(b);
                 // addPolygon leaves the path open; without this the slanted edge would be
                 // missing.
                 p.closeSubpath();
                 return p;
             }(),
             QPen(g.brush(), 0.06));
     }},
    {"icon_copy",
     [](QPainter& g) {
         g.drawRect(QRectF(0.1, 0.1, 0.5, 0.6));
         g.drawRect(QRectF(0.4, 0.3, 0.5, 0.6));
     }},
    {"3d_add_camera", [](QPainter& g) { Camera(g); }},
    {"3d_add_box",
     [](QPainter& g) {
         Cube(g);
         Plus(g);
     }},
    {"3d_add_plane",
     [](QPainter& g) {
         Plane(g);
         Plus(g);
     }},
    {"3d_select",
     [](QPainter& g) {
         QPolygonF p;
         p << QPointF(0.25, 0.1) << QPointF(0.25, 0.8) << QPointF(0.42, 0.64) << QPointF(0.55, 0.9)
           << QPointF(0.65, 0.85) << QPointF(0.52, 0.6) << QPointF(0.75, 0.6);
         g.drawPolygon(p);
     }},
    {"3d_move",
     [](QPainter& g) {
         g.drawRect(QRectF(0.46, 0.15, 0.08, 0.7));
         g.drawRect(QRectF(0.15, 0.46, 0.7, 0.08));
         for (int k = 0; k < 4; ++k) {
             // Each head starts from the unrotated painter, or the angles would add up. k = 0
             // points up with its tip at (0.5, 0.04), k = 1 points right.
             g.save();
             g.translate(0.5, 0.5);
             g.rotate(90 * k);
             QPolygonF head;
             head << QPointF(-0.14, -0.3) << QPointF(0.14, -0.3) << QPointF(0, -0.46);
             g.drawPolygon(head);
             g.restore();
         }
     }},
    {"3d_rotate",
     [](QPainter& g) {
         Arrow(g, false);
         g.drawEllipse(QPointF(0.5, 0.5), 0.08, 0.08);
     }},
    {"3d_merge_canvas",
     [](QPainter& g) {
         g.drawRect(QRectF(0.1, 0.55, 0.8, 0.35));
         // Set after the slab, so only the cube is half transparent.
         g.setOpacity(0.5);
         Cube(g);
     }},
    {"3d_ground",
     [](QPainter& g) {
         g.drawRect(QRectF(0.1, 0.82, 0.8, 0.08));
         g.drawRect(QRectF(0.3, 0.4, 0.4, 0.36));
         QPolygonF head;
         head << QPointF(0.36, 0.12) << QPointF(0.64, 0.12) << QPointF(0.5, 0.32);
         g.drawPolygon(head);
     }},
};

bool Write(const TIcon& icon, const QString& folder, int size, const QString& suffix)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter must end before the image is saved.
        QPainter g(&image);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(96, 96, 96));
        // Maps the unit square onto the whole image; pen widths scale along with it.
        g.scale(size, size);
        icon.draw(g);
    }
    return image.save(folder + QLatin1Char('/') + QLatin1String(icon.name) + suffix + QStringLiteral(".png"),
                      "PNG");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ICON_FOLDER\n", argv[0]);
        return 2;
    }
    // The platform plugin is chosen while QGuiApplication is constructed, so this has to be set
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The 40-pixel file is tried only after the 20-pixel one succeeded; the first failure ends the
    // run with 1 and leaves earlier files in place.
    for (const TIcon& icon : kIcons)
        if (!Write(icon, folder, 20, QString()) || !Write(icon, folder, 40, QStringLiteral("_x2"))) return 1;
    return 0;
}
