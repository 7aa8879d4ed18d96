/*
 * Composites one horizontal slice of the document by walking the layer table from index 0 upward,
 * so what a folder or clipping group holds is drawn before the folder or group is closed. Each
 * layer passes a series of gates, gets a route (slice or folder buffer, clip buffer, blit
 * requests) and goes to CompositeLayer; finished folder and clip buffers are then merged into
 * their destination. The buffers and first-use flags live on the layers, one set per worker slot,
 * and the flags must be reset before each walk. CSliceWalk carries the state that lasts from layer
 * to layer. Document overlays, the colour transform and the trace dump come after the last layer.
 */
#include "engine/document/engine_raster.h"

#include "engine/base/debug_image.h"
#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_cms.h"
#include "engine/document/engine_raster_internal.h"

#include <optional>

namespace vesk {

void CRasterizeOption::SetBGColor(const CDovidCore& core)
{
    BGColor = core.CheckerBG() ? TBpp32::FromWord(0) : core.BackgroundColor();
}

void CRasterizeOption::SetBGColor(const CDovidCore& core, TBpp32 transparent)
{
    BGColor = core.CheckerBG() ? transparent : core.BackgroundColor();
}

CDovidEngineRaster::CDovidEngineRaster(CDovidEngine* e) : engine(e) {}

CDovidEngineRaster::~CDovidEngineRaster() = default;

raster_detail::CRasterSlot* CDovidEngineRaster::Slot(int worker) const
{
    // Worker -1 and worker 0 both land on slot 0, so a call without a worker must not overlap one
    // made as worker 0.
    if (worker < -1 || worker >= kSlots) return nullptr;
    std::unique_ptr<raster_detail::CRasterSlot>& s = slots[worker < 0 ? 0 : worker];
    // Made without a lock, which relies on only one call holding a slot at a time.
    if (!s) s = std::make_unique<raster_detail::CRasterSlot>();
    return s.get();
}

bool CDovidEngineRaster::TraceWanted(int worker)
{
    // A call with worker -1 collects no trace, although it shares slot 0 with worker 0.
    return worker == 0 && CDovidDebugImage::Enabled();
}

namespace {

using namespace raster_detail;

bool RasterKind(const CDovidLayer& l)
{
    // The range test relies on the bitmap kinds being consecutive enumerators, from kLayer1Bpp up
    // to kLayer64Bpp.
    return l.Type() >= kLayer1Bpp && l.Type() <= kLayer64Bpp;
}

// The layer colour after the request's switches. BlackColor is applied last and so wins over
// MonoColor when both are set; it also replaces the colour's alpha with full.
template <class P> P RequestColour(const CDovidLayer& l, const CRasterizeOption& opt)
{
    P c;
    if constexpr (std::is_same_v<P, TBpp64>)
        c = Bpp64(l.Color());
    else
        c = l.Color();
    if (opt.MonoColor) c = CDovidEngine::IgnoredColor(c);
    if (opt.BlackColor) {
        c = P{};
        c.a = TPixelTraits<P>::kFull;
    }
    return c;
}

// The layer's four requests for one depth (opacity on the 8-bit scale, widened for 64 bits).
template <class P>
void BuildRequests(TLayerRequests<P>& r, const CDovidLayer& l, const CRasterizeOption& opt, int alpha,
                   int worker)
{
    using TOpacity = typename CBltInfo<P>::TOpacity;
    // 257 maps the 8-bit range exactly onto the 16-bit one: 255 becomes 65535 and 128 becomes
    // 32896.
    const TOpacity op = std::is_same_v<P, TBpp64> ? TOpacity(alpha * 257) : TOpacity(alpha);
    const P colour = RequestColour<P>(l, opt);
    const bool gamma = CDovid::LayerGamma();
    // Each request is rebuilt from its blit type, so nothing is left from an earlier layer. The
    // base request uses a normal blend, not the layer's own mode: that mode is applied once, when
    // the finished clip buffer is merged at the group's close.
    auto set = [&](CBltInfo<P>& info, TBltType type, bool g, bool layerColour) {
        info = CBltInfo<P>(type);
        info.thread = worker;
        info.opacity = op;
        info.gamma = g;
        if (layerColour) info.color = colour;
    };
    set(r.merge, l.MergeOp(), gamma, true);
    set(r.clip, l.ClipOp(), gamma, true);
    set(r.mask, l.MaskingTypeStencil() ? kBltSubAlpha_I : kBltSubAlpha, false, false);
    set(r.base, kBltNormalDA, false, true);
}

// Makes the buffer slice-sized and empty.
template <class TImage, class P> void Prepare(TImage* buffer, int w, int h)
{
    // A null buffer is normal here: it stands for a depth the caller did not ask for.
    if (!buffer) return;
    buffer->Resize(w, h);
    buffer->Fill(P{});
}

const char* TypeName(const CDovidLayer& l)
{
    if (l.IsFolder()) return "Type: Folder";
    if (l.IsVector()) return "Type: Vector";
    if (RasterKind(l)) return "Type: Bitmap";
    return "Type: Other";
}

} // namespace

// Although const, this writes the per-slot buffers and flags of the layers, so overlapping calls
// on one document need different slots.
void CDovidEngineRaster::RasterizeSlice(CImage32* img32, CImage64* img64, const CRasterizeOption& opt,
                                        int slice, int ofsX, int worker) const
{
    if (!engine) return;
    VESK_ASSERT(worker >= -1 && worker < kSlots, return );
    CDovidEngine& e = *engine;
    const CDovidLayerTable& table = e.LayerTable();
    // The 64-bit image decides the size when both are given, which is why both must match. With
    // neither image the size is 0 and the walk still runs, drawing nothing.
    const int sliceW = img64 ? img64->Width() : img32 ? img32->Width() : 0;
    const int sliceH = img64 ? img64->Height() : img32 ? img32->Height() : 0;
    const int slot = worker < 0 ? 0 : worker;

    // Background, first-use flags, the active layer and the target.
    if (img32) img32->Fill(opt.BGColor);
    if (img64) img64->Fill(Bpp64(opt.BGColor));
    std::vector<std::string> trace;
    CSliceWalk walk;
    walk.engine = engine;
    walk.opt = &opt;
    walk.img32 = img32;
    walk.img64 = img64;
    walk.ofsX = ofsX;
    // Added to a canvas row to get a slice row: slice 2 of 128 rows gives -256, so canvas row 300
    // lands on row 44.
    walk.sliceY = -slice * sliceH;
    walk.worker = worker;
    walk.scratch = Slot(worker);
    walk.trace = TraceWanted(worker) ? &trace : nullptr;
    // Must come before the loop, which clears a folder's flag once its buffer is prepared; a flag
    // left cleared by the slot's previous call would let old pixels through.
    e.LayerTable().InitFirstFolder(slot);
    // With no valid active layer this is -1, and a Solo request then draws no layer.
    walk.active = table.Valid(table.ActiveIndex()) ? table.ActiveIndex() : -1;
    const bool targeted = opt.TargetID != -1;
    bool walked = true;
    // An unknown target walks no layers, so the slice gets the background, the document overlays
    // and the colour transform alone.
    if (targeted && !table.FindLayerByID(opt.TargetID)) walked = false;
    // A target overrides the frame choice, and a frame choice overrides the document's animation
    // state.
    const bool frames = !targeted && opt.Frame >= 0;
    const bool animation = !targeted && !frames && e.Animation() && e.Animation()->Enabled();
    // Each layer's frame answered from one pass over the table, not from a count of the table per layer.
    std::optional<CAnimeFrameTest> shown;
    if (animation && walked) shown.emplace(e);
    // Top-level layers below layer i: its frame number.
    int topBelow = 0;

    const int count = walked ? table.Count() : 0;
    for (int i = 0; i < count; ++i) {
        CDovidLayer& l = *table.LayerAt(i);
        const int frame = topBelow;
        // Counted before any gate, so a skipped layer still uses up its number. Children come
        // before their folder and share its number: children at 0 and 1 and their folder at 2 are
        // all frame 0, and the next top-level layer is frame 1.
        if (l.NoParent()) ++topBelow;
        const bool otherFrame = frames && frame != opt.Frame && frame != opt.BackFrame;
        // Trace and visibility gate.
        if (walk.trace) {
            if (i > 0) walk.Trace("");
            walk.Trace("*** Layer Index: ", i);
            walk.trace->back() += " ***";
            walk.Trace(TypeName(l));
        }
        bool broken = false;
        bool lvf = table.LayerVisibleFast(i, broken);
        e.ClippingLVF(i, lvf);
        if (!lvf) {
            walk.Trace("LVF Ignored");
            continue;
        }
        // The canvas passes over another frame's folder whole, its contents included.
        if (otherFrame && (l.IsFolder() || !l.NoParent())) {
            walk.Trace("Other Frame");
            continue;
        }
        // The layer's own values; the target gate.
        bool visible = l.Visible();
        int alpha = l.Alpha();
        const bool isTarget = targeted && l.ID() == opt.TargetID;
        // A pass-through target draws into an enclosing folder's buffer. That folder lies outside
        // the target, so it is let through here by index; otherwise the buffer would never be
        // merged.
        if (i == walk.throughDest) {
            walk.Trace("* Through Dest Folder");
        } else if (targeted && !isTarget && !table.BelongFolder(i, opt.TargetID)) {
            walk.Trace("Unbelonged Layer");
            continue;
        }
        // The clip group's buffer and its base.
        int baseIndex = -1;
        NRECT clipRect;
        CImage32* clip32 = nullptr;
        CImage64* clip64 = nullptr;
        bool clipFound = true;
        if (img32) {
            clip32 = table.ClipBuffer32(i, clipRect, baseIndex, worker);
            // A base may lack a buffer, but any other layer without one is skipped.
            if (!clip32 && !l.Base()) clipFound = false;
        }
        if (img64) {
            clip64 = table.ClipBuffer64(i, clipRect, baseIndex, worker);
            if (!clip64 && !l.Base()) clipFound = false;
        }
        // The lookup also yields baseIndex, which the checks below need even when no image is
        // given.
        if (!img32 && !img64) table.ClipBuffer32(i, clipRect, baseIndex, worker);
        if (!clipFound) {
            walk.Trace("Clip Buffer Not Found");
            continue;
        }
        const CDovidLayer* base = table.LayerAt(baseIndex);
        // Tests the base's own flag. A base held back only by its frame or draft state does not
        // hide the group here.
        if (base && !base->Visible()) {
            walk.Trace("Clipping Base Invisible");
            continue;
        }
        // Destination: the slice or the nearest non-pass-through folder's buffer.
        CLayerRoute route;
        route.dst32 = img32;
        route.dst64 = img64;
        int nextThrough = walk.throughDest;
        const int d = table.FolderIndexThrough(i, visible, alpha, -1);
        if (d != -1) {
            walk.Trace("Target Folder Index: ", d);
            CDovidLayer& folder = *table.LayerAt(d);
            route.dst32 = img32 ? folder.FolderBuffer32(worker) : nullptr;
            route.dst64 = img64 ? folder.FolderBuffer64(worker) : nullptr;
            // The first layer to reach a folder clears its buffer. A folder that none reached
            // keeps the flag set, so the folder close below leaves it alone.
            if (folder.FirstFolder(slot)) {
                Prepare<CImage32, TBpp32>(route.dst32, sliceW, sliceH);
                Prepare<CImage64, TBpp64>(route.dst64, sliceW, sliceH);
                folder.SetFirstFolder(false, slot);
                walk.Trace("First Folder Init");
            }
            if (isTarget && l.IsFolder() && l.ModeThrough()) {
                walk.Trace("* FolderThroughIndex: ", d);
                // If target folder 3 passes through to folder 5, layer 4 is still refused by the
                // target gate while folder 5 gets in.
                nextThrough = d;
            }
        }
        // Blit requests.
        if (img32) BuildRequests(route.r32, l, opt, alpha, worker);
        if (img64) BuildRequests(route.r64, l, opt, alpha, worker);
        // A group base starts its clip buffer.
        bool groupBase = false;
        if (l.Base() && table.ClipBase(i)) {
            Prepare<CImage32, TBpp32>(clip32, sliceW, sliceH);
            Prepare<CImage64, TBpp64>(clip64, sliceW, sliceH);
            // Marks the group as open for this slot; members and the group close both test this
            // flag before using the buffer.
            l.SetFirstClip(false, slot);
            groupBase = true;
            walk.Trace("Clipping Buffer Created");
        }
        // A group's buffer holds this call's pixels only once its base opened it.
        const bool groupOpen = base && !base->FirstClip(slot);
        route.clip32 = groupOpen ? clip32 : nullptr;
        route.clip64 = groupOpen ? clip64 : nullptr;
        // Effective visibility and draft.
        bool draftOK = !e.LayerDraft(i) || opt.Draft;
        if (shown && !shown->Shown(i)) visible = false;
        // A plain top-level layer of another frame gets this far on purpose: it can still open its
        // clipping group, but draws no pixels.
        if (otherFrame) visible = false;
        // A transform takes a draft target's pixels too, and leaves out layers that are neither
        // bitmaps nor folders.
        if (targeted && opt.ForTransform) {
            draftOK = true;
            if (!RasterKind(l) && !l.IsFolder()) visible = false;
        }
        visible = visible && draftOK;
        // Merge type and draw flag.
        route.mergeType = opt.Solo ? 0 : CDovid::MergeType(l.Clipping(), l.Masking(), groupBase);
        if (walk.trace) {
            static const char* const kRole[] = {"", " (Clip)", " (Mask)", " (Base)"};
            walk.Trace("Merge Type: ", route.mergeType);
            if (route.mergeType >= 1 && route.mergeType <= 3) walk.trace->back() += kRole[route.mergeType];
        }
        bool draw = i == walk.active || !opt.Solo;
        // Combined with Solo, the active layer is drawn only if it is also selected.
        if (opt.SelectedOnly) draw = draw && e.LayerSelected(i);
        // The layer's pixels, masks and overlay.
        route.drawPixels = visible && draw;
        route.drawOverlay = route.drawPixels && l.Overlay().Exists();
        CompositeLayer(walk, i, l, route);
        // The target folder is merged straight onto the slice.
        if (isTarget && !l.ModeThrough()) {
            walk.Trace("Force Merge Folder");
            visible = true;
            route.dst32 = img32;
            route.dst64 = img64;
        }
        // Folder close.
        if (l.IsFolder() && visible && !l.FirstFolder(slot)) {
            MergeFolder(walk, i, l, route);
            walk.Trace("Folder Merged");
        }
        // Clip group close.
        const int b = table.MergeClippingIndex(i);
        if (b != -1) {
            CDovidLayer& groupBaseLayer = *table.LayerAt(b);
            // A group whose base never opened it in this call has nothing of its own to merge.
            if (!groupBaseLayer.FirstClip(slot)) {
                if (img32 && route.dst32) {
                    // The base's blend mode is applied to the group as a whole. The destination is
                    // that of the layer closing the group.
                    CBltInfo<TBpp32> info(groupBaseLayer.MergeOp());
                    info.thread = worker;
                    const CImage32* src = groupBaseLayer.ClipBuffer32(worker);
                    Blt(&info, route.dst32, 0, 0, src, 0, 0, src->Width(), src->Height());
                }
                if (img64 && route.dst64) {
                    CBltInfo<TBpp64> info(groupBaseLayer.MergeOp());
                    info.thread = worker;
                    const CImage64* src = groupBaseLayer.ClipBuffer64(worker);
                    Blt(&info, route.dst64, 0, 0, src, 0, 0, src->Width(), src->Height());
                }
            }
            walk.Trace("Merge Clipping Buffer: ", b);
        }
        // The through destination carried to the next layer.
        walk.throughDest = nextThrough;
    }

    // After the walk: document overlays, colour transform, trace.
    if (const CDovidEngineOverlay* overlays = e.Overlays()) {
        for (int k = 0; k < overlays->OverlayNum(); ++k) {
            const COverlayImage* o = overlays->Overlay(k);
            if (!o) continue;
            const int x = o->ofsX + ofsX;
            // An overlay at canvas row 300 is drawn at row 44 of slice 2 when slices are 128 rows
            // high. Target, Solo and frame settings do not affect overlays.
            const int y = o->ofsY + walk.sliceY;
            if (img32) {
                CBltInfo<TBpp32> info(kBltNormalDA);
                info.thread = worker;
                Blt(&info, img32, x, y, static_cast<const CImageTile32*>(o), 0, 0, o->width, o->height);
            }
            if (img64) {
                CBltInfo<TBpp64> info(kBltNormalDA);
                info.thread = worker;
                Blt(&info, img64, x, y, static_cast<const CImageTile32*>(o), 0, 0, o->width, o->height);
            }
        }
    }
    // Runs last so that the overlays are converted as well. The 64-bit image is never transformed.
    if (opt.ColorTransform && img32 && e.CMS()) e.CMS()->TransformAuto(img32);
    if (walk.trace) CDovidDebugImage::Dump(trace, "rasterize");
}

} // namespace vesk
