// A canvas for the input controller's tests: a 256 x 256 document with one layer of each kind (two of
// them larger than the canvas at offset -128), a windowless view that can be turned and mirrored, a
// settable clock, held keys (key sequence and live modifiers), a tablet record, the stroke engine with a
// hard round pen, and recorders of undo labels, time-lapse calls, event compression and dirty rectangles.
//
// Layers, bottom to top (find them by name with Index): "1bit"; "8bit" (384 x 384 at -128, -128);
// "16bit" (grey); "64bit" (384 x 384 at -128, -128); "pen"; "vector"; "child" (32-bit, inside
// "folder"); "folder"; "32bit" (with a layer mask, the active layer at the start).
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/base/dovid.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/input/event_brush.h"
#include "engine/input/event_mouse.h"
#include "engine/input/key_state.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/undo/undo_data.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "platform/keystate/keystate.h"
#include "tests/engine/support/undo_fixture.h"
#include "vesk/core/key_state.h"

namespace vesk::test {

// A clock tests set by hand; the controller reads it through a plain function pointer.
struct InputClock
{
    // One instance for the whole program, because a plain function pointer cannot carry an object;
    // tests running in one process share it, and each new fixture sets it back to 1000.
    static inline std::atomic<uint64_t> now{1000};
    static uint64_t Read() { return now.load(); }
    static void Set(uint64_t t) { now.store(t); }
    static void Advance(uint64_t ms) { now.fetch_add(ms); }
};

// Lists the time-lapse calls as short texts ("stroke 10,20,0.5", "end 10,20,0", "end", ...).
class RecorderTimelapse : public CTimelapseLog
{
public:
    // Texts in the order the calls arrive. Nothing here empties the list, so a test that looks at
    // one action clears it first or counts from its size.
    std::vector<std::string> calls;
    // to_string writes six decimals; the loop drops trailing zeros and stops at the point, which
    // then goes as well. 0.5 gives "0.500000" and then "0.5"; 100 gives "100.000000", "100." and
    // "100", its own zeros untouched.
    static std::string N(double v)
    {
        std::string s = std::to_string(v);
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
    void BrushStroke(double x, double y, double p, const CDovidControl*) override
    {
        calls.push_back("stroke " + N(x) + "," + N(y) + "," + N(p));
    }
    // Without a point the coordinates are left out, so whatever the arguments hold then cannot
    // upset a comparison.
    void StrokeEnd(bool hasPoint, double x, double y, double p) override
    {
        calls.push_back(hasPoint ? "end " + N(x) + "," + N(y) + "," + N(p) : "end");
    }
    // Keeps the kind and the number of points only; the other arguments are dropped, so two shapes
    // of different size can give the same text.
    void ShapeDraw(int kind, double, double, double, double, double, double, double, const TPoints& points,
                   uint32_t, const CDovidControl*) override
    {
        calls.push_back("shape " + std::to_string(kind) + " " + std::to_string(points.size()));
    }
    void FillLasso(const TPoints& points, uint32_t, const CDovidControl*) override
    {
        calls.push_back("lasso fill " + std::to_string(points.size()));
    }
    void SelectPolygon(const TPoints& points, int op, bool) override
    {
        calls.push_back("select polygon " + std::to_string(points.size()) + " op " + std::to_string(op));
    }
    void SelectLasso(const TPoints& points, int op) override
    {
        calls.push_back("select lasso " + std::to_string(points.size()) + " op " + std::to_string(op));
    }
    void LayerSelected(const std::vector<int>& ids) override
    {
        calls.push_back("layers selected " + std::to_string(ids.size()));
    }
    void LiquifyCommitted() override { calls.push_back("liquify"); }
    // Every other kind of the log, so that a "nothing logged" check sees all of them.
    static std::string I(int64_t v) { return std::to_string(v); }
    void LayerReordered(int below, int moved, int parent) override
    {
        calls.push_back("layer reordered " + I(below) + "," + I(moved) + "," + I(parent));
    }
    void LayerDupulicate() override { calls.push_back("layer duplicate"); }
    void LayersRemoved() override { calls.push_back("layers removed"); }
    void LayerCombineInFolder() override { calls.push_back("layer combine"); }
    void LayerFolderOpenChanged(int id, bool open) override
    {
        calls.push_back("folder open " + I(id) + " " + I(open));
    }
    void TextFromBalloon(int kind, double x, double y, const CTextBalloon&, const std::string& text) override
    {
        calls.push_back("text " + I(kind) + " " + N(x) + "," + N(y) + " " + text);
    }
    void LayerActivated(int id) override { calls.push_back("layer activated " + I(id)); }
    void UndoCommitted() override { calls.push_back("undo"); }
    void RedoCommitted() override { calls.push_back("redo"); }
    void CutCommitted(bool whole) override { calls.push_back("cut " + I(whole)); }
    void CopyCommitted() override { calls.push_back("copy"); }
    void SelectAllCommitted() override { calls.push_back("select all"); }
    void DeselectCommitted() override { calls.push_back("deselect"); }
    void SelectInverseCommitted() override { calls.push_back("select inverse"); }
    void LayerCreated(int type, int ref) override
    {
        calls.push_back("layer created " + I(type) + "," + I(ref));
    }
    void LayerRenamed(int id, const std::string& name) override
    {
        calls.push_back("layer renamed " + I(id) + " " + name);
    }
    // The colour is printed as an unsigned decimal: 0xFF000000 comes out as 4278190080, since 64
    // bits hold it without a sign change.
    void LayerFillCommitted(uint32_t color) override { calls.push_back("layer fill " + I(color)); }
    void LayerMergedDown() override { calls.push_back("merged down"); }
    void LayerMergedSelected() override { calls.push_back("merged selected"); }
    void LayerClear() override { calls.push_back("layer clear"); }
    void LayerVisibilityChanged(bool on) override { calls.push_back("visible " + I(on)); }
    void LayerOpacityChanged(int v) override { calls.push_back("opacity " + I(v)); }
    void LayerBlendModeChanged(int v) override { calls.push_back("blend " + I(v)); }
    void LayerClippingChanged(bool on) override { calls.push_back("clipping " + I(on)); }
    void LayerProtectAlphaChanged(bool on) override { calls.push_back("protect alpha " + I(on)); }
    void LayerLockedChanged(bool on) override { calls.push_back("locked " + I(on)); }
    void LayerReferenceChanged(int id) override { calls.push_back("reference " + I(id)); }
    void LayerEffectChanged(int a, int b, int c, int d) override
    {
        calls.push_back("effect " + I(a) + "," + I(b) + "," + I(c) + "," + I(d));
    }
    void LayerMaskChanged(int v, bool flag) override { calls.push_back("mask " + I(v) + " " + I(flag)); }
    void LayerOperationChanged(int a, int b) override { calls.push_back("operation " + I(a) + "," + I(b)); }
    void BackgroundColorChanged(uint32_t c) override { calls.push_back("background colour " + I(c)); }
    void BackgroundVisibilityChanged(bool on) override { calls.push_back("background visible " + I(on)); }
    void MirrorChanged(bool on) override { calls.push_back("mirror " + I(on)); }
    void CanvasResize(int a, int b, int c, int d, int f, bool flag) override
    {
        calls.push_back("canvas resize " + I(a) + "," + I(b) + "," + I(c) + "," + I(d) + "," + I(f) + " " +
                        I(flag));
    }
    // The two flags and the last number are not recorded, so changes to them alone give the same
    // text.
    void ToolChanged(int a, int b, int c, bool, bool, int) override
    {
        calls.push_back("tool " + I(a) + "," + I(b) + "," + I(c));
    }
    void BrushAlignChanged(const BrushAlignChangedData& d) override
    {
        calls.push_back("align " + I(d.kind) + " " + I(d.enabled));
    }
    void BrushSymmetryChanged(const BrushSymmetryChangedData& d) override
    {
        calls.push_back("symmetry " + I(d.kind) + " " + I(d.enabled));
    }
    void FilterBrightness(double a, double b) override { calls.push_back("brightness " + N(a) + "," + N(b)); }
    void FilterHSV(double h, double s, double v) override
    {
        calls.push_back("hsv " + N(h) + "," + N(s) + "," + N(v));
    }
    void FilterGaussBlur(double r) override { calls.push_back("gauss " + N(r)); }
    void FilterUnsharpMask(double a, double b) override { calls.push_back("unsharp " + N(a) + "," + N(b)); }
    void FilterChromaticAberration(double a, double b) override
    {
        calls.push_back("aberration " + N(a) + "," + N(b));
    }
    void SelectRect(double, double, double, double, double, double, double, int op) override
    {
        calls.push_back("select rect op " + I(op));
    }
    void SelectEllipse(double, double, double, double, double, double, double, int op) override
    {
        calls.push_back("select ellipse op " + I(op));
    }
    void SelectSuperEllipse(double, double, double, double, double, double, double, double, int op) override
    {
        calls.push_back("select super op " + I(op));
    }
    void SelectWand(int x, int y, int op, const CDovidControl*) override
    {
        calls.push_back("wand " + I(x) + "," + I(y) + " op " + I(op));
    }
    void SelectMove(int dx, int dy) override { calls.push_back("select move " + I(dx) + "," + I(dy)); }
    void TransformFromFloating(const CDovidViewFloating*, int filter) override
    {
        calls.push_back("transform " + I(filter));
    }
    void TransformMove(const CDovidViewFloating*) override { calls.push_back("transform move"); }
    void FillBucket(int x, int y, uint32_t, const CDovidControl*) override
    {
        calls.push_back("bucket " + I(x) + "," + I(y));
    }
    void FillLassoFast(const TPoints& points, uint32_t, const CDovidControl*, const TPoints& ex) override
    {
        calls.push_back("lasso fill fast " + I(int64_t(points.size())) + " " + I(int64_t(ex.size())));
    }
    void Gradient(double x0, double y0, double x1, double y1, const CDovidControl*) override
    {
        calls.push_back("gradient " + N(x0) + "," + N(y0) + "," + N(x1) + "," + N(y1));
    }
    void FilterGradientMap(const CGradMapMaker&, const CDovidControl*) override
    {
        calls.push_back("gradient map");
    }
    void PasteCommitted(const CImage32*, int type, int x, int y) override
    {
        calls.push_back("paste " + I(type) + " " + I(x) + "," + I(y));
    }
    void ImageLayerAdded(const CImage32*) override { calls.push_back("image layer"); }
    void TextLayerRasterized(int v, const CImageTile<CImage32, 128>&) override
    {
        calls.push_back("text rasterized " + I(v));
    }
    void LayerMoveCommitted(int dx, int dy) override { calls.push_back("layer move " + I(dx) + "," + I(dy)); }
};

// Owns the whole object graph that an input test drives. The engine is built on param, view and
// undo on the engine, and the event controller on view, undo, control and tablet, so the order of
// the members matters: C++ builds them from top to bottom and destroys them in reverse. The
// controller is the exception, made in the constructor body and deleted first in the destructor.
// Tests send events to it and then read the recorders.
class InputFixture
{
public:
    static constexpr int kSide = 256;
    static constexpr uint64_t kShift = CDovidKeyState::kShift;
    static constexpr uint64_t kControl = CDovidKeyState::kControl;
    static constexpr uint64_t kAlt = CDovidKeyState::kAlt;
    static constexpr uint64_t kSpace = CDovidKeyState::kSpace;

    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView view{&e};
    CDovidUndo undo{&e};
    CTablet tablet;
    kv::CFakeKeyState modifiers{0};
    RecorderTimelapse lapse;
    RecorderView undoView; // for CDovidUndoAct::UndoRedo
    CDovidEvent* event = nullptr;

