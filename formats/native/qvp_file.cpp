#include "formats/native/qvp_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <tinyxml.h>

#include "engine/document/engine.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer.h"
#include "formats/native/qvi_description.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_info.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvi_options.h"
#include "formats/native/safe_save.h"
#include "vesk/core/file.h"
#include "vesk/core/packer.h"

namespace vesk {

namespace {

bool FailsAt(CDovidFileQVP::TSaveStep step)
{
    return CDovidFileQVP::failSaveAt == step;
}

bool ReadHeader(const nstring& path, int64_t& size, uint8_t (&bytes)[kQVIPackSize])
{
    size = GetFileSize(path);
    if (size < kQVIPackSize) return false;
    CFileSeek file;
    return file.OpenRead(path) && file.Read(bytes, kQVIPackSize);
}

uint32_t U32At(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The layer kinds whose pixels live in their "bin" entry.
bool HasPixelEntry(const char* type)
{
    static const char* const kinds[] = {"32bpp", "64bpp", "16bpp", "8bpp", "1bpp", "text"};
    if (type == nullptr) return false;
    for (const char* k : kinds)
        if (std::strcmp(type, k) == 0) return true;
    return false;
}

// What a save changes in the document besides the file, so that a save that fails after the pair was
// written can put it back: a later save of edited layers only must still see them as edited.
struct TSaveStamps
{
    struct TLayerFlags
    {
        CDovidLayer* layer;
        bool edited;
        bool isNew;
    };
    std::vector<TLayerFlags> layers;
    uint64_t createTime = 0;
    uint64_t rev = 0;
    bool edited = false;

    explicit TSaveStamps(CDovidEngine& e) : createTime(e.CreateTime()), rev(e.Rev()), edited(e.IsEdit())
    {
        for (int i = 0; i < e.LayerCount(); ++i) {
            CDovidLayer* l = e.LayerAt(i);
            layers.push_back({l, l->IsEdited(), l->IsNew()});
        }
    }
    void Restore(CDovidEngine& e) const
    {
        for (const TLayerFlags& f : layers) {
            f.layer->SetEdited(f.edited);
            f.layer->SetNew(f.isNew);
        }
        e.SetCreateTime(createTime);
        e.SetRev(rev);
        if (edited) e.CDovidCore::Edit();
    }
};

// Whether the canvas the file states is small enough for the partial readers: the document they build
// holds canvas-sized work images of its own, so a canvas beyond the flat limit is refused before it is
// built. A description that does not read is left to the open to refuse.
bool CanvasFitsFlatLimit(const nstring& path)
{
    CQVIDocumentInfo summary;
    if (!CDovidFileQVP::OpenDocumentInfo(path, &summary)) return true;
    return int64_t(summary.width) * summary.height <= CDovidFileQVP::kMaxFlatPixels;
}

// A document of its own for the partial readers.
struct TPrivateDoc
{
    CDovidEngineParam param;
    CDovidEngine engine{param};
};

} // namespace

void CDovidFileQVP::InitQVIPack(TQVIPack& header)
{
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, "qvipack", 8);
}

bool CDovidFileQVP::IsValid(const nstring& path)
{
    int64_t size = 0;
    uint8_t bytes[kQVIPackSize];
    if (!ReadHeader(path, size, bytes)) return false;
    return size == kQVIPackSize + int64_t(U32At(bytes + 12)) + int64_t(U32At(bytes + 16));
}

bool CDovidFileQVP::IsValidStrict(const nstring& path)
{
    if (!IsValid(path)) return false;
    int64_t size = 0;
    uint8_t bytes[kQVIPackSize];
    TQVIPack header{};
    // Also the checks of the open (magic, reserved field), so that a file that passes would open.
    if (!ReadHeader(path, size, bytes) || !qvpthumb::ParseQVIPack(bytes, kQVIPackSize, size, header))
        return false;
    const int64_t xmlSize = header.xmlSize;
    std::vector<char> text(size_t(xmlSize) + 1, 0);
    {
        CFileSeek file;
        if (!file.OpenRead(path) || !file.Seek(kQVIPackSize)) return false;
        if (xmlSize > 0 && !file.Read(text.data(), xmlSize)) return false;
    }
    TiXmlDocument xml;
    if (!ParseQVIXml(text.data(), size_t(xmlSize), xml)) return false;
    CPackerDecode container;
    container.SetOffset(kQVIPackSize + xmlSize);
    if (!container.Open(path)) return false;

    const TiXmlElement* root = xml.RootElement();
    if (root == nullptr || std::strcmp(root->Value(), "Qvidesk") != 0) return true;
    const TiXmlElement* layers = root->FirstChildElement("Layers");
    if (layers == nullptr) return true;
    for (const TiXmlElement* l = layers->FirstChildElement("Layer"); l; l = l->NextSiblingElement("Layer")) {
        if (!HasPixelEntry(l->Attribute("type"))) continue;
        const char* bin = l->Attribute("bin");
        TPackerHeader header{};
        if (bin == nullptr || !container.GetHeader(bin, header)) return false;
    }
    return true;
}

int CDovidFileQVP::Join(const nstring& xmlPath, const nstring& containerPath, const nstring& outPath)
{
    const int64_t xmlSize = GetFileSize(xmlPath);
    const int64_t binSize = GetFileSize(containerPath);
    // The header holds 32-bit lengths: a larger document fails rather than writing wrapped ones.
    if (xmlSize <= 0 || binSize < 0 || xmlSize > int64_t(UINT32_MAX) || binSize > int64_t(UINT32_MAX))
        return CQVISaveInfo::kErrorJoin;

    CSafeSave save;
    if (FailsAt(kSaveStepSync)) save.failAt = CSafeSave::kStepSync;
    if (FailsAt(kSaveStepRename)) save.failAt = CSafeSave::kStepRename;
    CFileSeek xml, bin, out;
    if (!xml.OpenRead(xmlPath) || (binSize > 0 && !bin.OpenRead(containerPath)) || !save.Begin(outPath))
        return CQVISaveInfo::kErrorJoin;
    std::unique_ptr<uint8_t, decltype(&std::free)> buffer(static_cast<uint8_t*>(std::malloc(65536)),
                                                          &std::free);
    if (!buffer || !out.OpenWrite(save.Temp())) return CQVISaveInfo::kErrorJoin;

    TQVIPack header;
    InitQVIPack(header);
    out.Write(header.magic, 8);
    out.WriteDWORD(0);
    out.WriteDWORD(uint32_t(xmlSize));
    out.WriteDWORD(uint32_t(binSize));
    CFileSeek::ReadAndWrite(out, xml, buffer.get(), 65536, xmlSize);
    if (binSize > 0) CFileSeek::ReadAndWrite(out, bin, buffer.get(), 65536, binSize);
    const bool readOk = !xml.ReadFailed() && (binSize == 0 || !bin.ReadFailed());
    out.Close();
    const bool written = readOk && !out.WriteFailed() && !FailsAt(kSaveStepJoin);
    if (!save.Sync(written)) return CQVISaveInfo::kErrorJoin;
    if (FailsAt(kSaveStepCheck) || !IsValidStrict(save.Temp())) {
        save.Abort();
        return CQVISaveInfo::kErrorCheck;
    }
    if (!save.Rename()) return CQVISaveInfo::kErrorJoin;
    return CQVISaveInfo::kErrorNone;
}

bool CDovidFileQVP::Merge(const nstring& xmlPath, const nstring& containerPath, const nstring& outPath)
{
    return Join(xmlPath, containerPath, outPath) == CQVISaveInfo::kErrorNone;
}

bool CDovidFileQVP::Save(CDovidEngine* engine, const nstring& path, CQVISaveInfo* info)
{
    if (engine == nullptr || info == nullptr) return false;
    std::lock_guard<CDrawMutex> documentLock(engine->DrawLock());
    const TSaveStamps stamps(*engine);

    // The pair goes straight into the temporaries (they are new, unique and private), then into the join.
    CQVPTempFile xml, bin;
    if (!xml.Create("_qvidesk_qvi_tmp_") || !bin.Create("_qvidesk_qvibin_tmp_")) {
        info->Fail(CQVISaveInfo::kErrorContainerCreate);
        return false;
    }
    CPackerEncode* const callerContainer = info->container;
    info->container = nullptr;
    const bool pairSaved =
        !FailsAt(kSaveStepPair) && CDovidFileQVI::Save(engine, xml.Path(), bin.Path(), info);
    info->container = callerContainer;
    if (!pairSaved) {
        if (FailsAt(kSaveStepPair)) info->Fail(CQVISaveInfo::kErrorLayerPixels);
        return false;
    }
    const int code = Join(xml.Path(), bin.Path(), path);
    if (code != CQVISaveInfo::kErrorNone) {
        stamps.Restore(*engine);
        info->Fail(code);
        return false;
    }
    return true;
}

bool CDovidFileQVP::Open(CDovidEngine* engine, const nstring& path, CFontList* fonts, CQVIOpenInfo* info,
                         TProgressCallback callback)
{
    if (engine == nullptr || info == nullptr) return false;
    CQVPTempFile xml;
    int64_t offset = 0, end = 0;
    if (!qvpthumb::OpenQVPPrepare(path, xml, &offset, &end)) {
        info->error = "not a single-file document, or its header is damaged";
        return false;
    }
    return CDovidFileQVI::Open(engine, xml.Path(), path, offset, end, fonts, info, callback);
}

bool CDovidFileQVP::OpenLayer(CImage32* out, const nstring& path, int index, int* layerCount)
{
    if (out == nullptr || index < 0 || !CanvasFitsFlatLimit(path)) return false;
    TPrivateDoc doc;
    CQVIOpenInfo info;
    info.targetLayer = index;
    if (!Open(&doc.engine, path, nullptr, &info, nullptr)) return false;
    if (index >= doc.engine.LayerCount()) return false;
    CDovidLayer* layer = doc.engine.LayerAt(index);
    // The layer asked for was not read whole: a blank or partial image is no answer.
    const std::vector<std::wstring>& missing = info.missingLayers;
    if (std::find(missing.begin(), missing.end(), layer->Name()) != missing.end()) return false;
    // The document is sparse, the flat copy is not: a stated size bounds what one call allocates.
    if (int64_t(layer->Width()) * layer->Height() > kMaxFlatPixels) return false;
    if (!layer->Is32Bpp() && !doc.engine.ConvertLayerTo32bpp(layer)) return false;
    if (!layer->Is32Bpp()) return false;
    CImage32 image;
    if (!layer->Img32().CopyTo(image)) return false;
    if (!out->Copy(image)) return false;
    if (layerCount) *layerCount = doc.engine.LayerCount();
    return true;
}

bool CDovidFileQVP::OpenMerged(CImage32* out, const nstring& path)
{
    if (out == nullptr || !CanvasFitsFlatLimit(path)) return false;
    TPrivateDoc doc;
    CQVIOpenInfo info;
    if (!Open(&doc.engine, path, nullptr, &info, nullptr) || !info.missingLayers.empty()) return false;
    if (int64_t(doc.engine.Width()) * doc.engine.Height() > kMaxFlatPixels) return false;
    CImageTile32 merged;
    if (!merged.Resize(doc.engine.Width(), doc.engine.Height())) return false;
    CRasterizeOption option;
    option.BGColor = TBpp32(0, 0, 0, 0);
    RasterizeFast(&merged, nullptr, &doc.engine, option, nullptr);
    CImage32 image;
    return merged.CopyTo(image) && out->Copy(image);
}

bool CDovidFileQVP::OpenInfo(CDovidEngine* engine, const nstring& path)
{
    CQVIOpenInfo info;
    info.loadImage = 0;
    // Without pixels only the parts kept in the container besides them (vector objects) can be missing.
    return Open(engine, path, nullptr, &info, nullptr) && info.missingLayers.empty();
}

} // namespace vesk
