/*
 * Builds documents, copies them, and keeps the state that depends on the active layer in step with
 * the layer table. The Initialize overloads share one path: resize the buffers, empty the tables,
 * add a selection and a first layer, copy the pixels in, then make the layer active. SetActive is
 * the hub: it settles the index and the selected set, then AfterSetActive refreshes the edit
 * copies, the work buffers and the layer tree. Layers refer to their parents by ID, while tree
 * walks use cached parent indices, so the indices have to be rebuilt after parents or positions
 * change.
 */
#include "engine/document/engine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>

#include "engine/base/dovid.h"
#include "engine/base/dovid_log.h"
#include "engine/base/perf_counter.h"
#include "engine/base/strings.h"
#include "vesk/blend/blt_info.h"
#include "vesk/color/color_convert.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk {

namespace {

// Allocated tiles of an image, in bytes at the given size per tile.
template <class TImage> int64_t TileBytes(const TImage& image, int64_t perTile)
{
    return int64_t(GetAllocatedTileRects(image).size()) * perTile;
}

int64_t FlatBytes(const CImage32& image)
{
    // Widening the first factor keeps the whole product in 64 bits: 30000 x 30000 pixels take 3.6
    // billion bytes, more than an int holds.
    return int64_t(image.Width()) * 4 * image.Height();
}

// One timed block of the start-up log around a scope.
class LogBlock
{
public:
    // Begin and End pair up through the scope, so nested blocks close in reverse order and an
    // early return still closes its block.
    explicit LogBlock(const char* name) { CDovidLog::Begin(name); }
    ~LogBlock() { CDovidLog::End(); }
    LogBlock(const LogBlock&) = delete;
    LogBlock& operator=(const LogBlock&) = delete;
};

} // namespace

CDovidEngine::CDovidEngine(CDovidTool* tool_, CDovidControl* control_, CDovidAlign* align_,
                           CDovidSystem* system_)
    : CDovidCore(tool_, control_, align_, system_)
{
    InitConstructor();
}

CDovidEngine::CDovidEngine(CDovidEngineParam& param)
    : CDovidEngine(&param.tool, &param.control, &param.align, &param.system)
{
}

CDovidEngine::~CDovidEngine()
{
    // The animation, timeline, merged, raster and overlay helpers were built with a pointer to
    // this engine, so they are destroyed here, while the layers and selections they may reach
    // still exist.
    FreeLineCache();
    pixelCache.Clear();
    animation.reset();
    timeline.reset();
    merged.reset();
    raster.reset();
    overlay.reset();
    cms.reset();
    density.reset();
    // The recorder, the pixel cache, the selections and the layer table go in reverse declaration order.
}

void CDovidEngine::InitConstructor()
{
    // Runs once from the constructor, before there is a size or a layer. The helpers made here are
    // used later without null checks: OnResize calls merged, Initialize calls overlay and
    // AfterSetActive calls animation.
    SetWorking(false);
    timelapse.SetDocumentLock(&drawLock);
    liquifyPending = false;
    soloMode = false;
    layerChannel = kLayerChannel8;
    FreeLineCache();
    animation = std::make_unique<CDovidEngineAnimation>(this);
    timeline = std::make_unique<CDovidEngineTimeline>(this);
    merged = std::make_unique<CDovidEngineMerged>(this);
    raster = std::make_unique<CDovidEngineRaster>(this);
    overlay = std::make_unique<CDovidEngineOverlay>(this);
    cms = std::make_unique<CDovidEngineCMS>();
}

bool CDovidEngine::OnResize(int w, int h)
{
    // Each Resize call stands before "&& ok", so one refused buffer does not stop the others from
    // being resized. The result is false when the pixel cache or one of the copies refused; the
    // remaining steps do not report into it.
    bool ok = true;
    CDovid::ForceResolution(w, h);
    Resize(w, h);
    {
        LogBlock block("ClearCache");
        ClearCache();
    }
    {
        LogBlock block("Resize");
        ok = pixelCache.Resize(w, h) && ok;
        merged->OnResize(w, h);
    }
    {
        LogBlock block("Line");
        ResizeLineCache(w, h);
    }
    {
        LogBlock block("Etc");
        {
            LogBlock dens("ResizeDens");
            ResizeWorkBuffer();
        }
        {
            LogBlock copies("Copy");
            ok = copy64.Resize(w, h) && ok;
            ok = copy32.Resize(w, h) && ok;
            ok = copy16.Resize(w, h) && ok;
            ok = copy8.Resize(w, h) && ok;
            ok = copy1.Resize(w, h) && ok;
        }
        {
            LogBlock selMask("Sel/Mask");
            ok = copySelect.Resize(w, h) && ok;
            ok = copyMask.Resize(w, h) && ok;
        }
    }
    LogBlock block("Preview");
    // The quarter size rounds down: a canvas of 1000 x 603 gets a preview of 250 x 150.
    preview2->Resize(w / 4, h / 4);
    return ok;
}

