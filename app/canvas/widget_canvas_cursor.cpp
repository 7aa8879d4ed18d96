// The canvas widget's cursors: the image table with its hot spots, the choice per cursor kind, and the
// blank cursor behind a large brush-size circle.
#include <QPixmap>

#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/canvas/widget_canvas_host.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"

using namespace vesk;

namespace {

// Chooses and sets the canvas widget's mouse cursor. LoadCursorKV fills mCursors with one QCursor
// per table entry; CanvasCursorFor turns a cursor kind into either an image name or a Qt shape,
// and updateCursorForce looks the name up or applies the shape. updateCursor is the cheap entry,
// calling the forced one only when the kind or the mouse button state has changed. The table must
// be loaded before images can be shown, and the names given by CanvasCursorFor must match it
// exactly.
struct TCursorImage
{
    // Serves both as the key in mCursors and as the base name of the picture in the resources.
    const char* name;
    int x, y; // hot spot in 1x pixels
};

// Every image of the table. The brush family is listed in both hands; LoadCursorKV takes the one the
// right-handed setting asks for under the plain name.
constexpr TCursorImage kImages[] = {
    {"cursor_null", 0, 0},          {"cursor_brush", 0, 0},          {"cursor_brush_str", 0, 0},
    {"cursor_eraser", 1, 1},        {"cursor_brush_dis", 0, 0},      {"inv_cursor_brush", 7, 0},
    {"inv_cursor_brush_str", 7, 0}, {"inv_cursor_eraser", 12, 1},    {"inv_cursor_brush_dis", 17, 0},
    {"cursor_bucket", 4, 23},       {"cursor_cross", 8, 8},          {"cursor_grad", 0, 0},
    {"cursor_move", 11, 11},        {"cursor_moveselect", 11, 11},   {"cursor_rot", 11, 12},
    {"cursor_div", 0, 0},           {"cursor_select", 0, 0},         {"cursor_select_plus", 0, 0},
    {"cursor_select_minus", 0, 0},  {"cursor_select_and", 0, 0},     {"cursor_sellipse", 6, 6},
    {"cursor_sellipse_plus", 6, 6}, {"cursor_sellipse_minus", 6, 6}, {"cursor_sellipse_and", 6, 6},
    {"cursor_spolygon", 0, 0},      {"cursor_spolygon_plus", 0, 0},  {"cursor_spolygon_minus", 0, 0},
    {"cursor_spolygon_and", 0, 0},  {"cursor_srope", 5, 7},          {"cursor_srope_plus", 5, 7},
    {"cursor_srope_minus", 5, 7},   {"cursor_srope_and", 5, 7},      {"cursor_select_move", 0, 0},
    {"cursor_wand", 6, 7},          {"cursor_wand_plus", 6, 7},      {"cursor_wand_minus", 6, 7},
    {"cursor_wand_and", 6, 7},      {"cursor_spoit", 4, 26},         {"cursor_zoomin", 7, 7},
    {"cursor_zoomout", 7, 7},       {"cursor_layer", 0, 8},          {"cursor_layer_plus", 0, 8},
    {"cursor_layer_minus", 0, 8},
};

const char* const kBrushFamily[] = {"cursor_brush", "cursor_brush_str", "cursor_eraser", "cursor_brush_dis"};

// The operation suffixes of the selection families: new, add, subtract, intersect.
const char* const kOps[] = {"", "_plus", "_minus", "_and"};

// A filled name marks the result as an image; the arrow shape beside it is only a filler that
// updateCursorForce does not read.
TCanvasCursor Image(std::string name)
{
    return TCanvasCursor{std::move(name), Qt::ArrowCursor};
}

// The empty name is the sign by which updateCursorForce knows to use the shape.
TCanvasCursor Shape(Qt::CursorShape shape)
{
    return TCanvasCursor{std::string(), shape};
}

} // namespace

