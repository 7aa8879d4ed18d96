/*
 * Checks a document's colour management: loading ICC profiles from memory, files, PNG chunks and
 * JPEG segments, and converting pixels for display and for CMYK. The byte builders at the top
 * assemble small PNG and JPEG files around one shared sRGB profile, so a test can damage a chosen
 * byte and still know what the reader should find. A CMYK profile is computed from two callbacks
 * that undo each other, and soft proofing is compared pixel by pixel with the same conversion made
 * directly through Little CMS. Tests share nothing but constant data and each makes its own CMS
 * objects, while within a test the order of calls matters, since a refused profile can empty a
 * slot that an earlier call filled.
 */
#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/base/icc_profile.h"
#include "engine/document/engine_cms.h"
#include "tests/support/icc_profiles.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image32.h"

using namespace vesk;

namespace {

using Bytes = std::vector<uint8_t>;

// Built on the first call and kept for the whole run, so comparisons with ProfileDataRGB() meet
// the very bytes that were loaded.
const Bytes& SRGB()
{
    static const Bytes bytes = test::ProfileBytes(cmsCreate_sRGBProfile());
    return bytes;
}

// Appends big-endian, the order PNG uses for chunk lengths and CRCs: 13 goes out as 00 00 00 0D.
void Put32(Bytes& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

// Big-endian as JPEG wants it. Only the low 16 bits are kept, so a segment payload must not exceed
// 65533 bytes once its two length bytes are added.
void Put16(Bytes& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Makes a zlib stream, the form an iCCP chunk carries. The buffer starts at the worst-case size;
// compress2 then writes the real length back into n, and without the resize the stream would end
// in stray zeros.
Bytes Deflate(const Bytes& data)
{
    uLongf n = compressBound(uLong(data.size()));
    Bytes out(n);
    compress2(out.data(), &n, data.data(), uLong(data.size()), 9);
    out.resize(n);
    return out;
}

// A PNG of the given chunks (type, data) after the signature; the CRCs are real.
Bytes Png(const std::vector<std::pair<std::string, Bytes>>& chunks)
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const auto& [type, data] : chunks) {
        Put32(out, uint32_t(data.size()));
        // Taken after the length field, because a chunk's CRC covers its type and data but not its
        // length.
        const size_t at = out.size();
        out.insert(out.end(), type.begin(), type.end());
        out.insert(out.end(), data.begin(), data.end());
        Put32(out, uint32_t(crc32(0, out.data() + at, uInt(out.size() - at))));
    }
    return out;
}

// Lays out an iCCP body: name, a NUL that ends it, one compression method byte, then the stream.
// PNG defines only method 0, so passing 1 yields a well-formed chunk whose profile cannot be used.
Bytes IccChunk(const std::string& name, uint8_t method, const Bytes& stream)
{
    Bytes out(name.begin(), name.end());
    out.push_back(0);
    out.push_back(method);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

// Thirteen bytes, so the whole IHDR chunk takes 4 + 4 + 13 + 4 = 25 bytes; the long chunk case
// counts on that when it patches the length behind it.
const Bytes kIhdr = {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0};

// One JPEG segment: marker, length, payload.
void Segment(Bytes& out, uint16_t marker, const Bytes& payload)
{
    Put16(out, marker);
    // A JPEG segment length counts its own two bytes but not the marker: the 14-byte APP0 payload
    // below is written with length 16.
    Put16(out, uint32_t(payload.size() + 2));
    out.insert(out.end(), payload.begin(), payload.end());
}

// Fourteen bytes precede the profile data: the 12-byte identifier, then this part's number,
// counted from 1, and the number of parts.
Bytes IccApp2(int seq, int count, const uint8_t* data, size_t n)
{
    Bytes p(14 + n);
    std::memcpy(p.data(), "ICC_PROFILE", 12); // with its NUL
    p[12] = uint8_t(seq);
    p[13] = uint8_t(count);
    if (n) std::memcpy(p.data() + 14, data, n);
    return p;
}

// SOI, APP0, the ICC profile in two APP2 parts with a multi-picture APP2 between them, then SOS with
// another ICC APP2 behind it that must never be read, and EOI.
Bytes SplitJpeg(const Bytes& profile)
{
    // With an odd size the second part gets the extra byte, which is why its length is taken as
    // the remainder and not as half again.
    const size_t half = profile.size() / 2;
    Bytes out = {0xFF, 0xD8};
    Segment(out, 0xFFE0, {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0});
    Segment(out, 0xFFE2, IccApp2(1, 2, profile.data(), half));
    Segment(out, 0xFFE2, {'M', 'P', 'F', 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 0, 0, 0, 1, 2, 3, 4});
    Segment(out, 0xFFE2, IccApp2(2, 2, profile.data() + half, profile.size() - half));
    Segment(out, 0xFFDA, {1, 1, 0, 0, 0x3F, 0});
    // Only 40 bytes of the profile: a reader that went on past SOS would return 40 bytes too many,
    // and the comparison with the whole profile would catch it.
    Segment(out, 0xFFE2, IccApp2(1, 1, profile.data(), 40));
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// Pixels of every kind, alpha included, with a seed of their own.
void FillRandom(CImage32& image, unsigned seed)
{
    // The standard fixes the output of mt19937, so a seed gives the same pixels on every platform
    // and a failure can be repeated.
    std::mt19937 rng(seed);
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            image.PixelSetNC(x, y, TBpp32::FromWord(uint32_t(rng())));
}

TEST(DovidEngineCMS, NewDocumentLeavesImagesAlone)
{
    CDovidEngineCMS cms;
    EXPECT_FALSE(cms.Enabled());
    EXPECT_FALSE(cms.CMYKSoftProof());
    EXPECT_TRUE(cms.BlackPoint());
    EXPECT_TRUE(cms.UseMonitorProfile());
    EXPECT_EQ(cms.Intent(), CDovidEngineCMS::kIntentPerceptual);
    EXPECT_TRUE(cms.HasProfileDisp());
    EXPECT_FALSE(cms.HasProfileRGB());
    EXPECT_FALSE(cms.HasProfileCMYK());
    EXPECT_FALSE(cms.ProfileNameDisp().empty());
    // A display profile alone is not enough: the transform also needs an RGB source profile, and
    // none is loaded yet. That is why the enabled conversion below must leave the image bit for
    // bit as it was.
    EXPECT_FALSE(cms.CanTransformDisp());

    CImage32 image(7, 5), before(7, 5);
    FillRandom(image, 1);
    before.Copy(image);
    cms.SetEnabled(true);
    cms.TransformAuto(&image);
    EXPECT_TRUE(image.IsSame(&before));
    uint8_t rgb[3] = {1, 2, 3}, out[3] = {};
    EXPECT_FALSE(cms.Transform(CDovidEngineCMS::kTransformDisp, rgb, out, 1));
    EXPECT_FALSE(cms.Transform(CDovidEngineCMS::TransformType(3), rgb, out, 1));
}

TEST(DovidEngineCMS, SRGBToSRGBKeepsColoursAndAlpha)
{
    CDovidEngineCMS cms;
    ASSERT_TRUE(cms.OpenProfileRGB(SRGB().data(), unsigned(SRGB().size())));
    EXPECT_EQ(cms.ProfileDataRGB(), SRGB());
    EXPECT_FALSE(cms.ProfileNameRGB().empty());
    cms.SetEnabled(true);
    CImage32 image(300, 9), before(300, 9);
    FillRandom(image, 2);
    before.Copy(image);
    // A rectangle reaching past the image converts only what lies inside.
    cms.TransformAuto(&image, NRECT(-4, 2, 200, 100));
    // The rectangle starts at x = -4 and is 200 wide, so it covers columns 0 to 195; it starts at
    // row 2 and runs past the bottom. Columns from 196 on and rows 0 and 1 must therefore be
    // identical, while converted pixels may differ by one step per channel through rounding. Alpha
    // gets no such allowance.
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const TBpp32 p = image.PixelGetNC(x, y), q = before.PixelGetNC(x, y);
            ASSERT_EQ(p.a, q.a) << x << "," << y;
            ASSERT_LE(std::abs(p.r - q.r), 1);
            ASSERT_LE(std::abs(p.g - q.g), 1);
            ASSERT_LE(std::abs(p.b - q.b), 1);
            if (x >= 196 || y < 2) {
                ASSERT_EQ(p, q) << x << "," << y;
            }
        }
    }

    // Every intent and black point setting gives a transform, and soft proofing without a CMYK profile
    // falls back to the display transform.
    for (int intent = 0; intent < 4; ++intent) {
        cms.SetIntent(CDovidEngineCMS::IntentType(intent));
        // Black point is on for intents 0 and 2 and off for 1 and 3, so each intent is tried with
        // one setting only.
        cms.SetBlackPoint(intent % 2 == 0);
        cms.SetCMYKSoftProof(true);
        cms.RefreshTransform();
        EXPECT_TRUE(cms.CanTransformDisp()) << intent;
        EXPECT_FALSE(cms.CanTransformCMYK());
        CImage32 again(4, 1);
        again.PixelSetNC(0, 0, TBpp32(10, 20, 30, 40));
        cms.TransformAuto(&again);
        EXPECT_EQ(again.PixelGetNC(0, 0).a, 40);
        // TBpp32 takes blue, green, red, alpha, so the red that went in is 30, not 10.
        EXPECT_LE(std::abs(again.PixelGetNC(0, 0).r - 30), 1);
    }
}

TEST(DovidEngineCMS, WorkersShareTransforms)
{
    // Workers that find the transform missing make it once between them and all convert alike.
    CDovidEngineCMS cms;
    ASSERT_TRUE(cms.OpenProfileRGB(SRGB().data(), unsigned(SRGB().size())));
    cms.SetEnabled(true);
    // Holds the unconverted source while the copies are made; it is converted itself only after
    // the workers are done.
    CImage32 expected(64, 16);
    FillRandom(expected, 3);
    std::vector<std::unique_ptr<CImage32>> images;
    for (int i = 0; i < 8; ++i) {
        images.push_back(std::make_unique<CImage32>(64, 16));
        images.back()->Copy(expected);
    }
    std::vector<std::thread> workers;
    // Each lambda refers to an element of the vector, not to the loop variable, so the vector must
    // not grow or shrink until the threads are joined. No transform is requested beforehand, which
    // leaves its creation to the workers.
    for (auto& image : images)
        workers.emplace_back([&cms, &image] { cms.TransformAuto(image.get()); });
    for (auto& w : workers)
        w.join();
    // A second object with its own transform, used by one thread, supplies the reference result.
    CDovidEngineCMS single;
    ASSERT_TRUE(single.OpenProfileRGB(SRGB().data(), unsigned(SRGB().size())));
    single.SetEnabled(true);
    single.TransformAuto(&expected);
    for (const auto& image : images)
        EXPECT_TRUE(image->IsSame(&expected));
}

TEST(DovidEngineCMS, IntentAndFlagMapping)
{
    CDovidEngineCMS cms;
    const int expected[] = {INTENT_PERCEPTUAL, INTENT_SATURATION, INTENT_RELATIVE_COLORIMETRIC,
                            INTENT_ABSOLUTE_COLORIMETRIC};
    // The document and Little CMS number the middle two intents the other way round: document
    // intent 1 is saturation, which is 2 in Little CMS, and 2 is relative colorimetric, which is
    // 1. A plain cast would pass for 0 and 3 and fail here.
    EXPECT_EQ(expected[1], 2);
    EXPECT_EQ(expected[2], 1);
    for (int i = 0; i < 4; ++i) {
        cms.SetIntent(CDovidEngineCMS::IntentType(i));
        EXPECT_EQ(cms.IntentLCMS(), expected[i]) << i;
    }
    // Values on either side of the valid range 0 to 3 fall back to perceptual, which is 0.
    for (const int i : {4, -1}) {
        cms.SetIntent(CDovidEngineCMS::IntentType(i));
        EXPECT_EQ(cms.IntentLCMS(), 0) << i;
    }
    // This is the black point compensation flag of Little CMS; the setting is on in a new object,
    // and turning it off leaves no flag at all.
    EXPECT_EQ(cms.TransformFlagLCMS(), 0x2000u);
    cms.SetBlackPoint(false);
    EXPECT_EQ(cms.TransformFlagLCMS(), 0u);
}

TEST(DovidEngineCMS, ProfilesRefusedAndChecked)
{
    CDovidEngineCMS cms;
    ASSERT_TRUE(cms.OpenProfileRGB(SRGB().data(), unsigned(SRGB().size())));
    // An invalid slot number is refused before it can do harm to the RGB profile already loaded,
    // as the next line confirms.
    EXPECT_FALSE(cms.OpenProfile(CDovidEngineCMS::Profile(4), SRGB().data(), unsigned(SRGB().size())));
    EXPECT_TRUE(cms.HasProfileRGB());
    const Bytes junk(200, 0x5A);
    // A profile cut short of the size its header gives is refused too.
    EXPECT_FALSE(cms.OpenProfileRGB(SRGB().data(), unsigned(SRGB().size() - 1)));
    // Loaded again so that the junk meets a filled slot. Refused data empties the slot, bytes and
    // name included, unlike the invalid slot number above.
    ASSERT_TRUE(cms.OpenProfileRGB(SRGB().data(), unsigned(SRGB().size())));
    EXPECT_FALSE(cms.OpenProfileRGB(junk.data(), unsigned(junk.size())));
    EXPECT_FALSE(cms.HasProfileRGB());
    EXPECT_TRUE(cms.ProfileDataRGB().empty());
    EXPECT_TRUE(cms.ProfileNameRGB().empty());

    // Starts at the opposite value, so that reading RGB afterwards proves the call wrote it.
    CDovidEngineCMS::ColorMode mode = CDovidEngineCMS::kColorCMYK;
    std::string name;
    EXPECT_TRUE(CDovidEngineCMS::CheckICCProfile(SRGB().data(), unsigned(SRGB().size()), mode, name));
    EXPECT_EQ(mode, CDovidEngineCMS::kColorRGB);
    EXPECT_FALSE(name.empty());
    // Set back to CMYK because a refused profile must leave the caller's mode alone. The Lab
    // profile is valid in itself, but its colour space is neither RGB nor CMYK.
    mode = CDovidEngineCMS::kColorCMYK;
    const Bytes lab = test::ProfileBytes(cmsCreateLab4Profile(nullptr));
    EXPECT_FALSE(CDovidEngineCMS::CheckICCProfile(lab.data(), unsigned(lab.size()), mode, name));
    EXPECT_EQ(mode, CDovidEngineCMS::kColorCMYK);
    EXPECT_FALSE(CDovidEngineCMS::CheckICCProfile(junk.data(), unsigned(junk.size()), mode, name));

    // A copy takes the profiles and the settings.
    CDovidEngineCMS other;
    ASSERT_TRUE(other.OpenProfileRGB(SRGB().data(), unsigned(SRGB().size())));
    other.SetEnabled(true);
    other.SetIntent(CDovidEngineCMS::kIntentAbsolute);
    // The junk left cms without an RGB profile, so the profile and settings checked below can only
    // come from this call. No refresh is needed before the copy can transform.
    cms.Copy(&other);
    EXPECT_EQ(cms.ProfileDataRGB(), SRGB());
    EXPECT_TRUE(cms.Enabled());
    EXPECT_EQ(cms.Intent(), CDovidEngineCMS::kIntentAbsolute);
    EXPECT_TRUE(cms.CanTransformDisp());
}

namespace {

// A small CMYK printer profile made with Little CMS: plain inks (K takes the grey part) printed on a warm
// paper, so that a round trip through it visibly changes the colours the paper cannot show. Its two
// tables go through sRGB.
struct TPrinter
{
    // Members are initialised in the order they are declared, so both profiles must stay above the
    // transforms made from them.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toRGB =
        cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    // The sRGB value of bare paper per channel, from 0 to 1. Blue is the lowest: 0.82 is about 209
    // of 255.
    static constexpr double kPaper[3] = {0.97, 0.93, 0.82};