void CDovidEngine::Initialize(int w, int h)
{
    {
        // The buffers take the new size first, then the old content goes. What remains is a
        // document with no layer and one selection of canvas size, ready for its first layer.
        LogBlock block("Engine Resize");
        OnResize(w, h);
    }
    {
        LogBlock block("Engine Clear");
        layers.DeleteAll();
        DeleteSelections();
        overlay->ClearOverlay();
    }
    {
        LogBlock block("Engine AddSelect");
        AddSelect(w, h);
    }
    LogBlock block("Engine Comic");
    comicGuide.Init(this);
    comicGuide.visible = false;
}

CDovidLayer* CDovidEngine::InitializeLayer(int w, int h, TLayerType kind)
{
    // Returns the new layer empty and not yet active, or null when the table refused it. The
    // caller fills in the pixels and then activates the layer, so that the edit copies and
    // histogram are taken from the finished image.
    Initialize(w, h);
    CDovidLayer* layer = layers.Add();
    if (!layer) return nullptr;
    // The layer is sized from the document's own width and height after the resize, not from the
    // arguments.
    layer->Initialize(kind, width, height, this);
    layer->SetID(1);
    layer->SetName(NextLayerName(S(kStrLayer)));
    return layer;
}

void CDovidEngine::Initialize(int w, int h, TLayerType kind)
{
    if (CDovidLayer* layer = InitializeLayer(w, h, kind)) layer->UpdateHistogram();
    // On an empty table -1 goes in and SetActive hands -1 on, so the refresh still runs without a
    // layer.
    SetActive(layers.Empty() ? -1 : layers.ActiveIndex());
}

void CDovidEngine::InitializeARGB(int w, int h)
{
    Initialize(w, h, system ? TLayerType(system->LayerARGB()) : kLayer32Bpp);
}

void CDovidEngine::FinishImageLayer(CDovidLayer* layer)
{
    // A null layer skips only the pixel updates; the activation below still brings the document
    // into a consistent state. It has to follow the copying of the pixels, because it refreshes
    // the edit copies from the active layer.
    if (layer) {
        layer->OnUpdate();
        layer->UpdateHistogram();
    }
    SetActive(layers.Empty() ? -1 : layers.ActiveIndex());
}

void CDovidEngine::Initialize(const CImageTile64* src)
{
    CDovidLayer* layer = InitializeLayer(src->width, src->height, kLayer64Bpp);
    if (layer) layer->Img64().Copy(*src);
    FinishImageLayer(layer);
}

void CDovidEngine::Initialize(const CImageTile32* src)
{
    CDovidLayer* layer = InitializeLayer(src->width, src->height, kLayer32Bpp);
    if (layer) layer->Img32().Copy(*src);
    FinishImageLayer(layer);
}

void CDovidEngine::Initialize(const CImageTile8* src)
{
    CDovidLayer* layer = InitializeLayer(src->width, src->height, kLayer8Bpp);
    if (layer) layer->Img8().Copy(*src);
    FinishImageLayer(layer);
}

void CDovidEngine::Initialize(const CImageTile1* src)
{
    CDovidLayer* layer = InitializeLayer(src->width, src->height, kLayer1Bpp);
    if (layer) layer->Img1().Copy(*src);
    FinishImageLayer(layer);
}

void CDovidEngine::Initialize(const CImage32* src)
{
    CDovidLayer* layer = InitializeLayer(src->Width(), src->Height(), kLayer32Bpp);
    if (layer) {
        CBltInfo<TBpp32> info(kBltCopy);
        CImageTile32::Blt(&info, &layer->Img32(), 0, 0, src, 0, 0, src->Width(), src->Height());
    }
    FinishImageLayer(layer);
}

void CDovidEngine::Initialize(const CImage8* src)
{
    CDovidLayer* layer = InitializeLayer(src->Width(), src->Height(), kLayer8Bpp);
    if (layer) {
        CBltInfo<TBpp8> info(kBltCopy);
        CImageTile8::Blt(&info, &layer->Img8(), 0, 0, src, 0, 0, src->Width(), src->Height());
    }
    FinishImageLayer(layer);
}

void CDovidEngine::Initialize(const CImage1* src)
{
    CDovidLayer* layer = InitializeLayer(src->Width(), src->Height(), kLayer1Bpp);
    if (layer) {
        CBltInfo<TBpp1> info(kBltCopy);
        CImageTile1::Blt(&info, &layer->Img1(), 0, 0, src, 0, 0, src->Width(), src->Height());
    }
    FinishImageLayer(layer);
}

