// Random documents of every layer kind and property saved as QVP, QVI and QVZ and opened again: every field
// comes back, every layer's pixels stay where they were on the canvas (re-gridding may change offsets and
// sizes, never what lies where), and the composite is the same pixel for pixel.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_layer_elements.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/pagedoc/doc_open.h"
#include "formats/pagedoc/doc_save.h"
#include "formats/pagestore/page_pack.h"
#include "formats/pagestore/page_stream.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image32.h"
#include "vesk/text/text_balloon.h"

using namespace vesk;
using vesk::test::Put;

namespace {

struct TDoc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
};

class CRandomDocument
{
public:
    explicit CRandomDocument(uint32_t seed) : rng(seed), objects(seed * 2654435761u + 17) {}

    void Build(CDovidEngine& e)
    {
        w = Int(40, 190);
        h = Int(40, 190);
        e.Initialize(w, h);
        e.SetDpi(Int(72, 600));
        int id = 1;
        int folder = -1;
        const int n = Int(2, 8);
        for (int i = 0; i < n; ++i) {
            CDovidLayer* l = AddOfKind(e, kKinds[Int(0, int(std::size(kKinds)) - 1)]);
            l->SetID(id++);
            if (folder != -1 && Chance(50)) l->SetParentID(folder);
            if (l->IsFolder() && folder == -1) folder = l->ID();
            Properties(*l);
        }
        e.LayerTable().UpdateLayerParentIndex();
        e.SetActive(Int(0, e.LayerCount() - 1));
        for (int i = 0; i < e.LayerCount(); ++i)
            e.LayerAt(i)->OnUpdate();
    }

private:
    static constexpr TLayerType kKinds[] = {kLayer64Bpp, kLayer32Bpp, kLayer16Bpp,  kLayer8Bpp,
                                            kLayer1Bpp,  kLayerText,  kLayerFolder, kLayerVector,
                                            kLayerPen,   kLayerAdjust};

    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool Chance(int percent) { return Int(0, 99) < percent; }
    uint8_t Byte() { return uint8_t(Int(0, 255)); }
    TBpp32 Opaque() { return TBpp32(Byte(), Byte(), Byte(), 255); }

    CDovidLayer* AddOfKind(CDovidEngine& e, TLayerType kind)
    {
        switch (kind) {
        case kLayer64Bpp: {
            CDovidLayer* l = e.AddLayer64(false, false);
            Scatter(l->Img64(), [this] {
                return TBpp64(uint16_t(Int(0, 65535)), uint16_t(Int(0, 65535)), uint16_t(Int(0, 65535)),
                              uint16_t(Chance(50) ? 65535 : Int(1, 65535)));
            });
            return l;
        }
        case kLayer32Bpp: {
            CDovidLayer* l = e.AddLayer32(false, false);
            Scatter(l->Img32(), [this] { return TBpp32(Byte(), Byte(), Byte(), Chance(50) ? 255 : Byte()); });
            return l;
        }
        case kLayer16Bpp: {
            CDovidLayer* l = e.AddLayer16(false, false, 0);
            Scatter(l->Img16(), [this] { return TBpp16(uint16_t(Int(1, 65535))); });
            return l;
        }
        case kLayer8Bpp: {
            CDovidLayer* l = e.AddLayer8(false, false, 0);
            Scatter(l->Img8(), [this] { return TBpp8(uint8_t(Int(1, 255))); });
            return l;
        }
        case kLayer1Bpp: {
            CDovidLayer* l = e.AddLayer1(false, false);
            Scatter(l->Img1(), [] { return TBpp1(1); });
            return l;
        }
        case kLayerText: {
            CDovidLayer* l = e.AddLayerText(false, false);
            CTextBalloon& b = l->Text().TB();
            b.AddLine(L"line \u00e9 " + std::to_wstring(Int(0, 999)));
            b.cs = Int(8, 40);
            b.bold = Chance(50);
            b.AA = Chance(50);
            b.color = Opaque();
            l->Text().SetOffset(Int(-20, 20), Int(-20, 20));
            // Its own rendering: the comparison must not depend on the fonts installed.
            Scatter(l->Img32(), [this] { return TBpp32(0, 0, 0, Byte()); });
            return l;
        }
        case kLayerFolder: {
            CDovidLayer* l = e.AddLayerFolder(false, false);
            l->SetOpenFolder(Chance(50));
            return l;
        }
        case kLayerVector: {
            CDovidLayer* l = e.AddLayerVector(false, false);
            CDovidVector* rect = l->Vector().List().Add();
            rect->core = l->Core();
            rect->SetRect(Int(-20, w), Int(-20, h), Int(1, 60), Int(1, 60));
            rect->prop.color = Opaque();
            ImageObjects(*l);
            return l;
        }
        case kLayerPen: {
            CDovidLayer* l = e.AddLayerPen(false, false);
            TiXmlDocument xml;
            const std::string x = std::to_string(Int(0, w)), y = std::to_string(Int(0, h));
            xml.Parse(("<Layer><Pen><Obj r=\"3\"><V x=\"" + x + "\" y=\"" + y +
                       "\" p=\"0.5\"/><V x=\"40\" y=\"30\"/></Obj></Pen></Layer>")
                          .c_str());
            OpenQVILayerPen(l, xml.RootElement());
            return l;
        }
        default:
            return e.AddLayerAdjust(false, false);
        }
    }

