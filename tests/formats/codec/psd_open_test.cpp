#include "formats/codec/psd_open.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "engine/base/data_folder.h"
#include "engine/base/dovid.h"
#include "engine/base/image_open.h"
#include "engine/brush/brush_resource.h"
#include "engine/document/engine_cms.h"
#include "engine/document/timelapse_recorder.h"
#include "formats/autosave/formats_startup.h"
#include "formats/codec/psd_misc.h"
#include "formats/codec/psd_util.h"
#include "tests/formats/codec/psd_build.h"
#include "tests/formats/codec/psd_fixture.h"
#include "tests/support/icc_profiles.h"
#include "vesk/core/numbers.h"

using namespace vesk;
using namespace vesk_test;

namespace {

nstring N(const std::string& s)
{
    return utf8_to_nstring(s);
}

// A plane of the given samples.
CImage8 Plane8(int w, int h)
{
    CImage8 p(w, h);
    p.Fill(0xEE);
    return p;
}

struct TOpened
{
    TPsdDoc doc{1, 1};
    COpenPSD reader;
    bool ok = false;
    explicit TOpened(const std::string& path) { ok = reader.Open(N(path), &doc.e, nullptr); }
    CDovidEngine& e() { return doc.e; }
    CDovidLayer* L(int i) { return doc.e.LayerAt(i); }
};

// Canvas pixel of a layer's own image (offset applied).
TBpp32 At(const CDovidLayer* l, int x, int y)
{
    return l->Img32().PixelGet(x - l->OfsX(), y - l->OfsY());
}

TBpp64 At64(const CDovidLayer* l, int x, int y)
{
    return l->Img64().PixelGet(x - l->OfsX(), y - l->OfsY());
}

std::vector<uint8_t> Samples(int w, int h, int bytes, uint32_t seed)
{
    std::vector<uint8_t> s(size_t(w) * size_t(h) * size_t(bytes));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = uint8_t((i * 37 + seed * 11 + (i / 7) * 5) & 0xFF);
    return s;
}

// The most significant byte of each big-endian 16-bit sample.
std::vector<uint8_t> High(const std::vector<uint8_t>& s16)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < s16.size(); i += 2)
        out.push_back(s16[i]);
    return out;
}

std::string Composite32(CDovidEngine& e)
{
    CImage32 img(e.Width(), e.Height());
    CRasterizeOption opt;
    opt.SetBGColor(e);
    EXPECT_TRUE(e.Raster()->Rasterize(&img, opt, nullptr));
    std::string s;
    for (int y = 0; y < e.Height(); ++y)
        for (int x = 0; x < e.Width(); ++x) {
            const uint32_t w = img.PixelGet(x, y).Word();
            s.append(reinterpret_cast<const char*>(&w), 4);
        }
    return s;
}

// A small CMYK output profile: ink darkens lightness, cyan and magenta pull a* apart, yellow b*.
std::vector<uint8_t> InkProfile()
{
    test::TCmykProfile shape;
    shape.version = 2.1;
    shape.toLab = [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
        out[0] = cmsUInt16Number(65535 - std::min(65535, (in[0] + in[1] + in[2]) / 4 + in[3] / 2));
        out[1] = cmsUInt16Number(std::clamp(32768 + int(in[1]) / 4 - int(in[0]) / 4, 0, 65535));
        out[2] = cmsUInt16Number(std::clamp(32768 + int(in[2]) / 4, 0, 65535));
        return 1;
    };
    shape.toInk = [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
        out[0] = out[1] = out[2] = cmsUInt16Number((65535 - in[0]) / 2);
        out[3] = 0;
        return 1;
    };
    return test::CmykProfileBytes(shape);
}

// What the profile makes of ink amounts (0 none, 255 full) towards the RGB profile.
std::array<uint8_t, 3> ThroughProfile(const std::vector<uint8_t>& cmyk, cmsHPROFILE rgb, const uint8_t ink[4])
{
    cmsHPROFILE in = cmsOpenProfileFromMem(cmyk.data(), cmsUInt32Number(cmyk.size()));
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_CMYK_8, rgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    std::array<uint8_t, 3> out{};
    cmsDoTransform(t, ink, out.data(), 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(rgb);
    return out;
}

} // namespace

// PackBits: a literal header of 127 copies 128 bytes, -127 repeats 128 times, -128 only consumes itself;
// the row-count form and the plain stream agree.
TEST(PSDDecode, PackBitsHeaders)
{
    std::vector<uint8_t> literal{127};
    for (int i = 0; i < 128; ++i)
        literal.push_back(uint8_t(i * 3));
    std::vector<uint8_t> repeat{uint8_t(-127), 0x5A};
    std::vector<uint8_t> noop{0x80, 0x00, 0x42};
    struct TCase
    {
        std::vector<uint8_t> data;
        int width;
        std::vector<uint8_t> expect;
    } cases[] = {
        {literal, 128, std::vector<uint8_t>(literal.begin() + 1, literal.end())},
        {repeat, 128, std::vector<uint8_t>(128, 0x5A)},
        {noop, 1, {0x42}},
    };
    for (const TCase& c : cases) {
        CImage8 plane = Plane8(c.width, 1);
        std::vector<uint16_t> table{uint16_t(c.data.size())};
        ASSERT_TRUE(CPSDUtil::UnPackRLE(c.data.data(), c.data.size(), plane, c.width, table, 0));
        EXPECT_EQ(std::vector<uint8_t>(plane.Pixels(), plane.Pixels() + c.width), c.expect);
        std::vector<uint8_t> out(size_t(c.width));
        size_t used = 0;
        ASSERT_TRUE(CPSDUtil::UnPackRLE_Old(c.data.data(), c.data.size(), out.data(), c.width, &used));
        EXPECT_EQ(out, c.expect);
        EXPECT_EQ(used, c.data.size());
        EXPECT_TRUE(CPSDUtil::SeekRLE_Old(c.data.data(), c.data.size(), c.width));
    }
}

// A count table that disagrees with its rows, or runs that leave the row or the data, fail and write
// nothing outside the plane (the sanitizer build sees any stray write).
TEST(PSDDecode, CountTableThatDisagreesFails)
{
    const std::vector<uint8_t> rows{1, 7, 8, uint8_t(-1), 9}; // row 0: 7 8, row 1: 9 9
    struct TCase
    {
        std::vector<uint8_t> data;
        std::vector<uint16_t> table;
        int width;
    } cases[] = {
        {rows, {2, 3}, 2},          // row 0 stops inside its run: the rows slip
        {rows, {3, 3}, 2},          // row 0 runs into row 1's bytes
        {rows, {3, 9}, 2},          // row 1 claims bytes past the data
        {{uint8_t(-3), 1}, {2}, 2}, // a repeat run wider than the row
        {{5, 1, 2}, {3}, 8},        // a literal cut by the end of the data
        {rows, {3}, 2},             // a table shorter than the plane
    };
    for (const TCase& c : cases) {
        CImage8 plane = Plane8(c.width, 2);
        EXPECT_FALSE(
            CPSDUtil::UnPackRLE(c.data.data(), c.data.size(), plane, int64_t(c.width) * 2, c.table, 0));
    }
    CImage8 good = Plane8(2, 2);
    ASSERT_TRUE(CPSDUtil::UnPackRLE(rows.data(), rows.size(), good, 4, {3, 2}, 0));
    EXPECT_EQ(std::vector<uint8_t>(good.Pixels(), good.Pixels() + 4), (std::vector<uint8_t>{7, 8, 9, 9}));
    std::vector<uint8_t> out(2);
    EXPECT_FALSE(CPSDUtil::UnPackRLE_Old(std::vector<uint8_t>{uint8_t(-3), 1}.data(), 2, out.data(), 2));
}

// ZIP with prediction adds along the row, wrapping at the sample width; a stream that does not fill the
// plane exactly, or is cut, fails.
TEST(PSDDecode, ZipPredictionAndBounds)
{
    const std::vector<uint8_t> be{0xFF, 0xFF, 0x00, 0x02};
    std::vector<uint8_t> z = EncodeChannel(be, 2, 1, 2, 2);
    // The stored values are the deltas: 0xFFFF, then 0x0001 wraps to 0x0000.
    std::vector<uint8_t> deltas{0xFF, 0xFF, 0x00, 0x01};
    uLongf n = compressBound(4);
    std::vector<uint8_t> packed(n);
    compress2(packed.data(), &n, deltas.data(), 4, 6);
    packed.resize(n);
    CImage16 p16(2, 1);
    ASSERT_TRUE(CPSDUtil::UnPackZip(packed.data(), packed.size(), p16, 3));
    EXPECT_EQ(p16.Pixels()[0], 0xFFFF);
    EXPECT_EQ(p16.Pixels()[1], 0x0000);
    ASSERT_TRUE(CPSDUtil::UnPackZip(z.data() + 2, z.size() - 2, p16, 2));
    EXPECT_EQ(p16.Pixels()[1], 0x0002);

    CImage8 small(1, 1), big(3, 2);
    EXPECT_FALSE(CPSDUtil::UnPackZip(packed.data(), packed.size(), small, 2)); // more than the plane
    EXPECT_FALSE(CPSDUtil::UnPackZip(packed.data(), packed.size(), big, 2));   // less than the plane
    EXPECT_FALSE(CPSDUtil::UnPackZip(packed.data(), packed.size() - 3, p16, 2));
}

