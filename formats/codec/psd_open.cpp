#include "formats/codec/psd_open.h"

#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "formats/codec/psd_misc.h"
#include "formats/codec/psd_util.h"
#include "vesk/core/bits.h"
#include "vesk/core/numbers.h"

namespace vesk {

namespace {

constexpr int kMaxChannels = 56;
// zlib cannot inflate more than about 1032 bytes from one compressed byte.
constexpr int64_t kZipRatio = 1032;

bool SizeAllowed(int64_t w, int64_t h)
{
    return w >= 0 && h >= 0 && w <= CDovid::kMaxResolution && h <= CDovid::kMaxResolution;
}

// A rectangle the engine can place: its size within the canvas limit and every edge within that distance
// of the canvas origin (a layer image is re-based to cover both its content and the canvas).
bool RectAllowed(int64_t top, int64_t left, int64_t bottom, int64_t right)
{
    const int64_t m = CDovid::kMaxResolution;
    for (int64_t v : {top, left, bottom, right})
        if (v < -m || v > m) return false;
    return SizeAllowed(right - left, bottom - top);
}

// Whether a channel's data (compression field excluded) can fill a plane of w x h samples.
bool DataCanFill(int compression, int64_t data, int64_t w, int64_t h, int bytes)
{
    const int64_t plane = w * h * bytes;
    switch (compression) {
    case 0:
        return data >= plane;
    case 1:
        return data >= 2 * h + CPSDUtil::MinRLESize(h, w * bytes);
    default:
        return data * kZipRatio >= plane;
    }
}

// Rows of a flat colour image into a tile image at (x, y), a row at a time through the row cache (runs
// that only repeat an absent tile's value create no tile). False when the row cache could not be made.
template <class TTile, class TImage> bool PlaceRows(TTile& dst, const TImage& src, int x, int y)
{
    CImageTileCacheGuard<TTile> cache(&dst);
    auto* line = dst.CacheLine(0);
    if (!line) return dst.width <= 0 || dst.height <= 0;
    const int w = src.Width();
    for (int j = 0; j < src.Height(); ++j) {
        if (!dst.CachePush(line, x, y + j, w)) continue;
        std::memcpy(line + x, src.PixelAddressNC(0, j), size_t(w) * sizeof(*line));
        dst.CachePop(reinterpret_cast<unsigned char*>(line), x, y + j, w);
    }
    return true;
}

// The bytes a tile image keeps for its pixels: its tiles that are not one colour.
template <class TTile> uint64_t HeldBytes(const TTile& img)
{
    uint64_t bytes = 0;
    for (int ty = 0; ty < img.rows; ++ty)
        for (int tx = 0; tx < img.cols; ++tx) {
            typename TTile::P uniform;
            if (const auto* tile = img.GetTile(tx, ty, &uniform))
                bytes += uint64_t(tile->Width()) * uint64_t(tile->Height()) * sizeof(uniform);
        }
    return bytes;
}

// Whether the image is one opaque colour over the whole canvas: uniform tiles by their value, others pixel
// by pixel.
bool OneOpaqueColour(const CImageTile32& img, int width, int height, TBpp32& colour)
{
    if (img.width != width || img.height != height) return false;
    bool first = true;
    for (int ty = 0; ty < img.rows; ++ty)
        for (int tx = 0; tx < img.cols; ++tx) {
            TBpp32 uniform;
            const CImage32* tile = img.GetTile(tx, ty, &uniform);
            if (!tile) {
                if (first) colour = uniform, first = false;
                if (uniform != colour) return false;
                continue;
            }
            CImageLockPixelGuard<CImage32> lock(const_cast<CImage32*>(tile));
            const int h = std::min(tile->Height(), img.height - ty * tile->Height());
            const int w = std::min(tile->Width(), img.width - tx * tile->Width());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const TBpp32 p = tile->PixelGetNC(x, y);
                    if (first) colour = p, first = false;
                    if (p != colour) return false;
                }
        }
    return !first && colour.a == 255;
}

} // namespace

COpenPSD::COpenPSD() = default;

COpenPSD::~COpenPSD()
{
    if (cmykTransform) cmsDeleteTransform(cmsHTRANSFORM(cmykTransform));
}

int64_t COpenPSD::Remain(int64_t end) const
{
    return std::max<int64_t>(0, std::min(end, fileSize) - file.Pos());
}

void COpenPSD::Add(const std::string& label, int64_t value)
{
    log.push_back(label + std::to_string(value));
}

bool COpenPSD::Open(const nstring& path, CDovidEngine* engine, TProgressCallback progress)
{
    if (!engine || !file.OpenRead(path)) return false;
    fileSize = GetFileSize(path);
    log.clear();
    log.push_back("** OpenPSD **");
    log.push_back("Filesize: " + std::to_string(fileSize) + " bytes");
    target = -1;
    hasRecords = false;
    sectionEnd = 0;
    totalChannels = 0;
    width = height = 256;
    if (!budgetSet) budget = COpenBudget();

    if (!ReadHeader()) {
        engine->Initialize(width, height, kLayer32Bpp);
        file.Close();
        return false;
    }
    engine->Initialize(width, height);
    if (ReadPalette()) {
        ReadImageResourcesBlock(engine);
        ReadLayerAndMask(engine, progress);
        CPSDUtil::SeekTo(file, std::min(sectionEnd, fileSize));
    }
    if (engine->LayerCount() == 0 && !paperLayer) {
        if (mergedBits == 1)
            engine->AddLayer1(false, false);
        else if (mergedBits == 8)
            engine->AddLayer8(false, false, 0);
        else
            engine->AddLayer32(false, false);
    }
    const bool merged = ReadImageDataBlock(engine, progress);
    // The target counts the paper's record.
    if (TakePaper(engine) && target >= 0) target = std::max(0, target - 1);
    ApplyDivider(engine);
    // A document short of memory is dropped by its caller: nothing of it was lost to damage.
    if (pixelsLostFrom >= 0 && !memoryShort)
        for (size_t i = size_t(pixelsLostFrom); i < records.size(); ++i)
            if (records[i].divider == 0 && HoldsPixels(records[i]))
                if (const CDovidLayer* l = engine->FindLayerByID(records[i].layerId))
                    emptiedLayers.push_back(l->Name());
    const int count = engine->LayerCount();
    engine->SetActive(count == 0 ? 0 : target >= 0 ? std::min(target, count - 1) : count - 1);
    complete = !damaged && !memoryShort && merged && file.Pos() == fileSize;
    file.Close();
    if (cmykTransform) cmsDeleteTransform(cmsHTRANSFORM(cmykTransform));
    cmykTransform = nullptr;
    return true;
}

