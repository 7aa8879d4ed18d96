// Writes the tip images of the built-in image brushes and the icons of the brush dock's button bar:
//
//     make_brush_tips resources/images_brush app/brush/icons
//
// Every image is drawn from fixed shapes in black on transparency (the icons in grey), so every run writes
// the same pixels; run it again after a change to the shapes and commit its output.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979323846;

using TDraw = std::function<void(QPainter&, double s)>;

// The corners alternate between the outer and the inner radius, each kPi / points further round.
// -kPi / 2 is straight up because y grows downward: with 5 points the first tip is at the top and
// the next, inner corner lies 36 degrees clockwise.
QPainterPath Star(double cx, double cy, double outer, double inner, int points)
{
    QPainterPath p;
    for (int i = 0; i < points * 2; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double a = -kPi / 2 + kPi * i / points;
        const QPointF q(cx + r * std::cos(a), cy + r * std::sin(a));
        if (i == 0)
            p.moveTo(q);
        else
            p.lineTo(q);
    }
    p.closeSubpath();
    return p;
}

// Two cubic curves, down the right side and back up the left, mirrored about s * 0.5. A positive
// bend moves the upper control points outward: 0.15 puts them at 1.1 s and -0.1 s, yet the curve
// itself stays inside the image.
QPainterPath Leaf(double s, double bend)
{
    QPainterPath p;
    p.moveTo(s * 0.5, s * 0.05);
    p.cubicTo(s * (0.95 + bend), s * 0.3, s * 0.85, s * 0.75, s * 0.5, s * 0.95);
    p.cubicTo(s * 0.15, s * 0.75, s * (0.05 - bend), s * 0.3, s * 0.5, s * 0.05);
    return p;
}

// A thin stem with leaves alternating right and left. Each leaf only touches the stem: on the
// right it spans 0.52 s to 0.78 s and the stem ends at 0.52 s. Real overlap would leave holes,
// since a QPainterPath fills by the odd-even rule by default.
QPainterPath Stalk(double s, int leaves)
{
    QPainterPath p;
    p.addRect(QRectF(s * 0.48, s * 0.05, s * 0.04, s * 0.9));
    for (int i = 0; i < leaves; ++i) {
        // Spreads the leaves from 0.2 s to 0.8 s, so 3 leaves sit at 0.2, 0.5 and 0.8. The max
        // keeps a single leaf from dividing by zero.
        const double y = s * (0.2 + 0.6 * i / std::max(1, leaves - 1));
        const double side = i % 2 == 0 ? 1 : -1;
        p.addEllipse(QPointF(s * 0.5 + side * s * 0.15, y), s * 0.13, s * 0.05);
    }
    return p;
}

// One PNG to write. draw gets size as its s and multiplies its coordinates by it; pen, brush and
// antialiasing are already set by Write.
struct TImage
{
    const char* file;
    int size;
    TDraw draw;
};

const TImage kTips[] = {
    {"bb_hirafude_rnd.png", 128,
     [](QPainter& g, double s) {
         // The overlapping ellipses run from 0.1 s to 0.9 s; the sine of a fixed step shifts them
         // up and down unevenly but the same on every run.
         for (int i = 0; i < 24; ++i)
             g.drawEllipse(QPointF(s * (0.1 + 0.8 * i / 23.0), s * 0.5 + s * 0.12 * std::sin(i * 1.7)),
                           s * 0.06, s * 0.3);
     }},
    {"bb_leaf.png", 128, [](QPainter& g, double s) { g.drawPath(Leaf(s, 0)); }},
    {"bb_leaf2.png", 128, [](QPainter& g, double s) { g.drawPath(Leaf(s, 0.15)); }},
    {"bb_flower.png", 128,
     [](QPainter& g, double s) {
         for (int i = 0; i < 6; ++i) {
             const double a = kPi * i / 3;
             g.drawEllipse(QPointF(s * (0.5 + 0.25 * std::cos(a)), s * (0.5 + 0.25 * std::sin(a))), s * 0.18,
                           s * 0.18);
         }
     }},
    {"bb_particle.png", 64,
     [](QPainter& g, double s) { g.drawEllipse(QPointF(s / 2, s / 2), s * 0.2, s * 0.2); }},
    {"bb_star.png", 128, [](QPainter& g, double s) { g.drawPath(Star(s / 2, s / 2, s * 0.48, s * 0.2, 5)); }},
    {"bb_star2.png", 128,
     [](QPainter& g, double s) { g.drawPath(Star(s / 2, s / 2, s * 0.48, s * 0.12, 4)); }},
    {"bb_star3.png", 128,
     [](QPainter& g, double s) { g.drawPath(Star(s / 2, s / 2, s * 0.48, s * 0.3, 8)); }},
    {"bb_stalk.png", 128, [](QPainter& g, double s) { g.drawPath(Stalk(s, 3)); }},
    {"bb_stalk2.png", 128, [](QPainter& g, double s) { g.drawPath(Stalk(s, 5)); }},
    {"bb_stalk3.png", 128, [](QPainter& g, double s) { g.drawPath(Stalk(s, 7)); }},
    {"bb_arrow.png", 128,
     [](QPainter& g, double s) {
         QPainterPath p;
         p.moveTo(s * 0.05, s * 0.4);
         p.lineTo(s * 0.6, s * 0.4);
         p.lineTo(s * 0.6, s * 0.2);
         p.lineTo(s * 0.95, s * 0.5);
         p.lineTo(s * 0.6, s * 0.8);
         p.lineTo(s * 0.6, s * 0.6);
         p.lineTo(s * 0.05, s * 0.6);
         p.closeSubpath();
         g.drawPath(p);
     }},
    {"bb_ramen.png", 128,
     [](QPainter& g, double s) {
         // drawChord counts sixteenths of a degree counterclockwise from three o'clock, so 180 to
         // 360 degrees is the lower half, with its flat edge at 0.5 s where the bars end.
         g.drawChord(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8), 180 * 16, 180 * 16);
         for (int i = 0; i < 4; ++i)
             g.drawRect(QRectF(s * (0.2 + 0.15 * i), s * 0.1, s * 0.03, s * 0.4));
     }},
    {"bb_kestvormel.png", 128,
     [](QPainter& g, double s) {
         g.drawEllipse(QPointF(s / 2, s / 2), s * 0.45, s * 0.45);
         // Clear erases what later shapes cover, whatever the brush colour, so the solid shape has
         // to come first. The mode needs no reset because the painter lives for one image.
         g.setCompositionMode(QPainter::CompositionMode_Clear);
         g.drawPath(Star(s / 2, s / 2, s * 0.3, s * 0.12, 5));
     }},
    {"bb_kestvormel2.png", 128,
     [](QPainter& g, double s) {
         g.drawRoundedRect(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8), s * 0.2, s * 0.2);
         g.setCompositionMode(QPainter::CompositionMode_Clear);
         g.drawEllipse(QPointF(s / 2, s / 2), s * 0.2, s * 0.2);
     }},
    {"bb_kestvormel3.png", 128,
     [](QPainter& g, double s) {
         for (int i = 0; i < 3; ++i)
             g.drawEllipse(QPointF(s * (0.25 + 0.25 * i), s * (0.35 + 0.15 * (i % 2))), s * 0.15, s * 0.15);
     }},
};