    // Image objects of each depth, some without a visible pixel. They draw from a generator of their own, so
    // that the documents of the seeds found before stay what they were.
    void ImageObjects(CDovidLayer& l)
    {
        auto pick = [this](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(objects); };
        static constexpr int kSizes[][2] = {{1, 1}, {40, 30}, {150, 140}, {7, 19}};
        const int n = pick(0, 2);
        for (int i = 0; i < n; ++i) {
            CDovidVector* v = l.Vector().List().Add();
            v->core = l.Core();
            const int* size = kSizes[pick(0, int(std::size(kSizes)) - 1)];
            const bool blank = pick(0, 1) == 0;
            const int points = blank ? 0 : pick(1, 30);
            auto scatter = [&](auto& img, auto value) {
                for (int k = 0; k < points; ++k)
                    img.PixelSet(pick(0, size[0] - 1), pick(0, size[1] - 1), value());
            };
            switch (pick(0, 2)) {
            case 0: {
                CImage32 img(size[0], size[1]);
                img.Fill(TBpp32(0, 0, 0, 0));
                scatter(img, [&] { return TBpp32(uint8_t(pick(0, 255)), 7, 9, uint8_t(pick(1, 255))); });
                v->SetImg32(img, VectorImage);
                break;
            }
            case 1: {
                CImage8 img(size[0], size[1]);
                img.Fill(TBpp8(0));
                scatter(img, [&] { return TBpp8(uint8_t(pick(1, 255))); });
                v->SetImg8(img, VectorImage);
                break;
            }
            default: {
                CImage1 img(size[0], size[1]);
                img.Fill(TBpp1(0));
                scatter(img, [] { return TBpp1(1); });
                v->SetImg1(img, VectorImage);
                break;
            }
            }
            v->SetOffset(pick(-30, w), pick(-30, h));
        }
    }

    template <class TTile, class F> void Scatter(TTile& img, F value)
    {
        const int n = Int(1, 60);
        for (int i = 0; i < n; ++i)
            Put(img, Int(0, img.width - 1), Int(0, img.height - 1), value());
    }