// CMYK by formula: no ink is white, full black ink is black whatever the other inks; the transparency
// image gives the alpha. Skipping a merged image of no channels reads nothing.
TEST(PSDDecode, CMYKFormulaAndSkipping)
{
    CImage32 work(3, 1);
    CImage8 alpha(3, 1), c(3, 1), m(3, 1), y(3, 1), k(3, 1);
    const uint8_t inks[3][4] = {{255, 255, 255, 255}, {0, 10, 200, 0}, {255, 0, 255, 255}};
    for (int i = 0; i < 3; ++i) {
        c.Pixels()[i] = inks[i][0], m.Pixels()[i] = inks[i][1], y.Pixels()[i] = inks[i][2],
        k.Pixels()[i] = inks[i][3];
        alpha.Pixels()[i] = uint8_t(100 + i);
    }
    for (int id = 0; id < 4; ++id)
        CPSDUtil::GetChannel5T(work, alpha, id == 0 ? c : id == 1 ? m : id == 2 ? y : k, id);
    CPSDMisc::CMYK2RGB_ICC(work, alpha, nullptr);
    EXPECT_EQ(work.PixelGet(0, 0).Word(), 0x64FFFFFFu);
    EXPECT_EQ(work.PixelGet(1, 0).Word(), 0x65000000u);
    EXPECT_EQ(work.PixelGet(2, 0).Word(), 0x66FF00FFu); // full magenta ink: no green
    CImage32 planes(3, 1);
    CPSDMisc::CMYK2RGB(c, m, y, k, planes);
    EXPECT_EQ(planes.PixelGet(0, 0).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(planes.PixelGet(1, 0).Word(), 0xFF000000u);

    TTempDir dir("psd_seek");
    WriteFile(dir / "a", {1, 2, 3});
    CFileSeek f;
    ASSERT_TRUE(f.OpenRead(N(dir / "a")));
    EXPECT_TRUE(CPSDMisc::SeekImageData(f, 1, 0, 10, 10, 8, 3));
    EXPECT_EQ(f.Pos(), 0);
    EXPECT_FALSE(CPSDMisc::SeekImageData(f, 0, 1, 10, 10, 8, 3)); // a plane past the end
}

// One RGB layer stored raw, RLE, ZIP and ZIP with prediction, at 8 and at 16 bits, opens to the same
// 8-bit pixels (the most significant byte of 16-bit samples); the record's offsets and properties hold.
TEST(PSDLayered, EveryChannelCodingGivesTheSamePixels)
{
    TTempDir dir("psd_codings");
    const int w = 37, h = 5;
    std::vector<std::vector<uint8_t>> s16;
    for (int c = 0; c < 4; ++c)
        s16.push_back(Samples(w, h, 2, uint32_t(c)));
    std::string first;
    for (int depth : {8, 16})
        for (int compression = 0; compression < 4; ++compression) {
            TBuildFile f;
            f.width = 40, f.height = 8, f.depth = depth;
            TBuildLayer l;
            l.top = 2, l.left = 3, l.bottom = 2 + h, l.right = 3 + w;
            l.opacity = 200, l.flags = 1, l.clipping = 1, l.key = "mul ";
            l.name = "x";
            for (int c = 0; c < 4; ++c) {
                const std::vector<uint8_t> s = depth == 16 ? s16[size_t(c)] : High(s16[size_t(c)]);
                l.channels.push_back({c == 3 ? -1 : c, EncodeChannel(s, w, h, depth / 8, compression)});
            }
            f.layers.push_back(l);
            f.merged = std::vector<uint8_t>(size_t(f.width) * f.height * 3 * (depth / 8), 0);
            const std::string path =
                dir / ("c" + std::to_string(depth) + std::to_string(compression) + ".psd");
            WriteFile(path, f.Bytes());
            TOpened o(path);
            SCOPED_TRACE(path);
            ASSERT_TRUE(o.ok);
            EXPECT_TRUE(o.reader.Complete());
            ASSERT_EQ(o.e().LayerCount(), 1);
            CDovidLayer* layer = o.L(0);
            EXPECT_EQ(layer->Alpha(), 200);
            EXPECT_TRUE(layer->ProtectAlpha());
            EXPECT_TRUE(layer->Clipping());
            EXPECT_EQ(layer->Mode(), kBlendMul);
            std::string px;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const TBpp32 p = At(layer, 3 + x, 2 + y);
                    const size_t i = (size_t(y) * w + size_t(x)) * 2;
                    ASSERT_EQ(p.r, s16[0][i]);
                    ASSERT_EQ(p.g, s16[1][i]);
                    ASSERT_EQ(p.b, s16[2][i]);
                    ASSERT_EQ(p.a, s16[3][i]);
                    px.append(reinterpret_cast<const char*>(&p), 4);
                }
            EXPECT_EQ(At(layer, 2, 2).Word(), 0u);
            if (first.empty()) first = px;
            EXPECT_EQ(px, first);
        }
}

// With the 16-bit option a file of depth 16 opens into 64-bit layers that keep whole samples, in every
// channel coding and for records of four, three (opaque) and two (grey) colour channels; an 8-bit file
// keeps 32-bit layers with the option on, and a 16-bit file without it gets 32-bit ones.
TEST(PSDLayered, SixteenBitOptionKeepsWholeSamples)
{
    TTempDir dir("psd_deep");
    const int w = 37, h = 5;
    std::vector<std::vector<uint8_t>> s16;
    for (int c = 0; c < 4; ++c)
        s16.push_back(Samples(w, h, 2, uint32_t(c)));
    s16[3][2] = 0xFF, s16[3][3] = 0xFF; // one fully opaque sample
    auto word = [&](int c, int x, int y) {
        const size_t i = (size_t(y) * w + size_t(x)) * 2;
        return uint16_t((s16[size_t(c)][i] << 8) | s16[size_t(c)][i + 1]);
    };
    auto build = [&](int depth, int compression) {
        TBuildFile f;
        f.width = 40, f.height = 8, f.depth = depth;
        const int bytes = depth / 8;
        auto plane = [&](int c) { return depth == 16 ? s16[size_t(c)] : High(s16[size_t(c)]); };
        TBuildLayer rgba;
        rgba.top = 2, rgba.left = 3, rgba.bottom = 2 + h, rgba.right = 3 + w;
        for (int c = 0; c < 4; ++c)
            rgba.channels.push_back({c == 3 ? -1 : c, EncodeChannel(plane(c), w, h, bytes, compression)});
        TBuildLayer rgb = rgba;
        rgb.top = -2, rgb.left = -1, rgb.bottom = h - 2, rgb.right = w - 1;
        rgb.channels.pop_back();
        TBuildLayer grey = rgba;
        grey.channels = {rgba.channels[0], rgba.channels[3]};
        f.layers = {rgba, rgb, grey};
        f.merged = std::vector<uint8_t>(size_t(f.width) * f.height * 3 * bytes, 0);
        const std::string path = dir / ("d" + std::to_string(depth) + std::to_string(compression) + ".psd");
        WriteFile(path, f.Bytes());
        return path;
    };
    for (int compression = 0; compression < 4; ++compression) {
        SCOPED_TRACE(compression);
        TPsdDoc doc{1, 1};
        COpenPSD reader;
        reader.Set16Bit(true);
        ASSERT_TRUE(reader.Open(N(build(16, compression)), &doc.e, nullptr));
        EXPECT_TRUE(reader.UseLayer64());
        EXPECT_FALSE(reader.UseLayer32());
        EXPECT_TRUE(reader.Complete());
        ASSERT_EQ(doc.e.LayerCount(), 3);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(doc.e.LayerAt(i)->Is64Bpp()) << i;
        const CDovidLayer* rgba = doc.e.LayerAt(0);
        const CDovidLayer* rgb = doc.e.LayerAt(1);
        const CDovidLayer* grey = doc.e.LayerAt(2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TBpp64 p = At64(rgba, 3 + x, 2 + y);
                ASSERT_EQ((std::vector<int>{p.r, p.g, p.b, p.a}),
                          (std::vector<int>{word(0, x, y), word(1, x, y), word(2, x, y), word(3, x, y)}));
                const TBpp64 q = At64(rgb, x - 1, y - 2);
                ASSERT_EQ((std::vector<int>{q.r, q.g, q.b, q.a}),
                          (std::vector<int>{word(0, x, y), word(1, x, y), word(2, x, y), 65535}));
                const TBpp64 g = At64(grey, 3 + x, 2 + y);
                ASSERT_EQ((std::vector<int>{g.r, g.g, g.b, g.a}),
                          (std::vector<int>{word(0, x, y), word(0, x, y), word(0, x, y), word(3, x, y)}));
            }
        EXPECT_EQ(At64(rgba, 2, 2).a, 0);
        EXPECT_EQ(At64(rgba, 4, 2).a, 65535);
    }
    {
        TPsdDoc doc{1, 1};
        COpenPSD reader;
        reader.Set16Bit(true);
        ASSERT_TRUE(reader.Open(N(build(8, 1)), &doc.e, nullptr));
        EXPECT_TRUE(reader.UseLayer32());
        ASSERT_EQ(doc.e.LayerCount(), 3);
        EXPECT_TRUE(doc.e.LayerAt(0)->Is32Bpp());
        EXPECT_EQ(At(doc.e.LayerAt(0), 3, 2).r, s16[0][0]);
    }
    {
        TOpened o(build(16, 3));
        ASSERT_TRUE(o.ok);
        EXPECT_TRUE(o.reader.UseLayer32());
        ASSERT_EQ(o.e().LayerCount(), 3);
        EXPECT_TRUE(o.L(0)->Is32Bpp());
        EXPECT_EQ(At(o.L(0), 3, 2).r, s16[0][0]);
    }
}

