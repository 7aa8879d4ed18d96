// The pointer shape of the canvas: a pure read of the tool, the held keys, the active layer, the pointer
// state and the anchor and transform records. The rules run from the tool's base shape to the overrides
// of keys, buttons and modes; each later rule may replace what the earlier ones chose.
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_anchor.h"
#include "engine/input/event_brush.h"
#include "engine/input/event_mouse.h"
#include "engine/input/key_state.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/stroke/ruler.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "engine/view/view_snap.h"
#include "vesk/core/key_state.h"

#include <cmath>

namespace vesk {

namespace {

// The cursor of a handle by its number in rectangle order: sides 3 and 7 change the width, 1 and 5 the
// height, the even ones are corners.
TToolCursor HandleCursor(int handle)
{
    // Any number that is not an odd side, -1 included, falls through to the all-direction shape,
    // so callers may pass a handle without checking it first.
    if (handle == 3 || handle == 7) return CursorSizeHorizontal;
    if (handle == 1 || handle == 5) return CursorSizeVertical;
    return CursorSizeAll;
}

// The four shapes of a selection tool in the order new, add, subtract, intersect.
TToolCursor SelectCursor(TToolCursor base, TSelectOp op)
{
    // The rectangle keeps its own shape for a new selection, and its other shapes sit in a
    // separate run of enum values: an op with value 1 gives 24. Renumbering TToolCursor or
    // TSelectOp breaks this arithmetic.
    if (base == CursorSelectRect) return op == SelectOpNew ? CursorSelectRect : TToolCursor(23 + int(op));
    // Relies on each remaining tool having its four shapes at consecutive enum values, in the
    // order of TSelectOp.
    return TToolCursor(int(base) + int(op));
}

// Gives null for a missing layer and for a layer that is not a vector layer. Callers also test the
// result for the case that the list has no active object.
const CDovidVector* ActiveObject(const CDovidLayer* layer)
{
    if (!layer || !layer->IsVector()) return nullptr;
    const CDovidVectorList& list = layer->Vector().List();
    return list.Get(list.Active());
}

} // namespace

TToolCursor CDovidEvent::Cursor() const
{
    // Held in a local until return, so the layer, its objects and its pixels are all read under
    // the document lock.
    auto lock = LockDocument();
    CDovidEngine* e = Core();
    CDovidTool* tool = Tool();
    const int layerIndex = ActiveLayerIndex();
    // A non-null layer implies a non-null engine, which is why the rules below use e without
    // testing it again.
    CDovidLayer* layer = e && layerIndex >= 0 ? e->LayerAt(layerIndex) : nullptr;
    if (!layer || !tool) return CursorArrow;

    const CDovidSystem* system = System();
    const CDovidAlign* align = Align();
    const CDovidKeyState& keys = *keyState;
    const bool shift = IsKeydown(kKeyShift);
    const bool selectPen = system && system->selectPen;
    const bool down = mouse->MouseDown();
    const TButtonType button = mouse->MouseButton();
    const bool middleDown = down && button == ButtonMiddle;
    const bool rightDown = down && button == ButtonRight;
    const bool placingRuler = align && align->setting;
    const CVector2<double> at = mouse->CurrentImage();
    const CVector2<double> client = mouse->Current();
    // This local hides the member of the same name: plain brush is the brush's settings and may be
    // null, while this->brush is the stroke driver.
    const CBrushInfo* brush = control ? control->BrushInfo() : nullptr;

    // The pattern panel previews on the canvas: only the view gestures apply.
    if (view->Filter() && view->Filter()->WorkActive() && view->Filter()->PatternMode()) {
        // Each hit returns at once, so none of the later rules apply here, the busy and wait
        // shapes included. The order gives the same priority as the view keys near the end: zoom
        // out first, then zoom in, middle button, rotate, move.
        if (keys.OnZoomOut()) return CursorZoomOut;
        if (keys.OnZoomIn()) return CursorZoomIn;
        if (middleDown) return CursorHand;
        if (keys.OnHandRot()) return CursorHandRotate;
        if (keys.OnHandMove()) return CursorHand;
        return CursorMove;
    }

    TToolCursor c = CursorArrow;
    if (tool->IsBrush() && brush) {
        c = brush->IsEraser() ? CursorEraser : CursorBrush;
        if (brush->Type() == kBrushStamp)
            c = keys.OnStampGet() ? CursorStampGet : CursorStamp;
        else if (brush->Type() == kBrushPattern)
            c = CursorPattern;
        // Comes after the stamp and pattern choices, so a negative secondInput shows the eraser
        // for those brushes too.
        if (tablet && tablet->inUse && tablet->secondInput < 0) c = CursorEraser;
    }
    // Replaces whatever the brush tool chose. It also works with no brush at all, so brush can
    // still be null wherever brushTool is true.
    if (selectPen) c = system->selectPenErase == 1 ? CursorEraser : CursorBrush;
    const bool brushTool = (tool->IsBrush() && brush) || selectPen;

    if (brushTool) {
        if (keys.OnBrushEraser()) c = CursorBrushStraight;
        const bool maskEdit = layer->OpMask() && layer->Mask() && layer->Mask()->Enabled;
        // The layer's type is only one way to accept a stroke: an erase-through or liquify brush,
        // selectPen, or an enabled mask being edited also lifts the ban.
        const bool takes = layer->TypeBrush() ||
                           (brush && (brush->TypeEraseThrough() || brush->IsLiquify())) || selectPen ||
                           maskEdit;
        if (!takes) c = CursorForbidden;
    }

    if (brushTool && !placingRuler) {
        if (rightDown && c != CursorForbidden) c = CursorEraser;
        // An active ruler replaces the brush or eraser shape, even the eraser just set for the
        // right button, but it does not hide a forbidden shape.
        TToolCursor d = (!align || align->BrushNone() || c == CursorForbidden) ? c : CursorBrushRuler;
        if (layer->Processing()) d = CursorForbidden;
        if (!selectPen) {
            const TToolCursor straight = layer->IsVector() ? CursorForbidden : CursorBrushStraight;
            if (keyMode == 8 && d != CursorForbidden) d = straight;
            if (control && control->brushShape != 0) d = straight;
            if (SelectPixelGet() == 0) d = CursorBrushDisabled;
            if (layer->Is32Bpp() && layer->ProtectAlpha()) {
                // Canvas position to layer pixel. Flooring before the offset is taken off keeps
                // positions left of or above the canvas correct: -0.5 becomes -1, where a plain
                // cast would give 0. With x 12.7 and an offset of 10 the pixel is 2.
                const int px = int(std::floor(at.x)) - layer->OfsX();
                const int py = int(std::floor(at.y)) - layer->OfsY();
                // The bounds must be tested before PixelGet; a pointer outside the layer's bitmap
                // leaves the shape as it is.
                if (px >= 0 && py >= 0 && px < layer->Width() && py < layer->Height() &&
                    layer->Img32().PixelGet(px, py).a == 0)
                    d = CursorBrushDisabled;
            }
        }
        // The driver has the last word: any DrawableType() other than 0 discards the shape worked
        // out in d.
        c = this->brush->Drawable() ? d : CursorForbidden;
    }

    // These are separate tests rather than an else chain, so the last match wins. The two mouse
    // flags show the hand whichever tool is chosen.
    if (tool->IsViewMove() || mouse->handMoveKey) c = CursorHand;
    if (tool->IsViewRot() || mouse->handRotKey) c = CursorHandRotate;
    if (tool->IsViewZoomIn()) c = CursorZoomIn;
    if (tool->IsViewZoomOut()) c = CursorZoomOut;
    if (tool->IsViewRuler()) c = CursorRuler;
    if (tool->IsViewSpoit()) c = CanSpoit(shift) ? CursorSpoit : CursorForbidden;

    if (tool->IsMoveMove()) {
        if (layer->Movable())
            c = layer->IsFolder() || e->GetActiveSelected().size() >= 2 ? CursorMoveMany : CursorMove;
        else
            c = CursorForbidden;
        // Runs after the Movable() test and replaces its result: with a pixel selection on a
        // bitmap layer, the shape is about moving the selected pixels.
        if (layer->TypeBitmap() && SelectPixelExists())
            c = IsKeydown(kKeyControl) ? CursorMoveSelectControl : CursorMoveSelect;
    } else if (tool->IsMoveRot()) {
        c = layer->Rotable() ? CursorRotate : CursorForbidden;
    }

    if (tool->IsFill()) {
        if (tool->IsFillBucket())
            c = layer->IsVector() ? CursorForbidden : CursorBucket;
        else
            c = CursorCross;
        // Checked last so that it covers the bucket and the other fill tools alike.
        if (!e->CanFill() || !RectEllipseEnabled()) c = CursorForbidden;
    }

    // The layer type counts only while OpLayer() is true; otherwise the gradient shape is shown on
    // any type.
    if (tool->IsGrad()) c = layer->OpLayer() && !layer->TypeBitmap() ? CursorForbidden : CursorGrad;

    // Declared outside the text block because the editability test further down needs both
    // results.
    bool textFound = false;
    int textLayer = -1;
    if (tool->IsText()) {
        int object = -1;
        // Without activation the text search changes nothing.
        textFound = const_cast<CDovidEvent*>(this)->CanEditTextVector(textLayer, object, false) ||
                    CanEditTextLayer(textLayer);
        // Drops any index the failed searches may have written, so EditableText is given -1 when
        // there is no text under the pointer.
        if (!textFound) textLayer = -1;
        c = textFound ? CursorMove : CursorTextNew;
    }

    // The flags were left by the last hit test; this function reads them and does not test the
    // vector handles again.
    const CAnchorInfo& anchor = anchorInfo;
    if (tool->IsPath() && layer->IsVector()) {
        const CDovidVector* object = ActiveObject(layer);
        if (!object) {
            c = CursorPath;
        } else {
            const CDovidVectorProp& o = object->prop;
            const bool rect = o.TypeRect();
            // h is built up by overrides: an insertion point first, then a vertex hit, with the
            // object type bans last. A later match replaces an earlier one.
            TToolCursor h = CursorPath;
            if (anchor.segmentHit)
                h = rect ? CursorForbidden
                         : (tool->IsPathAdd() || keys.OnSelectAdd() ? CursorVertexInsert : CursorPath);
            if (anchor.vertexHit) {
                if (tool->IsPathVertex() || tool->IsPathPick()) h = CursorVertex;
                // An edge middle is not a point that can be removed, so it leaves h unchanged.
                if (tool->IsPathDelete()) {
                    if (!o.TypeVertex())
                        h = CursorForbidden;
                    else if (!anchor.edgeMiddle)
                        h = CursorVertexRemove;
                }
                // Replaces the vertex shape set just above, since picking applies only to strokes
                // and lines.
                if (tool->IsPathPick())
                    h = o.type == VectorStroke || o.type == VectorLine ? CursorVertex : CursorForbidden;
                if (keys.OnSelectSub()) h = rect ? CursorForbidden : CursorVertexRemove;
                if (keys.OnBrushSize() && o.type == VectorStroke) h = CursorBrushSizeVertex;
                if ((tool->IsPathAdd() || tool->IsPathDelete() || tool->IsPathPick()) && rect)
                    h = CursorForbidden;
                if (o.type == VectorImage || o.type == VectorText) h = CursorForbidden;
            }
            // A hit on a body, or on an image or text handle, beats everything gathered in h.
            c = anchor.objectHit ? CursorMove : h;
        }
        if (!anchor.segmentHit && !anchor.objectHit) {
            if (keys.OnSelectSub())
                c = CursorPathSub;
            else if (keys.OnSelectAdd())
                c = CursorPathAdd;
        }
    }

    const CDovidEventCommands& commands = CDovidEventCommands::Get();
    // An unset callback counts as a refusal, so the tool shows as forbidden until canPathVertex is
    // installed and agrees.
    if (tool->IsPathVertex() &&
        !(commands.canPathVertex && commands.canPathVertex(const_cast<CDovidEvent*>(this))))
        c = CursorForbidden;
    if (tool->IsPathLayerSelect()) {
        if (!(commands.canPathLayerSelect && commands.canPathLayerSelect(const_cast<CDovidEvent*>(this))))
            c = CursorForbidden;
        else if (keys.OnSelectSub())
            c = CursorLayerSub;
        else if (keys.OnSelectAdd())
            c = CursorLayerAdd;
        else
            c = CursorLayer;
    }

    if (tool->IsPath() && layer->TypeBitmap() && layer->Overlay().Exists()) {
        const CDovidLayerOverlay& overlay = layer->Overlay();
        const CDovidLayerOverlayData* active = overlay.Item(overlay.Active());
        const bool framePoly = active && active->Kind == CDovidLayerOverlayData::kFramePoly;
        // Weakest rule first: inside the material, then a handle under the pointer, then the
        // handle already held.
        c = InsideMaterial() != -1 ? CursorMove : CursorArrow;
        const int handle =
            CDovidEventAnchor::OnMaterial(const_cast<CDovidEvent*>(this), int(client.x), int(client.y));
        if (handle >= 0) c = framePoly ? CursorSizeAll : HandleCursor(handle);
        // Keeps the shape of the held handle while it is stretched, even when the pointer has
        // slipped off it or is over another one.
        if (anchor.material && anchor.handle >= 0)
            c = framePoly ? CursorSizeAll : HandleCursor(anchor.handle);
    }

    if (tool->IsPath() && layer->IsPen()) {
        const CDovidLayerPen& pen = layer->Pen();
        // The pen tests take canvas coordinates plus the zoom, unlike OnMaterial, which takes
        // client pixels. A transform handle wins over the body.
        if (pen.AboveTransform(at.x, at.y, view->Info()->Zoom()) >= 0)
            c = CursorSizeAll;
        else
            c = mouse->penHover >= 0 || pen.AboveRect(at.x, at.y) ? CursorMove : CursorArrow;
    }

    if (tool->IsDiv()) {
        if (layer->IsVector()) {
            const CDovidVector* object = ActiveObject(layer);
            const bool frame =
                object && (object->prop.type == VectorFrame || object->prop.type == VectorFrameRect);
            c = frame ? CursorDivide : CursorForbidden;
        } else {
            c = layer->Overlay().ExistsFrame() ? CursorDivide : CursorForbidden;
        }
    }

    if (tool->IsSelect()) {
        const TSelectOp op = SelectOp();
        if (tool->IsSelectRect())
            c = SelectCursor(CursorSelectRect, op);
        else if (tool->IsSelectEllipse())
            c = SelectCursor(CursorEllipse, op);
        else if (tool->IsSelectPolygon())
            c = SelectCursor(CursorPolygon, op);
        else if (tool->IsSelectWand())
            c = CursorIsInsideCanvas() ? SelectCursor(CursorWand, op) : CursorForbidden;
        else if (tool->IsSelectLasso())
            c = SelectCursor(CursorLasso, op);
        // With a selection present, this key turns a selection tool into a move of that selection,
        // whatever the op.
        if (!selectPen && keys.OnSelectNew() && SelectPixelExists()) c = CursorSelectMove;
    }

    if (tool->TypeEdit()) {
        // The first argument is true when no existing text was found, which is the case of placing
        // a new one.
        const bool editable = tool->IsText() ? EditableText(!textFound, textLayer) : Editable();
        if (!editable) c = CursorForbidden;
    }

    const CDovidViewFloating* floating = view->Floating();
    if (floating && floating->Active()) {
        // The result of the last OnTransform call decides, and it replaces the tool's own shape
        // while a floating transform is active.
        const int result = transformInfo.lastResult;
        if (result == -1)
            c = CursorForbidden;
        else if (result == 0)
            c = floating->TypeRotZoom() ? HandleCursor(transformInfo.handle) : CursorSizeAll;
        else if (result == 1)
            c = CursorMove;
        else if (result == 2)
            c = CursorRotate;
        // A locked mesh refuses moving and turning as a whole; its vertices, result 0, keep their
        // shape.
        if (floating->TypeMesh() && floating->meshLock && (result == 1 || result == 2)) c = CursorForbidden;
    }

    // Path tools are left out because they show this key through the vertex rules above.
    if (keys.OnBrushSize() && !tool->IsPath()) c = CursorNull;
    if (keys.OnActive()) c = CursorLayer;
    if ((keys.OnSpoit() || keys.OnSpoitShift()) && tool->TypeSpoitable())
        c = CanSpoit(shift) ? CursorSpoit : CursorForbidden;

    if (align && align->BrushCurve() && tool->BrushSnappable() && !placingRuler) {
        const int px = int(std::floor(client.x));
        const int py = int(std::floor(client.y));
        TToolCursor f =
            this->brush->NearestSnapCurveSubdiv() == -1 && tool->IsBrush() ? CursorBrushDisabled : c;
        // The button strip: close, flip vertically, flip horizontally (the mirror), rotate.
        const NRECT* buttons = align->buttonRects;
        // Starts from the first button's corner and grows to the box around all four. Buttons at x
        // 100, 130, 160 and 190, each 24 wide, give left 100 and right 214.
        int left = buttons[0].x, top = buttons[0].y, right = left, bottom = top;
        for (int i = 0; i < 4; ++i) {
            left = std::min(left, buttons[i].x);
            top = std::min(top, buttons[i].y);
            right = std::max(right, buttons[i].x + buttons[i].width);
            bottom = std::max(bottom, buttons[i].y + buttons[i].height);
        }
        if (px >= left && px < right && py >= top && py < bottom) {
            // Strip space to the right of the third button drags the ruler. In the example above x
            // 186 gives the move shape, while x 195 lies in the fourth button, whose rotate shape
            // is set last.
            if (px >= buttons[2].x + buttons[2].width) f = CursorMove;
            for (int i = 0; i < 3; ++i)
                if (buttons[i].Inside(px, py)) f = CursorArrow;
            if (buttons[3].Inside(px, py)) f = CursorRotate;
        }
        for (const NRECT& r : align->handleRects)
            if (r.Inside(px, py)) f = CursorArrow;
        // Stays -1 when no curve vertex is near; a vertex beats the strip and the handles.
        int vertex = -1;
        double distance = 0;
        OnSnapCurveVertex(vertex, distance);
        c = vertex >= 0 ? CursorVertex : f;
    }

    // The view keys follow all tool and ruler rules, so they win over them.
    if (keys.OnHandMove()) c = CursorHand;
    if (keys.OnHandRot()) c = CursorHandRotate;
    if (middleDown) c = CursorHand;
    if (keys.OnZoomIn()) c = CursorZoomIn;
    if (keys.OnZoomOut()) c = CursorZoomOut;
    if (view->Aux() && view->Aux()->OverlayButtons().Inside(int(client.x), int(client.y))) c = CursorArrow;

    // An open polygon keeps its own shape, because the right button picks a colour only while
    // polygonPoints is empty.
    if (rightDown && system && system->rightSpoit && polygonPoints.empty())
        c = CanSpoit(shift) ? CursorSpoit : CursorForbidden;

    // Only the plain hand survives these modes; the rotate and zoom shapes become forbidden too.
    if ((ModeFilter() || ModeView()) && c != CursorHand) c = CursorForbidden;
    if (Busy()) c = CursorBusy;
    // Tested after Busy(), so waiting wins when both hold.
    if (ModeWait()) c = CursorForbidden;
    return c;
}

} // namespace vesk