    void Properties(CDovidLayer& l)
    {
        l.SetName(L"layer \u6f22 " + std::to_wstring(l.ID()));
        if (l.IsFolder())
            l.SetMode(Chance(50) ? kBlendThrough : kBlendNormal);
        else
            l.SetMode(TBlendMode(Int(1, kBlendModeCount - 1)));
        if (l.Mode() == kBlendAdd) l.SetLumi(Chance(50) ? 1 : 0);
        l.SetAlpha(Chance(50) ? 255 : Byte());
        l.SetVisible(Chance(85));
        l.SetProtectAlpha(Chance(30));
        l.SetLocked(Chance(20));
        l.SetDraft(Chance(20));
        l.SetReferenced(Chance(20));
        l.SetFrameNum(Chance(70) ? 1 : Int(2, 9));
        if (Chance(40)) l.SetUIColor(Opaque());
        if (Chance(30))
            l.SetClipping(true);
        else if (Chance(30)) {
            l.SetMasking(true);
            l.SetMaskingType(Int(0, 1));
        }
        const bool raster = l.Is64Bpp() || l.Is32Bpp() || l.Is16Bpp() || l.Is8Bpp() || l.Is1Bpp();
        if (raster || l.IsText()) {
            l.SetColor(Opaque());
            // Offsets on and off the tile grid: readers re-grid the ones off it.
            if (Chance(60)) l.SetOffset(Chance(50) ? Int(-300, 300) : 128 * Int(-2, 2), Int(-300, 300));
        }
        if (l.Is8Bpp() && Chance(50)) {
            l.SetHalftone(Int(1, 3), Int(10, 100), true);
            l.Prop().HalftoneAA = Chance(50);
            if (Chance(50)) {
                l.Prop().HalftoneDensityType = 1;
                l.Prop().HalftoneDensityValue = Int(0, 10);
            }
            l.UpdateHalftone();
        }
        if ((l.Is32Bpp() || l.Is64Bpp()) && Chance(20)) {
            l.Effect().SetType(Int(1, 2));
            l.Effect().SetWcPixel(Int(1, 10));
            l.Effect().SetWcAlpha(Byte());
            l.Effect().SetWcIgnoreEdge(Chance(50));
        }
        if ((raster || l.IsText()) && Chance(25)) {
            CDovidLayerMask* m = l.CreateMask(w, h, CDovidLayerProp::kOpLayer);
            if (m) {
                Scatter(m->img, [this] { return TBpp16(uint16_t(Int(1, 65535))); });
                m->Enabled = Chance(70);
                l.Prop().MaskLink = Chance(70);
            }
        }
    }

    std::mt19937 rng;
    std::mt19937 objects;
    int w = 0, h = 0;
};

// The pixel of the layer's own image at canvas point (x, y), as a number; 0 outside the image.
template <class TTile> uint64_t Word(const TTile& img, int x, int y)
{
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return 0;
    const auto p = img.PixelGet(x, y);
    uint64_t out = 0;
    std::memcpy(&out, &p, std::min(sizeof(p), sizeof(out)));
    return out;
}

uint64_t CanvasPixel(const CDovidLayer& l, int x, int y)
{
    x -= l.OfsX();
    y -= l.OfsY();
    switch (l.Type()) {
    case kLayer64Bpp:
        return Word(l.Img64(), x, y);
    case kLayer32Bpp:
    case kLayerText:
        return Word(l.Img32(), x, y);
    case kLayer16Bpp:
        return Word(l.Img16(), x, y);
    case kLayer8Bpp:
        return Word(l.Img8(), x, y);
    case kLayer1Bpp:
        return Word(l.Img1(), x, y);
    default:
        return 0;
    }
}

NRECT CanvasRect(const CDovidLayer& l)
{
    return NRECT(l.OfsX(), l.OfsY(), l.Width(), l.Height());
}