// Records the writer cannot make: a mask on an RGB record without transparency, a grey file with layers,
// negative offsets, a record without extra data, a CMYK record of four inks without transparency, and
// names in Shift-JIS with and without "luni".
TEST(PSDLayered, RecordsBeyondTheWriter)
{
    TTempDir dir("psd_records");
    const int w = 4, h = 3;
    auto plane = [&](uint8_t v) { return EncodeChannel(std::vector<uint8_t>(size_t(w) * h, v), w, h, 1, 1); };
    {
        TBuildFile f;
        f.width = 8, f.height = 8;
        TBuildLayer masked;
        masked.top = -20, masked.left = -10, masked.bottom = -20 + h, masked.right = -10 + w;
        masked.channels = {{0, plane(10)}, {1, plane(20)}, {2, plane(30)}};
        masked.mask = true;
        masked.maskTop = 1, masked.maskLeft = 1, masked.maskBottom = 3, masked.maskRight = 3;
        masked.maskColor = 0, masked.maskFlags = 2;
        masked.channels.push_back({-2, EncodeChannel({255, 0, 0, 255}, 2, 2, 1, 0)});
        masked.name = "\x83\x65\x83\x58\x83\x67"; // katakana "tesuto" in Shift-JIS
        TBuildLayer plain;
        plain.bottom = 1, plain.right = 1;
        plain.channels = {{0, EncodeChannel({1}, 1, 1, 1, 0)}};
        plain.noExtra = true;
        TBuildLayer named;
        named.name = "\x83\x65";
        named.additional = TBuildLayer::Luni(u"Ünï");
        f.layers = {masked, plain, named};
        f.merged = std::vector<uint8_t>(64 * 3, 0);
        WriteFile(dir / "a.psd", f.Bytes());
        TOpened o(dir / "a.psd");
        ASSERT_TRUE(o.ok);
        EXPECT_TRUE(o.reader.Complete());
        ASSERT_EQ(o.e().LayerCount(), 3);
        CDovidLayer* l = o.L(0);
        // The record starts at (-10, -20) of the canvas; the layer keeps it there (its image re-based onto
        // the canvas by the engine's tile-aligned offsets).
        EXPECT_LE(l->OfsX(), -10);
        EXPECT_LE(l->OfsY(), -20);
        EXPECT_EQ(At(l, -10, -20).Word(), 0xFF0A141Eu) << "opaque";
        EXPECT_EQ(At(l, -7, -18).Word(), 0xFF0A141Eu);
        EXPECT_EQ(At(l, -6, -18).Word(), 0u);
        EXPECT_EQ(l->Name(), L"\u30c6\u30b9\u30c8");
        ASSERT_TRUE(l->HasMask());
        EXPECT_FALSE(l->Mask()->Enabled);
        // Outside the mask rectangle everything is hidden (default colour 0); inside, the stored values
        // inverted: 255 shows, 0 hides.
        const CDovidLayerMask* m = l->Mask();
        auto maskAt = [&](int x, int y) { return m->img.PixelGet(x - m->OfsX(), y - m->OfsY()); };
        EXPECT_EQ(maskAt(0, 0), 65535);
        EXPECT_EQ(maskAt(1, 1), 0);
        EXPECT_EQ(maskAt(2, 1), 65535);
        EXPECT_EQ(maskAt(2, 2), 0);
        EXPECT_EQ(o.L(1)->Name().substr(0, 5), L"Layer") << "a record without extra data keeps the new name";
        EXPECT_EQ(o.L(2)->Name(), L"\u00dcn\u00ef");
        EXPECT_EQ(o.e().ActiveIndex(), 2);
    }
    {
        TBuildFile f;
        f.mode = 1, f.channels = 1, f.width = w, f.height = h;
        TBuildLayer grey;
        grey.bottom = h, grey.right = w;
        grey.channels = {{0, plane(77)}, {-1, plane(128)}};
        f.layers = {grey};
        f.merged = std::vector<uint8_t>(size_t(w) * h, 0);
        WriteFile(dir / "g.psd", f.Bytes());
        TOpened o(dir / "g.psd");
        ASSERT_TRUE(o.ok);
        EXPECT_TRUE(o.L(0)->Is32Bpp());
        EXPECT_EQ(At(o.L(0), 1, 1).Word(), 0x804D4D4Du);
    }
    {
        TBuildFile f;
        f.mode = 4, f.channels = 4, f.width = w, f.height = h;
        TBuildLayer ink;
        ink.bottom = h, ink.right = w;
        ink.channels = {{0, plane(255)}, {1, plane(0)}, {2, plane(255)}, {3, plane(255)}};
        f.layers = {ink};
        f.merged = std::vector<uint8_t>(size_t(w) * h * 4, 0);
        WriteFile(dir / "k.psd", f.Bytes());
        TOpened o(dir / "k.psd");
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(At(o.L(0), 0, 0).Word(), 0xFFFF00FFu) << "magenta ink, opaque";
    }
}

// A file written by our writer opens as the document it was written from: folders (nested, closed,
// pass-through) without divider layers, masks, offsets, visibility, protection, clipping, names, the
// target layer, the resolution and the guides; the composite is the same.
TEST(PSDLayered, RoundTripThroughTheWriter)
{
    TTempDir dir("psd_round");
    for (int targetCase = 0; targetCase < 2; ++targetCase) {
        // Bottom first: c, then inside "outer" the closed folder "inner" (holding a) and b, then top.
        TPsdDoc d(24, 20);
        CDovidLayer* c = d.Add(kLayer32Bpp, L"c");
        CDovidLayer* a = d.Add(kLayer32Bpp, L"a \u00e9\u6f22");
        CDovidLayer* inner = d.Add(kLayerFolder, L"inner");
        CDovidLayer* b = d.Add(kLayer32Bpp, L"b");
        CDovidLayer* outer = d.Add(kLayerFolder, L"outer");
        CDovidLayer* e = d.Add(kLayer32Bpp, L"top");
        a->SetParentID(inner->ID());
        inner->SetParentID(outer->ID());
        b->SetParentID(outer->ID());
        outer->SetMode(kBlendThrough);
        inner->SetOpenFolder(false);
        inner->SetMode(kBlendScreen);
        TPsdDoc::Fill32(a, 2, 3, 10, 8, 0xC0306090u);
        a->SetVisible(false);
        TPsdDoc::Fill32(b, 0, 0, 6, 6, 0xFF102030u);
        b->SetProtectAlpha(true);
        b->SetAlpha(128);
        TPsdDoc::Fill32(c, 0, 0, 20, 30, 0xFFAA5500u);
        c->SetOffset(-10, -20);
        c->SetClipping(true);
        CDovidLayerMask* m = c->CreateMask();
        ASSERT_NE(m, nullptr);
        m->img.Fill(uint16_t(257 * 40));
        m->img.PixelSet(5, 5, uint16_t(257 * 200), 65535);
        c->Prop().MaskLink = false;
        m->Enabled = false;
        TPsdDoc::Fill32(e, 1, 1, 3, 3, 0xFF00FF00u);
        d.e.SetDpi(350);
        d.e.guides.push_back(CDovidGuideData{0, 7.5});
        d.e.guides.push_back(CDovidGuideData{1, 12});
        d.e.SetActive(targetCase == 0 ? 2 : d.e.LayerCount() - 1);
        const std::string path = dir / "r.psd";
        CSavePSD w;
        ASSERT_TRUE(w.Save(N(path), &d.e, nullptr, TPSDJpegEncoder(), nullptr));

        TOpened o(path);
        ASSERT_TRUE(o.ok);
        EXPECT_TRUE(o.reader.Complete());
        ASSERT_EQ(o.e().LayerCount(), d.e.LayerCount());
        for (int i = 0; i < d.e.LayerCount(); ++i) {
            const CDovidLayer* s = d.e.LayerAt(i);
            const CDovidLayer* r = o.L(i);
            SCOPED_TRACE(i);
            EXPECT_EQ(r->Name(), s->Name());
            EXPECT_EQ(r->IsFolder(), s->IsFolder());
            EXPECT_EQ(r->Visible(), s->Visible());
            EXPECT_EQ(r->ProtectAlpha(), s->ProtectAlpha());
            EXPECT_EQ(r->Clipping(), s->Clipping());
            EXPECT_EQ(r->Alpha(), s->Alpha());
            EXPECT_EQ(r->Mode(), s->Mode());
            EXPECT_EQ(r->HasMask(), s->HasMask());
            const int parent = s->ParentID() < 0 ? -1 : d.e.FindLayerIndexByID(s->ParentID());
            const int got = r->ParentID() < 0 ? -1 : o.e().FindLayerIndexByID(r->ParentID());
            EXPECT_EQ(got, parent);
            if (s->IsFolder()) {
                EXPECT_EQ(r->OpenFolder(), s->OpenFolder());
            }
        }
        const CDovidLayer* rc = o.L(0);
        ASSERT_TRUE(rc->HasMask());
        EXPECT_FALSE(rc->Mask()->Enabled);
        EXPECT_FALSE(rc->Prop().MaskLink);
        EXPECT_EQ(o.e().ActiveIndex(), targetCase == 0 ? 2 : o.e().LayerCount() - 1);
        EXPECT_EQ(o.e().Dpi(), 350);
        ASSERT_EQ(o.e().guides.size(), 2u);
        EXPECT_EQ(o.e().guides[0].pos, 7.5);
        EXPECT_EQ(o.e().guides[1].dir, 1);
        EXPECT_EQ(Composite32(o.e()), Composite32(d.e));
    }
}