bool COpenPSD::ReadHeader()
{
    log.emplace_back();
    log.push_back("[ReadHeader]");
    uint8_t h[26];
    if (!file.Read(h, 26) || !CPSDUtil::Check8BPS(h)) {
        log.push_back("Signature: Not 8BPS");
        error = kErrorSignature;
        return false;
    }
    const int version = (h[4] << 8) | h[5];
    channels = (h[12] << 8) | h[13];
    const uint32_t rows = (uint32_t(h[14]) << 24) | (uint32_t(h[15]) << 16) | (uint32_t(h[16]) << 8) | h[17];
    const uint32_t cols = (uint32_t(h[18]) << 24) | (uint32_t(h[19]) << 16) | (uint32_t(h[20]) << 8) | h[21];
    depth = (h[22] << 8) | h[23];
    mode = (h[24] << 8) | h[25];
    Add("Version: ", version);
    Add("Channels: ", channels);
    Add("Rows: ", rows);
    Add("Columns: ", cols);
    Add("Depth: ", depth);
    static const char* const kModes[] = {"BITMAP", "GRAY", "INDEX", "RGB",     "CMYK",
                                         "",       "",     "MULTI", "DUOTONE", "LAB"};
    if (mode < 10 && *kModes[mode]) log.push_back(std::string("Mode: ") + kModes[mode]);
    // The large-document variant (version 2) has wider fields throughout; sizes outside the canvas limit
    // would be allocated before any pixel proves them.
    if (version != 1 || rows < 1 || cols < 1 || rows > uint32_t(CDovid::kMaxResolution) ||
        cols > uint32_t(CDovid::kMaxResolution) || channels < 1 || channels > kMaxChannels) {
        error = kErrorSignature;
        return false;
    }
    width = int(cols);
    height = int(rows);
    mergedBits = channels == 1 && mode == 1 ? 8 : channels == 1 && mode == 0 ? 1 : 32;
    if (channels == 1 && mode == 0) return true;
    if (depth != 8 && depth != 16) {
        error = kErrorDepth;
        return false;
    }
    if (mode >= 5) {
        error = kErrorMode;
        return false;
    }
    if (mode != 3 && depth != 8) {
        error = kErrorDepth;
        return false;
    }
    return true;
}

bool COpenPSD::ReadPalette()
{
    log.emplace_back();
    log.push_back("[ReadPalette]");
    uint32_t size = 0;
    if (!CPSDUtil::Read32(file, size) || int64_t(size) > Remain(fileSize)) return false;
    Add("Size: ", mode == 2 ? size : 0);
    if (mode == 2 && size > 0) {
        const uint32_t n = std::min<uint32_t>(size, 768);
        if (!file.Read(palette, n)) return false;
        size -= n;
    }
    return size == 0 || file.Seek(size);
}

void COpenPSD::ReadImageResourcesBlock(CDovidEngine* engine)
{
    log.emplace_back();
    log.push_back("[ReadImageResourcesBlock]");
    uint32_t size = 0;
    if (!CPSDUtil::Read32(file, size)) return;
    const int64_t end = file.Pos() + std::min<int64_t>(size, Remain(fileSize));
    Add("imageResourcesSize: ", size);
    Add("imageResourcesEnd: ", end);
    std::vector<uint8_t> data;
    while (end - file.Pos() >= 12) {
        uint8_t sig[4];
        if (!file.Read(sig, 4) || !CPSDUtil::Check8BIM(sig)) break;
        uint16_t id = 0;
        uint8_t nameLen = 0;
        if (!CPSDUtil::Read16(file, id) || !file.Read(&nameLen, 1)) break;
        const int64_t skip = nameLen + ((1 + nameLen) % 2);
        char name[256];
        if (skip > end - file.Pos() || (nameLen && !file.Read(name, nameLen)) ||
            (skip > nameLen && !file.Seek(skip - nameLen)))
            break;
        log.emplace_back();
        Add("ID: ", id);
        Add("nameLen: ", nameLen);
        // Only printable bytes reach the log: a name is outside input.
        std::string shown;
        for (int i = 0; i < nameLen; ++i)
            shown += name[i] >= 0x20 && name[i] < 0x7F ? name[i] : '?';
        log.push_back("nameStr: " + shown);
        uint32_t blockSize = 0;
        // The size field itself may run past the section's end.
        if (!CPSDUtil::Read32(file, blockSize) || file.Pos() > end) break;
        const int64_t n = std::min<int64_t>(blockSize, end - file.Pos());
        Add("Size: ", blockSize);
        data.assign(size_t(n), 0);
        if (n > 0 && !file.Read(data.data(), n)) break;
        if (n == blockSize && (blockSize & 1) && file.Pos() < end) file.Seek(1);
        auto be32 = [&](size_t at) {
            return (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) |
                   (uint32_t(data[at + 2]) << 8) | data[at + 3];
        };
        if (id == kPSDResResolution && n >= 4) {
            log.push_back("[PSD_ID_RESOLUTION]");
            engine->SetDpi(int(be32(0) >> 16));
        } else if (id == kPSDResTargetLayer && n == 2) {
            log.push_back("[PSD_ID_TARGETLAYER]");
            target = (data[0] << 8) | data[1];
        } else if (id == kPSDResGuides && n >= 16) {
            log.push_back("[PSD_ID_GRID_GUIDE]");
            engine->guides.clear();
            const uint32_t count = be32(12);
            for (uint32_t i = 0; i < count && 16 + size_t(i) * 5 + 5 <= size_t(n); ++i) {
                CDovidGuideData g;
                g.pos = double(int32_t(be32(16 + size_t(i) * 5))) / 32.0;
                g.dir = data[16 + size_t(i) * 5 + 4];
                engine->guides.push_back(g);
            }
        } else if (id == kPSDResICCProfile && n > 0 && depth == 8) {
            if (mode == 4) {
                SetCMYKProfile(engine, data);
            } else if (mode == 3 && engine->CMS()) {
                engine->CMS()->OpenProfileRGB(data.data(), unsigned(data.size()));
                engine->CMS()->SetEnabled(true);
            }
        }
    }
    log.emplace_back();
    log.push_back("End: " + std::to_string(file.Pos()) + " , " + std::to_string(end));
    CPSDUtil::SeekTo(file, end);
}

void COpenPSD::SetCMYKProfile(CDovidEngine* engine, const std::vector<uint8_t>& profile)
{
    CDovidEngineCMS* cms = engine->CMS();
    cmsHPROFILE in = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    if (!in) return;
    if (cmsGetColorSpace(in) != cmsSigCmykData) {
        cmsCloseProfile(in);
        return;
    }
    const nstring monitorPath = NDisplayProfilePath();
    CFileRead monitor;
    cmsHPROFILE out = nullptr;
    bool useMonitor = false;
    if (!monitorPath.empty() && monitor.Open(monitorPath)) {
        out = cmsOpenProfileFromMem(monitor.Buffer(), cmsUInt32Number(monitor.Length()));
        useMonitor = out != nullptr;
    }
    if (!out) out = cmsCreate_sRGBProfile();
    if (cmykTransform) cmsDeleteTransform(cmsHTRANSFORM(cmykTransform));
    cmykTransform =
        out ? cmsCreateTransform(in, TYPE_CMYK_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0) : nullptr;
    if (out) cmsCloseProfile(out);
    cmsCloseProfile(in);
    if (!cms) return;
    if (useMonitor) {
        cms->OpenProfileRGB(static_cast<const uint8_t*>(monitor.Buffer()), unsigned(monitor.Length()));
        cms->OpenProfileCMYK(profile.data(), unsigned(profile.size()));
        cms->SetEnabled(true);
        cms->SetCMYKSoftProof(true);
    } else {
        cms->OpenProfileCMYK(profile.data(), unsigned(profile.size()));
    }
}