// Where the layers' pixels differ in canvas space: the first point, or "".
std::string PixelsInCanvas(const CDovidLayer& a, const CDovidLayer& b)
{
    const NRECT ra = CanvasRect(a), rb = CanvasRect(b);
    const int x0 = std::min(ra.x, rb.x), y0 = std::min(ra.y, rb.y);
    const int x1 = std::max(ra.x + ra.width, rb.x + rb.width),
              y1 = std::max(ra.y + ra.height, rb.y + rb.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (CanvasPixel(a, x, y) != CanvasPixel(b, x, y))
                return "pixel at canvas (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    if (a.HasMask() != b.HasMask()) return "mask presence";
    if (a.HasMask()) {
        const CDovidLayerMask& ma = *a.Mask();
        const CDovidLayerMask& mb = *b.Mask();
        for (int y = 0; y < std::max(ma.Height(), mb.Height()); ++y)
            for (int x = 0; x < std::max(ma.Width(), mb.Width()); ++x) {
                const uint64_t pa = Word(ma.img, x - ma.OfsX(), y - ma.OfsY());
                const uint64_t pb = Word(mb.img, x - mb.OfsX(), y - mb.OfsY());
                if (pa != pb) return "mask at canvas (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
    }
    return "";
}

// The pixels of an image object, as a hash of every pixel's value.
std::string ObjectPixels(const CDovidVector& v)
{
    uint64_t hash = 1469598103934665603u;
    auto mix = [&](const auto& img) {
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                hash = (hash ^ Word(img, x, y)) * 1099511628211u;
        return std::to_string(img.width) + "x" + std::to_string(img.height) + "#" + std::to_string(hash);
    };
    switch (v.imageBpp) {
    case 8:
        return mix(v.img8);
    case 1:
        return mix(v.img1);
    default:
        return mix(v.img32);
    }
}

// The fields of a layer, one line; withReferenced for the formats that keep that flag.
std::string Fields(const CDovidLayer& l, bool withReferenced)
{
    const CDovidLayerProp& p = l.Prop();
    std::ostringstream s;
    s << "type " << int(p.Type) << " name " << unicode_to_utf8(p.Name) << " id " << p.ID << " parent "
      << p.ParentID << " mode " << int(p.Mode) << " lumi " << int(p.Mode == kBlendAdd ? p.lumi : 0)
      << " alpha " << int(p.Alpha) << " visible " << p.Visible << " protect " << p.ProtectAlpha << " locked "
      << p.Locked << " clip " << p.Clipping << " masking " << p.Masking << "/" << p.MaskingType << " draft "
      << p.Draft << " frame " << p.FrameNum << " ui " << p.UIColor.Word();
    if (withReferenced) s << " referenced " << p.Referenced;
    if (l.IsFolder()) s << " open " << p.OpenFolder;
    const bool raster = l.Is64Bpp() || l.Is32Bpp() || l.Is16Bpp() || l.Is8Bpp() || l.Is1Bpp();
    if (raster) s << " colour " << p.Color.Word();
    if (l.Is8Bpp())
        s << " halftone " << int(p.HalftoneType) << "/" << p.HalftoneLine << "/" << p.HalftoneAA << "/"
          << int(p.HalftoneDensityType) << "/" << p.HalftoneDensityValue;
    if (l.Is32Bpp() || l.Is64Bpp())
        s << " effect " << int(l.Effect().Type()) << "/" << l.Effect().WcPixel() << "/"
          << l.Effect().WcAlpha() << "/" << l.Effect().WcIgnoreEdge();
    if (l.HasMask()) s << " mask " << l.Mask()->Enabled << "/" << p.MaskLink;
    if (l.IsText()) {
        const CTextBalloon& b = l.Text().TB();
        s << " text " << l.OfsX() + l.Text().OfsX() << "," << l.OfsY() + l.Text().OfsY() << " aa " << b.AA
          << " colour " << b.color.Word() << " '" << (b.LineNum() ? unicode_to_utf8(b.Line(0)) : "")
          << "' cs " << b.cs << " bold " << b.bold;
    }
    if (l.IsVector()) {
        const CDovidVectorList& list = l.Vector().List();
        s << " objects " << list.Count();
        for (int k = 0; k < list.Count(); ++k) {
            const CDovidVector& v = *list.Get(k);
            s << " [kind " << int(v.prop.type) << " " << v.rect.x << "," << v.rect.y << "," << v.rect.width
              << "," << v.rect.height << " " << v.prop.color.Word();
            if (v.prop.type == VectorImage) s << " image " << v.imageBpp << " " << ObjectPixels(v);
            s << "]";
        }
    }
    if (l.IsPen()) s << " strokes " << l.Pen().Num();
    return s.str();
}

std::vector<TBpp32> Composite(CDovidEngine& e)
{
    e.LayerTable().UpdateLayerParentIndex();
    CImage32 img(e.Width(), e.Height());
    CRasterizeOption opt;
    e.Raster()->RasterizeSlice(&img, nullptr, opt, 0, 0, -1);
    std::vector<TBpp32> out;
    out.reserve(size_t(e.Width()) * e.Height());
    for (int y = 0; y < e.Height(); ++y)
        for (int x = 0; x < e.Width(); ++x)
            out.push_back(*img.PixelAddress(x, y));
    return out;
}

void ExpectSameDocument(CDovidEngine& want, CDovidEngine& got, bool withReferenced)
{
    ASSERT_EQ(got.Width(), want.Width());
    ASSERT_EQ(got.Height(), want.Height());
    EXPECT_EQ(got.Dpi(), want.Dpi());
    ASSERT_EQ(got.LayerCount(), want.LayerCount());
    EXPECT_EQ(got.ActiveIndex(), want.ActiveIndex());
    for (int i = 0; i < want.LayerCount(); ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        EXPECT_EQ(Fields(*got.LayerAt(i), withReferenced), Fields(*want.LayerAt(i), withReferenced));
        EXPECT_EQ(PixelsInCanvas(*want.LayerAt(i), *got.LayerAt(i)), "");
    }
    const std::vector<TBpp32> a = Composite(want), b = Composite(got);
    size_t differing = 0, first = a.size();
    for (size_t k = 0; k < a.size(); ++k)
        if (!(a[k] == b[k])) {
            ++differing;
            first = std::min(first, k);
        }
    EXPECT_EQ(differing, 0u) << "first at (" << first % want.Width() << ", " << first / want.Width() << ")";
}

void RoundTrip(TDoc& source)
{
    vesk_test::TTempDir dir("randomdoc");
    {
        SCOPED_TRACE("QVP");
        const nstring path = utf8_to_nstring(dir / "doc.qvp");
        CQVISaveInfo save;
        ASSERT_TRUE(CDovidFileQVP::Save(&source.e, path, &save));
        TDoc back;
        CQVIOpenInfo open;
        ASSERT_TRUE(CDovidFileQVP::Open(&back.e, path, nullptr, &open, nullptr));
        EXPECT_TRUE(open.missingLayers.empty());
        ExpectSameDocument(source.e, back.e, false);
    }
    {
        SCOPED_TRACE("QVI");
        const nstring path = utf8_to_nstring(dir / "doc.qvi");
        CQVISaveInfo save;
        ASSERT_TRUE(CDovidFileQVI::Save(&source.e, path, &save));
        TDoc back;
        CQVIOpenInfo open;
        ASSERT_TRUE(CDovidFileQVI::Open(&back.e, path, &open));
        EXPECT_TRUE(open.missingLayers.empty());
        ExpectSameDocument(source.e, back.e, false);
    }
    {
        SCOPED_TRACE("QVZ");
        const nstring path = utf8_to_nstring(dir / "doc.qvz");
        PXVSaveInfo save;
        ASSERT_TRUE(SaveAsPXVWithoutAttach(&source.e, path, &save));
        TDoc back;
        PXVOpenInfo open;
        ASSERT_TRUE(OpenPXVWithoutAttach(&back.e, path, nullptr, &open, nullptr));
        EXPECT_TRUE(open.missingLayers.empty());
        ExpectSameDocument(source.e, back.e, true);
    }
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A stream that reads as a raw tile group (method byte, count, entries of a 16-byte header and a frame
// padded to 4 bytes) with its entries in tile order; any other stream as it is.
void SortGroupEntries(std::vector<uint8_t>& stream)
{
    if (stream.size() < 5 || stream[0] != pxvpack::kMethodRaw) return;
    const uint32_t count = Le32(stream, 1);
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> entries;
    size_t at = 5;
    for (uint32_t i = 0; i < count; ++i) {
        if (stream.size() - at < 16) return;
        const size_t end = at + 16 + ((size_t(Le32(stream, at + 12)) + 3) & ~size_t(3));
        if (end > stream.size()) return;
        const uint64_t key = uint64_t(Le32(stream, at + 4)) << 32 | Le32(stream, at);
        entries.emplace_back(key,
                             std::vector<uint8_t>(stream.begin() + long(at), stream.begin() + long(end)));
        at = end;
    }
    if (at != stream.size()) return;
    std::sort(entries.begin(), entries.end());
    stream.resize(5);
    for (const auto& e : entries)
        stream.insert(stream.end(), e.second.begin(), e.second.end());
}

// A page document as the streams it holds, by index, each tile group's entries in tile order: the pages the
// streams lie on and the order of a group's tiles follow the order in which the save's workers finished,
// which no two saves share.
std::vector<uint8_t> StoreStreams(const std::string& path)
{
    pxvpack::PXVPackerDecode decoder;
    if (!decoder.Open(utf8_to_nstring(path)) || !decoder.Store()) return {};
    std::vector<uint8_t> out;
    for (int64_t vidx = 0; vidx < 4 * decoder.Store()->PageCount() + 64; ++vidx) {
        if (!decoder.Store()->IsMappedVidx(vidx)) continue;
        pagestream::StreamReader reader(decoder.Store(), vidx);
        std::vector<uint8_t> stream(size_t(reader.Length()));
        if (reader.Read(stream.data(), int(stream.size())) != int(stream.size())) return {};
        SortGroupEntries(stream);
        const int64_t length = int64_t(stream.size());
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&vidx),
                   reinterpret_cast<const uint8_t*>(&vidx) + 8);
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&length),
                   reinterpret_cast<const uint8_t*>(&length) + 8);
        out.insert(out.end(), stream.begin(), stream.end());
    }
    return out;
}

