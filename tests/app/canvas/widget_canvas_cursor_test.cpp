/*
 * Follows a cursor from its kind number to what the canvas widget shows. The first tests check the
 * plain mapping from kind, anchor index, button state and handedness to an image name or a system
 * shape, and then the loading of an image with its hot spot. The later ones let a canvas choose
 * its own kind and check when it applies a new cursor. The UI magnification, the main services and
 * the brush size outlive a single canvas, so a test that changes them puts the old values back.
 */
#include <gtest/gtest.h>

#include <QPixmap>

#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "tests/app/canvas/canvas_widget_fixture.h"

using namespace vesk;

namespace {

// One expected result: either a named image or, where the image is null, a system shape. In rows
// with an image the shape is only a filler and is not compared.
struct TKindCase
{
    int kind;
    const char* image; // null: the shape
    Qt::CursorShape shape;
};

// Restores the UI magnification a test changed.
struct MagScope
{
    // Read when the object is created, so the scope has to be declared before the first change of
    // the magnification.
    double old = CDovid::UIMag();
    ~MagScope() { CDovid::SetUIMag(old); }
};

} // namespace

TEST(CanvasCursor, KindTable)
{
    const TKindCase cases[] = {
        {0, nullptr, Qt::ArrowCursor},
        {1, nullptr, Qt::ForbiddenCursor},
        {2, nullptr, Qt::ArrowCursor},
        {3, "cursor_null", Qt::ArrowCursor},
        {4, "cursor_eraser", Qt::ArrowCursor},
        {5, "cursor_move", Qt::ArrowCursor},
        {6, "cursor_rot", Qt::ArrowCursor},
        {7, nullptr, Qt::IBeamCursor},
        {8, "cursor_div", Qt::ArrowCursor},
        {9, "cursor_bucket", Qt::ArrowCursor},
        {10, "cursor_spoit", Qt::ArrowCursor},
        {12, "cursor_grad", Qt::ArrowCursor},
        {13, "cursor_cross", Qt::ArrowCursor},
        {14, "cursor_brush", Qt::ArrowCursor},
        {15, "cursor_brush_str", Qt::ArrowCursor},
        {16, "cursor_brush_str", Qt::ArrowCursor},
        {17, "cursor_brush_dis", Qt::ArrowCursor},
        {18, nullptr, Qt::OpenHandCursor},
        {19, nullptr, Qt::OpenHandCursor},
        {20, "cursor_zoomin", Qt::ArrowCursor},
        {21, "cursor_zoomout", Qt::ArrowCursor},
        {22, "cursor_select", Qt::ArrowCursor},
        {23, "cursor_select_move", Qt::ArrowCursor},
        {24, "cursor_select_plus", Qt::ArrowCursor},
        {25, "cursor_select_minus", Qt::ArrowCursor},
        {26, "cursor_select_and", Qt::ArrowCursor},
        {27, "cursor_wand", Qt::ArrowCursor},
        {30, "cursor_wand_and", Qt::ArrowCursor},
        {31, "cursor_srope", Qt::ArrowCursor},
        {33, "cursor_srope_minus", Qt::ArrowCursor},
        {35, "cursor_spolygon", Qt::ArrowCursor},
        {36, "cursor_spolygon_plus", Qt::ArrowCursor},
        {39, "cursor_sellipse", Qt::ArrowCursor},
        {42, "cursor_sellipse_and", Qt::ArrowCursor},
        {46, "cursor_move", Qt::ArrowCursor},
        {47, "cursor_moveselect", Qt::ArrowCursor},
        {50, nullptr, Qt::SizeAllCursor},
        {54, nullptr, Qt::SizeHorCursor},
        {55, nullptr, Qt::SizeVerCursor},
        {59, "cursor_layer", Qt::ArrowCursor},
        {60, "cursor_layer_plus", Qt::ArrowCursor},
        {61, "cursor_layer_minus", Qt::ArrowCursor},
    };
    for (const TKindCase& c : cases) {
        const TCanvasCursor got = CanvasCursorFor(c.kind, 0, false, true);
        // A null image is turned into an empty string first, because a string cannot be compared
        // with a null pointer.
        EXPECT_EQ(got.image, c.image ? c.image : "") << c.kind;
        if (!c.image) {
            EXPECT_EQ(got.shape, c.shape) << c.kind;
        }
    }
    // These numbers select neither an image nor a special shape and fall back to the arrow. The -1
    // is what a canvas holds before its first update.
    for (int kind : {11, 43, 44, 45, 48, 49, 51, 52, 53, 57, 58, 62, -1}) {
        const TCanvasCursor got = CanvasCursorFor(kind, 0, false, true);
        EXPECT_TRUE(got.image.empty()) << kind;
        EXPECT_EQ(got.shape, Qt::ArrowCursor) << kind;
    }
    // The third argument is the pressed state, which closes the open hand of both kinds.
    EXPECT_EQ(CanvasCursorFor(18, 0, true, true).shape, Qt::ClosedHandCursor);
    EXPECT_EQ(CanvasCursorFor(19, 0, true, true).shape, Qt::ClosedHandCursor);
}