// A CMYK file with an embedded profile converts through it: to the built-in sRGB profile without a display
// profile (the document keeps the CMYK profile), to the display profile when there is one (which becomes
// the working profile, with management and soft proofing on); the merged image and layer records alike.
TEST(PSDLayered, CMYKThroughTheEmbeddedProfile)
{
    TTempDir dir("psd_icc");
    const std::vector<uint8_t> profile = InkProfile();
    const std::vector<uint8_t> display = test::ProfileBytes(cmsCreateRGBProfile(
        cmsD50_xyY(),
        [] {
            static cmsCIExyYTRIPLE p{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
            return &p;
        }(),
        [] {
            static cmsToneCurve* g = cmsBuildGamma(nullptr, 1.0);
            static cmsToneCurve* c[3] = {g, g, g};
            return c;
        }()));
    WriteFile(dir / "display.icc", display);
    const uint8_t stored[4] = {200, 120, 30, 230}; // 255 is no ink
    const uint8_t ink[4] = {55, 135, 225, 25};
    for (bool records : {false, true}) {
        TBuildFile f;
        f.mode = 4, f.channels = 4, f.width = 2, f.height = 1;
        f.resources = TBuildFile::Resource(1039, profile);
        for (int c = 0; c < 4; ++c)
            f.merged.insert(f.merged.end(), 2, stored[c]);
        if (records) {
            TBuildLayer l;
            l.bottom = 1, l.right = 2;
            for (int c = 0; c < 4; ++c)
                l.channels.push_back({c, EncodeChannel({stored[c], stored[c]}, 2, 1, 1, 0)});
            l.channels.push_back({-1, EncodeChannel({255, 255}, 2, 1, 1, 0)});
            f.layers = {l};
        } else {
            f.layerSection = false;
        }
        WriteFile(dir / "k.psd", f.Bytes());
        for (bool withDisplay : {false, true}) {
            SCOPED_TRACE(std::to_string(records) + std::to_string(withDisplay));
            NSetDisplayProfilePath(withDisplay ? N(dir / "display.icc") : nstring());
            TOpened o(dir / "k.psd");
            NSetDisplayProfilePath(nstring());
            ASSERT_TRUE(o.ok);
            EXPECT_TRUE(o.reader.Complete());
            cmsHPROFILE rgb = withDisplay
                                  ? cmsOpenProfileFromMem(display.data(), cmsUInt32Number(display.size()))
                                  : cmsCreate_sRGBProfile();
            const std::array<uint8_t, 3> want = ThroughProfile(profile, rgb, ink);
            ASSERT_NE(want, (std::array<uint8_t, 3>{180, 108, 27}))
                << "the profile must differ from the formula";
            const TBpp32 p = At(o.L(0), 1, 0);
            EXPECT_EQ(p.r, want[0]);
            EXPECT_EQ(p.g, want[1]);
            EXPECT_EQ(p.b, want[2]);
            EXPECT_EQ(p.a, 255);
            const CDovidEngineCMS* cms = o.e().CMS();
            ASSERT_NE(cms, nullptr);
            EXPECT_TRUE(cms->HasProfileCMYK());
            EXPECT_EQ(cms->HasProfileRGB(), withDisplay);
            EXPECT_EQ(cms->CMYKSoftProof(), withDisplay);
        }
    }
}

// The target resource: index 2 makes the third layer active; 0xFFFF, or none, the top layer.
TEST(PSDLayered, TargetLayer)
{
    TTempDir dir("psd_target");
    for (int target : {2, 0xFFFF, -1}) {
        TBuildFile f;
        f.layers.resize(4);
        for (auto& l : f.layers)
            l.name = "n";
        if (target >= 0) f.resources = TBuildFile::Resource(1024, {uint8_t(target >> 8), uint8_t(target)});
        f.merged = std::vector<uint8_t>(4 * 3 * 3, 0);
        WriteFile(dir / "t.psd", f.Bytes());
        TOpened o(dir / "t.psd");
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.e().ActiveIndex(), target == 2 ? 2 : 3);
    }
}

// Without layer records the merged image becomes the one layer: RGB from the first three of four planes
// (opaque), a one-channel grey file an ink-density layer, 16-bit planes their high bytes; the flat reader
// gives the same colours.
TEST(PSDLayered, MergedImageWithoutRecords)
{
    TTempDir dir("psd_merged");
    const int w = 3, h = 2;
    struct TCase
    {
        int mode, channels, depth;
        uint32_t expect; // pixel (1, 0): colour word, or the density
    } cases[] = {
        {3, 4, 8, 0xFF0A141Eu}, {3, 3, 16, 0xFF0A141Eu}, {1, 1, 8, 255 - 10}, {1, 2, 8, 0xFF0A0A0Au}};
    for (const TCase& c : cases) {
        TBuildFile f;
        f.mode = c.mode, f.channels = c.channels, f.depth = c.depth, f.width = w, f.height = h;
        f.layerSection = false;
        f.mergedCompression = 1;
        f.colourData = {9, 9, 9, 9, 9, 9}; // skipped by its length outside the indexed mode
        TBytes counts, rows;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int y = 0; y < h; ++y) {
                std::vector<uint8_t> row;
                for (int x = 0; x < w; ++x) {
                    row.push_back(uint8_t(10 * (ch + 1)));
                    if (c.depth == 16) row.push_back(0x77);
                }
                std::vector<uint8_t> packed;
                CPSDUtil::PackRLE(row, packed);
                counts.U16(uint32_t(packed.size()));
                rows.Add(packed);
            }
        f.merged = counts.b;
        f.merged.insert(f.merged.end(), rows.b.begin(), rows.b.end());
        WriteFile(dir / "m.psd", f.Bytes());
        TOpened o(dir / "m.psd");
        ASSERT_TRUE(o.ok);
        EXPECT_TRUE(o.reader.Complete());
        ASSERT_EQ(o.e().LayerCount(), 1);
        CImage32 flat;
        ASSERT_TRUE(OpenPSD(N(dir / "m.psd"), &flat));
        if (c.mode == 1 && c.channels == 1) {
            EXPECT_EQ(o.L(0)->Img8().PixelGet(1, 0), c.expect);
            EXPECT_EQ(flat.PixelGet(1, 0).Word(), 0xFF0A0A0Au);
        } else {
            EXPECT_EQ(o.L(0)->Img32().PixelGet(1, 0).Word(), c.expect);
            EXPECT_EQ(flat.PixelGet(1, 0).Word() & 0x00FFFFFFu, c.expect & 0x00FFFFFFu);
        }
    }
}