void COpenPSD::ReadLayerAndMask(CDovidEngine* engine, TProgressCallback progress)
{
    log.emplace_back();
    log.push_back("[ReadLayerAndMask]");
    Add("Pos: ", file.Pos());
    uint32_t size = 0;
    sectionEnd = file.Pos();
    if (!CPSDUtil::Read32(file, size)) return;
    sectionEnd = file.Pos() + std::min<int64_t>(size, Remain(fileSize));
    Add("layerAndMaskSize: ", size);
    if (size == 0) return;
    uint32_t info = 0;
    if (!CPSDUtil::Read32(file, info)) return;
    Add("layerInfoSec: ", info);
    if (info != 0) {
        log.push_back("layerInfoSec: Exists (8bit/ch)");
        const int64_t infoEnd = file.Pos() + std::min<int64_t>(info, Remain(sectionEnd));
        ReadLayerAndMask_InfoSec(engine, progress, infoEnd);
        CPSDUtil::SeekTo(file, infoEnd);
        uint32_t global = 0;
        log.emplace_back();
        log.push_back("[ReadGlobalLayerMask]");
        if (Remain(sectionEnd) >= 4 && CPSDUtil::Read32(file, global)) Add("globalMaskSize: ", global);
        return;
    }
    log.push_back("layerInfoSec: None (Not 8bit/ch)");
    uint32_t global = 0;
    log.emplace_back();
    log.push_back("[ReadGlobalLayerMask]");
    if (!CPSDUtil::Read32(file, global)) return;
    Add("globalMaskSize: ", global);
    // An odd length is padded to even.
    global += global & 1;
    if (global > Remain(sectionEnd) || (global && !file.Seek(global))) return;
    while (Remain(sectionEnd) >= 12) {
        uint8_t head[8];
        if (!file.Read(head, 8)) return;
        if (!CPSDUtil::Check8BIM(head)) {
            file.Seek(-8);
            return;
        }
        uint32_t len = 0;
        if (!CPSDUtil::Read32(file, len)) return;
        const int64_t end = file.Pos() + std::min<int64_t>(len, Remain(sectionEnd));
        log.emplace_back();
        log.push_back("8BIM");
        log.push_back("keyStr: " + std::string(reinterpret_cast<char*>(head + 4), 4));
        if (std::memcmp(head + 4, "Lr16", 4) == 0) ReadLayerAndMask_InfoSec(engine, progress, end);
        CPSDUtil::SeekTo(file, end);
    }
}

void COpenPSD::ReadLayerAndMask_InfoSec(CDovidEngine* engine, TProgressCallback progress, int64_t end)
{
    uint16_t raw = 0;
    if (end - file.Pos() < 2 || !CPSDUtil::Read16(file, raw)) return;
    const int count = std::abs(int(int16_t(raw)));
    listedRecords = count;
    bool pixels = true;
    for (int i = 0; i < count; ++i) {
        if (end - file.Pos() < 18) {
            pixels = false;
            damaged = true;
            break;
        }
        // A cancelled open reads no further; its caller drops the document.
        if (!CallbackStep(progress, i, count)) {
            pixels = false;
            break;
        }
        records.emplace_back();
        TRecord& r = records.back();
        hasRecords = true;
        log.emplace_back();
        log.push_back("==============");
        Add("Layer: ", i);
        log.push_back("==============");
        // A record cut short still becomes the layer it started, with what was read of it.
        auto cut = [&] {
            MakeLayer(engine, r);
            pixels = false;
            damaged = true;
        };
        if (!ReadLayerChannelInfo(r, end)) {
            cut();
            break;
        }
        uint8_t etc[12];
        if (!file.Read(etc, 12) || !CPSDUtil::Check8BIM(etc)) {
            // Without the signature nothing after it can be placed.
            cut();
            break;
        }
        CPSDMisc::KeyToLayerMode(reinterpret_cast<const char*>(etc + 4), r.mode);
        r.opacity = etc[8];
        r.clipping = etc[9] != 0;
        r.protect = etc[10] & 1;
        r.visible = !(etc[10] & 2);
        uint32_t extra = 0;
        if (!CPSDUtil::Read32(file, extra)) {
            cut();
            break;
        }
        const int64_t extraEnd = file.Pos() + std::min<int64_t>(extra, Remain(end));
        if (extra != 0 && ReadLayerMaskInfo(r, extraEnd)) {
            uint32_t blend = 0;
            log.push_back("[ReadLayerBlendingRange]");
            if (CPSDUtil::Read32(file, blend) && blend <= Remain(extraEnd) &&
                (blend == 0 || file.Seek(blend))) {
                Add("layerBlendSize: ", blend);
                ReadLayerName(r, extraEnd);
                ReadLayerAdditional(r, extraEnd);
            }
        }
        CPSDUtil::SeekTo(file, extraEnd);
        totalChannels += int(r.channels.size());
        MakeLayer(engine, r);
    }
    if (!pixels) {
        // The channel data follows the last record; without every record it cannot be found.
        pixelsLostFrom = 0;
    } else if (!ReadLayerChannelImageData(engine, progress, end) && !memoryShort) {
        log.push_back("ChannelImageData: failed");
        damaged = true;
    }
    CPSDUtil::SeekTo(file, end);
}

void COpenPSD::MakeLayer(CDovidEngine* engine, TRecord& r)
{
    // A divider only bounds a folder: it takes no place among the document's layers, so a file of as
    // many layers as a document holds opens whole however many folders it has.
    if (r.divider == 3) return;
    CDovidLayer* layer = nullptr;
    if (&r == &records.front() && PaperRecord(r)) {
        try {
            auto held = std::make_unique<CDovidLayer>();
            held->Initialize(kLayer32Bpp, width, height, engine);
            if (held->Img32().width == width && held->Img32().height == height) {
                paperLayer = std::move(held);
                layer = paperLayer.get();
                r.paper = true;
            }
        } catch (const std::bad_alloc&) {
            // Without room for it apart, the record takes its place among the layers.
        }
    }
    if (!layer) {
        layer = UseLayer64() ? engine->AddLayer64(false, false) : engine->AddLayer32(false, false);
        if (!layer) {
            ++layersLeftOut;
            return;
        }
        r.layerId = layer->ID();
    }
    layer->SetMode(r.mode);
    layer->SetProtectAlpha(r.protect);
    layer->SetVisible(r.visible);
    if (r.named) layer->SetName(r.name);
}