    // Releases the four handles the struct owns. A copy would release them a second time, so the
    // callbacks get the printer by pointer.
    ~TPrinter()
    {
        cmsDeleteTransform(toRGB);
        cmsDeleteTransform(toLab);
        cmsCloseProfile(lab);
        cmsCloseProfile(srgb);
    }
    // Turns a Lab colour into inks. Each channel is divided by the paper's, so the paper colour
    // needs no ink and anything brighter is clamped to none. Ratios 0.5, 0.8 and 0.4 give inks
    // 0.5, 0.2 and 0.6; the shared 0.2 becomes K, and the rest is rescaled to (0.5 - 0.2) / 0.8 =
    // 0.375, 0 and 0.5.
    static int Separate(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
    {
        auto* self = static_cast<TPrinter*>(cargo);
        cmsCIELab pcs;
        cmsLabEncoded2Float(&pcs, in);
        double rgb[3];
        cmsDoTransform(self->toRGB, &pcs, rgb, 1);
        double inks[3];
        for (int i = 0; i < 3; ++i)
            inks[i] = 1.0 - std::min(1.0, std::max(0.0, rgb[i] / kPaper[i]));
        const double k = std::min(inks[0], std::min(inks[1], inks[2]));
        // Full black has k = 1, where the rescaling would divide by zero; the colour inks are then
        // 0 and K carries everything. Adding 0.5 rounds to the nearest 16-bit value.
        for (int i = 0; i < 3; ++i)
            out[i] = cmsUInt16Number(k < 1.0 ? (inks[i] - k) / (1.0 - k) * 65535.0 + 0.5 : 0.0);
        out[3] = cmsUInt16Number(k * 65535.0 + 0.5);
        return 1;
    }
    // The inverse of Separate for colours the paper can show: ink 0.375 with K 0.2 leaves 0.625 *
    // 0.8 = 0.5 of the paper's channel, the ratio that example started from. The two must change
    // together, or a round trip would shift printable colours too.
    static int Print(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
    {
        auto* self = static_cast<TPrinter*>(cargo);
        const double k = in[3] / 65535.0;
        double rgb[3];
        for (int i = 0; i < 3; ++i)
            rgb[i] = kPaper[i] * (1.0 - in[i] / 65535.0) * (1.0 - k);
        cmsCIELab pcs;
        cmsDoTransform(self->toLab, rgb, &pcs, 1);
        cmsFloat2LabEncoded(out, &pcs);
        return 1;
    }
    Bytes Profile()
    {
        // The callbacks are static and reach the transforms only through cargo, so this object
        // must stay alive while the profile is being built.
        return test::CmykProfileBytes({.name = "Test press",
                                       .toLab = Print,
                                       .toInk = Separate,
                                       .cargo = this,
                                       .toLabGrid = 9,
                                       .toInkGrid = 17});
    }
};

} // namespace

// With a CMYK profile and soft proofing on, the display shows each pixel as printed: sRGB to CMYK and
// back to the display profile, exactly as Little CMS gives it, alpha and pixels outside the rectangle kept.
TEST(DovidEngineCMS, SoftProofGoesThroughTheCmykProfile)
{
    TPrinter printer;
    const Bytes cmyk = printer.Profile();
    CDovidEngineCMS::ColorMode mode = CDovidEngineCMS::kColorRGB;
    std::string name;
    ASSERT_TRUE(CDovidEngineCMS::CheckICCProfile(cmyk.data(), unsigned(cmyk.size()), mode, name));
    EXPECT_EQ(mode, CDovidEngineCMS::kColorCMYK);
    EXPECT_EQ(name, "Test press");

    CDovidEngineCMS cms;
    ASSERT_TRUE(cms.OpenProfileRGB(SRGB().data(), unsigned(SRGB().size())));
    ASSERT_TRUE(cms.OpenProfileCMYK(cmyk.data(), unsigned(cmyk.size())));
    EXPECT_TRUE(cms.HasProfileCMYK());
    cms.SetEnabled(true);
    cms.SetCMYKSoftProof(true);
    cms.RefreshTransform();
    ASSERT_TRUE(cms.CanTransformCMYK());

    CImage32 image(64, 4), before(64, 4);
    FillRandom(image, 5);
    // Two known pixels, a white one with alpha 77 and an opaque blue one. They sit in row 1
    // because the rectangle covers rows 1 and 2 only.
    image.PixelSetNC(0, 1, TBpp32(255, 255, 255, 77));
    image.PixelSetNC(1, 1, TBpp32(255, 0, 0, 255));
    before.Copy(image);
    cms.TransformAuto(&image, NRECT(0, 1, 64, 2));

    // The reference road: the same profiles, intent and flags straight through Little CMS.
    cmsHPROFILE rgb = cmsOpenProfileFromMem(SRGB().data(), cmsUInt32Number(SRGB().size()));
    cmsHPROFILE press = cmsOpenProfileFromMem(cmyk.data(), cmsUInt32Number(cmyk.size()));
    cmsHPROFILE display = cmsCreate_sRGBProfile();
    // The reference goes in two steps, with 16-bit inks between 8-bit RGB ends. The comparison
    // below is exact, so a change of format, intent or flags on either side can move a channel by
    // a step and fail it.
    cmsHTRANSFORM out =
        cmsCreateTransform(rgb, TYPE_RGB_8, press, TYPE_CMYK_16, cms.IntentLCMS(), cms.TransformFlagLCMS());
    cmsHTRANSFORM back = cmsCreateTransform(press, TYPE_CMYK_16, display, TYPE_RGB_8, cms.IntentLCMS(),
                                            cms.TransformFlagLCMS());
    ASSERT_NE(out, nullptr);
    ASSERT_NE(back, nullptr);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 64; ++x) {
            const TBpp32 was = before.PixelGetNC(x, y), got = image.PixelGetNC(x, y);
            if (y == 0 || y == 3) {
                ASSERT_EQ(got, was) << x << "," << y;
                continue;
            }
            // Repacked by name because TYPE_RGB_8 expects red first.
            const uint8_t in[3] = {was.r, was.g, was.b};
            uint16_t inks[4];
            uint8_t shown[3];
            cmsDoTransform(out, in, inks, 1);
            cmsDoTransform(back, inks, shown, 1);
            ASSERT_EQ(got.a, was.a) << x << "," << y;
            ASSERT_EQ(got.r, shown[0]) << x << "," << y;
            ASSERT_EQ(got.g, shown[1]) << x << "," << y;
            ASSERT_EQ(got.b, shown[2]) << x << "," << y;
        }
    }
    // The proof shows what the press cannot print: its blue ink on warm paper is far from screen blue,
    // and many other colours move too, where the plain display conversion moves none by more than one.
    const TBpp32 blue = image.PixelGetNC(1, 1);
    // Bare paper reaches only about 209 in blue, so a limit of 235 leaves room for the
    // interpolation in the profile's tables and still rules out an unproofed 255.
    EXPECT_LT(int(blue.b), 235);
    EXPECT_EQ(image.PixelGetNC(0, 1).a, 77);
    int moved = 0;
    for (int y = 1; y < 3; ++y)
        for (int x = 0; x < 64; ++x) {
            const TBpp32 was = before.PixelGetNC(x, y), got = image.PixelGetNC(x, y);
            const int d =
                std::max({std::abs(got.r - was.r), std::abs(got.g - was.g), std::abs(got.b - was.b)});
            // Counts a pixel once when its most changed channel moved by more than 8. The two rows
            // hold 128 pixels, so at least one in eight must move.
            moved += d > 8;
        }
    EXPECT_GE(moved, 16);