struct TFormat
{
    const char* name;
    const char* file;
    bool referenced; // keeps the layers' referenced flag
    bool pageStore;  // compared as its streams
    std::function<bool(CDovidEngine&, const nstring&)> save;
    std::function<bool(CDovidEngine&, const nstring&)> open;
};

const TFormat kFormats[] = {
    {"QVP", "doc.qvp", false, false,
     [](CDovidEngine& e, const nstring& path) {
         CQVISaveInfo info;
         return CDovidFileQVP::Save(&e, path, &info);
     },
     [](CDovidEngine& e, const nstring& path) {
         CQVIOpenInfo info;
         return CDovidFileQVP::Open(&e, path, nullptr, &info, nullptr) && info.missingLayers.empty();
     }},
    {"QVI", "doc.qvi", false, false,
     [](CDovidEngine& e, const nstring& path) {
         CQVISaveInfo info;
         return CDovidFileQVI::Save(&e, path, &info);
     },
     [](CDovidEngine& e, const nstring& path) {
         CQVIOpenInfo info;
         return CDovidFileQVI::Open(&e, path, &info) && info.missingLayers.empty();
     }},
    {"QVZ", "doc.qvz", true, true,
     [](CDovidEngine& e, const nstring& path) {
         PXVSaveInfo info;
         return SaveAsPXVWithoutAttach(&e, path, &info);
     },
     [](CDovidEngine& e, const nstring& path) {
         PXVOpenInfo info;
         return OpenPXVWithoutAttach(&e, path, nullptr, &info, nullptr) && info.missingLayers.empty();
     }},
};

