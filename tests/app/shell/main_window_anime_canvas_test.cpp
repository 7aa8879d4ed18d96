#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/shell/shell_globals.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine_animation.h"
#include "engine/view/view.h"
#include "tests/app/shell/layer_rows.h"
#include "tests/app/shell/painting_support.h"
#include "tests/engine/support/tile_fixture.h"

using namespace vesk;

namespace {

constexpr int kW = 320;
constexpr int kH = 40;
constexpr int kBand = 20; // each layer paints its own band of the canvas, 16 bands across

// Animation Mode's canvas after table changes: every layer paints its own vertical band in its own
// colour, so that one grab of the canvas widget tells which layers the canvas draws.
class AnimeCanvas : public vesk::test::PaintingWindow
{
protected:
    void SetUp() override
    {
        // Room for the whole document inside the canvas widget's margins beside the docks.
        w.resize(1400, 1000);
        QApplication::processEvents();
        Open(kW, kH);
        CDovidEngine* e = Engine();
        e->SetCheckerBG(false);
        e->SetBackgroundColor(TBpp32(0xFF, 0xFF, 0xFF, 0xFF));
        AM()->System()->onionBeneath = 0;
        Paint(e->LayerAt(0));
        if (Offered(ui->action_ViewZoom100)) {
            ASSERT_TRUE(Choose(ui->action_ViewZoom100));
        }
    }

    static uint32_t Colour(int band)
    {
        return 0xFF000000u | ((0x3F1F7Fu * uint32_t(band + 1) + 0x204060u) & 0xFFFFFFu);
    }
    // The next free band, painted on the layer.
    void Paint(CDovidLayer* l)
    {
        const int band = int(bands.size());
        ASSERT_LT(band, kW / kBand);
        bands[l->ID()] = band;
        vesk::test::FillRect(l->Img32(), NRECT(band * kBand, 0, kBand, kH), TBpp32::FromWord(Colour(band)));
        Engine()->SetLayerEdit(l);
        w.dovidUpdate(0xFFFFFF);
    }
    // Layer > Add, painted in a band of its own.
    CDovidLayer* Add()
    {
        EXPECT_TRUE(Choose(ui->action_LayerAddARGB));
        CDovidLayer* l = Engine()->ActiveLayer();
        Paint(l);
        return l;
    }
    void Frame(bool up)
    {
        Key(up ? Qt::Key_Up : Qt::Key_Down, Qt::ControlModifier);
        QApplication::processEvents();
    }

    // The top-level layer a layer belongs to, by the IDs its folders name.
    const CDovidLayer* Root(const CDovidLayer* l) const
    {
        for (int steps = 0; l && !l->NoParent() && steps < Engine()->LayerCount(); ++steps)
            l = Engine()->LayerTable().FindLayerByID(l->ParentID());
        return l;
    }

    // One grab of the canvas widget: every painted layer's band shows its colour exactly when the layer
    // belongs to the active layer's frame, or to the lowest frame while the first frame is always shown;
    // paper otherwise.
    // Each band's colour when the canvas draws exactly the layers of the active layer's frame, or of the
    // lowest frame while the first frame is always shown; paper for the others. owner: each band's layer.
    std::vector<uint32_t> Want(std::vector<int>* owner = nullptr) const
    {
        const CDovidEngine* e = Engine();
        std::vector<uint32_t> want(size_t(kW / kBand), 0xFFFFFFFFu);
        if (owner) owner->assign(want.size(), -1);
        const CDovidLayer* activeRoot = Root(e->ActiveLayer());
        EXPECT_NE(activeRoot, nullptr);
        const CDovidLayer* lowest = nullptr;
        for (int i = 0; i < e->LayerCount() && !lowest; ++i)
            if (e->LayerAt(i)->NoParent()) lowest = e->LayerAt(i);
        const bool background = e->Animation()->FirstFrameAlways();
        for (int i = 0; i < e->LayerCount(); ++i) {
            const CDovidLayer* l = e->LayerAt(i);
            const auto at = bands.find(l->ID());
            if (at == bands.end()) continue;
            const CDovidLayer* root = Root(l);
            const bool drawn = root == activeRoot || (background && root == lowest);
            want[size_t(at->second)] = drawn ? Colour(at->second) : 0xFFFFFFFFu;
            if (owner) (*owner)[size_t(at->second)] = i;
        }
        return want;
    }
    // The middle of a band in the canvas widget's logical pixels.
    QPointF BandCentre(int band) const
    {
        return vesk::test::ImageToWidget(canvas, QPointF(band * kBand + kBand / 2, kH / 2));
    }