bool COpenPSD::PaperRecord(const TRecord& r) const
{
    return r.divider == 0 && r.top == 0 && r.left == 0 && r.bottom == height && r.right == width &&
           r.opacity == 255 && !r.clipping && !r.maskBlock && !r.emptyMask && r.named && r.name == L"BG" &&
           r.mode == kBlendNormal && r.visible && !UseLayer64();
}

CDovidLayer* COpenPSD::LayerOf(CDovidEngine* engine, const TRecord& r) const
{
    return r.paper ? paperLayer.get() : engine->FindLayerByID(r.layerId);
}

bool COpenPSD::ReadLayerChannelInfo(TRecord& r, int64_t end)
{
    log.push_back("[ReadLayerChannelInfo]");
    uint32_t v[4];
    uint16_t n = 0;
    for (uint32_t& x : v)
        if (!CPSDUtil::Read32(file, x)) return false;
    if (!CPSDUtil::Read16(file, n)) return false;
    r.top = int32_t(v[0]), r.left = int32_t(v[1]), r.bottom = int32_t(v[2]), r.right = int32_t(v[3]);
    Add("top: ", r.top);
    Add("left: ", r.left);
    Add("bottom: ", r.bottom);
    Add("right: ", r.right);
    Add("channels: ", n);
    if (n > kMaxChannels || int64_t(n) * 6 > Remain(end)) return false;
    for (int c = 0; c < n; ++c) {
        uint16_t id = 0;
        uint32_t len = 0;
        if (!CPSDUtil::Read16(file, id) || !CPSDUtil::Read32(file, len)) return false;
        r.channels.push_back({int(int16_t(id)), int64_t(len)});
        Add("channelID: ", int16_t(id));
        Add("channelLength: ", len);
    }
    return true;
}

bool COpenPSD::ReadLayerMaskInfo(TRecord& r, int64_t end)
{
    log.push_back("[ReadLayerMaskInfo]");
    uint32_t size = 0;
    if (!CPSDUtil::Read32(file, size) || size > Remain(end)) return false;
    Add("layerMaskSize: ", size);
    if (size == 0) return true;
    const int64_t start = file.Pos();
    uint32_t v[4];
    uint8_t cf[2];
    if (size < 18) return file.Seek(size);
    for (uint32_t& x : v)
        if (!CPSDUtil::Read32(file, x)) return false;
    if (!file.Read(cf, 2)) return false;
    r.maskTop = int32_t(v[0]), r.maskLeft = int32_t(v[1]), r.maskBottom = int32_t(v[2]),
    r.maskRight = int32_t(v[3]);
    r.maskColor = cf[0];
    r.maskFlags = cf[1];
    r.maskBlock = true;
    Add("lmTop: ", r.maskTop);
    Add("lmLeft: ", r.maskLeft);
    Add("lmBottom: ", r.maskBottom);
    Add("lmRight: ", r.maskRight);
    Add("lmColor: ", r.maskColor);
    Add("lmFlags: ", r.maskFlags);
    // The parameter blocks and the second (real) mask are passed over by the record's size.
    return CPSDUtil::SeekTo(file, start + size);
}

void COpenPSD::ReadLayerName(TRecord& r, int64_t end)
{
    log.push_back("[ReadLayerName]");
    uint8_t n = 0;
    if (Remain(end) < 1 || !file.Read(&n, 1)) return;
    Add("layerNameLen: ", n);
    const int64_t len = std::min<int64_t>(n, Remain(end));
    char name[256];
    if (len > 0 && !file.Read(name, len)) return;
    r.name = CPSDMisc::ShiftJISToWide(name, size_t(len));
    r.named = true;
    const int64_t pad = (4 - (1 + n) % 4) % 4;
    if (pad && pad <= Remain(end)) {
        Add("Seek: ", pad);
        file.Seek(pad);
    }
}

void COpenPSD::ReadLayerAdditional(TRecord& r, int64_t end)
{
    log.push_back("[ReadLayerAdditional]");
    std::vector<uint8_t> data;
    while (Remain(end) >= 12) {
        uint8_t head[8];
        uint32_t len = 0;
        if (!file.Read(head, 8) || !CPSDUtil::Read32(file, len)) return;
        const int64_t blockEnd = file.Pos() + std::min<int64_t>(len, Remain(end));
        const std::string key(reinterpret_cast<char*>(head + 4), 4);
        log.push_back("key: " + key);
        Add("followSize: ", len);
        if (key == "luni") {
            uint32_t units = 0;
            if (Remain(blockEnd) >= 4 && CPSDUtil::Read32(file, units)) {
                const int64_t n = std::min<int64_t>(int64_t(units) * 2, Remain(blockEnd));
                data.assign(size_t(n), 0);
                if (n == 0 || file.Read(data.data(), n)) {
                    r.name = CPSDMisc::UnicodeToWide(data.data(), data.size());
                    r.named = true;
                }
            }
        } else if (std::memcmp(head, kPSDKeyEmptyMask, 8) == 0) {
            uint8_t flags = 0;
            if (Remain(blockEnd) >= 1 && file.Read(&flags, 1)) {
                r.emptyMask = true;
                r.maskFlags = flags;
            }
        } else if (key == "lsct") {
            const int64_t n = Remain(blockEnd);
            data.assign(size_t(n), 0);
            if (n >= 4 && file.Read(data.data(), n)) {
                const uint32_t type = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) |
                                      (uint32_t(data[2]) << 8) | data[3];
                if (type >= 1 && type <= 3) r.divider = int(type);
                if (n >= 12) CPSDMisc::KeyToLayerMode(reinterpret_cast<const char*>(data.data() + 8), r.mode);
            }
        }
        CPSDUtil::SeekTo(file, blockEnd);
    }
    log.emplace_back();
    Add("End: ", end);
}