// Files written by a peer: a layered RGB file, flat RGB with and without transparency, grey, indexed,
// CMYK and 16-bit RGB, each against the pixels it was given.
TEST(PSDPeer, FilesOfAnotherWriter)
{
    TTempDir dir("psd_peer");
    auto run = [&](const std::string& args) {
        int status = -1;
        RunCommand("cd " + dir.path() + " && convert " + args + " 2>&1", &status);
        ASSERT_EQ(status, 0) << args;
    };
    run("-size 6x4 xc:'#ff8000' -depth 8 base.png");
    run("-size 3x2 xc:'rgba(0,0,255,0.5)' -depth 8 part.png");
    run("base.png \\( part.png -set page +2+1 -set label Pa \\) -depth 8 -compress RLE layered.psd");
    run("base.png -depth 8 -compress None -type TrueColor rgb3.psd");
    run("part.png -depth 8 -compress RLE -type TrueColorAlpha rgb4.psd");
    run("base.png -colorspace Gray -depth 8 grey.psd");
    run("base.png -depth 8 -type Palette indexed.psd");
    run("base.png -depth 8 -colorspace CMYK cmyk.psd");
    run("base.png -depth 16 -type TrueColor rgb16.psd");
    run("base.png \\( part.png -set page +2+1 -set label Pa \\) -depth 16 -type TrueColorAlpha -compress RLE "
        "layered16.psd");

    {
        TOpened o(dir / "layered.psd");
        ASSERT_TRUE(o.ok);
        EXPECT_TRUE(o.reader.Complete());
        ASSERT_EQ(o.e().LayerCount(), 1);
        EXPECT_EQ(o.L(0)->Name(), L"Pa");
        EXPECT_EQ(At(o.L(0), 2, 1).Word() & 0x00FFFFFFu, 0x0000FFu);
        EXPECT_NEAR(At(o.L(0), 2, 1).a, 128, 1);
        EXPECT_EQ(At(o.L(0), 1, 1).a, 0);
    }
    {
        TPsdDoc doc{1, 1};
        COpenPSD reader;
        reader.Set16Bit(true);
        ASSERT_TRUE(reader.Open(N(dir / "layered16.psd"), &doc.e, nullptr));
        EXPECT_TRUE(reader.Complete());
        ASSERT_EQ(doc.e.LayerCount(), 1);
        const CDovidLayer* l = doc.e.LayerAt(0);
        ASSERT_TRUE(l->Is64Bpp());
        EXPECT_EQ(l->Name(), L"Pa");
        const TBpp64 p = At64(l, 2, 1);
        EXPECT_EQ((std::vector<int>{p.r, p.g, p.b}), (std::vector<int>{0, 0, 65535}));
        EXPECT_NEAR(p.a, 32768, 257);
        EXPECT_EQ(At64(l, 1, 1).a, 0);
    }
    struct TFlat
    {
        const char* file;
        uint32_t expect;
    } flats[] = {{"rgb3.psd", 0xFFFF8000u},
                 {"rgb4.psd", 0x800000FFu},
                 {"indexed.psd", 0xFFFF8000u},
                 {"rgb16.psd", 0xFFFF8000u}};
    for (const TFlat& t : flats) {
        SCOPED_TRACE(t.file);
        CImage32 img;
        ASSERT_TRUE(OpenPSD(N(dir / t.file), &img));
        const uint32_t got = img.PixelGet(1, 1).Word();
        EXPECT_EQ(got & 0x00FFFFFFu, t.expect & 0x00FFFFFFu);
        EXPECT_NEAR(int(got >> 24), int(t.expect >> 24), 1);
        TOpened o(dir / t.file);
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(At(o.L(0), 1, 1).Word() & 0x00FFFFFFu, t.expect & 0x00FFFFFFu);
    }
    {
        CImage8 grey;
        ASSERT_TRUE(OpenPSD(N(dir / "grey.psd"), &grey, nullptr));
        CImage32 colour;
        ASSERT_TRUE(OpenPSD(N(dir / "grey.psd"), &colour));
        const uint8_t g = colour.PixelGet(0, 0).r;
        EXPECT_EQ(grey.PixelGet(0, 0), 255 - g);
        EXPECT_EQ(colour.PixelGet(0, 0).Word(), 0xFF000000u | g * 0x010101u);
        int bits = 0;
        EXPECT_TRUE(CPSDUtil::CheckPSDHeader(N(dir / "grey.psd"), bits));
        EXPECT_EQ(bits, 8);
        EXPECT_TRUE(CPSDUtil::CheckPSDGray(N(dir / "grey.psd")));
        EXPECT_FALSE(CPSDUtil::CheckPSDGray(N(dir / "rgb3.psd")));
    }
    {
        CImage32 img;
        EXPECT_FALSE(OpenPSD(N(dir / "cmyk.psd"), &img)) << "the colour flat reader takes no CMYK";
        TOpened o(dir / "cmyk.psd");
        ASSERT_TRUE(o.ok);
        const TBpp32 p = At(o.L(0), 1, 1);
        EXPECT_NEAR(p.r, 255, 3);
        EXPECT_NEAR(p.g, 128, 3);
        EXPECT_NEAR(p.b, 0, 3);
    }
}

// A one-channel bitmap of width 10 has rows of 2 bytes; the bits are black on white, and ink in the
// one-bit image.
TEST(PSDFlat, BitmapRowsOfTwoBytes)
{
    TTempDir dir("psd_bits");
    TBuildFile f;
    f.mode = 0, f.channels = 1, f.depth = 1, f.width = 10, f.height = 2;
    f.layerSection = false;
    f.merged = {0x80, 0x40, 0x00, 0x80}; // row 0: pixels 0 and 9; row 1: pixel 8
    WriteFile(dir / "b.psd", f.Bytes());
    CImage32 colour;
    ASSERT_TRUE(OpenPSD(N(dir / "b.psd"), &colour));
    EXPECT_EQ(colour.Width(), 10);
    EXPECT_EQ(colour.PixelGet(0, 0).Word(), 0xFF000000u);
    EXPECT_EQ(colour.PixelGet(1, 0).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(colour.PixelGet(9, 0).Word(), 0xFF000000u);
    EXPECT_EQ(colour.PixelGet(8, 1).Word(), 0xFF000000u);
    EXPECT_EQ(colour.PixelGet(9, 1).Word(), 0xFFFFFFFFu);
    CImage1 bits;
    ASSERT_TRUE(OpenPSD(N(dir / "b.psd"), nullptr, &bits));
    EXPECT_EQ(bits.PixelGet(0, 0), 1);
    EXPECT_EQ(bits.PixelGet(8, 0), 0);
    EXPECT_EQ(bits.PixelGet(9, 0), 1);
    int b = 0;
    EXPECT_TRUE(CPSDUtil::CheckPSDHeader(N(dir / "b.psd"), b));
    EXPECT_EQ(b, 1);
    CImage8 grey;
    EXPECT_FALSE(OpenPSD(N(dir / "b.psd"), &grey, nullptr)) << "a bitmap needs the one-bit image";
}

// The raw thumbnail of resource 1036; without one a 128 x 128 checkerboard and false.
TEST(PSDFlat, Thumbnail)
{
    TTempDir dir("psd_thumb");
    TBytes t;
    t.U32(0).U32(2).U32(1).U32(8).U32(8).U32(0).U16(24).U16(1);
    t.Add({1, 2, 3, 4, 5, 6, 0, 0});
    TBuildFile f;
    f.width = 30, f.height = 20;
    f.resources = TBuildFile::Resource(1036, t.b);
    f.layerSection = false;
    f.merged = std::vector<uint8_t>(30 * 20 * 3, 0);
    WriteFile(dir / "t.psd", f.Bytes());
    CImage32 img;
    int w = 0, h = 0;
    ASSERT_TRUE(OpenPSDThumb(N(dir / "t.psd"), &img, &w, &h, nullptr));
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 20);
    ASSERT_EQ(img.Width(), 2);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), 0xFF030201u);
    EXPECT_EQ(img.PixelGet(1, 0).Word(), 0xFF060504u);

    f.resources.clear();
    WriteFile(dir / "n.psd", f.Bytes());
    EXPECT_FALSE(OpenPSDThumb(N(dir / "n.psd"), &img, &w, &h, nullptr));
    EXPECT_EQ(img.Width(), 128);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), 0xFFF0F0F0u);
    EXPECT_EQ(img.PixelGet(16, 0).Word(), 0xFFD0D0D0u);
}

// Damaged files: refused headers give their error code and a one-layer document; truncation anywhere and
// lengths past the end give a clean answer and the incomplete flag, never a crash or an allocation the
// file cannot back.
TEST(PSDDamage, RefusedHeadersAndTruncation)
{
    TTempDir dir("psd_damage");
    struct THead
    {
        int version, width, height, depth, mode, error, docWidth;
    } heads[] = {
        {2, 4, 3, 8, 3, 1, 256},     // the large-document variant
        {1, 0, 0, 8, 3, 1, 256},     // no pixels
        {1, 40000, 3, 8, 3, 1, 256}, // beyond the canvas limit
        {1, 4, 3, 32, 3, 2, 4},      // depth
        {1, 4, 3, 16, 1, 2, 4},      // 16-bit grey
        {1, 4, 3, 8, 9, 3, 4},       // Lab
    };
    for (const THead& c : heads) {
        TBuildFile f;
        f.version = c.version, f.width = c.width, f.height = c.height, f.depth = c.depth, f.mode = c.mode;
        WriteFile(dir / "h.psd", f.Bytes());
        TOpened o(dir / "h.psd");
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.reader.ErrorCode(), c.error);
        EXPECT_EQ(o.e().Width(), c.docWidth);
        EXPECT_EQ(o.e().LayerCount(), 1);
        CImage32 img;
        EXPECT_FALSE(OpenPSD(N(dir / "h.psd"), &img));
    }

    // Records whose rectangle lies beyond the canvas limit, or whose data cannot fill it, end the pixel
    // reading before anything is allocated for them: the layers stay, empty.
    struct TRecordCase
    {
        int top, left, bottom, right;
        int compression;
        size_t dataBytes;
    } records[] = {
        {0, -2000000000, 2, -1999999998, 0, 4}, // far off the canvas
        {0, 0, 40000, 40000, 0, 4},             // larger than any canvas
        {0, 0, 3000, 3000, 0, 100},             // raw: fewer bytes than samples
        {0, 0, 3000, 3000, 1, 100},             // RLE: fewer bytes than any packing of the rows
        {0, 0, 3000, 3000, 2, 100},             // ZIP: more than zlib can inflate from the bytes
    };
    for (const TRecordCase& c : records) {
        TBuildFile f;
        TBuildLayer l;
        l.top = c.top, l.left = c.left, l.bottom = c.bottom, l.right = c.right;
        std::vector<uint8_t> data{0, uint8_t(c.compression)};
        data.resize(2 + c.dataBytes, 0);
        l.channels = {{0, data}};
        f.layers = {l, TBuildLayer()};
        f.layers[1].bottom = 1, f.layers[1].right = 1;
        f.layers[1].channels = {{0, EncodeChannel({9}, 1, 1, 1, 0)}};
        f.merged = std::vector<uint8_t>(4 * 3 * 3, 0);
        WriteFile(dir / "r.psd", f.Bytes());
        COpenPSD reader;
        TPsdDoc doc(1, 1);
        SCOPED_TRACE(c.right);
        ASSERT_TRUE(reader.Open(N(dir / "r.psd"), &doc.e, nullptr));
        ASSERT_EQ(doc.e.LayerCount(), 2);
        EXPECT_FALSE(doc.e.LayerAt(0)->Img32().SomeTileColored());
        EXPECT_FALSE(doc.e.LayerAt(1)->Img32().SomeTileColored()) << "reading stopped at the first record";
        EXPECT_LE(doc.e.LayerAt(0)->Img32().width, 4 + 128);
    }

    // A layered file of our writer cut at every length, and with its lengths pushed past the end.
    TPsdDoc d(20, 10);
    CDovidLayer* folder = d.Add(kLayerFolder, L"f");
    CDovidLayer* l = d.Add(kLayer32Bpp, L"l", folder->ID());
    TPsdDoc::Fill32(l, 1, 1, 8, 5, 0x80FF0000u);
    l->CreateMask()->img.Fill(1000);
    const std::string whole = dir / "w.psd";
    CSavePSD w;
    ASSERT_TRUE(w.Save(N(whole), &d.e, nullptr, TPSDJpegEncoder(), nullptr));
    const std::vector<uint8_t> bytes = ReadBytes(whole);
    TPsdDoc reused(1, 1); // one document for every open: the reader re-initialises it
    for (size_t n = 0; n < bytes.size(); ++n) {
        WriteFile(dir / "c.psd", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)));
        COpenPSD reader;
        SCOPED_TRACE(n);
        EXPECT_EQ(reader.Open(N(dir / "c.psd"), &reused.e, nullptr), n >= 26);
        EXPECT_FALSE(reader.Complete());
        CImage32 img;
        EXPECT_FALSE(OpenPSD(N(dir / "c.psd"), &img));
    }
    for (size_t at = 26; at + 4 <= bytes.size(); at += 2) {
        std::vector<uint8_t> b = bytes;
        b[at] = 0x7F, b[at + 1] = 0xFF;
        WriteFile(dir / "d.psd", b);
        COpenPSD reader;
        SCOPED_TRACE(at);
        EXPECT_TRUE(reader.Open(N(dir / "d.psd"), &reused.e, nullptr));
        CImage32 img;
        OpenPSD(N(dir / "d.psd"), &img);
    }
}