void CDovidEngine::Initialize(class_array<CImage32, 1024>& images, bool inFolders)
{
    int i = 0;
    // The source hands out the images in order and then null, which ends the import. A null entry
    // inside the array ends it there as well.
    InitializeFrames([&]() { return i < images.count ? images.items[i++] : nullptr; }, inFolders);
}

int CDovidEngine::InitializeFrames(const std::function<const CImage32*()>& next, bool inFolders)
{
    // Frames are pulled one at a time, and each is converted and stored before the next is asked
    // for, so the source need not hold them all at once. The first frame also decides the canvas
    // size.
    const CImage32* first = next();
    if (!first) {
        // Without a single frame the result is still a usable document with one blank layer, and
        // the count returned is 0.
        Initialize(320, 240, kLayer32Bpp);
        return 0;
    }
    // Frames tend to repeat one colour over most of the canvas: such tiles are kept as their colour.
    const auto tiles = [](const CImage32& frame) {
        auto tile = std::make_unique<CImageTile32>(frame.Width(), frame.Height());
        CBltInfo<TBpp32> info(kBltCopy);
        CImageTile32::Blt(&info, tile.get(), 0, 0, &frame, 0, 0, frame.Width(), frame.Height());
        tile->Optimize();
        return tile;
    };
    // The temporary tiled image lives until the end of this statement, which is long enough
    // because Initialize copies its pixels into the layer.
    Initialize(tiles(*first).get());
    CDovidLayer* image = ActiveLayer();
    int taken = 1;
    // A frame takes its layer and, in folders, its folder.
    const int perFrame = inFolders ? 2 : 1;
    for (;;) {
        // Each image gets its folder right after it was added, before the next one goes in. Only
        // the parent's ID is set here; the cached parent indices are rebuilt once after the loop.
        if (inFolders && image) {
            if (const CDovidLayer* folder = AddLayerFolder(false, false)) image->SetParentID(folder->ID());
        }
        // The room is checked before the next frame is pulled, so no frame is taken that could not
        // be placed. With 1024 layers and folders on, 512 frames fit: at 1022 layers one more pair
        // is accepted, at 1024 the loop ends.
        if (LayerCount() + perFrame > CDovidLayerTable::kMaxLayers) break;
        const CImage32* frame = next();
        if (!frame) break;
        image = AddLayerImage(LayerCount(), tiles(*frame).get(), nullptr, nullptr);
        if (!image) break;
        ++taken;
    }
    if (inFolders) layers.UpdateLayerParentIndex();
    return taken;
}

void CDovidEngine::AfterInitializeFromImage(CDovidLayer* layer)
{
    FinishImageLayer(layer);
}

void CDovidEngine::CopyProp(const CDovidEngine& src)
{
    // Gives this document the source's size and as many layers and selections as the source has,
    // but leaves them without content. Copy calls this first and then fills each pair by index.
    CDovidCore::Copy(src);
    layerChannel = src.layerChannel;
    OnResize(src.width, src.height);
    layers.DeleteAll();
    // A default layer's properties are the one way to give a new layer its document while leaving it empty.
    const CDovidLayer blank;
    for (int i = 0; i < src.layers.Count(); ++i) {
        CDovidLayer* layer = layers.Add();
        if (!layer) break;
        layer->CopyProp(blank, this, false);
    }
    DeleteSelections();
    for (int i = 0; i < src.selections.count; ++i) {
        if (CDovidSelect* s = selections.Add()) s->SetOwner(this);
    }
    // Adding made the last one current; the copy's current selection is the source's.
    if (src.selections.active >= 0 && src.selections.active < selections.count)
        selections.active = src.selections.active;
}

void CDovidEngine::Copy(const CDovidEngine& src)
{
    CopyProp(src);
    // Both counts bound the loop because CopyProp stops early when the table refuses a layer.
    for (int i = 0; i < layers.Count() && i < src.layers.Count(); ++i) {
        CDovidLayer* layer = layers.LayerAt(i);
        const CDovidLayer* s = src.layers.LayerAt(i);
        layer->Copy(*s, this);
        // The parent is looked up in the source, so the numbering does not depend on which layers
        // have been copied so far.
        AdjustLayerID(layer, &src, s, 0);
    }
    for (int i = 0; i < selections.count && i < src.selections.count; ++i)
        selections.items[i]->Copy(*src.selections.items[i]);
    overlay->Copy(*src.overlay);
    SetActive(src.layers.Empty() ? -1 : src.layers.ActiveIndex());
}