// The transform corner takes its shape from the anchor index with bit 2 cleared.
TEST(CanvasCursor, TransformCornerByAnchorIndex)
{
    const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                      Qt::SizeHorCursor};
    // Anchors four apart share a shape: index 5 becomes 5 & 3 = 1, the vertical arrow, just like
    // index 1.
    for (int index = 0; index < 8; ++index)
        EXPECT_EQ(CanvasCursorFor(56, index, false, true).shape, shapes[index & 3]) << index;
    // The range is checked before bit 2 is dropped. Masking alone would turn 9 into 1 and give the
    // vertical arrow instead of the plain one.
    for (int index : {-1, 8, 9, 100})
        EXPECT_EQ(CanvasCursorFor(56, index, false, true).shape, Qt::ArrowCursor) << index;
}

TEST(CanvasCursor, LeftHandedUsesTheMirroredBrushImages)
{
    EXPECT_EQ(CanvasCursorFor(14, 0, false, false).image, "inv_cursor_brush");
    EXPECT_EQ(CanvasCursorFor(15, 0, false, false).image, "inv_cursor_brush_str");
    EXPECT_EQ(CanvasCursorFor(4, 0, false, false).image, "inv_cursor_eraser");
    EXPECT_EQ(CanvasCursorFor(17, 0, false, false).image, "inv_cursor_brush_dis");
    // The bucket keeps its ordinary image for the left hand too.
    EXPECT_EQ(CanvasCursorFor(9, 0, false, false).image, "cursor_bucket");
}

// Below a magnification of 2 the 1x image and hot spot; from 2 on the "_x2" image with the hot spot scaled
// by the magnification itself.
TEST(CanvasCursor, ImageAndHotSpotByMagnification)
{
    // Pixmaps and cursors need a running GUI application, unlike the plain mapping tested above.
    vesk::test::GlueApp();
    MagScope scope;
    const struct
    {
        double mag;
        int side, hotX, hotY;
    } cases[] = {{1.0, 32, 4, 26}, {1.5, 32, 4, 26}, {2.0, 64, 8, 52}, {3.0, 64, 12, 78}};
    // At 3.0 the hot spot is (4 * 3, 26 * 3) = (12, 78), while the image stays the 64 pixel one.
    // At 1.5 neither the image nor the hot spot is scaled.
    for (const auto& c : cases) {
        CDovid::SetUIMag(c.mag);
        const QCursor cursor = MyCursor(QStringLiteral("cursor_spoit"), 4, 26);
        EXPECT_EQ(cursor.pixmap().width(), c.side) << c.mag;
        EXPECT_EQ(cursor.hotSpot(), QPoint(c.hotX, c.hotY)) << c.mag;
    }
    // The loop ends at 3.0 and the scope restores the old value only at the end of the test, so
    // 1.0 is set here to get the hot spot unscaled.
    CDovid::SetUIMag(1.0);
    EXPECT_EQ(MyCursor(QStringLiteral("inv_cursor_brush"), 7, 0).hotSpot(), QPoint(7, 0));
}

TEST(CanvasCursor, DebugNames)
{
    EXPECT_EQ(CursorStr(5), "5 (Move)");
    EXPECT_EQ(CursorStr(13), "13 (Cross)");
    EXPECT_EQ(CursorStr(14), "14 (Brush)");
    EXPECT_EQ(CursorStr(18), "18 (Hand)");
    EXPECT_EQ(CursorStr(22), "22 (Select)");
    // A number without a name is printed alone, with no brackets.
    EXPECT_EQ(CursorStr(-1), "-1");
}

