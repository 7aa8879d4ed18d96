// The hooks of committed edits: history, clipboard, selection as a whole, layer commands, document, tool
// and filter settings. Each builds its record from the arguments and appends one event.
#include "formats/oplog/oplog.h"

#include <utility>

namespace vesk {

namespace {

using TType = TimelapseEventType;

// The time is taken before the record is built; a record that cannot be built (memory refused) drops the
// event and leaves the log as it was.
template <class T, class TFill> void Hook(CTimelapseOpLog& log, TType type, TFill fill) noexcept
{
    // Stands outside the try: the function is noexcept, so an exception from Now would end the
    // program instead of dropping the event.
    const int64_t time = log.Now();
    try {
        // Default-initialised: a field for which T provides no default has no defined value until
        // fill sets it, so a hook must set each such field itself.
        T record;
        fill(record);
        // Reached only when fill has run to its end, so a half-filled record is not appended. Type
        // and T are paired by hand in each hook; nothing here checks that they belong together.
        log.AppendEvent(type, time, TimelapsePayload(std::move(record)));
    } catch (...) {
    }
}

// EmptyPayload serves several events, so the type alone tells an undo from a redo.
template <class T> void HookEmpty(CTimelapseOpLog& log, TType type) noexcept
{
    Hook<T>(log, type, [](T&) {});
}

// A flag in a 32-bit field: the low byte 0 or 1, the other bytes 0.
uint32_t Widen(bool flag)
{
    return flag ? 1u : 0u;
}

} // namespace

// Like the other hooks here, it passes its argument on without comparing it with an earlier one:
// activating the same layer twice asks for two events.
void CTimelapseOpLog::LayerActivated(int layerID)
{
    Hook<LayerActivatedPayload>(*this, TType::LayerActivated, [&](auto& r) { r.id = layerID; });
}

void CTimelapseOpLog::UndoCommitted()
{
    HookEmpty<EmptyPayload>(*this, TType::Undo);
}

void CTimelapseOpLog::RedoCommitted()
{
    HookEmpty<EmptyPayload>(*this, TType::Redo);
}

void CTimelapseOpLog::CutCommitted(bool wholeLayer)
{
    Hook<CutPayload>(*this, TType::Cut, [&](auto& r) { r.flag = wholeLayer; });
}

void CTimelapseOpLog::CopyCommitted()
{
    HookEmpty<EmptyPayload>(*this, TType::Copy);
}

void CTimelapseOpLog::SelectAllCommitted()
{
    HookEmpty<EmptyPayload>(*this, TType::SelectAll);
}

void CTimelapseOpLog::DeselectCommitted()
{
    HookEmpty<EmptyPayload>(*this, TType::Deselect);
}

void CTimelapseOpLog::SelectInverseCommitted()
{
    HookEmpty<EmptyPayload>(*this, TType::SelectInverse);
}

// The name is left empty and zero is set to 0, so the reference id and the add type are all that
// the caller contributes. A name comes in through LayerRenamed.
void CTimelapseOpLog::LayerCreated(int addType, int referenceID)
{
    Hook<LayerCreatedPayload>(*this, TType::LayerCreated, [&](auto& r) {
        r.referenceId = referenceID;
        r.zero = 0;
        r.name.clear();
        r.addType = addType;
    });
}

// No id is taken or filled in, so the record itself does not tell which layer was meant. The same
// holds for the remove, merge, combine and clear hooks below.
void CTimelapseOpLog::LayerDupulicate()
{
    HookEmpty<LayerDuplicatedPayload>(*this, TType::LayerDuplicated);
}

void CTimelapseOpLog::LayerReordered(int belowID, int movedID, int parentID)
{
    Hook<LayerReorderedPayload>(*this, TType::LayerReordered, [&](auto& r) {
        r.belowId = belowID;
        r.movedId = movedID;
        r.parentId = parentID;
    });
}

// The bytes are copied as they come, without a check for valid UTF-8. If memory for the copy is
// refused, the rename is missing from the log and the caller is not told.
void CTimelapseOpLog::LayerRenamed(int id, const std::string& utf8Name)
{
    Hook<LayerRenamedPayload>(*this, TType::LayerRenamed, [&](auto& r) {
        r.id = id;
        r.name = utf8Name;
    });
}

void CTimelapseOpLog::LayerMoveCommitted(int dx, int dy)
{
    Hook<LayerMovePayload>(*this, TType::LayerMove, [&](auto& r) {
        r.dx = dx;
        r.dy = dy;
    });
}

void CTimelapseOpLog::LayerFillCommitted(uint32_t color)
{
    Hook<LayerFillPayload>(*this, TType::LayerFill, [&](auto& r) { r.color = color; });
}

// Keeps the caller's order and any duplicates. An empty list is passed on as well, as a record
// without ids.
void CTimelapseOpLog::LayerSelected(const std::vector<int>& ids)
{
    Hook<LayerSelectedPayload>(*this, TType::LayerSelected,
                               [&](auto& r) { r.ids.assign(ids.begin(), ids.end()); });
}

void CTimelapseOpLog::LayersRemoved()
{
    HookEmpty<LayersRemovedPayload>(*this, TType::LayersRemoved);
}

void CTimelapseOpLog::LayerMergedDown()
{
    HookEmpty<LayerMergedDownPayload>(*this, TType::LayerMergedDown);
}

void CTimelapseOpLog::LayerMergedSelected()
{
    HookEmpty<LayerMergedSelectedPayload>(*this, TType::LayerMergedSelected);
}

void CTimelapseOpLog::LayerCombineInFolder()
{
    HookEmpty<LayerCombineInFolderPayload>(*this, TType::LayerCombineInFolder);
}

void CTimelapseOpLog::LayerClear()
{
    HookEmpty<LayerClearPayload>(*this, TType::LayerClear);
}

// Takes the new state but no layer id, as do the opacity, blend mode, clipping, alpha and lock
// hooks that follow. The reference and folder hooks do take one.
void CTimelapseOpLog::LayerVisibilityChanged(bool visible)
{
    Hook<LayerVisibilityPayload>(*this, TType::LayerVisibility, [&](auto& r) { r.on = visible; });
}

// The value is neither clamped nor checked here.
void CTimelapseOpLog::LayerOpacityChanged(int opacity)
{
    Hook<LayerOpacityPayload>(*this, TType::LayerOpacity, [&](auto& r) { r.opacity = opacity; });
}

void CTimelapseOpLog::LayerBlendModeChanged(int mode)
{
    Hook<LayerBlendModePayload>(*this, TType::LayerBlendMode, [&](auto& r) { r.mode = mode; });
}

void CTimelapseOpLog::LayerClippingChanged(bool on)
{
    Hook<LayerClippingPayload>(*this, TType::LayerClipping, [&](auto& r) { r.on = on; });
}

void CTimelapseOpLog::LayerProtectAlphaChanged(bool on)
{
    Hook<LayerProtectAlphaPayload>(*this, TType::LayerProtectAlpha, [&](auto& r) { r.on = on; });
}

void CTimelapseOpLog::LayerLockedChanged(bool on)
{
    Hook<LayerLockedPayload>(*this, TType::LayerLocked, [&](auto& r) { r.on = on; });
}

void CTimelapseOpLog::LayerReferenceChanged(int id)
{
    Hook<LayerReferencePayload>(*this, TType::LayerReference, [&](auto& r) { r.id = id; });
}

void CTimelapseOpLog::LiquifyCommitted()
{
    HookEmpty<EmptyPayload>(*this, TType::LiquifyCommitted);
}

// The flag goes through Widen because its field is 32 bits wide, as is the one of the mask record.
void CTimelapseOpLog::LayerFolderOpenChanged(int id, bool open)
{
    Hook<LayerFolderOpenPayload>(*this, TType::LayerFolderOpen, [&](auto& r) {
        r.id = id;
        r.open = Widen(open);
    });
}

// The arguments keep their order: 1, 2, 3, 4 are stored as v[0] = 1 to v[3] = 4.
void CTimelapseOpLog::LayerEffectChanged(int a, int b, int c, int d)
{
    Hook<LayerEffectPayload>(*this, TType::LayerEffect, [&](auto& r) {
        r.v[0] = a;
        r.v[1] = b;
        r.v[2] = c;
        r.v[3] = d;
    });
}

void CTimelapseOpLog::LayerMaskChanged(int value, bool flag)
{
    Hook<LayerMaskPayload>(*this, TType::LayerMask, [&](auto& r) {
        r.value = value;
        r.flag = Widen(flag);
    });
}

void CTimelapseOpLog::LayerOperationChanged(int a, int b)
{
    Hook<LayerOperationPayload>(*this, TType::LayerOperation, [&](auto& r) {
        r.a = a;
        r.b = b;
    });
}

void CTimelapseOpLog::BackgroundColorChanged(uint32_t color)
{
    Hook<BackgroundColorPayload>(*this, TType::BackgroundColor, [&](auto& r) { r.color = color; });
}

void CTimelapseOpLog::BackgroundVisibilityChanged(bool visible)
{
    Hook<BackgroundVisibilityPayload>(*this, TType::BackgroundVisibility, [&](auto& r) { r.on = visible; });
}

void CTimelapseOpLog::MirrorChanged(bool on)
{
    Hook<MirrorPayload>(*this, TType::Mirror, [&](auto& r) { r.on = on; });
}

// The five numbers go into v in argument order, so swapping two of them at a call compiles and
// records a different resize.
void CTimelapseOpLog::CanvasResize(int a, int b, int c, int d, int e, bool flag)
{
    Hook<CanvasResizePayload>(*this, TType::CanvasResize, [&](auto& r) {
        r.v[0] = a;
        r.v[1] = b;
        r.v[2] = c;
        r.v[3] = d;
        r.v[4] = e;
        r.flag = flag;
    });
}

// Without a lasso its fields are 0 whatever the other arguments say: lasso false, lassoFlag true
// and lassoValue 5 give 0, 0, 0. With lasso true, lassoFlag false and 5 they become 1, 0, 5, so
// lassoPresent tells a cleared flag from a missing lasso.
void CTimelapseOpLog::ToolChanged(int a, int b, int c, bool lasso, bool lassoFlag, int lassoValue)
{
    Hook<ToolChangedPayload>(*this, TType::ToolChanged, [&](auto& r) {
        r.v0 = a;
        r.v1 = b;
        r.v2 = c;
        r.lassoPresent = lasso ? 1 : 0;
        r.lasso = lasso && lassoFlag ? 1 : 0;
        r.lassoValue = lasso ? lassoValue : 0;
    });
}

// Angle and position are narrowed to float, so the record can differ slightly from the setting:
// 0.1 is kept as about 0.1000000015.
void CTimelapseOpLog::BrushAlignChanged(const BrushAlignChangedData& d)
{
    Hook<BrushAlignPayload>(*this, TType::BrushAlign, [&](auto& r) {
        r.v0 = d.kind;
        r.f0 = static_cast<float>(d.angle);
        r.v1 = d.count;
        r.b0 = d.enabled;
        r.f1 = static_cast<float>(d.x);
        r.f2 = static_cast<float>(d.y);
    });
}

// The loop reads six entries, so d.values and the record's f must each hold at least that many.
// Changing the count means changing both along with it.
void CTimelapseOpLog::BrushSymmetryChanged(const BrushSymmetryChangedData& d)
{
    Hook<BrushSymmetryPayload>(*this, TType::BrushSymmetry, [&](auto& r) {
        r.raw0 = d.flags;
        r.v0 = d.kind;
        r.f0 = static_cast<float>(d.x);
        r.f1 = static_cast<float>(d.y);
        r.v1 = d.count;
        r.b0 = d.enabled;
        r.raw1 = d.options;
        r.b1 = d.mirror;
        for (int i = 0; i < 6; ++i)
            r.f[i] = static_cast<float>(d.values[i]);
    });
}

void CTimelapseOpLog::FilterBrightness(double a, double b)
{
    Hook<FilterBrightnessPayload>(*this, TType::FilterBrightness, [&](auto& r) {
        r.a = static_cast<float>(a);
        r.b = static_cast<float>(b);
    });
}

void CTimelapseOpLog::FilterHSV(double h, double s, double v)
{
    Hook<FilterHSVPayload>(*this, TType::FilterHSV, [&](auto& r) {
        r.h = static_cast<float>(h);
        r.s = static_cast<float>(s);
        r.v = static_cast<float>(v);
    });
}

// A radius of 2.5 survives the cast to float exactly; one such as 0.1 is rounded to the nearest
// float.
void CTimelapseOpLog::FilterGaussBlur(double radius)
{
    Hook<FilterGaussBlurPayload>(*this, TType::FilterGaussBlur,
                                 [&](auto& r) { r.radius = static_cast<float>(radius); });
}

void CTimelapseOpLog::FilterUnsharpMask(double a, double b)
{
    Hook<FilterUnsharpMaskPayload>(*this, TType::FilterUnsharpMask, [&](auto& r) {
        r.a = static_cast<float>(a);
        r.b = static_cast<float>(b);
    });
}

// Filled just like the unsharp mask record, so the event type and the payload type are what keep
// the two apart; both must be changed when this hook is copied for another filter.
void CTimelapseOpLog::FilterChromaticAberration(double a, double b)
{
    Hook<FilterChromaticAberrationPayload>(*this, TType::FilterChromaticAberration, [&](auto& r) {
        r.a = static_cast<float>(a);
        r.b = static_cast<float>(b);
    });
}

} // namespace vesk