void CDovidEngine::CopySelected(CDovidEngine& src, int selectIndex)
{
    // Builds a new document from the layers the source's selection of layers affects, cut to one
    // of its pixel selections when that index exists. Without such a selection the layers are
    // copied whole and the canvas keeps its size.
    CDovidCore::Copy(src);
    Initialize(src.width, src.height);
    CDovidSelect* cut = src.selections.Get(selectIndex);
    const std::vector<int> list = src.AffectedLayerIndex();
    // With nothing to copy, the document still gets one blank 32-bit layer.
    if (list.empty()) Initialize(width, height, kLayer32Bpp);
    for (const int i : list) {
        CDovidLayer* layer = layers.Add();
        if (!layer) break;
        layer->Copy(*src.layers.LayerAt(i), this);
        if (cut) layer->ApplySelect(&cut->img);
    }
    // A layer copied without its folder keeps the ID of a parent this document does not hold: it becomes
    // a top-level layer where it stands, so the stacking order is kept.
    for (int i = 0; i < layers.Count(); ++i) {
        CDovidLayer* layer = layers.LayerAt(i);
        // This waits until the whole list is copied, since a parent may be added after its child.
        if (!layer->NoParent() && layers.FindLayerIndexByID(layer->ParentID()) < 0) layer->SetParentID(-1);
    }
    layers.UpdateLayerParentIndex();
    DeleteSelections();
    AddSelect(src.width, src.height);
    // The cut belongs to the source document, so deleting this document's selections above leaves
    // it valid. The trim comes after the layers and the new selection exist at full size, so that
    // they are cropped together.
    if (cut && cut->HasContent()) {
        const NRECT r = cut->img.ColoredRectDetail();
        Trim(&r, true, nullptr);
    }
    SetActive(layers.Count() - 1);
}

void CDovidEngine::AdjustLayerID(CDovidLayer* layer, const CDovidEngine* src, const CDovidLayer* srcLayer,
                                 int offset)
{
    // The old ID is read from the copy itself, so the copy must still carry the source's ID. IDs
    // are shifted so that the source's smallest becomes offset + 1. With a smallest ID of 5 and
    // offset 0, layer 7 under folder 9 becomes 3 under 5, which is also what the folder itself
    // becomes.
    const int oldID = layer->ID();
    const int newID = offset + (oldID - src->MinLayerID()) + 1;
    layer->SetID(newID);
    const int oldParent = srcLayer->ParentID();
    if (oldParent == -1 || src->FindLayerIndexByID(oldParent) < 0)
        layer->SetParentID(-1);
    else
        layer->SetParentID(newID + (oldParent - oldID));
}

void CDovidEngine::AddSelect(int w, int h)
{
    // At the limit nothing is added and the caller is not told.
    if (selections.count >= kMaxSelections) return;
    CDovidSelect* s = selections.Add();
    s->SetOwner(this);
    s->Resize(w, h);
    s->ResizeThumb();
    s->ClearThumb();
}

CDovidSelect* CDovidEngine::AddSelect8(int* outIndex)
{
    if (selections.count >= kMaxSelections) return nullptr;
    // The count before the addition is the index the new selection will have. Unlike AddSelect, no
    // Resize is called here, so giving the selection its size is up to the caller.
    if (outIndex) *outIndex = selections.count;
    CDovidSelect* s = selections.Add();
    s->SetOwner(this);
    return s;
}

CDovidVector* CDovidEngine::VectorAt(int layerIndex, int objectIndex) const
{
    const CDovidLayer* layer = layers.LayerAt(layerIndex);
    return layer ? layer->Vector().List().Get(objectIndex) : nullptr;
}

CDovidVectorList* CDovidEngine::ActiveVectors() const
{
    CDovidLayer* layer = layers.ActiveLayer();
    return layer && layer->IsVector() ? &layer->Vector().List() : nullptr;
}

