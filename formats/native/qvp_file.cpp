#include "formats/native/qvp_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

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
#include "vesk/core/string_convert.h"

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

namespace {

// Appends count bytes of the file at path, from its start, to out at out's position (out's buffer is
// flushed first; out's position does not move). The kernel copies where the system can, between any two
// files of one filesystem without passing the bytes through this process; elsewhere a buffer does.
bool AppendFile(CFileSeek& out, const nstring& path, int64_t count)
{
    if (count <= 0) return count == 0;
    if (out.File() == nullptr || std::fflush(out.File()) != 0) return false;
    const int in = ::open(nstring_to_utf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int fd = ::fileno(out.File());
    off_t inPos = 0, outPos = off_t(out.Pos());
    int64_t left = count;
    while (left > 0 && CDovidFileQVP::copyInKernel) {
        const ssize_t n =
            ::copy_file_range(in, &inPos, fd, &outPos, size_t(std::min<int64_t>(left, 1 << 30)), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break; // the end of the file, or a system that cannot: the buffer takes the rest
    }
    std::vector<uint8_t> buffer;
    while (left > 0) {
        if (buffer.empty()) buffer.resize(size_t(1) << 20);
        const ssize_t n =
            ::pread(in, buffer.data(), size_t(std::min<int64_t>(left, int64_t(buffer.size()))), inPos);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::pwrite(fd, buffer.data() + done, size_t(n - done), outPos);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += w;
            outPos += w;
        }
        if (done < n) break;
        inPos += n;
        left -= n;
    }
    ::close(in);
    return left == 0;
}

} // namespace

int CDovidFileQVP::Join(const std::string* text, const nstring& xmlPath, const nstring& containerPath,
                        const nstring& outPath)
{
    const int64_t xmlSize = text ? int64_t(text->size()) : GetFileSize(xmlPath);
    const int64_t binSize = GetFileSize(containerPath);
    // The header holds 32-bit lengths: a larger document fails rather than writing wrapped ones.
    if (xmlSize <= 0 || binSize < 0 || xmlSize > int64_t(UINT32_MAX) || binSize > int64_t(UINT32_MAX))
        return CQVISaveInfo::kErrorJoin;

    CSafeSave save;
    if (FailsAt(kSaveStepSync)) save.failAt = CSafeSave::kStepSync;
    if (FailsAt(kSaveStepRename)) save.failAt = CSafeSave::kStepRename;
    CFileSeek xml, out;
    if ((text == nullptr && !xml.OpenRead(xmlPath)) || !save.Begin(outPath)) return CQVISaveInfo::kErrorJoin;
    if (!out.OpenWrite(save.Temp())) return CQVISaveInfo::kErrorJoin;

    TQVIPack header;
    InitQVIPack(header);
    out.Write(header.magic, 8);
    out.WriteDWORD(0);
    out.WriteDWORD(uint32_t(xmlSize));
    out.WriteDWORD(uint32_t(binSize));
    bool readOk = true;
    if (text) {
        out.Write(text->data(), xmlSize);
    } else {
        std::unique_ptr<uint8_t, decltype(&std::free)> buffer(static_cast<uint8_t*>(std::malloc(65536)),
                                                              &std::free);
        if (!buffer) return CQVISaveInfo::kErrorJoin;
        CFileSeek::ReadAndWrite(out, xml, buffer.get(), 65536, xmlSize);
        readOk = !xml.ReadFailed();
    }
    readOk = readOk && !out.WriteFailed() && AppendFile(out, containerPath, binSize);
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
    return Join(nullptr, xmlPath, containerPath, outPath) == CQVISaveInfo::kErrorNone;
}

bool CDovidFileQVP::Save(CDovidEngine* engine, const nstring& path, CQVISaveInfo* info)
{
    if (engine == nullptr || info == nullptr) return false;
    std::lock_guard<CDrawMutex> documentLock(engine->DrawLock());

    // The entries go into a private temporary and the description stays in memory until both are joined
    // behind the header in the temporary beside the target. Only the joined file is forced to storage:
    // the container's temporary is gone before the system would write it back.
    CQVPTempFile bin;
    CPackerEncode container;
    if (!bin.Create("_qvidesk_qvibin_tmp_") || !container.Open(bin.Path())) {
        info->Fail(CQVISaveInfo::kErrorContainerCreate);
        return false;
    }
    if (FailsAt(kSaveStepPair)) {
        info->Fail(CQVISaveInfo::kErrorLayerPixels);
        return false;
    }
    CDovidFileQVI::TSaveStamps stamps;
    std::string description;
    if (!CDovidFileQVI::WriteEntries(engine, container, description, stamps, info)) return false;
    if (!container.Save()) {
        info->Fail(CQVISaveInfo::kErrorContainerWrite);
        return false;
    }
    const int code = Join(&description, nstring(), bin.Path(), path);
    if (code != CQVISaveInfo::kErrorNone) {
        info->Fail(code);
        return false;
    }
    CDovidFileQVI::ApplySaveStamps(engine, stamps);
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
    if (out == nullptr || index < 0 || OversizedCanvas(path, nullptr, nullptr)) return false;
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

// The partial readers' document holds canvas-sized work images of its own, so a canvas beyond the flat
// limit is refused before it is built. A description that does not read is left to the open to refuse.
bool CDovidFileQVP::OversizedCanvas(const nstring& path, int* width, int* height)
{
    CQVIDocumentInfo summary;
    if (!OpenDocumentInfo(path, &summary) || int64_t(summary.width) * summary.height <= kMaxFlatPixels)
        return false;
    if (width) *width = summary.width;
    if (height) *height = summary.height;
    return true;
}

bool CDovidFileQVP::OpenMerged(CImage32* out, const nstring& path)
{
    if (out == nullptr || OversizedCanvas(path, nullptr, nullptr)) return false;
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