    InputFixture()
    {
        // Clock, select option and key table are shared state that outlives a fixture, so they are
        // reset before the document is set up; an earlier test may have left them changed.
        InputClock::Set(1000);
        CDovid::SetSelectSubAlt(false);
        KeyEventClear();
        e.Initialize(kSide, kSide, kLayer1Bpp);
        // The first layer comes from Initialize at index 0; it needs its name here because
        // BuildLayers adds the others on top and names just those.
        e.LayerAt(0)->SetName(L"1bit");
        BuildLayers();
        e.AddSelect(kSide, kSide);
        // Attached only after the layers are built, so the list does not fill with the setup's own
        // layer calls.
        e.Timelapse().SetLog(&lapse);
        view.Resize(kSide, kSide);
        SetView(0, false);
        UsePen(8);
        event = new CDovidEvent(&view, &undo, &param.control, &tablet);
        event->SetClock(&InputClock::Read);
        // Comes last, since the edit copies have to match the layer the test starts on.
        Activate(L"32bit");
    }
    ~InputFixture()
    {
        // The controller goes first, while the view, undo, control and tablet it was given still
        // exist.
        delete event;
        // lapse is declared after e and so dies before it; without this the engine would be left
        // with a pointer to a destroyed log.
        e.Timelapse().SetLog(nullptr);
        KeyEventClear();
        CDovid::SetSelectSubAlt(false);
    }
    // The members hold addresses of each other and event is deleted in the destructor, so a copy
    // would point into the old fixture and delete the controller twice.
    InputFixture(const InputFixture&) = delete;
    InputFixture& operator=(const InputFixture&) = delete;