// A document opened from a save is the document that save holds: saved again and reopened it is the same,
// field by field and pixel by pixel, and its next save writes the same bytes but for the save counters (a
// page document the same streams).
void ReSave(TDoc& source)
{
    // Every format stamps the save's time: it is pinned, so that a loaded machine, which can
    // push every attempt across a second boundary, does not pass a changed stamp off as a changed document.
    struct TPinnedStamp
    {
        TPinnedStamp() { CDovidFileQVI::stampTime = 1700000000; }
        ~TPinnedStamp() { CDovidFileQVI::stampTime = 0; }
    } pinned;
    for (const TFormat& f : kFormats) {
        SCOPED_TRACE(f.name);
        vesk_test::TTempDir dir("resave");
        const std::string first = dir / (std::string("1-") + f.file),
                          second = dir / (std::string("2-") + f.file),
                          third = dir / (std::string("3-") + f.file);
        ASSERT_TRUE(f.save(source.e, utf8_to_nstring(first)));
        TDoc a;
        ASSERT_TRUE(f.open(a.e, utf8_to_nstring(first)));
        // The third save writes what the second did but for the revision it counts and the time it stamps:
        // the revision is set back to the second's, and a pair of saves that a second boundary split is
        // made again.
        std::vector<uint8_t> two, three;
        int attempts = 0;
        bool split = false;
        for (int attempt = 0; attempt < 4; ++attempt) {
            ++attempts;
            const std::time_t start = std::time(nullptr);
            const uint64_t rev = a.e.Rev();
            ASSERT_TRUE(f.save(a.e, utf8_to_nstring(second)));
            TDoc b;
            ASSERT_TRUE(f.open(b.e, utf8_to_nstring(second)));
            if (attempt == 0) ExpectSameDocument(a.e, b.e, f.referenced);
            b.e.SetRev(rev);
            ASSERT_TRUE(f.save(b.e, utf8_to_nstring(third)));
            two = f.pageStore ? StoreStreams(second) : FileBytes(second);
            three = f.pageStore ? StoreStreams(third) : FileBytes(third);
            ASSERT_FALSE(two.empty());
            split = std::time(nullptr) != start;
            if (two == three || !split) break;
        }
        size_t at = 0;
        while (at < two.size() && at < three.size() && two[at] == three[at])
            ++at;
        EXPECT_TRUE(two == three) << "the third save's bytes differ from the second's at " << at << " of "
                                  << two.size() << "/" << three.size() << " after " << attempts
                                  << " attempts, the last " << (split ? "split" : "not split")
                                  << " by a second boundary";
    }
}