// Headers that claim far more than the file holds: the flat readers refuse them before sizing the image (a
// 20000 x 20000 colour image would be 1.6 GB), and a resource whose size field runs past the end of its
// section ends the resources instead of reading a negative length.
TEST(PSDDamage, ClaimsBeyondTheFile)
{
    TTempDir dir("psd_claims");
    for (int compression : {0, 1}) {
        for (int mode : {3, 1}) {
            TBuildFile f;
            f.width = f.height = 20000;
            f.mode = mode, f.channels = mode == 3 ? 4 : 1;
            f.layerSection = false;
            f.mergedCompression = compression;
            f.merged = std::vector<uint8_t>(64, 0);
            WriteFile(dir / "big.psd", f.Bytes());
            SCOPED_TRACE(compression * 10 + mode);
            CImage32 colour;
            EXPECT_FALSE(OpenPSD(N(dir / "big.psd"), &colour));
            EXPECT_LT(colour.Width(), 20000);
            CImage8 grey;
            EXPECT_FALSE(OpenPSD(N(dir / "big.psd"), &grey, nullptr));
            EXPECT_LT(grey.Width(), 20000);
        }
    }

    // A resource section of 12 bytes: the signature, id and name take 10, so the size field reads 2 bytes
    // past the section.
    TBuildFile f;
    f.layerSection = false;
    f.merged = std::vector<uint8_t>(4 * 3 * 3, 7);
    TBytes r;
    r.Str("8BIM").U16(kPSDResResolution).U8(3).Str("abc").U16(0);
    f.resources = r.b;
    WriteFile(dir / "res.psd", f.Bytes());
    COpenPSD reader;
    TPsdDoc doc(1, 1);
    EXPECT_TRUE(reader.Open(N(dir / "res.psd"), &doc.e, nullptr));
    EXPECT_EQ(doc.e.Width(), 4);
    CImage32 img;
    EXPECT_TRUE(OpenPSD(N(dir / "res.psd"), &img));
}

// Through the start-up list: the engine's image loader reads the composite of a PSD file, and a brush
// tip and a texture in PSD load through the brush resources.
TEST(PSDInstalled, ImageLoaderAndBrushTip)
{
    // The start-up list also makes every later engine record a time-lapse; other suites expect none.
    const TTimelapseLogFactory factory = NTimelapseLogFactory();
    NInstallFormats();
    NSetTimelapseLogFactory(factory);
    ASSERT_NE(NPSDOpener(), nullptr);
    TTempDir dir("psd_installed");
    TBuildFile f;
    f.width = 3, f.height = 2, f.channels = 4;
    f.layerSection = false;
    std::vector<uint8_t> planes;
    for (uint8_t v : {200, 100, 50, 255})
        planes.insert(planes.end(), 6, v);
    f.merged = planes;
    WriteFile(dir / "tip.psd", f.Bytes());
    CImage32 img;
    ASSERT_TRUE(CDovid::OpenImage(&img, N(dir / "tip.psd"), nullptr, nullptr));
    EXPECT_EQ(img.Width(), 3);
    EXPECT_EQ(img.PixelGet(2, 1).Word(), 0xFFC86432u);
    CDovidBrushResource res;
    EXPECT_TRUE(res.LoadBrushTipOld(N(dir / "tip.psd"), kBrushPen, 0));
    // A texture image in PSD: density alpha x (255 - luma) / 255 of the opaque composite.
    const nstring savedTexture = CDovidFolder::GetBrushTexture();
    CDovidFolder::SetBrushTexture(N(dir.path() + "/"));
    CBrushInfo brush;
    brush.unified.strokes[0].textureFile = L"tip.psd";
    const bool texture = res.LoadBrushTexturePNG(&brush, 0);
    CDovidFolder::SetBrushTexture(savedTexture);
    ASSERT_TRUE(texture);
    ASSERT_EQ(res.Texture(0).Width(), 3);
    CImage8 density;
    CDovidBrushResource::TextureDensity(img, &density);
    EXPECT_EQ(res.Texture(0).PixelAddress(2, 1)[0], density.PixelAddress(2, 1)[0]);
    const std::vector<uint8_t> whole = f.Bytes();
    WriteFile(dir / "bad.psd", std::vector<uint8_t>(whole.begin(), whole.end() - 1));
    EXPECT_FALSE(CDovid::OpenImage(&img, N(dir / "bad.psd"), nullptr, nullptr));
    EXPECT_FALSE(res.LoadBrushTipOld(N(dir / "bad.psd"), kBrushPen, 0));
}

// A mask record with an empty rectangle still makes a mask: its default colour everywhere (0 hides the
// whole layer, 255 nothing) with its flags; our writer's own block of a mask that hides nothing gives the
// mask back with its enabled and link state.
TEST(PSDLayered, MasksWithoutARectangle)
{
    TTempDir dir("psd_empty_masks");
    struct TCase
    {
        uint8_t colour, flags;
        uint16_t hidden; // what the mask holds everywhere
        bool enabled, linked;
    } cases[] = {{0, 0, 65535, true, true},
                 {255, 0, 0, true, true},
                 {255, 2, 0, false, true},
                 {0, 3, 65535, false, false}};
    for (const TCase& c : cases) {
        TBuildFile f;
        TBuildLayer l;
        l.bottom = 3, l.right = 4;
        for (int id : {0, 1, 2, -1})
            l.channels.push_back({id, EncodeChannel(std::vector<uint8_t>(12, 200), 4, 3, 1, 0)});
        l.channels.push_back({-2, EncodeChannel({}, 0, 0, 1, 0)});
        l.mask = true;
        l.maskColor = c.colour, l.maskFlags = c.flags;
        f.layers = {l};
        f.merged = std::vector<uint8_t>(4 * 3 * 3, 0);
        WriteFile(dir / "m.psd", f.Bytes());
        TOpened o(dir / "m.psd");
        SCOPED_TRACE(int(c.colour) * 10 + c.flags);
        ASSERT_TRUE(o.ok);
        EXPECT_TRUE(o.reader.Complete());
        ASSERT_TRUE(o.L(0)->HasMask());
        EXPECT_EQ(o.L(0)->Mask()->img.PixelGet(1, 1), c.hidden);
        EXPECT_EQ(o.L(0)->Mask()->Enabled, c.enabled);
        EXPECT_EQ(o.L(0)->Prop().MaskLink, c.linked);
    }

    for (int state = 0; state < 4; ++state) {
        TPsdDoc d(10, 6);
        CDovidLayer* l = d.Add(kLayer32Bpp, L"a");
        TPsdDoc::Fill32(l, 1, 1, 5, 4, 0xFF408020u);
        TPsdDoc::Fill32(d.Add(kLayer32Bpp, L"b"), 0, 0, 2, 2, 0x80FF0000u);
        CDovidLayerMask* m = l->CreateMask();
        ASSERT_NE(m, nullptr);
        m->Enabled = (state & 1) == 0;
        l->Prop().MaskLink = (state & 2) == 0;
        CSavePSD w;
        ASSERT_TRUE(w.Save(N(dir / "ours.psd"), &d.e, nullptr, TPSDJpegEncoder(), nullptr));
        TOpened o(dir / "ours.psd");
        SCOPED_TRACE(state);
        ASSERT_TRUE(o.ok);
        EXPECT_TRUE(o.reader.Complete());
        ASSERT_EQ(o.e().LayerCount(), 2);
        ASSERT_TRUE(o.L(0)->HasMask());
        EXPECT_FALSE(o.L(0)->Mask()->img.SomeTileColored()) << "it hides nothing";
        EXPECT_EQ(o.L(0)->Mask()->Enabled, m->Enabled);
        EXPECT_EQ(o.L(0)->Prop().MaskLink, l->Prop().MaskLink);
        EXPECT_FALSE(o.L(1)->HasMask());
        EXPECT_EQ(Composite32(o.e()), Composite32(d.e));
    }
}