bool COpenPSD::ReadLayerChannelImageData(CDovidEngine* engine, TProgressCallback progress, int64_t end)
{
    log.push_back("[ReadLayerChannelImageData]");
    const bool cmyk = mode == 4;
    const bool wide = depth == 16;
    const int bytes = wide ? 2 : 1;
    // 64-bit layers take the whole samples (only RGB files have depth 16).
    const bool deep = UseLayer64();
    // A record is assembled a band of rows at a time: its work images hold one band of its rectangle, so
    // a huge record costs what its layer keeps, not a flat image of its size.
    constexpr int kBand = 128;
    // An image of w x h, resized only when it is not already.
    auto fit = [](auto& image, int64_t w, int64_t h) {
        return (image.Width() == w && image.Height() == h) ||
               (image.Resize(int(w), int(h)) && image.Width() == w && image.Height() == h);
    };
    CImage32 work;
    CImage64 work64;
    CImage8 alpha;
    CImage8 plane8;
    CImage16 plane16;
    int done = 0;
    int recordIndex = -1;
    uint64_t recordWork = 0;
    const int64_t dataEnd = std::min(end, fileSize);
    for (TRecord& r : records) {
        ++recordIndex;
        // Reading gives up at this record unless it reaches the next.
        pixelsLostFrom = recordIndex;
        if (r.layerId < 0 && !r.paper) {
            // A divider or a record left out: its channels are passed over by their lengths.
            int64_t total = 0;
            for (const TChannel& ch : r.channels)
                total += ch.length;
            if (total > Remain(end) || (total && !file.Seek(total))) return false;
            done += int(r.channels.size());
            continue;
        }
        const int64_t rw = int64_t(r.right) - r.left, rh = int64_t(r.bottom) - r.top;
        if (!RectAllowed(r.top, r.left, r.bottom, r.right)) return false;
        const bool empty = rw == 0 || rh == 0;
        int colour = 0;
        bool planes = false;
        for (const TChannel& ch : r.channels) {
            if (ch.id >= -1) ++colour;
            if (ch.id >= -1 && ch.id <= 3) planes = true;
        }
        // A record without a colour or transparency plane is the empty layer it declares, whatever its
        // rectangle: nothing of its size is made.
        const bool drawn = !empty && planes;
        if (!ChannelDataFits(r, end)) return false;
        const int64_t mw = int64_t(r.maskRight) - r.maskLeft, mh = int64_t(r.maskBottom) - r.maskTop;
        const bool hasMask = mw > 0 && mh > 0;
        const int64_t bandRows = std::min<int64_t>(rh, kBand);
        // The band images and a reader's input and row table per plane, counted before any of them is
        // made.
        uint64_t workBytes = 0;
        {
            const uint64_t band = drawn ? uint64_t(rw) * uint64_t(bandRows) : 0;
            uint64_t readers = 0, maskBytes = 0;
            for (const TChannel& ch : r.channels) {
                if (drawn && ch.id >= -1 && ch.id <= 3)
                    readers += 2 * uint64_t(CPSDChannelRows::kChunk) + 2 * uint64_t(rh);
                if (ch.id == -2 && hasMask)
                    maskBytes = std::max(maskBytes,
                                         uint64_t(mw) * uint64_t(mh) * uint64_t(bytes) + uint64_t(ch.length));
            }
            workBytes =
                band * (deep ? 8 : 4) + (cmyk ? band : 0) + band * uint64_t(bytes) + readers + maskBytes;
        }
        budget.Give(recordWork);
        recordWork = 0;
        if (!budget.Take(workBytes)) {
            memoryShort = true;
            return false;
        }
        recordWork = workBytes;
        // An allocation the budget allowed can still fail: that is memory too, not damage.
        auto shortOf = [&] {
            memoryShort = true;
            return false;
        };

        // Each channel's compression, and the mask plane whole; the colour planes are read afterwards,
        // band by band, from where their data lies.
        struct TColour
        {
            int id;
            int compression;
            int64_t data, length;
        };
        std::vector<TColour> colours;
        int64_t at = file.Pos();
        int channelIndex = -1;
        for (const TChannel& ch : r.channels) {
            ++channelIndex;
            if (channelIndex == 0) {
                log.emplace_back();
                log.push_back("ResizeBuffer: " + std::to_string(rw) + " * " + std::to_string(rh));
            }
            if (!CallbackStep(progress, done++, totalChannels)) return false;
            uint16_t compression = 0;
            if (ch.length < 2 || ch.length > dataEnd - at || !CPSDUtil::SeekTo(file, at) ||
                !CPSDUtil::Read16(file, compression))
                return false;
            const int64_t start = at + 2;
            at += ch.length;
            log.emplace_back();
            log.push_back("===============");
            Add("Channel: ", done - 1);
            log.push_back("===============");
            Add("channelComp: ", compression);
            Add("channelCount: ", channelIndex);
            Add("layerIndex: ", recordIndex);
            log.emplace_back();
            Add("channelComp: ", compression);
            Add("chID: ", ch.id);
            Add("chSize: ", rw * rh);
            Add("maskSize: ", mw * mh);
            if (compression > 3) return false;
            const int64_t length = ch.length - 2;
            const bool isMask = ch.id == -2;
            const int64_t pw = isMask ? mw : rw, ph = isMask ? mh : rh;
            // Planes nothing is made of are passed over by their length.
            const bool used = isMask ? hasMask : (!empty && ch.id >= -1 && ch.id <= 3);
            if (!used) continue;
            if (isMask && !RectAllowed(r.maskTop, r.maskLeft, r.maskBottom, r.maskRight)) return false;
            if (!SizeAllowed(pw, ph) || !DataCanFill(compression, length, pw, ph, bytes)) return false;
            if (!isMask) {
                colours.push_back({ch.id, compression, start, length});
                continue;
            }
            CDovidLayer* layer = LayerOf(engine, r);
            CDovidLayerMask* mask = layer ? layer->CreateMask() : nullptr;
            if (!mask) continue;
            CPSDChannelRows rows;
            if (!rows.Begin(file, start, length, compression, int(pw), int(ph), bytes)) return false;
            CImageTile16& img = mask->img;
            img.Fill(r.maskColor == 0 ? uint16_t(65535) : uint16_t(0));
            const int x0 = std::max(0, r.maskLeft), x1 = std::min<int>(img.width, int(r.maskLeft + mw));
            bool ok = true, memory = false;
            {
                CImageTileCacheGuard<CImageTile16> cache(&img);
                TBpp16* line = img.CacheLine(0);
                // A mask whose rows cannot be staged would stay empty: that is memory, not an empty mask.
                if (!line && x1 > x0) ok = false, memory = true;
                for (int64_t y0 = 0; ok && y0 < ph; y0 += kBand) {
                    // A huge mask reports, and may be cancelled, between its bands as the colour planes do.
                    if (y0 > 0 && !CallbackStep(progress, done, totalChannels)) {
                        ok = false;
                        break;
                    }
                    const int bh = int(std::min<int64_t>(kBand, ph - y0));
                    if (wide ? !fit(plane16, pw, bh) : !fit(plane8, pw, bh)) {
                        ok = false, memory = true;
                        break;
                    }
                    ok = wide ? rows.Next(file, plane16) : rows.Next(file, plane8);
                    CImageLockPixelGuard<CImage8> lock8(&plane8);
                    CImageLockPixelGuard<CImage16> lock16(&plane16);
                    for (int y = 0; ok && y < bh && x1 > x0; ++y) {
                        const int64_t dy = r.maskTop + y0 + y;
                        if (dy < 0 || dy >= img.height) continue;
                        if (!img.CachePush(line, x0, int(dy), x1 - x0)) continue;
                        for (int x = x0; x < x1; ++x) {
                            const int sx = x - r.maskLeft;
                            const uint16_t v =
                                wide ? RowOf(plane16, y)[sx] : uint16_t(RowOf(plane8, y)[sx] * 257);
                            line[x] = uint16_t(65535 - v);
                        }
                        img.CachePop(reinterpret_cast<unsigned char*>(line), x0, int(dy), x1 - x0);
                    }
                }
                ok = ok && rows.Finish(file);
            }
            if (!ok) {
                // Nothing half-read stays: the layer is one of those said to be empty.
                layer->RemoveMask();
                return memory ? shortOf() : false;
            }
            img.Optimize();
            mask->ResizeMipmap();
            mask->OnUpdate();
            layer->Prop().MaskLink = !(r.maskFlags & 1);
            mask->Enabled = !(r.maskFlags & 2);
            r.maskMade = true;
        }
        // The mask plane is not needed past its record.
        if (!r.maskMade && (r.maskBlock || r.emptyMask)) PlainMask(engine, r);
        CDovidLayer* layer = LayerOf(engine, r);
        if (!layer || !drawn) {
            if (!CPSDUtil::SeekTo(file, at)) return false;
            if (layer) layer->SetAlpha(r.opacity), layer->SetClipping(r.clipping);
            continue;
        }
        layer->SetAlpha(r.opacity);
        layer->SetClipping(r.clipping);
        std::vector<std::unique_ptr<CPSDChannelRows>> readers;
        for (const TColour& c : colours) {
            readers.push_back(std::make_unique<CPSDChannelRows>());
            if (!readers.back()->Begin(file, c.data, c.length, c.compression, int(rw), int(rh), bytes))
                return false;
        }
        const int px = r.left < 0 ? 0 : r.left, py = r.top < 0 ? 0 : r.top;
        layer->SetOffset(r.left < 0 ? r.left : 0, r.top < 0 ? r.top : 0);
        // What the layer's tiles keep, counted a tile row at a time as the bands finish them.
        uint64_t kept = 0;
        // 1 placed, 0 a plane could not be decoded (or the open was cancelled), -1 short of memory.
        auto place = [&](auto& img, auto& band) -> int {
            using TBand = std::remove_reference_t<decltype(band)>;
            using TImg = std::remove_reference_t<decltype(img)>;
            constexpr bool kDeep = std::is_same_v<TBand, CImage64>;
            if (img.width < px + rw || img.height < py + rh) {
                if (!SizeAllowed(px + rw, py + rh) || !img.Resize(int(px + rw), int(py + rh))) return -1;
            }
            constexpr int kTile = TImg::kTile;
            const int c0 = int(px / kTile), c1 = int((px + rw - 1) / kTile);
            int nextRow = int(py / kTile);
            // The tile rows a band finished return to the uniform form where they are one colour, and what
            // they keep is taken from the budget then: a rectangle of one colour is never held flat, and one
            // that does hold its pixels is refused as soon as it passes the memory that is free.
            auto settle = [&](int until) {
                for (; nextRow < until; ++nextRow) {
                    uint64_t bytes = 0;
                    for (int c = c0; c <= c1; ++c) {
                        img.OptimizeTile(c, nextRow, true);
                        typename TImg::P uniform;
                        if (const auto* tile = std::as_const(img).GetTile(c, nextRow, &uniform))
                            bytes += uint64_t(tile->Width()) * uint64_t(tile->Height()) * sizeof(uniform);
                    }
                    if (!budget.Take(bytes)) return false;
                    kept += bytes;
                }
                return true;
            };
            for (int64_t y0 = 0; y0 < rh; y0 += kBand) {
                const int bh = int(std::min<int64_t>(kBand, rh - y0));
                if (!fit(band, rw, bh) || (cmyk && !fit(alpha, rw, bh)) ||
                    (wide ? !fit(plane16, rw, bh) : !fit(plane8, rw, bh)))
                    return -1;
                CImageLockPixelGuard<TBand> bandLock(&band);
                CImageLockPixelGuard<CImage8> alphaLock(&alpha);
                band.Fill(typename std::remove_reference_t<decltype(*band.PixelAddressNC(0, 0))>());
                if (cmyk) alpha.Fill(255);
                for (size_t k = 0; k < colours.size(); ++k) {
                    const int id = colours[k].id;
                    if (wide ? !readers[k]->Next(file, plane16) : !readers[k]->Next(file, plane8)) return 0;
                    CImageLockPixelGuard<CImage8> lock8(&plane8);
                    CImageLockPixelGuard<CImage16> lock16(&plane16);
                    if constexpr (kDeep) {
                        if (colour == 1)
                            CPSDUtil::GetChannel1T(band, plane16);
                        else if (colour == 2)
                            CPSDUtil::GetChannel2T(band, plane16, id);
                        else
                            CPSDUtil::GetChannel4T(band, plane16, id);
                    } else if (colour == 1) {
                        wide ? CPSDUtil::GetChannel1T(band, plane16) : CPSDUtil::GetChannel1T(band, plane8);
                    } else if (colour == 2) {
                        wide ? CPSDUtil::GetChannel2T(band, plane16, id)
                             : CPSDUtil::GetChannel2T(band, plane8, id);
                    } else if (cmyk) {
                        if (colour == 5 || colour == 4) CPSDUtil::GetChannel5T(band, alpha, plane8, id);
                    } else {
                        wide ? CPSDUtil::GetChannel4T(band, plane16, id)
                             : CPSDUtil::GetChannel4T(band, plane8, id);
                    }
                }
                if constexpr (kDeep) {
                    if (colour == 3)
                        for (int y = 0; y < bh; ++y) {
                            TBpp64* row = band.PixelAddressNC(0, y);
                            for (int x = 0; x < int(rw); ++x)
                                row[x].a = 65535;
                        }
                } else if (cmyk) {
                    if (colour >= 4) CPSDMisc::CMYK2RGB_ICC(band, alpha, cmykTransform);
                } else if (mode == 2 && colour <= 2) {
                    // Indexed records hold palette indices in their one colour channel.
                    for (int y = 0; y < bh; ++y) {
                        TBpp32* row = band.PixelAddressNC(0, y);
                        for (int x = 0; x < int(rw); ++x) {
                            const uint8_t i = row[x].r;
                            row[x] = TBpp32(palette[512 + i], palette[256 + i], palette[i], row[x].a);
                        }
                    }
                } else if (colour == 3) {
                    for (int y = 0; y < bh; ++y) {
                        TBpp32* row = band.PixelAddressNC(0, y);
                        for (int x = 0; x < int(rw); ++x)
                            row[x].a = 255;
                    }
                }
                if (!PlaceRows(img, band, px, py + int(y0))) return -1;
                const int64_t reached = py + y0 + bh;
                if (!settle(y0 + bh >= rh ? int((reached - 1) / kTile) + 1 : int(reached / kTile))) return -1;
                if (!CallbackStep(progress, done, totalChannels)) return 0;
            }
            for (const auto& reader : readers)
                if (!reader->Finish(file)) return 0;
            img.Optimize();
            return 1;
        };
        const int placed = deep ? place(layer->Img64(), work64) : place(layer->Img32(), work);
        if (placed != 1) {
            // Nothing half-read stays in the layer: it is one of the layers said to be empty.
            if (deep)
                layer->Img64().Resize(layer->Img64().width, layer->Img64().height);
            else
                layer->Img32().Resize(layer->Img32().width, layer->Img32().height);
            return placed < 0 ? shortOf() : false;
        }
        const uint64_t held = deep ? HeldBytes(layer->Img64()) : HeldBytes(layer->Img32());
        if (held > kept && !budget.Take(held - kept)) return shortOf();
        if (kept > held) budget.Give(kept - held);
        layer->AdjustSize(width, height);
        layer->OnUpdate();
        layer->SetNeedHistUpdate(true);
        if (!CPSDUtil::SeekTo(file, at)) return false;
    }
    budget.Give(recordWork);
    pixelsLostFrom = -1;
    return true;
}