void RoundTrip(uint32_t seed)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    TDoc source;
    CRandomDocument(seed).Build(source.e);
    RoundTrip(source);
}

} // namespace

TEST(RandomDocument, EveryKindAndPropertyRoundTripsThroughEachFormat)
{
    for (uint32_t seed = 1; seed <= 12; ++seed)
        RoundTrip(seed);
}

// Seeds the longer run found: 353 holds a dot-screened grey layer at (-15, -90) that the readers put on
// the tile grid at (-128, -128), whose dots moved while the screen was pinned to the canvas only modulo
// two cells.
TEST(RandomDocument, SeedsFoundByTheLongerRun)
{
    for (uint32_t seed : {353u})
        RoundTrip(seed);
}

// More seeds, run by hand (--gtest_also_run_disabled_tests) or as soak.random_document; KV_DOC_SEEDS sets
// how many, from seed 100 on.
TEST(RandomDocument, DISABLED_ManySeeds)
{
    const char* v = std::getenv("KV_DOC_SEEDS");
    const uint32_t n = v && std::atoi(v) > 0 ? uint32_t(std::atoi(v)) : 500;
    for (uint32_t seed = 100; seed < 100 + n; ++seed)
        RoundTrip(seed);
}

// Saving what a save opened to is a fixed point in every format: image objects without a visible pixel
// among the rest keep their kind and size.
TEST(RandomDocument, ReopenedDocumentsSaveTheSameDocument)
{
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TDoc source;
        CRandomDocument(seed).Build(source.e);
        ReSave(source);
    }
}

// More seeds of the re-save, run as soak.random_resave; KV_DOC_SEEDS sets how many, from seed 100 on.
TEST(RandomDocument, DISABLED_ManySeedsReSaved)
{
    const char* v = std::getenv("KV_DOC_SEEDS");
    const uint32_t n = v && std::atoi(v) > 0 ? uint32_t(std::atoi(v)) : 500;
    for (uint32_t seed = 100; seed < 100 + n; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TDoc source;
        CRandomDocument(seed).Build(source.e);
        ReSave(source);
    }
}

// Readers move a layer off the tile grid onto it, which gives it an image covering the canvas: a masking
// layer that did not cover it must cut the layers below as it did.
TEST(RandomDocument, MaskingLayersOffTheGridCutAsBefore)
{
    for (int type : {0, 1}) {
        SCOPED_TRACE("masking type " + std::to_string(type));
        TDoc source;
        source.e.Initialize(186, 321);
        CDovidLayer* below = source.e.AddLayerText(false, false);
        below->SetID(1);
        below->Text().TB().AddLine(L"below");
        below->Img32().Fill(TBpp32(10, 20, 30, 255));
        CDovidLayer* mask = source.e.AddLayer32(false, false);
        mask->SetID(2);
        mask->SetMasking(true);
        mask->SetMaskingType(type);
        mask->SetOffset(-289, -56);
        Put(mask->Img32(), 300, 70, TBpp32(1, 2, 3, 200));
        source.e.LayerTable().UpdateLayerParentIndex();
        for (int i = 0; i < source.e.LayerCount(); ++i)
            source.e.LayerAt(i)->OnUpdate();
        RoundTrip(source);
    }
}