// The fourth plane of a merged image is its transparency only when the layer count is negative; without
// layer records it is an extra channel and both readers make the image opaque. Our files read the same in
// both: the layered reader's composite is the flat reader's image.
TEST(PSDFlat, BothReadersTakeTransparencyFromTheLayerCount)
{
    TTempDir dir("psd_alpha_rule");
    TBuildFile f;
    f.channels = 4;
    f.layerSection = false;
    for (uint8_t v : {0x10, 0x20, 0x30, 0x40})
        f.merged.insert(f.merged.end(), 12, v);
    WriteFile(dir / "flat4.psd", f.Bytes());
    CImage32 flat;
    ASSERT_TRUE(OpenPSD(N(dir / "flat4.psd"), &flat));
    EXPECT_EQ(flat.PixelGet(2, 1).Word(), 0xFF102030u);
    TOpened o(dir / "flat4.psd");
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.L(0)->Img32().PixelGet(2, 1).Word(), 0xFF102030u);

    // A negative count: the colours are stored over white and come back without it.
    TBuildLayer l;
    l.bottom = 3, l.right = 4;
    for (int id : {0, 1, 2, -1})
        l.channels.push_back({id, EncodeChannel(std::vector<uint8_t>(12, id < 0 ? 0x80 : 0x40), 4, 3, 1, 0)});
    f.layers = {l};
    f.layerSection = true;
    f.negativeCount = true;
    f.merged.clear();
    for (uint8_t v : {0x9F, 0x9F, 0x9F, 0x80}) // 0x40 at half alpha over white
        f.merged.insert(f.merged.end(), 12, v);
    WriteFile(dir / "layered.psd", f.Bytes());
    ASSERT_TRUE(OpenPSD(N(dir / "layered.psd"), &flat));
    const TBpp32 p = flat.PixelGet(1, 1);
    EXPECT_EQ(p.a, 0x80);
    EXPECT_NEAR(p.r, 0x40, 1);
    EXPECT_NEAR(p.b, 0x40, 1);

    for (bool paper : {false, true}) {
        TPsdDoc d(12, 8);
        d.e.SetCheckerBG(!paper);
        TPsdDoc::Fill32(d.Add(kLayer32Bpp, L"a"), 1, 1, 8, 5, 0xC0306090u);
        CDovidLayer* b = d.Add(kLayer32Bpp, L"b");
        TPsdDoc::Fill32(b, 4, 2, 6, 6, 0x80FF8000u);
        b->SetMode(kBlendMul);
        CSavePSD w;
        ASSERT_TRUE(w.Save(N(dir / "ours.psd"), &d.e, nullptr, TPSDJpegEncoder(), nullptr));
        TOpened ours(dir / "ours.psd");
        ASSERT_TRUE(ours.ok);
        ASSERT_TRUE(OpenPSD(N(dir / "ours.psd"), &flat));
        const std::string layered = Composite32(ours.e());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                TBpp32 c;
                std::memcpy(&c, layered.data() + (size_t(y) * 12 + size_t(x)) * 4, 4);
                const TBpp32 q = flat.PixelGet(x, y);
                SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y) + (paper ? " paper" : ""));
                ASSERT_EQ(q.a, c.a);
                if (c.a == 0) continue;
                const int tolerance = c.a == 255 ? 0 : 2 + 255 / c.a;
                EXPECT_NEAR(q.r, c.r, tolerance);
                EXPECT_NEAR(q.g, c.g, tolerance);
                EXPECT_NEAR(q.b, c.b, tolerance);
            }
    }
}

// Our writer's paper comes back as the document's paper, not as a layer, so blend modes meet the same
// white; a bottom "BG" record that is not one plain colour over the whole canvas stays a layer. A file of
// the paper alone keeps it as its one layer: a document of no layer has nothing to paint on.
TEST(PSDLayered, PaperComesBackAsPaper)
{
    TTempDir dir("psd_paper");
    for (int layers : {0, 1, 3}) {
        TPsdDoc d(20, 12);
        d.e.SetCheckerBG(false);
        d.e.SetBackgroundColor(TBpp32::FromWord(0xFFF0E8D0u));
        for (int i = 0; i < layers; ++i) {
            CDovidLayer* l = d.Add(kLayer32Bpp, L"l" + std::to_wstring(i));
            TPsdDoc::Fill32(l, 2 * i, i, 9, 7, 0xA0204080u + uint32_t(i * 0x300000));
            l->SetMode(i == 1 ? kBlendMul : i == 2 ? kBlendScreen : kBlendNormal);
        }
        if (layers) d.e.SetActive(layers - 1);
        CSavePSD w;
        ASSERT_TRUE(w.Save(N(dir / "p.psd"), &d.e, nullptr, TPSDJpegEncoder(), nullptr));
        TOpened o(dir / "p.psd");
        SCOPED_TRACE(layers);
        ASSERT_TRUE(o.ok);
        EXPECT_TRUE(o.reader.Complete());
        if (layers == 0) {
            ASSERT_EQ(o.e().LayerCount(), 1);
            EXPECT_EQ(o.e().ActiveIndex(), 0);
            EXPECT_EQ(o.L(0)->Name(), L"BG");
            EXPECT_EQ(o.L(0)->Img32().PixelGet(5, 5).Word(), 0xFFF0E8D0u);
            EXPECT_EQ(Composite32(o.e()), Composite32(d.e));
            continue;
        }
        EXPECT_FALSE(o.e().CheckerBG());
        EXPECT_EQ(o.e().BackgroundColor().Word(), 0xFFF0E8D0u);
        ASSERT_EQ(o.e().LayerCount(), layers);
        for (int i = 0; i < layers; ++i)
            EXPECT_EQ(o.L(i)->Name(), d.e.LayerAt(i)->Name());
        if (layers) {
            EXPECT_EQ(o.e().ActiveIndex(), layers - 1);
        }
        EXPECT_EQ(Composite32(o.e()), Composite32(d.e));
    }

    // "BG" records of another kind: not at the bottom's full size, not one colour, half transparent.
    struct TCase
    {
        const char* what;
        int right;
        uint8_t second, alpha;
    } cases[] = {{"smaller", 3, 7, 255}, {"two colours", 4, 8, 255}, {"transparent", 4, 7, 128}};
    for (const TCase& c : cases) {
        TBuildFile f;
        TBuildLayer l;
        l.bottom = 3, l.right = c.right;
        l.name = "BG";
        const int n = c.right * 3;
        std::vector<uint8_t> red(size_t(n), 7);
        red.back() = c.second;
        l.channels = {{0, EncodeChannel(red, c.right, 3, 1, 0)},
                      {1, EncodeChannel(std::vector<uint8_t>(size_t(n), 7), c.right, 3, 1, 0)},
                      {2, EncodeChannel(std::vector<uint8_t>(size_t(n), 7), c.right, 3, 1, 0)},
                      {-1, EncodeChannel(std::vector<uint8_t>(size_t(n), c.alpha), c.right, 3, 1, 0)}};
        f.layers = {l};
        f.merged = std::vector<uint8_t>(4 * 3 * 3, 7);
        WriteFile(dir / "bg.psd", f.Bytes());
        TOpened o(dir / "bg.psd");
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(o.ok);
        EXPECT_TRUE(o.e().CheckerBG());
        ASSERT_EQ(o.e().LayerCount(), 1);
        EXPECT_EQ(o.L(0)->Name(), L"BG");
    }
}

// Layers or pixels the reader gave up on leave the complete flag false even when the rest of the file
// reads to its end; the log names every channel, the global mask and the resources' names.
TEST(PSDLayered, GivingUpOnPixelsIsNotComplete)
{
    TTempDir dir("psd_given_up");
    TBuildFile f;
    TBuildLayer l;
    l.bottom = 3, l.right = 4;
    l.channels = {{0, EncodeChannel(std::vector<uint8_t>(12, 9), 4, 3, 1, 0)}};
    TBuildLayer bad = l;
    bad.channels[0].data[1] = 7; // no such compression
    f.merged = std::vector<uint8_t>(4 * 3 * 3, 0);
    f.resources = TBuildFile::Resource(kPSDResTargetLayer, {0, 0});
    for (bool damaged : {false, true}) {
        f.layers = {l, damaged ? bad : l};
        WriteFile(dir / "g.psd", f.Bytes());
        TOpened o(dir / "g.psd");
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.reader.Complete(), !damaged);
        EXPECT_EQ(o.e().LayerCount(), 2);
    }

    TPsdDoc d(8, 6);
    TPsdDoc::Fill32(d.Add(kLayer32Bpp, L"a"), 1, 1, 3, 2, 0xFF102030u);
    d.e.LayerAt(0)->CreateMask()->img.PixelSet(2, 2, TBpp16(65535), 65535);
    CSavePSD w;
    ASSERT_TRUE(w.Save(N(dir / "log.psd"), &d.e, nullptr, TPSDJpegEncoder(), nullptr));
    TOpened o(dir / "log.psd");
    ASSERT_TRUE(o.ok);
    const std::vector<std::string>& log = o.reader.Log();
    auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    for (const char* line :
         {"nameLen: 10", "nameStr: Resolution", "nameStr: TargetLayer", "ResizeBuffer: 3 * 2", "Channel: 0",
          "Channel: 4", "channelCount: 4", "layerIndex: 0", "chID: -2", "chSize: 6", "maskSize: 1",
          "[ReadGlobalLayerMask]", "globalMaskSize: 0"})
        EXPECT_TRUE(has(line)) << line;
}