    // Shortcuts.
    CDovidControl& Control() { return param.control; }
    CDovidTool& Tool() { return param.tool; }
    CDovidAlign& Align() { return param.align; }
    CDovidSystem& System() { return param.system; }
    CDovidEventBrush& Driver() { return *event->Brush(); }
    CDovidEventMouse& Mouse() { return *event->Mouse(); }
    CBrushInfo& Pen() { return *param.control.PenBrush(); }
    CStroke& Stroke() { return param.control.Brush().stroke; }

    // The index of the layer with that name, -1 when none.
    int Index(const std::wstring& name) const
    {
        // Runs from the bottom up and compares whole names, so of two layers with one name the
        // lower wins.
        for (int i = 0; i < e.LayerCount(); ++i)
            if (e.LayerAt(i)->Name() == name) return i;
        return -1;
    }
    CDovidLayer* Layer(const std::wstring& name) const
    {
        const int i = Index(name);
        return i < 0 ? nullptr : e.LayerAt(i);
    }
    // Makes the layer active and its edit copies current.
    void Activate(const std::wstring& name)
    {
        // The name has to exist, as the -1 of an unknown one would go straight to SetActive. The
        // copies are refreshed after the switch, because they belong to the active layer.
        e.SetActive(Index(name));
        e.UpdateCopy();
        e.UpdateCopyLM();
        e.UpdateCopySelect();
    }