    // The CMYK export's conversion: white takes no ink, black takes full black ink.
    const uint8_t rgbIn[6] = {255, 255, 255, 0, 0, 0};
    uint16_t inks[8] = {};
    // The count is in pixels: two of them read 6 bytes and write 8 inks.
    cms.RGB8_To_CMYK16(rgbIn, inks, 2);
    uint16_t want[8];
    cmsDoTransform(out, rgbIn, want, 2);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(inks[i], want[i]) << i;
    // Indexes 3 and 7 are the K inks of the white and the black pixel. They are bounded loosely
    // because values interpolated from a table need not land exactly on 0 or 65535.
    EXPECT_LT(inks[3], 1000);
    EXPECT_GT(inks[7], 60000);

    // Soft proofing off: the plain display conversion, which keeps white.
    cms.SetCMYKSoftProof(false);
    // No refresh comes between switching the proof off and this conversion, so TransformAuto must
    // notice the new setting by itself.
    CImage32 plain(1, 1);
    plain.PixelSetNC(0, 0, TBpp32(255, 255, 255, 255));
    cms.TransformAuto(&plain);
    EXPECT_EQ(plain.PixelGetNC(0, 0), TBpp32(255, 255, 255, 255));

    cmsDeleteTransform(out);
    cmsDeleteTransform(back);
    cmsCloseProfile(rgb);
    cmsCloseProfile(press);
    cmsCloseProfile(display);
}

TEST(DovidEngineCMS, NamesAbbreviated)
{
    CColorProfiles list;
    list.rgbNames = {"fifteen bytes!!", "ten bytes!"};
    list.cmykNames = {"eleven byte"};
    // The limit counts the bytes kept before the dots, not the final length. A name of exactly 10
    // bytes stays whole, while the 11-byte one loses its last byte, gains three dots and ends up
    // at 13.
    list.AbbreviateName(10);
    EXPECT_EQ(list.rgbNames, (std::vector<std::string>{"fifteen by...", "ten bytes!"}));
    EXPECT_EQ(list.cmykNames, (std::vector<std::string>{"eleven byt..."}));
}

TEST(DovidEngineCMS, EmbeddedPngProfiles)
{
    const Bytes stream = Deflate(SRGB());
    const Bytes good = Png({{"IHDR", kIhdr}, {"iCCP", IccChunk("sRGB", 0, stream)}, {"IEND", {}}});
    Bytes truncated = good;
    // The 16 bytes are the iCCP chunk's CRC (4) and the IEND chunk (12), so the file ends halfway
    // through the compressed stream.
    truncated.resize(good.size() - stream.size() / 2 - 16);
    Bytes corrupt = good;
    // Stepping back over the 12 bytes of IEND and half the stream lands near the middle of the
    // compressed data. Lengths stay correct, so the chunk is still found and only its content is
    // bad.
    corrupt[good.size() - 12 - stream.size() / 2] ^= 0xFF;
    Bytes longChunk = Png({{"IHDR", kIhdr}, {"tEXt", Bytes(20, 'a')}});
    // Past the 8-byte signature and the 25-byte IHDR chunk, offset 3 is the low byte of the next
    // length, which goes from 20 to 200.
    longChunk[8 + 25 + 3] = 200; // the text chunk claims more than the file holds
    // Zeros compress to very little, so the file stays small and only the inflated size goes over
    // the limit, by 1000 bytes.
    const Bytes huge = Deflate(Bytes(kIccProfileMax + 1000, 0));

    // In the loop below kKept and kCleared look the same, as each row starts without a profile;
    // the checks after the loop tell them apart by loading one first.
    enum Profile { kKept, kTaken, kCleared };
    struct Case
    {
        const char* what;
        Bytes file;
        TPngIcc scan;
        // True in every row where an iCCP chunk was found, even an unusable or corrupt one, so a
        // caller must ask HasProfileRGB() to learn whether a profile was taken.
        bool result;
        Profile profile;
    };
    // clang-format off
    const Case cases[] = {
        {"profile",        good, kPngIccProfile, true, kTaken},
        {"method 1",       Png({{"IHDR", kIhdr}, {"iCCP", IccChunk("sRGB", 1, stream)}, {"IEND", {}}}),
                           kPngIccUnusable, true, kKept},
        {"no name end",    Png({{"iCCP", Bytes(90, 'n')}}), kPngIccUnusable, true, kKept},
        {"empty name",     Png({{"iCCP", IccChunk("", 0, stream)}}), kPngIccUnusable, true, kKept},
        {"no iCCP",        Png({{"IHDR", kIhdr}, {"IEND", {}}}), kPngIccNone, false, kKept},
        {"truncated",      truncated, kPngIccNone, false, kKept},
        {"long chunk",     longChunk, kPngIccNone, false, kKept},
        {"empty",          {}, kPngIccNone, false, kKept},
        {"corrupt stream", corrupt, kPngIccCorrupt, true, kCleared},
        {"oversized",      Png({{"iCCP", IccChunk("big", 0, huge)}}), kPngIccCorrupt, true, kCleared},
    };
    // clang-format on
    for (const Case& c : cases) {
        CIccMemoryInput in(c.file.data(), c.file.size());
        Bytes found;
        EXPECT_EQ(NFindPngIcc(in, found), c.scan) << c.what;
        EXPECT_EQ(found.empty(), c.scan != kPngIccProfile) << c.what;
        if (c.profile == kTaken) {
            EXPECT_EQ(found, SRGB());
        }

        CDovidEngineCMS cms;
        EXPECT_EQ(cms.OpenProfilePNGMemory(c.file.data(), c.file.size()), c.result) << c.what;
        EXPECT_EQ(cms.HasProfileRGB(), c.profile == kTaken) << c.what;
        EXPECT_EQ(cms.Enabled(), c.profile == kTaken) << c.what;
    }

    // A chunk that does not inflate clears a working profile that was there; an unusable one keeps it.
    CDovidEngineCMS cms;
    ASSERT_TRUE(cms.OpenProfileRGB(SRGB().data(), unsigned(SRGB().size())));
    const Bytes method1 = Png({{"iCCP", IccChunk("x", 1, stream)}});
    EXPECT_TRUE(cms.OpenProfilePNGMemory(method1.data(), method1.size()));
    EXPECT_TRUE(cms.HasProfileRGB());
    EXPECT_TRUE(cms.OpenProfilePNGMemory(corrupt.data(), corrupt.size()));
    EXPECT_FALSE(cms.HasProfileRGB());
}

TEST(DovidEngineCMS, EmbeddedJpegProfiles)
{
    const Bytes& icc = SRGB();
    const Bytes split = SplitJpeg(icc);
    {
        CIccMemoryInput in(split.data(), split.size());
        Bytes found;
        EXPECT_TRUE(NFindJpegIcc(in, found));
        EXPECT_EQ(found,
                  icc); // both parts in file order; the multi-picture APP2 and the one after SOS left out
    }
    CDovidEngineCMS cms;
    cms.OpenProfileJpegMemory(split.data(), split.size());
    EXPECT_EQ(cms.ProfileDataRGB(), icc);
    EXPECT_TRUE(cms.Enabled());

    // A short APP2 is skipped, not underflowed; the search goes on behind it.
    Bytes shortApp2 = {0xFF, 0xD8};
    // Carries the 12-byte identifier but neither part number nor count, two bytes short of the
    // 14-byte header; taking 14 from its size unsigned would wrap to a huge length.
    Segment(shortApp2, 0xFFE2, {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0});
    Segment(shortApp2, 0xFFE2, IccApp2(1, 1, icc.data(), icc.size()));
    Segment(shortApp2, 0xFFDA, {0});

    // Cut inside the second part: what came before is not a profile, so the working profile is cleared.
    Bytes cut = split;
    // Behind the second part lie the SOS segment (10 bytes), the late APP2 (58) and EOI (2), 70 in
    // all. Taking a quarter of the profile more removes about half of the second part, whose
    // length field still promises the whole.
    cut.resize(split.size() - icc.size() / 4 - 70);

    // A length of 1 is impossible, since the field counts its own two bytes.
    Bytes badLength = {0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x01};
    Bytes onlyAfterScan = {0xFF, 0xD8};
    Segment(onlyAfterScan, 0xFFDA, {0});
    Segment(onlyAfterScan, 0xFFE2, IccApp2(1, 1, icc.data(), icc.size()));
    // Only the second byte of the SOI marker changes; the profile segments behind it stay intact,
    // so the refusal must come from the signature.
    Bytes notJpeg = split;
    notJpeg[1] = 0xD9;

    struct Case
    {
        const char* what;
        Bytes file;
        bool found;
        bool profile;
    };
    const Case cases[] = {
        {"short APP2", shortApp2, true, true},   {"cut", cut, true, false},
        {"bad length", badLength, false, false}, {"after scan", onlyAfterScan, false, false},
        {"not a JPEG", notJpeg, false, false},   {"empty", {}, false, false},
    };
    for (const Case& c : cases) {
        CIccMemoryInput in(c.file.data(), c.file.size());
        Bytes found;
        EXPECT_EQ(NFindJpegIcc(in, found), c.found) << c.what;
        CDovidEngineCMS doc;
        ASSERT_TRUE(doc.OpenProfileRGB(icc.data(), unsigned(icc.size())));
        doc.OpenProfileJpegMemory(c.file.data(), c.file.size());
        // Files without a profile leave the document's own; a broken one replaces it with nothing.
        EXPECT_EQ(doc.HasProfileRGB(), c.profile || !c.found) << c.what;
        // Loading a profile with OpenProfileRGB does not enable conversion, so true here means
        // that the embedded profile was taken.
        EXPECT_EQ(doc.Enabled(), c.profile) << c.what;
    }
}

TEST(DovidEngineCMS, EmbeddedProfilesFromFiles)
{
    // The process id keeps test runs going on at the same time from overwriting each other's
    // files.
    const std::string base = ::testing::TempDir() + "kv_cms_" + std::to_string(getpid());
    const nstring png = utf8_to_nstring(base + ".png"), jpg = utf8_to_nstring(base + ".jpg");
    // There is no IEND chunk here, so the reader must be content once it has the profile.
    const Bytes pngBytes = Png({{"IHDR", kIhdr}, {"iCCP", IccChunk("sRGB", 0, Deflate(SRGB()))}});
    const Bytes jpgBytes = SplitJpeg(SRGB());
    for (const auto& [path, bytes] : {std::pair{png, pngBytes}, std::pair{jpg, jpgBytes}}) {
        CFileSeek f;
        ASSERT_TRUE(f.OpenWrite(path));
        ASSERT_TRUE(f.Write(bytes.data(), int64_t(bytes.size())));
        f.Close();
    }
    CDovidEngineCMS a, b;
    EXPECT_TRUE(a.OpenProfilePNG(png));
    EXPECT_EQ(a.ProfileDataRGB(), SRGB());
    b.OpenProfileJpeg(jpg);
    EXPECT_EQ(b.ProfileDataRGB(), SRGB());
    EXPECT_FALSE(a.OpenProfilePNG(utf8_to_nstring(base + "_missing.png")));

    // The system profile list takes RGB profiles and passes over anything else.
    const nstring icc = utf8_to_nstring(base + ".icc");
    {
        CFileSeek f;
        ASSERT_TRUE(f.OpenWrite(icc));
        ASSERT_TRUE(f.Write(SRGB().data(), int64_t(SRGB().size())));
        f.Close();
    }
    CColorProfiles list;
    // The PNG exists and even contains a profile, but is not one itself; the last path names no
    // file. Neither may add an entry or disturb the good one.
    for (const nstring& path : {icc, png, utf8_to_nstring(base + "_missing.icc")})
        list.AddProfile(path);
    EXPECT_EQ(list.rgbPaths, (std::vector<nstring>{icc}));
    ASSERT_EQ(list.rgbNames.size(), 1u);
    // A new document's display profile bears the same name as the sRGB profile just listed, so the
    // expected text need not be spelled out here.
    EXPECT_EQ(list.rgbNames[0], CDovidEngineCMS().ProfileNameDisp());
    EXPECT_TRUE(list.cmykPaths.empty());
    list.ClearProfile();
    EXPECT_TRUE(list.rgbPaths.empty() && list.rgbNames.empty());
    for (const nstring& path : {png, jpg, icc})
        NRemoveFile(path);
}

} // namespace