// A record is read a band of rows at a time, and what it needs (its bands, then the pixels its layer keeps)
// is taken from the open's memory budget before it is made: the peak of one open is less than a flat image
// of the record, and differs between zeros and noise by exactly the tiles the noise keeps. A budget one byte
// short of that peak stops the open as short of memory, naming the peak and what was free, and never as a
// damaged file.
TEST(PSDLayered, RecordsAreReadInBandsCountedAgainstTheMemoryBudget)
{
    TTempDir dir("psd_budget");
    const int w = 256, h = 1024;
    std::vector<uint8_t> noise(size_t(w) * h);
    uint32_t seed = 12345;
    for (uint8_t& v : noise)
        v = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    uint64_t peak[2] = {};
    for (bool zeros : {true, false}) {
        SCOPED_TRACE(zeros ? "zeros" : "noise");
        TBuildFile f;
        f.width = w, f.height = h;
        f.merged = std::vector<uint8_t>(size_t(w) * h * 3, 0);
        TBuildLayer l;
        l.bottom = h, l.right = w;
        l.name = "noise";
        for (int id : {-1, 0, 1, 2})
            l.channels.push_back({id, EncodeChannel(zeros ? std::vector<uint8_t>(noise.size(), 0) : noise, w,
                                                    h, 1, 2 + (id == 1))});
        f.layers = {l};
        WriteFile(dir / "b.psd", f.Bytes());
        {
            TPsdDoc doc(1, 1);
            COpenPSD reader;
            reader.SetAvailableMemory(uint64_t(1) << 40);
            ASSERT_TRUE(reader.Open(N(dir / "b.psd"), &doc.e, nullptr));
            EXPECT_FALSE(reader.MemoryShort());
            EXPECT_TRUE(reader.Complete());
            peak[zeros] = reader.MemoryNeeded();
            ASSERT_EQ(doc.e.LayerCount(), 1);
            const CDovidLayer* opened = doc.e.LayerAt(0);
            EXPECT_EQ(opened->Img32().SomeTileColored(), !zeros);
            for (int y : {0, 127, 128, 600, h - 1})
                EXPECT_EQ(At(opened, 200, y).a, zeros ? 0 : noise[size_t(y) * w + 200]) << y;
        }
        TPsdDoc doc(1, 1);
        COpenPSD reader;
        reader.SetAvailableMemory(peak[zeros] - 1);
        ASSERT_TRUE(reader.Open(N(dir / "b.psd"), &doc.e, nullptr));
        EXPECT_TRUE(reader.MemoryShort());
        EXPECT_FALSE(reader.Complete());
        EXPECT_EQ(reader.MemoryNeeded(), peak[zeros]);
        EXPECT_EQ(reader.MemoryAvailable(), peak[zeros] - 1);
        EXPECT_TRUE(reader.EmptiedLayers().empty()) << "nothing is called lost to damage";
        const std::vector<std::string>& log = reader.Log();
        EXPECT_EQ(std::find(log.begin(), log.end(), "ChannelImageData: failed"), log.end());
    }
    EXPECT_LT(peak[true], uint64_t(w) * h * 5) << "less than a flat work image and plane of the record";
    EXPECT_EQ(peak[false] - peak[true], uint64_t(w / 128) * (h / 128) * 128 * 128 * 4) << "the noise's tiles";
}

// A record and its mask of several bands, in every coding at 8 and 16 bits, whole and damaged: the band
// reader gives the pixels the whole-plane decoders give, and fails where they fail (a row table that lies, a
// row packed short of its width, a zlib stream cut short or one that runs past the plane), leaving that layer
// empty and named.
TEST(PSDLayered, BandsGiveWhatTheWholePlaneDecodersGive)
{
    TTempDir dir("psd_bands");
    const int w = 5, h = 300;
    enum TDamage { kWhole, kCountLies, kRowShort, kStreamCut, kStreamLong };
    for (int depth : {8, 16})
        for (int compression : {0, 1, 2, 3})
            for (TDamage damage : {kWhole, kCountLies, kRowShort, kStreamCut, kStreamLong}) {
                if ((damage == kCountLies || damage == kRowShort) && compression != 1) continue;
                if ((damage == kStreamCut || damage == kStreamLong) && compression < 2) continue;
                SCOPED_TRACE(::testing::Message()
                             << depth << " bits, compression " << compression << ", damage " << damage);
                const int bytes = depth / 8;
                std::vector<uint8_t> samples(size_t(w) * (h + 1) * bytes);
                for (int y = 0; y <= h; ++y)
                    for (int x = 0; x < w; ++x) {
                        uint8_t* p = &samples[(size_t(y) * w + x) * bytes];
                        p[0] = y % 3 == 0 ? uint8_t(y) : uint8_t(x * 37 + y * 11);
                        if (bytes == 2) p[1] = uint8_t(x);
                    }
                const std::vector<uint8_t> plane(samples.begin(), samples.end() - w * bytes);
                std::vector<uint8_t> ch = damage == kStreamLong
                                              ? EncodeChannel(samples, w, h + 1, bytes, compression)
                                              : EncodeChannel(plane, w, h, bytes, compression);
                if (damage == kCountLies) ++ch[2 + 2 * 200 + 1];
                if (damage == kRowShort) {
                    // Every row packed on its own, row 200 one sample short, its count the truth.
                    TBytes rle;
                    rle.U16(1);
                    std::vector<std::vector<uint8_t>> rows(h);
                    for (int y = 0; y < h; ++y) {
                        const size_t n = size_t(w - (y == 200)) * bytes;
                        CPSDUtil::PackRLE(plane.data() + size_t(y) * w * bytes, n, rows[size_t(y)]);
                        rle.U16(uint32_t(rows[size_t(y)].size()));
                    }
                    for (const auto& r : rows)
                        rle.Add(r);
                    ch = rle.b;
                }
                if (damage == kStreamCut) ch.resize(ch.size() - ch.size() / 3);

                // What the whole-plane decoder makes of the same bytes.
                const uint8_t* packed = ch.data() + 2;
                size_t size = ch.size() - 2;
                std::vector<uint16_t> table;
                if (compression == 1) {
                    for (int y = 0; y < h; ++y)
                        table.push_back(uint16_t((packed[2 * y] << 8) | packed[2 * y + 1]));
                    packed += 2 * h, size -= 2 * size_t(h);
                }
                CImage8 p8(w, h);
                CImage16 p16(w, h);
                bool whole = false;
                if (bytes == 1)
                    whole = compression == 0 ? CPSDUtil::UnPackRaw(packed, size, p8)
                            : compression == 1
                                ? CPSDUtil::UnPackRLE(packed, size, p8, int64_t(w) * h, table, 0)
                                : CPSDUtil::UnPackZip(packed, size, p8, compression);
                else
                    whole = compression == 0 ? CPSDUtil::UnPackRaw(packed, size, p16)
                            : compression == 1
                                ? CPSDUtil::UnPackRLE(packed, size, p16, int64_t(w) * h, table, 0)
                                : CPSDUtil::UnPackZip(packed, size, p16, compression);
                EXPECT_EQ(whole, damage == kWhole);

                TBuildFile f;
                f.width = w, f.height = h, f.depth = depth;
                f.merged = std::vector<uint8_t>(size_t(w) * h * 3 * bytes, 0);
                TBuildLayer l;
                l.bottom = h, l.right = w;
                l.name = "r";
                // The same plane as colour and as the layer's mask.
                for (int id : {0, 1, 2, -2})
                    l.channels.push_back({id, ch});
                l.mask = true;
                l.maskBottom = h, l.maskRight = w;
                f.layers = {l};
                WriteFile(dir / "bands.psd", f.Bytes());
                TOpened o(dir / "bands.psd");
                ASSERT_TRUE(o.ok);
                ASSERT_EQ(o.e().LayerCount(), 1);
                const CDovidLayer* opened = o.L(0);
                if (!whole) {
                    EXPECT_EQ(o.reader.EmptiedLayers(), std::vector<std::wstring>{L"r"});
                    EXPECT_FALSE(opened->Img32().SomeTileColored());
                    EXPECT_FALSE(opened->HasMask()) << "no mask half read";
                    continue;
                }
                EXPECT_TRUE(o.reader.EmptiedLayers().empty());
                ASSERT_TRUE(opened->HasMask());
                CImageLockPixelGuard<CImage8> lock8(&p8);
                CImageLockPixelGuard<CImage16> lock16(&p16);
                int wrong = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const uint8_t v = bytes == 1 ? RowOf(p8, y)[x] : uint8_t(RowOf(p16, y)[x] >> 8);
                        wrong += At(opened, x, y) != TBpp32(v, v, v, 255);
                        const uint16_t m = bytes == 1 ? uint16_t(RowOf(p8, y)[x] * 257) : RowOf(p16, y)[x];
                        wrong += opened->Mask()->img.PixelGet(x, y) != 65535 - m;
                    }
                EXPECT_EQ(wrong, 0);
            }
}