    // The view over the whole canvas, centred: with rotation 0, no mirror and zoom 1 a client pixel is
    // the canvas pixel; otherwise turned by rotation (radians) and zoomed about the centre, mirrored
    // left-right.
    void SetView(double rotation, bool mirror, double zoom = 1.0)
    {
        // Sets zoom, rotation, mirror and position each time, so nothing of an earlier view is
        // left over.
        CDovidViewInfo* info = view.Info();
        info->SetZoom(zoom);
        info->SetRot(rotation);
        info->SetUseMirror(mirror);
        info->SetView(0, 0);
    }

    // A hard round pen of that diameter, opaque black, no stabiliser and straight segments, so that the
    // stroke's points are the samples.
    void UsePen(double size)
    {
        // b is the record that Pen() returns, so a test can adjust it further after this call.
        // Type and size are set before it is handed to SetBrushInfo.
        CBrushInfo& b = Pen();
        b.SetType(kBrushPen);
        b.SetSize(size, true);
        param.control.SetBrushInfo(&b);
        param.control.SetColor(TBpp32::FromWord(0xFF000000));
        param.control.brushCorrection = 0;
        Tool().SetBrushPen();
    }

    // Held keys: the key sequence of the controller, the live modifiers and the live key table.
    void Hold(std::initializer_list<uint64_t> keys)
    {
        // Starting from nothing makes the list the complete set of held keys: a second Hold
        // replaces the first, and an empty list releases all.
        ReleaseKeys();
        uint32_t bits = 0;
        for (uint64_t k : keys) {
            // Each key enters the sequence in list order; beyond that Shift, Control and Alt go
            // into the modifier bits and other keys into the live table. Hold({kShift, kSpace})
            // thus records both in the sequence, sets the Shift bit and calls KeyEventDown for
            // Space.
            event->KeySequence().OnKeyDown(k);
            if (k == kShift)
                bits |= kv::ModifierBitShift;
            else if (k == kControl)
                bits |= kv::ModifierBitControl;
            else if (k == kAlt)
                bits |= kv::ModifierBitAlt;
            else
                KeyEventDown(k);
        }
        modifiers.Set(bits);
    }
    void ReleaseKeys()
    {
        // Clears all three places that Hold writes; one left over would make a key look half
        // pressed.
        event->KeySequence().Clear();
        modifiers.Set(0);
        KeyEventClear();
    }