bool COpenPSD::HoldsPixels(const TRecord& r)
{
    const bool rect = r.right > r.left && r.bottom > r.top;
    const bool maskRect = r.maskRight > r.maskLeft && r.maskBottom > r.maskTop;
    for (const TChannel& ch : r.channels)
        if ((rect && ch.id >= -1 && ch.id <= 3) || (maskRect && ch.id == -2)) return true;
    return false;
}

bool COpenPSD::ChannelDataFits(const TRecord& r, int64_t end)
{
    const int64_t start = file.Pos();
    const int64_t rw = int64_t(r.right) - r.left, rh = int64_t(r.bottom) - r.top;
    const int64_t mw = int64_t(r.maskRight) - r.maskLeft, mh = int64_t(r.maskBottom) - r.maskTop;
    const bool empty = rw == 0 || rh == 0;
    const int bytes = depth == 16 ? 2 : 1;
    int64_t total = 0;
    for (const TChannel& ch : r.channels) {
        if (ch.length < 2) return false;
        total += ch.length;
    }
    if (total > Remain(end)) return false;
    bool fits = true;
    int64_t at = start;
    for (const TChannel& ch : r.channels) {
        const bool isMask = ch.id == -2;
        const bool used = isMask ? (mw > 0 && mh > 0) : (!empty && ch.id >= -1 && ch.id <= 3);
        if (used) {
            uint16_t compression = 0;
            if (isMask && !RectAllowed(r.maskTop, r.maskLeft, r.maskBottom, r.maskRight)) fits = false;
            const int64_t pw = isMask ? mw : rw, ph = isMask ? mh : rh;
            if (fits &&
                (!CPSDUtil::SeekTo(file, at) || !CPSDUtil::Read16(file, compression) || compression > 3 ||
                 !SizeAllowed(pw, ph) || !DataCanFill(compression, ch.length - 2, pw, ph, bytes)))
                fits = false;
        }
        if (!fits) break;
        at += ch.length;
    }
    return CPSDUtil::SeekTo(file, start) && fits;
}