const TImage kIcons[] = {
    {"icon_shop.png", 40,
     [](QPainter& g, double s) {
         g.drawRect(QRectF(s * 0.15, s * 0.35, s * 0.7, s * 0.5));
         // The upper half of the ellipse, whose flat edge meets the top of the box at 0.35 s.
         g.drawChord(QRectF(s * 0.3, s * 0.1, s * 0.4, s * 0.5), 0, 180 * 16);
     }},
    {"icon_file.png", 40,
     [](QPainter& g, double s) {
         g.drawRect(QRectF(s * 0.2, s * 0.1, s * 0.6, s * 0.8));
         g.setCompositionMode(QPainter::CompositionMode_Clear);
         g.drawRect(QRectF(s * 0.45, s * 0.3, s * 0.1, s * 0.4));
         g.drawRect(QRectF(s * 0.3, s * 0.45, s * 0.4, s * 0.1));
     }},
    {"icon_folder.png", 40,
     [](QPainter& g, double s) {
         g.drawRect(QRectF(s * 0.1, s * 0.3, s * 0.8, s * 0.55));
         g.drawRect(QRectF(s * 0.1, s * 0.2, s * 0.35, s * 0.15));
     }},
    {"icon_copy.png", 40,
     [](QPainter& g, double s) {
         g.drawRect(QRectF(s * 0.1, s * 0.1, s * 0.5, s * 0.6));
         g.drawRect(QRectF(s * 0.4, s * 0.3, s * 0.5, s * 0.6));
     }},
    {"icon_trash.png", 40,
     [](QPainter& g, double s) {
         g.drawRect(QRectF(s * 0.25, s * 0.3, s * 0.5, s * 0.6));
         g.drawRect(QRectF(s * 0.15, s * 0.18, s * 0.7, s * 0.08));
         g.drawRect(QRectF(s * 0.4, s * 0.1, s * 0.2, s * 0.08));
     }},
};

// Returns false when the PNG can't be saved, for example because the folder doesn't exist.
bool Write(const TImage& t, const QString& folder, QColor color)
{
    QImage image(t.size, t.size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is saved.
        QPainter g(&image);
        g.setRenderHint(QPainter::Antialiasing);
        // The default pen would add an outline around the shapes.
        g.setPen(Qt::NoPen);
        g.setBrush(color);
        t.draw(g, t.size);
    }
    return image.save(folder + QLatin1Char('/') + QLatin1String(t.file), "PNG");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TIP_FOLDER ICON_FOLDER\n", argv[0]);
        return 2;
    }
    // Has to come before QGuiApplication, whose constructor picks the platform plugin; offscreen
    // works without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The first failure ends the run with 1; files written before it stay.
    for (const TImage& t : kTips)
        if (!Write(t, QString::fromLocal8Bit(argv[1]), Qt::black)) return 1;
    for (const TImage& t : kIcons)
        if (!Write(t, QString::fromLocal8Bit(argv[2]), QColor(96, 96, 96))) return 1;
    return 0;
}