    // Recorders.
    // Labels of the undo steps, oldest first (undone steps excluded).
    std::vector<std::string> UndoLabels()
    {
        std::vector<std::string> out;
        const int n = undo.Count() + undo.Undone();
        for (int i = n - 1; i >= 0; --i) {
            // The steps lie in a ring of kSlots. With Head 1, three steps and nothing undone, i
            // runs 2, 1, 0 and gives -2, -1, 0 before the correction below.
            int slot = (undo.Head() + undo.Undone() - 1 - i) % CDovidUndo::kSlots;
            // In C++ the remainder keeps the sign of a negative left side, so -2 becomes kSlots -
            // 2, the oldest of the three.
            if (slot < 0) slot += CDovidUndo::kSlots;
            out.push_back(undo.DataUndo(slot)->label);
        }
        return out;
    }
    // The union of the canvas rectangles marked dirty since the last call (emptied by the call).
    NRECT TakeDirty()
    {
        NRECT r;
        if (e.Merged()) {
            // DirtyRect gives a pointer to the live rectangle, so the value is copied before it is
            // emptied. Calling this once before the action under test drops what the setup marked.
            // Without a merged image the result is a default rectangle.
            r = *e.Merged()->DirtyRect();
            e.Merged()->DirtyRect()->SetNull();
        }
        return r;
    }
    // The count lives in CEventCompression, not in the fixture, so compare it with a value taken
    // earlier in the test rather than with a fixed number.
    static int CompressionCount() { return CEventCompression::Count(); }
    static bool CompressionOn() { return CEventCompression::On(); }

private:
    CDovidLayer* Add(CDovidLayer* l, const wchar_t* name)
    {
        l->SetName(name);
        return l;
    }
    void Offset(CDovidLayer* l)
    {
        // 256 + 128 = 384 at offset -128 runs from -128 to 255 on the canvas: the right and bottom
        // edges coincide with the canvas, and canvas pixel (0, 0) is layer pixel (128, 128). Code
        // that forgets the offset lands 128 pixels off.
        l->Resize(kSide + 128, kSide + 128);
        l->SetOffset(-128, -128);
    }
    void BuildLayers()
    {
        // Each added above the one before.
        e.SetActive(0);
        Offset(Add(e.AddLayer8(false, false, 0), L"8bit"));
        Add(e.AddLayer16(false, false, 0), L"16bit");
        Offset(Add(e.AddLayer64(false, false), L"64bit"));
        Add(e.AddLayerPen(false, false), L"pen");
        Add(e.AddLayerVector(false, false), L"vector");
        CDovidLayer* child = Add(e.AddLayer32(false, false), L"child");
        CDovidLayer* folder = Add(e.AddLayerFolder(false, false), L"folder");
        // The child is added first, so that it lies directly below its folder; the link by ID can
        // follow only once the folder exists.
        child->SetParentID(folder->ID());
        Add(e.AddLayer32(false, false), L"32bit")->CreateMask();
    }
};

} // namespace vesk::test