bool COpenPSD::ReadImageDataBlock(CDovidEngine* engine, TProgressCallback progress)
{
    uint16_t compression = 0;
    if (!CPSDUtil::Read16(file, compression)) return false;
    const int bytes = depth == 16 ? 2 : 1;
    const int64_t rowBytes = mergedBits == 1 ? (int64_t(width) + 7) / 8 : int64_t(width) * bytes;
    if (hasRecords) {
        return CPSDMisc::SeekImageData(file, compression, channels, int(rowBytes), height, 8, fileSize);
    }
    CDovidLayer* layer = engine->ActiveLayer();
    if (!layer || compression > 1) return false;
    std::vector<uint16_t> table;
    if (compression == 1) {
        const int64_t n = int64_t(channels) * height;
        if (n * 2 > Remain(fileSize) || !CPSDUtil::ReadRLECounts(file, table, n)) return false;
    }
    const int planes = std::min(channels, 4);
    const int64_t planeBytes = rowBytes * height;
    std::vector<std::vector<uint8_t>> plane(static_cast<size_t>(planes));
    std::vector<uint8_t> data;
    int decoded = 0;
    // The planes are read, then their rows become the layer's, each a share of the report; the rows
    // report every band, as a huge picture takes seconds to convert.
    const int64_t total = int64_t(height) * (planes + 1);
    const auto rowsDone = [&](int y) {
        return y % 128 != 0 || CallbackPercent(progress, int(int64_t(planes) * height + y), int(total));
    };
    for (int c = 0; c < planes; ++c) {
        if (!CallbackPercent(progress, int(int64_t(c) * height), int(total))) return false;
        int64_t length = planeBytes;
        if (compression == 1) {
            length = 0;
            for (int y = 0; y < height; ++y)
                length += table[size_t(c) * size_t(height) + size_t(y)];
            if (length < CPSDUtil::MinRLESize(height, rowBytes)) break;
        }
        if (length > Remain(fileSize)) break;
        try {
            plane[size_t(c)].resize(size_t(planeBytes));
            data.resize(size_t(length));
        } catch (const std::bad_alloc&) {
            break;
        }
        if (length && !file.Read(data.data(), length)) break;
        if (compression == 1) {
            if (!CPSDUtil::UnPackRLE_Old(data.data(), data.size(), plane[size_t(c)].data(), planeBytes))
                break;
        } else {
            plane[size_t(c)].swap(data);
        }
        ++decoded;
    }
    if (decoded == 0) return false;
    // 16-bit samples keep their most significant byte.
    auto sample = [&](int c, int x, int y) -> uint8_t {
        return plane[size_t(c)][size_t(y) * size_t(rowBytes) + size_t(x) * size_t(bytes)];
    };
    // Rows that cannot be staged would leave the layer empty: that is memory, not an empty picture.
    const auto noRows = [this] {
        memoryShort = true;
        return false;
    };
    if (mergedBits == 1) {
        CImageTile1& img = layer->Img1();
        CImageTileCacheGuard<CImageTile1> cache(&img);
        auto* line = reinterpret_cast<uint8_t*>(img.CacheLine(0));
        if (!line) return noRows();
        for (int y = 0; y < height; ++y) {
            if (!rowsDone(y)) return false;
            if (!img.CachePush(reinterpret_cast<TBpp1*>(line), 0, y, width)) continue;
            for (int64_t i = 0; i < rowBytes; ++i) {
                uint8_t b = plane[0][size_t(y) * size_t(rowBytes) + size_t(i)];
                CBitOp::UpsideDown8(b);
                line[i] = b;
            }
            img.CachePop(line, 0, y, width);
        }
    } else if (mergedBits == 8) {
        CImageTile8& img = layer->Img8();
        CImageTileCacheGuard<CImageTile8> cache(&img);
        TBpp8* line = img.CacheLine(0);
        if (!line) return noRows();
        for (int y = 0; y < height; ++y) {
            if (!rowsDone(y)) return false;
            if (!img.CachePush(line, 0, y, width)) continue;
            for (int x = 0; x < width; ++x)
                line[x] = uint8_t(255 - sample(0, x, y));
            img.CachePop(line, 0, y, width);
        }
    } else if (mode == 4 && decoded < 4) {
        return false;
    } else if (mode == 0 || (mode == 3 && decoded < 3)) {
        // A bitmap file of several channels has no colour to give; an RGB one needs its three planes.
        return false;
    } else {
        CImageTile32& img = layer->Img32();
        CImageTileCacheGuard<CImageTile32> cache(&img);
        TBpp32* line = img.CacheLine(0);
        if (!line) return noRows();
        CImage32 row;
        if (mode == 4 && !row.Resize(width, 1)) return false;
        for (int y = 0; y < height; ++y) {
            if (!rowsDone(y)) return false;
            if (!img.CachePush(line, 0, y, width)) continue;
            if (mode == 4) {
                // The inks in the arrangement the conversion expects, then through the transform.
                CImageLockPixelGuard<CImage32> lock(&row);
                TBpp32* p = row.PixelAddressNC(0, 0);
                for (int x = 0; x < width; ++x)
                    p[x] = TBpp32(sample(2, x, y), sample(1, x, y), sample(3, x, y), sample(0, x, y));
                CImage8 none;
                CPSDMisc::CMYK2RGB_ICC(row, none, cmykTransform);
                std::memcpy(line, p, size_t(width) * 4);
            } else {
                for (int x = 0; x < width; ++x) {
                    uint8_t r, g, b;
                    if (mode == 3) {
                        r = sample(0, x, y), g = sample(1, x, y), b = sample(2, x, y);
                    } else if (mode == 2) {
                        const uint8_t i = sample(0, x, y);
                        r = palette[i], g = palette[256 + i], b = palette[512 + i];
                    } else {
                        r = g = b = sample(0, x, y);
                    }
                    line[x] = TBpp32(b, g, r, 255);
                }
            }
            img.CachePop(reinterpret_cast<unsigned char*>(line), 0, y, width);
        }
    }
    layer->OnUpdate();
    return decoded == planes;
}