    // One grab of the canvas widget: every painted layer's band shows what Want says.
    void Check(const std::string& where)
    {
        SCOPED_TRACE(where);
        CDovidEngine* e = Engine();
        canvas->onUpdateDirty();
        QApplication::processEvents();
        const QImage shot = canvas->grab().toImage();
        std::vector<int> owner;
        const std::vector<uint32_t> want = Want(&owner);
        for (int band = 0; band < kW / kBand; ++band) {
            const QPointF at = BandCentre(band);
            const uint32_t shown = shot.pixel(int(at.x()), int(at.y())) | 0xFF000000u;
            EXPECT_EQ(shown, want[size_t(band)])
                << "band " << band << " of layer " << owner[size_t(band)] << ", active layer "
                << e->ActiveIndex() << ", frame " << e->Animation()->ActiveFrame();
        }
    }
    // Ctrl+Down to the lowest frame and Ctrl+Up to the top one, the canvas checked at every frame.
    void Sweep(const std::string& where)
    {
        CDovidEngineAnimation* a = Engine()->Animation();
        const int frames = int(a->GetFrameLayerIndex().size());
        Check(where + ", at the start");
        for (int k = 0; k < frames && a->ActiveFrame() > 0; ++k) {
            Frame(false);
            Check(where + ", down to frame " + std::to_string(a->ActiveFrame()));
        }
        EXPECT_EQ(a->ActiveFrame(), 0) << where;
        for (int k = 0; k < frames && a->ActiveFrame() < frames - 1; ++k) {
            Frame(true);
            Check(where + ", up to frame " + std::to_string(a->ActiveFrame()));
        }
        EXPECT_EQ(a->ActiveFrame(), frames - 1) << where;
    }
    // Ctrl+Down or Ctrl+Up until the frame is active.
    void GoTo(int frame)
    {
        CDovidEngineAnimation* a = Engine()->Animation();
        for (int k = 0; k < Engine()->LayerCount() && a->ActiveFrame() != frame; ++k)
            Frame(a->ActiveFrame() < frame);
        ASSERT_EQ(a->ActiveFrame(), frame);
    }

    // The point on the Layer dock's row of a layer, x from the row's indent and dy from its middle, at the
    // list's scroll; with top set the list is first scrolled to show the row at its top.
    QPoint Row(int index, int x, int dy = 0, bool top = false)
    {
        WidgetLayerList* list = Man()->Layer()->list;
        vesk::test::TLayerRow row;
        EXPECT_TRUE(vesk::test::LayerRow(list, canvas->Canvas()->View(), index, row));
        if (top) list->barV->setValue(row.top);
        const QPoint p(row.indent + x, row.top - list->barV->value() + row.height / 2 + dy);
        EXPECT_TRUE(p.y() >= 0 && p.y() < list->height()) << "row " << index << " is not on show";
        return p;
    }
    // A click on a layer's name in the Layer dock: the layer becomes active.
    void ClickName(int index)
    {
        QTest::mouseClick(Man()->Layer()->list, Qt::LeftButton, Qt::NoModifier, Row(index, 130, 0, true));
        QApplication::processEvents();
        ASSERT_EQ(Engine()->ActiveIndex(), index);
    }
    // A layer's row dragged by its name in steps onto another layer's row, dy from its middle; the list
    // scrolled to show the upper of the two rows at its top.
    void DragRow(int from, int onto, int dy)
    {
        WidgetLayerList* list = Man()->Layer()->list;
        Row(std::max(from, onto), 130, 0, true);
        const QPoint start = Row(from, 130), end = Row(onto, 130, dy);
        QTest::mousePress(list, Qt::LeftButton, Qt::NoModifier, start);
        const int step = end.y() < start.y() ? -10 : 10;
        for (int y = start.y(); step < 0 ? y > end.y() : y < end.y(); y += step)
            QTest::mouseMove(list, QPoint(start.x(), y));
        QTest::mouseMove(list, end);
        QTest::mouseRelease(list, Qt::LeftButton, Qt::NoModifier, end);
        QApplication::processEvents();
    }