void CDovidEngine::SanitizeLayerID()
{
    // Gives every repeated ID after the first a fresh one and moves the children of renumbered
    // folders along. Say folders at 1 and 3 both have ID 3, and layers 0 and 2 name 3 as parent.
    // Folder 3 becomes ID 4 and layer 2 follows it; the scan stops at folder 1, so layer 0 stays
    // with the first folder.
    const int n = layers.Count();
    if (n < 2) return;
    // One sort finds every repeat; the first layer (lowest index) of each ID keeps it.
    std::vector<std::pair<int, int>> byID(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        byID[size_t(i)] = {layers.LayerAt(i)->ID(), i};
    // Pairs sort by ID and then by index, so among equal IDs the lowest layer comes first and is
    // not counted as a repeat.
    std::sort(byID.begin(), byID.end());
    std::vector<int> oldIDs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        oldIDs[size_t(i)] = layers.LayerAt(i)->ID();
    std::vector<int> repeats;
    for (size_t k = 1; k < byID.size(); ++k) {
        if (byID[k].first == byID[k - 1].first) repeats.push_back(byID[k].second);
    }
    if (repeats.empty()) return;
    // The repeats were gathered in ID order; sorting puts them back in layer order, so fresh IDs
    // rise from bottom to top.
    std::sort(repeats.begin(), repeats.end());
    // Counting on from the largest ID keeps fresh IDs clear of those in use; the floor of 0 makes
    // them start at 1 even when all IDs are negative.
    int next = std::max(0, byID.back().first);
    std::vector<int> newParent(static_cast<size_t>(n), 0);
    std::vector<char> reparent(static_cast<size_t>(n), 0);
    for (const int j : repeats) {
        CDovidLayer* layer = layers.LayerAt(j);
        const int old = oldIDs[size_t(j)];
        const int fresh = ++next;
        layer->SetID(fresh);
        if (!layer->IsFolder()) continue;
        // The contents of this folder are the contiguous block directly below it, judged on the IDs as
        // they were; only its own children move to the new ID, nested folders keep theirs.
        std::unordered_set<int> inner{old};
        for (int k = j - 1; k >= 0; --k) {
            const CDovidLayer* below = layers.LayerAt(k);
            const int pid = below->ParentID();
            if (!inner.count(pid)) break;
            if (pid == old) {
                newParent[size_t(k)] = fresh;
                reparent[size_t(k)] = 1;
            }
            // Adding nested folders by their old ID lets the scan pass through their contents to
            // direct children further down.
            if (below->IsFolder()) inner.insert(oldIDs[size_t(k)]);
        }
    }
    // Parents are changed only after all scans, because each scan has to read the parent IDs as
    // they were.
    for (int k = 0; k < n; ++k) {
        if (reparent[size_t(k)]) layers.LayerAt(k)->SetParentID(newParent[size_t(k)]);
    }
    layers.UpdateLayerParentIndex();
}

std::wstring CDovidEngine::NextLayerName(const std::wstring& base) const
{
    // At most 1024 layers, so the answer is at most 1025.
    std::vector<char> taken(size_t(CDovidLayerTable::kMaxLayers) + 2, 0);
    for (int i = 0; i < layers.Count(); ++i) {
        const std::wstring& name = layers.LayerAt(i)->Name();
        // A name equal to the base has no number and is skipped, which also guarantees that the
        // digits below are not empty.
        if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) continue;
        const std::wstring digits = name.substr(base.size());
        // Written without padding: a leading zero or any other character never matches base + n.
        if (digits[0] == L'0' || digits.size() > 5) continue;
        if (!std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
            continue;
        // Five digits at most give 99999, so the conversion cannot overflow. Numbers beyond the
        // table are ignored, since the search never needs to go that far.
        const size_t v = size_t(std::stoul(digits));
        if (v < taken.size()) taken[v] = 1;
    }
    // Takes the lowest free number, not the one after the highest: beside numbers 1 and 3 the next
    // name gets 2.
    size_t n = 1;
    while (n < taken.size() && taken[n])
        ++n;
    return base + std::to_wstring(n);
}

void CDovidEngine::ClearLayerEdited()
{
    for (int i = 0; i < layers.Count(); ++i)
        layers.LayerAt(i)->SetEdited(false);
}

void CDovidEngine::SetActive(int index)
{
    const int n = layers.Count();
    // Clamps the index to the table. With five layers, 9 becomes 4 and -3 becomes 0; with none, 0
    // becomes -1, which AfterSetActive receives for an empty document.
    int target = index < 1 ? 0 : index;
    if (target >= n) target = n - 1;
    const int previous = layers.ActiveIndex();
    if (n > 0) {
        layers.SetActiveIndex(target);
        // The target becomes the only selected layer; callers that want several selected add the
        // others afterwards.
        layers.ClearSelected();
        layers.SetSelected(target, true);
        layers.NormalizeSelection();
    }
    AfterSetActive(target);
    SaveLastSelectedLayerID();
    // Activating the layer that is already active still refreshes everything but adds nothing to
    // the recording.
    if (n > 0 && target != previous && timelapse.Recording())
        timelapse.RecordLayerActivated(layers.ActiveLayer()->ID());
}

void CDovidEngine::SetActive()
{
    // Refreshes everything that follows the active layer without touching the selected set or the
    // recording, for use after the table itself has changed.
    AfterSetActive(layers.Empty() ? -1 : layers.ActiveIndex());
    SaveLastSelectedLayerID();
}

void CDovidEngine::SetActiveTo(int index)
{
    const int n = layers.Count();
    if (n == 0) {
        AfterSetActive(-1);
        return;
    }
    const int target = std::clamp(index, 0, n - 1);
    layers.SetActiveIndex(target);
    // A target that is already selected keeps the whole group selected, where SetActive would
    // reduce it to one layer. This path also neither updates the folders' remembered layers nor
    // records the change.
    if (!layers.Selected(target)) {
        layers.ClearSelected();
        layers.SetSelected(target, true);
        layers.NormalizeSelection();
    }
    AfterSetActive(target);
}

void CDovidEngine::SetActiveByID(int id)
{
    const int index = layers.FindLayerIndexByID(id);
    if (index >= 0) SetActive(index);
}

void CDovidEngine::SetActiveAnime(int index)
{
    const CDovidLayer* layer = layers.LayerAt(index);
    if (!layer) return;
    int target = index;
    if (layer->IsFolder()) {
        target = -1;
        // The remembered layer may since have been deleted, merged or moved out, and its ID given to a
        // layer elsewhere: it stands for this frame only while it is still inside the folder.
        if (layer->lastActiveChildID != -1) {
            const int remembered = layers.FindLayerIndexByID(layer->lastActiveChildID);
            if (remembered != index && layers.ExistsParent(remembered, layer->ID())) target = remembered;
        }
        // Without a usable remembered layer, the lowest direct child stands in. A folder with no
        // children leaves the active layer as it is.
        for (int i = 0; i < layers.Count() && target < 0; ++i) {
            if (i != index && layers.LayerAt(i)->ParentID() == layer->ID()) target = i;
        }
        if (target < 0) return;
    }
    SetActive(target);
}

void CDovidEngine::SetActiveNextPrev(bool next)
{
    const std::vector<int> frames = animation->GetFrameLayerIndex();
    if (frames.size() < 2) return;
    int target = next ? animation->NextIndex() : animation->PrevIndex();
    // No neighbour in the chosen direction wraps round: next goes to the first frame, previous to
    // the last.
    if (target == -1) target = next ? frames.front() : frames.back();
    SetActiveAnime(target);
}

void CDovidEngine::AfterSetActive(int index)
{
    {
        CDovidBenchBlock bench(81);
        UpdateCopy();
        UpdateCopySelect();
        UpdateCopyLM();
    }
    {
        // Strokes draw into buffers of the canvas size; a helper that borrowed them leaves them otherwise.
        CDovidBenchBlock bench(82);
        ResizeWorkBuffer();
    }
    RefreshLayerTree();
    // The frame list and the onion images follow the active layer only in animation mode.
    if (animation->Enabled()) {
        CDovidBenchBlock bench(86);
        animation->AfterSetActive(index);
    }
}

void CDovidEngine::RefreshLayerTree()
{
    {
        CDovidBenchBlock bench(83);
        // The parent indices come first because the folder chains cached in the next step are
        // walked through them.
        layers.UpdateLayerParentIndex();
    }
    {
        CDovidBenchBlock bench(84);
        CacheThroughFolderFast(false);
    }
    {
        CDovidBenchBlock bench(85);
        layers.UpdateFolderBoundRect();
        UpdateBoundRect();
    }
}

void CDovidEngine::SaveLastSelectedLayerID()
{
    const CDovidLayer* active = layers.ActiveLayer();
    // Notes the active layer in every folder above it, so that SetActiveAnime can return to it. A
    // folder is never noted itself, and the step limit ends the climb if the parents form a loop.
    if (!active || active->IsFolder()) return;
    int cur = layers.FolderIndex(layers.ActiveIndex());
    for (int steps = 0; cur >= 0 && steps <= layers.Count(); ++steps) {
        layers.LayerAt(cur)->lastActiveChildID = active->ID();
        cur = layers.FolderIndex(cur);
    }
}

std::vector<int> CDovidEngine::GetActiveSelected() const
{
    // The active layer comes first and the other selected ones follow: active 4 with 2, 4 and 6
    // selected gives 4, 2, 6. SetActiveSelected relies on this order to restore both. An empty
    // table gives a list starting with -1.
    std::vector<int> out{layers.Empty() ? -1 : layers.ActiveIndex()};
    for (const int i : layers.SelectedLayerIndices()) {
        if (i != out[0]) out.push_back(i);
    }
    return out;
}

void CDovidEngine::SetActiveSelected(const std::vector<int>& list)
{
    if (list.empty()) return;
    // This has to come first, as it clears the selected set that the loop then extends. The first
    // index is clamped, while invalid later ones are skipped.
    SetActive(list[0]);
    for (size_t k = 1; k < list.size(); ++k) {
        if (!layers.Valid(list[k])) continue;
        layers.SetSelected(list[k], true);
        layers.NormalizeSelection();
    }
}

void CDovidEngine::AddSelected(const std::vector<int>& list)
{
    for (const int i : list) {
        if (!layers.Valid(i) || i == layers.ActiveIndex()) continue;
        layers.SetSelected(i, true);
        layers.NormalizeSelection();
    }
}

int CDovidEngine::LayerIndexAbs(const std::vector<int>& list, int position) const
{
    // Turns a position in the list into a layer index. For the list 2, 5, position 1 gives 5, a
    // negative position gives 0 and position 2 gives the layer count, one past the top.
    if (position < 0) return 0;
    if (size_t(position) < list.size()) return list[size_t(position)];
    return layers.Count();
}

std::vector<CDovidLayer*> CDovidEngine::GetThroughFolderFast(int index, bool directOnly) const
{
    // Collects the folders in through mode above a layer, innermost first; a folder or an invalid
    // index gives an empty list.
    std::vector<CDovidLayer*> out;
    const CDovidLayer* layer = layers.LayerAt(index);
    if (!layer || layer->IsFolder()) return out;
    int cur = index;
    for (int steps = 0; steps <= layers.Count(); ++steps) {
        // The start is never a folder, so this stops the walk once the direct parent has been
        // looked at, and the list holds at most that one.
        if (directOnly && layers.LayerAt(cur)->IsFolder()) break;
        const int up = layers.LayerAt(cur)->ParentIndex();
        if (!layers.Valid(up) || up == cur) break;
        cur = up;
        if (layers.LayerAt(cur)->ModeThrough()) out.push_back(layers.LayerAt(cur));
    }
    return out;
}

NRECT CDovidEngine::TransformRect(bool exact) const
{
    // Selected pixels decide the rectangle alone; only without them do the selected layers count,
    // each adding its pixels, its mask or both.
    if (const CDovidSelect* sel = CurrentSelect(); sel && sel->HasContent()) {
        NRECT r = exact ? sel->img.ColoredRectDetail() : sel->img.ColoredRect();
        if (exact) r.Extend(1, 1);
        return r;
    }
    NRECT out;
    for (const int i : layers.SelectedLayerIndices()) {
        const CDovidLayer* l = layers.LayerAt(i);
        // With the mask linked both the pixels and the mask move; otherwise only the edit target.
        const bool linked = l->HasMask() && l->Prop().MaskLink;
        const bool pixels = l->OpLayer() || linked;
        const bool mask = l->HasMask() && (l->OpMask() || linked);
        if (pixels && l->IsFolder()) {
            const NRECT r = layers.FolderRect(i, exact);
            out.Add(&r);
        } else if (pixels && l->TypeBitmap()) {
            NRECT r = exact ? l->ColoredRectLayerDetail() : l->ColoredRectLayer();
            if (!r.IsNull()) {
                // The bounds are in the layer's own coordinates and the offset brings them onto
                // the canvas: a left edge of 10 with an offset of -4 lands at 6. The mask below
                // has an offset of its own.
                r.Move(l->OfsX(), l->OfsY());
                out.Add(&r);
            }
        }
        if (mask) {
            const CDovidLayerMask* m = l->Mask();
            NRECT r = exact ? m->img.ColoredRectDetail() : m->img.ColoredRect();
            if (!r.IsNull()) {
                r.Move(m->OfsX(), m->OfsY());
                out.Add(&r);
            }
        }
    }
    out.Extend(1, 1);
    return out;
}

std::vector<int> CDovidEngine::TransformIndex(bool editableOnly) const
{
    std::vector<int> out;
    const int n = layers.Count();
    for (int i = 0; i < n; ++i) {
        const CDovidLayer* l = layers.LayerAt(i);
        if (editableOnly && !(l->TypeBitmap() || l->IsPen() || l->HasMask())) continue;
        // A layer moves when it or any folder above it is selected. The climb stops at the first
        // selected ancestor, at the top level, or when a loop in the parents is met or the step
        // limit runs out.
        bool moves = layers.Selected(i);
        int cur = l->ParentIndex();
        for (int steps = 0; !moves && steps <= n && layers.Valid(cur) && cur != i; ++steps) {
            moves = layers.Selected(cur);
            cur = layers.LayerAt(cur)->ParentIndex();
        }
        if (moves) out.push_back(i);
    }
    return out;
}

void CDovidEngine::CancelFolder(int index)
{
    SetActive(index);
    // SetActive clamps the index, so the position actually used is read back.
    const int at = layers.ActiveIndex();
    const CDovidLayer* folder = layers.ActiveLayer();
    if (!folder || !folder->IsFolder()) return;
    // The folder is now the only selected layer, so the layers it affects are itself and its contents;
    // only its direct children move up a level.
    for (const int i : layers.BelongLayerIndex(at)) {
        CDovidLayer* l = layers.LayerAt(i);
        // Children take over the folder's own parent while the folder still exists to be asked; it
        // is deleted only after the loop.
        if (l->ParentID() == folder->ID()) l->SetParentID(folder->ParentID());
    }
    layers.DeleteLayerAt(at);
    // After the deletion this index holds the layer that stood above the folder. If the folder was
    // on top, say at 5 of 6 layers, the new top layer 4 is taken instead.
    SetActive(std::min(at, layers.Count() - 1));
}

void CDovidEngine::CacheThroughFolderFast(bool directOnly)
{
    const int n = layers.Count();
    for (int i = 0; i < n; ++i) {
        CDovidLayer* layer = layers.LayerAt(i);
        layer->throughFolders.clear();
        // The chain must stay visible up to a top-level layer; a hidden or broken chain keeps an empty list.
        bool shown = true;
        int cur = i;
        int steps = 0;
        for (; steps <= n; ++steps) {
            const CDovidLayer* l = layers.LayerAt(cur);
            if (!l->Visible()) {
                shown = false;
                break;
            }
            if (l->NoParent()) break;
            const int up = l->ParentIndex();
            if (!layers.Valid(up) || up == cur) {
                shown = false;
                break;
            }
            cur = up;
        }
        // A chain that loops runs past the limit and leaves steps at n + 1, so it counts as broken
        // and the list stays empty.
        if (shown && steps <= n) layer->throughFolders = GetThroughFolderFast(i, directOnly);
    }
}

void CDovidEngine::SetDpiAndUpdate(int d)
{
    SetDpi(d);
    AfterDpiChanged();
}

void CDovidEngine::AfterDpiChanged()
{
    for (int i = 0; i < layers.Count(); ++i) {
        CDovidLayer* layer = layers.LayerAt(i);
        if (layer->Is8Bpp()) {
            // The type and line count stay the same; setting them again comes before
            // UpdateHalftone so that the layer's halftone is redone after the resolution changed.
            layer->SetHalftone(layer->HalftoneType(), layer->HalftoneLine(), false);
            layer->UpdateHalftone(nullptr);
        } else if (layer->IsVector()) {
            CDovidVectorList& list = layer->Vector().List();
            for (int k = 0; k < list.Count(); ++k) {
                if (CDovidVector* v = list.Get(k); v && v->prop.type == VectorText) v->UpdateText();
            }
        }
    }
}

TBpp32 CDovidEngine::IgnoredColor(TBpp32 c)
{
    // Reduces a colour to opaque black or white by its luminance: 127 gives black, 128 gives
    // white.
    return ARGB2Y(c) >= 128 ? TBpp32::FromWord(0xFFFFFFFF) : TBpp32::FromWord(0xFF000000);
}

TBpp64 CDovidEngine::IgnoredColor(TBpp64 c)
{
    return ARGB2Y(c) >= 0x8000 ? TBpp64::FromWord(0xFFFFFFFFFFFFFFFFull)
                               : TBpp64::FromWord(0xFFFF000000000000ull);
}

bool CDovidEngine::HasPendingDelete()
{
    // More than a query: each layer first passes its garbage streams to the table's pending list,
    // and the answer is whether that list then holds something.
    for (int i = 0; i < layers.Count(); ++i)
        layers.LayerAt(i)->VacuumGarbageStreams(layers.PendingStreams());
    return !layers.PendingStreams().empty();
}

void CDovidEngine::ResizePreview(int w, int h)
{
    preview1->Resize(w, h);
    const int k = GetMipmapLevel(w, h, width, height);
    // Each mipmap level halves the size, so level 2 gives a scale of 0.25 and a width of 4000
    // becomes 1000.
    previewScale = std::ldexp(1.0, -k);
    // A very narrow canvas would round down to nothing, as a width of 3 at scale 0.25 does, so
    // each side keeps at least one pixel.
    const int pw = std::max(1, int(width * previewScale));
    const int ph = std::max(1, int(height * previewScale));
    preview2->Resize(pw, ph);
}

int64_t CDovidEngine::SizeWork() const
{
    int64_t bytes = FlatBytes(*preview1) + FlatBytes(*preview2);
    // The sizes are those of a 128 x 128 tile at 8, 4, 2 and 1 bytes a pixel, and at one bit a
    // pixel for the last. Only allocated tiles count, so the sum follows the content and not the
    // canvas size.
    bytes += TileBytes(copy64, 131072) + TileBytes(copy32, 65536) + TileBytes(copy16, 32768) +
             TileBytes(copy8, 16384) + TileBytes(copy1, 2048);
    bytes += TileBytes(pixelCache, 65536);
    return bytes;
}

} // namespace vesk