void COpenPSD::PlainMask(CDovidEngine* engine, TRecord& r)
{
    CDovidLayer* layer = LayerOf(engine, r);
    CDovidLayerMask* mask = layer ? layer->CreateMask() : nullptr;
    if (!mask) return;
    // Default colour 0 hides everything; our own block stands for a mask that hides nothing.
    mask->img.Fill(r.maskBlock && r.maskColor == 0 ? uint16_t(65535) : uint16_t(0));
    mask->ResizeMipmap();
    mask->OnUpdate();
    layer->Prop().MaskLink = !(r.maskFlags & 1);
    mask->Enabled = !(r.maskFlags & 2);
    r.maskMade = true;
}

bool COpenPSD::TakePaper(CDovidEngine* engine)
{
    if (!paperLayer) return false;
    const std::unique_ptr<CDovidLayer> held = std::move(paperLayer);
    TRecord& r = records.front();
    r.paper = false;
    TBpp32 colour;
    // A file whose only record is the paper keeps it as its one layer: a document of no layer has nothing
    // to paint on, and other readers of the file show that layer.
    if (engine->LayerCount() > 0 && OneOpaqueColour(held->Img32(), width, height, colour)) {
        engine->SetCheckerBG(false);
        engine->SetBackgroundColor(colour);
        return true;
    }
    // A layer after all, the bottom one. A full document gives it the top layer's place: the layers of a
    // file that does not fit are the bottom ones.
    CDovidLayerTable& table = engine->LayerTable();
    if (table.Count() >= CDovidLayerTable::kMaxLayers) {
        const int top = table.Count() - 1;
        const int id = table.LayerAt(top)->ID();
        engine->RemoveLayer(top);
        for (TRecord& above : records)
            if (above.layerId == id) above.layerId = -1;
        ++layersLeftOut;
    }
    held->SetID(engine->NextLayerID());
    if (engine->AddLayer(-1, *held))
        r.layerId = held->ID();
    else
        ++layersLeftOut;
    return false;
}

void COpenPSD::ApplyDivider(CDovidEngine* engine)
{
    // Every step is one pass over the records or the table: a deeply nested file has as many folders as
    // records, and a lookup or a table-wide refresh per record would grow with a power of their count.
    CDovidLayerTable& table = engine->LayerTable();
    std::unordered_map<int, CDovidLayer*> byID;
    for (int i = table.Count() - 1; i >= 0; --i)
        byID[table.LayerAt(i)->ID()] = table.LayerAt(i); // the first match in index order, as a lookup by ID
    auto layerOf = [&](const TRecord& r) -> CDovidLayer* {
        const auto it = byID.find(r.layerId);
        return it == byID.end() ? nullptr : it->second;
    };
    auto isFolder = [](int t) { return t == 1 || t == 2; };
    const int n = int(records.size());
    for (const TRecord& r : records) {
        CDovidLayer* l = layerOf(r);
        if (!l || !isFolder(r.divider)) continue;
        l->SetType(kLayerFolder);
        l->SetOpenFolder(r.divider == 1);
    }
    // Each record's own level, bottom up: a divider opens a level, a folder record closes it, and a folder
    // without its divider stays at the top.
    std::vector<int> own(size_t(n), 0);
    int level = 0;
    for (int i = 0; i < n; ++i) {
        const int t = records[size_t(i)].divider;
        own[size_t(i)] = t == 3 ? level + 1 : isFolder(t) ? level - 1 : level;
        level = std::max(0, own[size_t(i)]);
    }
    // A record of level a > 0 belongs to the nearest folder record above it of level a - 1: on the way up
    // the level changes by one per record and can only fall below a at such a folder. Top down, the
    // nearest folder of each level seen so far.
    std::vector<int> nearest;
    for (int i = n - 1; i >= 0; --i) {
        const TRecord& r = records[size_t(i)];
        const int a = own[size_t(i)];
        if (a > 0 && a - 1 < int(nearest.size()) && nearest[size_t(a - 1)] >= 0)
            if (CDovidLayer* l = layerOf(r))
                if (const int parent = records[size_t(nearest[size_t(a - 1)])].layerId; parent >= 0)
                    l->SetParentID(parent);
        if (isFolder(r.divider) && a >= 0) {
            if (a >= int(nearest.size())) nearest.resize(size_t(a) + 1, -1);
            nearest[size_t(a)] = i;
        }
    }
}

} // namespace vesk