// Depends on its arguments alone. The hand is chosen here through the "inv_" prefix, which only
// the brush and eraser images take; LoadCursorKV loads both hands under their own names, so a
// changed hand setting needs no reload.
TCanvasCursor CanvasCursorFor(int kind, int anchorIndex, bool handDown, bool rightHanded)
{
    const std::string hand = rightHanded ? "" : "inv_";
    switch (kind) {
    case 1:
        return Shape(Qt::ForbiddenCursor);
    case 3:
        return Image("cursor_null");
    case 4:
        return Image(hand + "cursor_eraser");
    case 5:
    case 46:
        return Image("cursor_move");
    case 6:
        return Image("cursor_rot");
    case 7:
        return Shape(Qt::IBeamCursor);
    case 8:
        return Image("cursor_div");
    case 9:
        return Image("cursor_bucket");
    case 10:
        return Image("cursor_spoit");
    case 12:
        return Image("cursor_grad");
    case 13:
        return Image("cursor_cross");
    case 14:
        return Image(hand + "cursor_brush");
    case 15:
    case 16:
        return Image(hand + "cursor_brush_str");
    case 17:
        return Image(hand + "cursor_brush_dis");
    case 18:
    case 19:
        // The same two kinds show an open hand at rest and a closed one while dragging.
        return Shape(handDown ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    case 20:
        return Image("cursor_zoomin");
    case 21:
        return Image("cursor_zoomout");
    case 22:
        return Image("cursor_select");
    case 23:
        return Image("cursor_select_move");
    case 24:
    case 25:
    case 26:
        // The offset is 23 because kind 22 is the plain select cursor and 23 the move cursor, both
        // handled above. Kind 24 gives kOps[1], "_plus", and kind 26 gives kOps[3], "_and".
        return Image(std::string("cursor_select") + kOps[kind - 23]);
    case 47:
        return Image("cursor_moveselect");
    case 50:
        return Shape(Qt::SizeAllCursor);
    case 54:
        return Shape(Qt::SizeHorCursor);
    case 55:
        return Shape(Qt::SizeVerCursor);
    case 56:
        // Clearing bit 4 folds anchors 4 to 7 onto 0 to 3, so each such pair shares a resize
        // arrow: anchor 5 becomes 1 and shows the vertical one. Values outside 0 to 7, -1
        // included, fall to the plain arrow.
        switch (anchorIndex & ~4) {
        case 0:
            return Shape(Qt::SizeFDiagCursor);
        case 1:
            return Shape(Qt::SizeVerCursor);
        case 2:
            return Shape(Qt::SizeBDiagCursor);
        case 3:
            return Shape(Qt::SizeHorCursor);
        default:
            return Shape(Qt::ArrowCursor);
        }
    case 59:
        return Image("cursor_layer");
    case 60:
        return Image("cursor_layer_plus");
    case 61:
        return Image("cursor_layer_minus");
    default:
        break;
    }
    // Each of these families spans four consecutive kinds in the order of kOps. Kind 29 gives
    // kOps[2] and so "cursor_wand_minus". The range tests also keep the index within the four
    // suffixes.
    if (kind >= 27 && kind <= 30) return Image(std::string("cursor_wand") + kOps[kind - 27]);
    if (kind >= 31 && kind <= 34) return Image(std::string("cursor_srope") + kOps[kind - 31]);
    if (kind >= 35 && kind <= 38) return Image(std::string("cursor_spolygon") + kOps[kind - 35]);
    if (kind >= 39 && kind <= 42) return Image(std::string("cursor_sellipse") + kOps[kind - 39]);
    return Shape(Qt::ArrowCursor);
}

// Text for the debug log only: the number is always there, and a few kinds also get a readable
// name.
QString CursorStr(int kind)
{
    QString s = QString::number(kind);
    switch (kind) {
    case 5:
        return s + QStringLiteral(" (Move)");
    case 13:
        return s + QStringLiteral(" (Cross)");
    case 14:
        return s + QStringLiteral(" (Brush)");
    case 18:
        return s + QStringLiteral(" (Hand)");
    case 22:
        return s + QStringLiteral(" (Select)");
    default:
        return s;
    }
}

QCursor MyCursor(const QString& name, int hotX, int hotY)
{
    // The pictures are read from the Qt resources, so these have to be registered before the first
    // pixmap is loaded.
    NInitCanvasResources();
    const double mag = CDovid::UIMag();
    const QString base = QStringLiteral(":/images_cursor/") + name;
    // From a magnification of 2 the double-size picture is used and the hot spot grows with it:
    // (11, 12) at 2.0 becomes (22, 24). Below 2, for instance at 1.5, picture and hot spot both
    // stay at 1x.
    if (mag >= 2.0)
        return QCursor(QPixmap(base + QStringLiteral("_x2.png")), int(hotX * mag), int(hotY * mag));
    return QCursor(QPixmap(base + QStringLiteral(".png")), hotX, hotY);
}

void WidgetCanvas::LoadCursorKV()
{
    // Counts how often the table has been built. The old entries are dropped before the refill, so
    // a repeated call replaces them all.
    ++mCursorLoads;
    mCursors.clear();
    for (const TCursorImage& image : kImages)
        mCursors[image.name] = MyCursor(QString::fromLatin1(image.name), image.x, image.y);
}

void WidgetCanvas::updateCursorForce()
{
    if (!mCanvas) return;
    CDovidEvent* event = mCanvas->Event();
    const int k = event->Cursor();
    NCanvasAddDebug(QStringLiteral("updateCursorForce: ") + CursorStr(mCursorKind) + QStringLiteral(" -> ") +
                    CursorStr(k));
    // Kind and button state are stored before any return below, since updateCursor compares
    // against them to decide whether there is work.
    mCursorKind = k;
    mCursorMouseDown = event->Mouse()->MouseDown();

    if ((k == CursorEraser || k == CursorBrush || k == CursorBrushRuler) &&
        NCanvasSetting(TCanvasSetting::HideBrushCursor) && showBrushSize()) {
        const int d = brushSize();
        // The blank cursor is used unless the circle reaches 80 percent of both the width and the
        // height. In a 1000 by 600 widget a size of 700 is under 800 and hides the cursor; 850 is
        // under neither 800 nor 480, so the normal cursor stays.
        if (d < 0.8 * width() || d < 0.8 * height()) {
            setCursor(mCursors["cursor_null"]);
            return;
        }
    }
    // A pressed button alone is not enough: the closed hand also needs an active hand mode.
    const bool handDown = event->Mouse()->MouseDown() && event->Mouse()->HandMode() != 0;
    const TCanvasCursor c = CanvasCursorFor(k, event->AnchorInfo().vertex, handDown,
                                            mCanvas->Manager()->System()->rightHanded != 0);
    if (!c.image.empty()) {
        // A name absent from the table would quietly add a default cursor here instead of failing.
        setCursor(mCursors[c.image]);
        return;
    }
    setCursor(QCursor(c.shape));
    NCanvasAddDebug(QStringLiteral("setCursor (setShape): ") + CursorStr(k));
}

bool WidgetCanvas::updateCursor()
{
    if (!mCanvas) return false;
    CDovidEvent* event = mCanvas->Event();
    // Only the kind and the button state are compared. A change of brush size, widget size or hand
    // setting alone does not pass this test; updateCursorForce applies those.
    if (event->Cursor() == mCursorKind && event->Mouse()->MouseDown() == mCursorMouseDown) return false;
    updateCursorForce();
    return true;
}