    std::map<int, int> bands; // layer ID to band
};

// Every table change that a cache of the layers' frames would have to follow, each followed by a sweep of
// Ctrl+Down and Ctrl+Up through every frame: the canvas always draws exactly the active frame's layers.
TEST_F(AnimeCanvas, ShowsTheActiveFramesLayersAfterEveryTableChange)
{
    CDovidEngine* e = Engine();
    // Raster frames 0-3.
    for (int k = 0; k < 3; ++k)
        Add();
    ASSERT_TRUE(Choose(ui->action_AnimeMode));
    if (e->Animation()->ShowOnion()) {
        ASSERT_TRUE(Choose(ui->action_AnimeOnionNextPrev));
    }
    ASSERT_FALSE(e->Animation()->ShowOnion());
    Sweep("raster frames");

    // A folder frame of two layers over frame 1.
    GoTo(1);
    ASSERT_TRUE(Choose(ui->action_LayerAddFolder));
    CDovidLayer* folder = e->ActiveLayer();
    ASSERT_TRUE(folder->IsFolder());
    const int folderID = folder->ID();
    CDovidLayer* inner = Add();
    ASSERT_EQ(inner->ParentID(), folderID);
    ASSERT_EQ(Add()->ParentID(), folderID);
    ASSERT_EQ(e->Animation()->GetFrameLayerIndex().size(), size_t(5));
    Check("a folder frame added, its layer active");
    Sweep("a folder frame");

    // A folder frame of one layer at the bottom, once the raster frame 0 under it is deleted.
    GoTo(0);
    ASSERT_TRUE(Choose(ui->action_LayerAddFolder));
    const int bottomID = e->ActiveLayer()->ID();
    ASSERT_EQ(Add()->ParentID(), bottomID);
    GoTo(0);
    ASSERT_FALSE(e->ActiveLayer()->IsFolder());
    ASSERT_TRUE(Choose(ui->action_LayerRemove));
    ASSERT_EQ(e->FindLayerIndexByID(bottomID), 1);
    Sweep("a folder frame at the bottom");

    // A frame added above frame 3, removed, and brought back by Undo.
    GoTo(3);
    Add();
    ASSERT_EQ(e->Animation()->ActiveFrame(), 4);
    Check("a frame added");
    Sweep("a frame added");
    GoTo(4);
    ASSERT_TRUE(Choose(ui->action_LayerRemove));
    Check("the frame removed");
    Sweep("the frame removed");
    ASSERT_TRUE(Choose(ui->action_EditUndo));
    ASSERT_EQ(e->Animation()->GetFrameLayerIndex().size(), size_t(6));
    Sweep("the removal undone");

    // The top frame dragged in the Layer dock onto the upper third of the row two below: it moves under
    // the frame below it.
    const int row = Man()->Layer()->list->model.RowHeight();
    const int topID = e->LayerAt(e->LayerCount() - 1)->ID();
    const int thirdID = e->LayerAt(e->LayerCount() - 3)->ID();
    DragRow(e->LayerCount() - 1, e->LayerCount() - 3, -row / 3);
    ASSERT_EQ(e->LayerAt(e->LayerCount() - 2)->ID(), topID) << "the drag did not move the top frame";
    ASSERT_EQ(e->LayerAt(e->LayerCount() - 3)->ID(), thirdID);
    ASSERT_TRUE(e->FindLayerByID(topID)->NoParent());
    Sweep("a frame moved");
    ASSERT_TRUE(Choose(ui->action_EditUndo));
    ASSERT_EQ(e->LayerAt(e->LayerCount() - 1)->ID(), topID);
    Sweep("the move undone");
    ASSERT_TRUE(Choose(ui->action_EditRedo));
    ASSERT_EQ(e->LayerAt(e->LayerCount() - 2)->ID(), topID);
    Sweep("the move redone");

    // The raster frame under the upper folder frame dragged just below the folder's lowest layer, into the
    // folder: the active layer keeps its index and the table its size, but the frames change.
    const int under = e->FindLayerIndexByID(folderID) - 3;
    const int underID = e->LayerAt(under)->ID();
    ASSERT_TRUE(e->LayerAt(under)->NoParent() && e->LayerAt(under + 1)->ParentID() == folderID);
    ClickName(under);
    Check("the frame under the folder clicked");
    DragRow(under, under + 1, row / 4);
    ASSERT_EQ(e->LayerAt(under)->ID(), underID);
    ASSERT_EQ(e->LayerAt(under)->ParentID(), folderID) << "the drag did not move the layer into the folder";
    ASSERT_EQ(e->ActiveIndex(), under);
    Sweep("a frame moved into the folder frame above it");
    ASSERT_TRUE(Choose(ui->action_EditUndo));
    ASSERT_TRUE(e->FindLayerByID(underID)->NoParent());
    Sweep("the move into the folder undone");

    // A layer of the upper folder frame made active in the dock, then deleted.
    ClickName(e->FindLayerIndexByID(inner->ID()));
    Sweep("a folder frame's layer clicked");
    ClickName(e->FindLayerIndexByID(inner->ID()));
    ASSERT_TRUE(Choose(ui->action_LayerRemove));
    Sweep("a folder frame's layer removed");

    // The first frame, the bottom folder, always shown beneath the others.
    ASSERT_TRUE(Choose(ui->action_AnimeOnionBase));
    ASSERT_TRUE(e->Animation()->FirstFrameAlways());
    Sweep("the first frame always shown");
    // The raster frame over the bottom folder dragged onto the lowest part of the folder's layer's row:
    // it becomes the first frame.
    GoTo(1);
    const int movedID = e->ActiveLayer()->ID();
    ASSERT_EQ(e->ActiveIndex(), 2);
    DragRow(2, 0, row / 2 - 3);
    ASSERT_EQ(e->LayerAt(0)->ID(), movedID) << "the drag did not reach the bottom";
    ASSERT_TRUE(e->LayerAt(0)->NoParent());
    Sweep("a raster frame moved to the bottom, always shown");
    ASSERT_TRUE(Choose(ui->action_AnimeOnionBase));
    ASSERT_FALSE(e->Animation()->FirstFrameAlways());
    Sweep("the first frame no longer always shown");
}

// At every frame of raster and folder frames, the Eyedropper clicked on the canvas over each layer's band
// takes the colour the canvas shows there: the active frame's layer's, never another frame's.
TEST_F(AnimeCanvas, TheEyedropperTakesTheActiveFramesColour)
{
    CDovidEngine* e = Engine();
    Add();
    Add();
    // A folder frame of two layers on top.
    ASSERT_TRUE(Choose(ui->action_LayerAddFolder));
    const int folderID = e->ActiveLayer()->ID();
    ASSERT_EQ(Add()->ParentID(), folderID);
    ASSERT_EQ(Add()->ParentID(), folderID);
    ASSERT_TRUE(Choose(ui->action_AnimeMode));
    if (e->Animation()->ShowOnion()) {
        ASSERT_TRUE(Choose(ui->action_AnimeOnionNextPrev));
    }
    const int frames = int(e->Animation()->GetFrameLayerIndex().size());
    ASSERT_EQ(frames, 4);
    ASSERT_TRUE(Choose(ui->action_ToolSpoit));
    CDovidControl* control = AM()->Control();
    control->spoitSource = 0;
    control->spoitRadius = 0;
    control->spoitTransparent = false;

    for (int f = 0; f < frames; ++f) {
        GoTo(f);
        const std::string at = "frame " + std::to_string(f);
        Check(at + ", the canvas");
        const std::vector<uint32_t> want = Want();
        for (int band = 0; band < kW / kBand; ++band) {
            // A colour no band has, so that every click must set it.
            control->SetColor(TBpp32::FromWord(0xFF010203u));
            const QPointF p = BandCentre(band);
            vesk::test::MouseStroke(canvas, p, p, 0);
            QApplication::processEvents();
            EXPECT_EQ(control->Color().Word(), want[size_t(band)])
                << at << ", the eyedropper on band " << band;
        }
        ASSERT_EQ(e->Animation()->ActiveFrame(), f) << "the eyedropper changed the frame";
    }
}

} // namespace