using WidgetCanvasCursor = vesk::test::CanvasWidgetTest;

// The first update always applies a cursor; later ones only when the kind or the button state changed.
TEST_F(WidgetCanvasCursor, UpdateAppliesOnlyChanges)
{
    auto w = NewCanvas(false);
    EXPECT_EQ(w->CursorKind(), -1);
    EXPECT_TRUE(w->updateCursor());
    const int kind = w->CursorKind();
    // Which kind comes out depends on the current tool, so the test asks only that one has been
    // chosen.
    EXPECT_GE(kind, 0);
    EXPECT_FALSE(w->updateCursor());
    // The state is set directly, without a mouse event. Pressing and releasing each count as a
    // change.
    w->Canvas()->Event()->Mouse()->SetMouseDown(true);
    EXPECT_TRUE(w->updateCursor());
    w->Canvas()->Event()->Mouse()->SetMouseDown(false);
    EXPECT_TRUE(w->updateCursor());
}

namespace {

// A main window's services with the hide-brush-cursor setting on.
class HidingServices : public CMainServices
{
public:
    QWidget* asWidget() override { return nullptr; }
    WidgetCanvas* AC() override { return nullptr; }
    void dovidUpdate(int) override {}
    bool isMenuForbidden() override { return false; }
    void endFloating(bool) override {}
    void AfterInitChild0(WidgetCanvas*, const std::wstring&) override {}
    void AfterInitChildNonQvz(WidgetCanvas*, const std::wstring&) override {}
    void AfterUndoRedo() override {}
    void AfterEditLayer() override {}
    void addDebug(const QString&) override {}
    void addBench(const QString&) override {}
    void beginBench() override {}
    void endBench(const QString&, uint64_t&) override {}
    bool hideBrushCursor() override { return true; }
};

// True if every pixel is fully transparent. A cursor with a system shape has no pixmap, so its
// image is null; the loops then find nothing, and the final check keeps it from passing as blank.
bool Blank(const QCursor& c)
{
    const QImage image = c.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return !image.isNull();
}

} // namespace

// While the brush-size circle shows and covers less than 80 % of the width or the height, the brush
// cursor is blank; a circle over 80 % of both brings the brush image back.
TEST_F(WidgetCanvasCursor, BrushCursorHidesBehindASmallCircle)
{
    CMainServices* old = MainServices();
    HidingServices services;
    NSetMainServices(&services);
    auto w = NewCanvas(false);
    // With sides of 100 and a zoom of 1.0, the brush size reads directly as a percentage of the
    // width and of the height.
    w->resize(100, 100);
    w->show();
    QApplication::processEvents();
    AM()->Tool()->SetBrushPen();
    AM()->System()->brushSizeShown = 1;
    CBrushInfo* brush = AM()->Control()->BrushInfo();
    const double oldSize = brush->Size();
    w->Canvas()->View()->Info()->SetZoom(1.0);
    // The pointer state is set by hand, as no real pointer moves over the widget.
    w->Canvas()->View()->SetCursorInside(true);
    w->Canvas()->Event()->Mouse()->current = {60, 60};
    w->mPointerMoved = true;
    // Without a visible circle the brush cursor would have no reason to hide, so the checks below
    // depend on this.
    ASSERT_TRUE(w->showBrushSize());

    brush->SetSize(20, true);
    // The forced update is needed because a new brush size changes neither the kind nor the button
    // state, the two things the ordinary update looks at.
    w->updateCursorForce();
    ASSERT_EQ(w->CursorKind(), 14);
    EXPECT_TRUE(Blank(w->cursor()));

    // 85 is over 80 % of both sides, as it must be: falling short on just one side would keep the
    // cursor blank.
    brush->SetSize(85, true); // 85 of 100 x 100
    w->updateCursorForce();
    EXPECT_FALSE(Blank(w->cursor()));
    EXPECT_EQ(w->cursor().hotSpot(), QPoint(0, 0));

    brush->SetSize(oldSize, true);
    // The services object is local to this test, so the global pointer must be set back before it
    // is destroyed.
    NSetMainServices(old);
}
