/*
 * Checks the flat CMYK export of a document against lcms2 and an outside reader. Two small sampler
 * functions stand in for a printer, and the profile built from them is opened in the document's
 * colour management next to an sRGB one. The first test saves, parses the file back and compares
 * each plane with inks computed separately through the same transform. The second takes away one
 * condition of that transform at a time and expects the save to fail without touching the folder.
 * In both, profiles and switches are set before RefreshTransform, and the save comes after it.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <fstream>

#include "tests/formats/codec/psd_fixture.h"
#include "tests/support/icc_profiles.h"

using namespace vesk;
using namespace vesk_test;

namespace {

// Ink from lightness and the a/b axes: enough of a printer for the transform to have something to do.
int LabToInk(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    // White (65535, 32768, 32768) gives dark 0 and no ink at all; black gives 32767 in the first
    // three inks and 21845 in the fourth.
    const int dark = 65535 - in[0];
    // The sum peaks at 32767 + 32768 = 65535, so it still fits the 16-bit sample.
    out[0] = cmsUInt16Number(std::min(65535, dark / 2 + std::max(0, 32768 - int(in[1]))));
    out[1] = cmsUInt16Number(std::min(65535, dark / 2 + std::max(0, int(in[1]) - 32768)));
    out[2] = cmsUInt16Number(std::min(65535, dark / 2 + std::max(0, int(in[2]) - 32768)));
    out[3] = cmsUInt16Number(dark / 3);
    return 1;
}

int InkToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    // Full ink adds up to 65535 + 32767 = 98302, hence the clamp below before subtracting.
    const int ink = (in[0] + in[1] + in[2]) / 3 + in[3] / 2;
    out[0] = cmsUInt16Number(65535 - std::min(65535, ink));
    // 32768 is the neutral middle of both axes, so this direction yields only greys.
    out[1] = 32768;
    out[2] = 32768;
    return 1;
}

// A CMYK output profile made here, so that no profile file is needed.
std::vector<uint8_t> MakeCMYKProfile()
{
    return vesk::test::CmykProfileBytes(
        {.name = "test ink", .version = 2.1, .toLab = InkToLab, .toInk = LabToInk, .colorimetricToo = true});
}

} // namespace

TEST(PSDCMYK, PlanesAreTheInvertedInkOfTheTransform)
{
    TPsdDoc d(20, 10);
    CDovidLayer* l = d.Add(kLayer32Bpp, L"a");
    TPsdDoc::Fill32(l, 0, 0, 12, 10, 0xFF2080C0u);
    // Overwrites nine opaque pixels of the same layer with half-transparent red, so that
    // flattening also meets partial alpha.
    TPsdDoc::Fill32(l, 4, 2, 3, 3, 0x80FF0000u);
    d.e.guides.push_back({1, 4.25});
    CDovidEngineCMS* cms = d.e.CMS();
    cms->InitProfileDispSRGB();
    const std::vector<uint8_t> srgb = vesk::test::ProfileBytes(cmsCreate_sRGBProfile());
    const std::vector<uint8_t> cmyk = MakeCMYKProfile();
    ASSERT_TRUE(cms->OpenProfileRGB(srgb.data(), unsigned(srgb.size())));
    ASSERT_TRUE(cms->OpenProfileCMYK(cmyk.data(), unsigned(cmyk.size())));
    cms->SetEnabled(true);
    cms->SetCMYKSoftProof(true);
    cms->RefreshTransform();
    // Stops here if the setup failed, so a later mismatch points at the export.
    ASSERT_TRUE(cms->CanTransformCMYK());

    TTempDir dir("psd_cmyk");
    const std::string path = dir / "c.psd";
    ASSERT_TRUE(SavePSD_CMYK(utf8_to_nstring(path), &d.e, nullptr, TPSDJpegEncoder(), nullptr));
    const TPsdFile f = ParsePsd(ReadBytes(path));
    EXPECT_EQ((std::vector<int>{f.channels, f.depth, f.mode}), (std::vector<int>{4, 8, 4}));
    // The file carries only the merged image: no layer section, raw planes and no target-layer
    // resource.
    EXPECT_EQ(f.layerSectionLength, 0u);
    EXPECT_EQ(f.mergedCompression, 0);
    EXPECT_EQ(f.Resource(1024), nullptr);
    ASSERT_NE(f.Resource(1039), nullptr);
    EXPECT_EQ(*f.Resource(1039), cmyk);

    // The guides resource is the layered writer's, byte for byte.
    const std::string layeredPath = dir / "l.psd";
    CSavePSD w;
    ASSERT_TRUE(w.Save(utf8_to_nstring(layeredPath), &d.e, nullptr, TPSDJpegEncoder(), nullptr));
    EXPECT_EQ(*f.Resource(1032), *ParsePsd(ReadBytes(layeredPath)).Resource(1032));

    // Expected planes: the composite flattened onto white, through the document's transform.
    CImage32 img(20, 10);
    CRasterizeOption opt;
    opt.SetBGColor(d.e);
    ASSERT_TRUE(d.e.Raster()->Rasterize(&img, opt, nullptr));
    img.Filter(FilterFlatten, TBpp32::FromWord(0xFFFFFFFFu));
    auto ink = [&](TBpp32 c) {
        const uint8_t rgb[3] = {c.r, c.g, c.b};
        uint16_t out[4] = {};
        cms->RGB8_To_CMYK16(rgb, out, 1);
        // The file stores ink inverted in 8 bits, 255 meaning none: 0 becomes 255, and 21845
        // (0x5555) becomes 255 - 85 = 170.
        return std::array<uint8_t, 4>{uint8_t(255 - (out[0] >> 8)), uint8_t(255 - (out[1] >> 8)),
                                      uint8_t(255 - (out[2] >> 8)), uint8_t(255 - (out[3] >> 8))};
    };
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const std::array<uint8_t, 4> want = ink(img.PixelGet(x, y));
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(f.planes[size_t(k)][size_t(y * 20 + x)], want[size_t(k)]) << x << "," << y;
        }
    // Where nothing is painted on the transparent background, the file holds the ink of white.
    const std::array<uint8_t, 4> white = ink(TBpp32::FromWord(0xFFFFFFFFu));
    const std::array<uint8_t, 4> blue = ink(TBpp32::FromWord(0xFF2080C0u));
    // If the transform gave one ink for every colour, the plane comparison would prove nothing.
    EXPECT_NE(white, blue);
    // Index 19 is x 19 of row 0, to the right of the 12 painted columns.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(f.planes[size_t(k)][19], white[size_t(k)]);

    int status = -1;
    // Standard error is merged into the output, so even a warning from the tool breaks the exact
    // match below.
    const std::string seen =
        RunCommand("identify -format '%[colorspace] %w %h' '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, "CMYK 20 10");
}

// Without a transform that gives inks (no CMYK profile, or soft proofing off) the export
// fails before any file exists and leaves an old file as it was: blank planes are no CMYK image.
TEST(PSDCMYK, NoTransformNoFile)
{
    const std::vector<uint8_t> srgb = vesk::test::ProfileBytes(cmsCreate_sRGBProfile());
    const std::vector<uint8_t> cmyk = MakeCMYKProfile();
    struct TCase
    {
        const char* what;
        bool cmykProfile, softProof;
    } cases[] = {
        {"no CMYK profile", false, true},
        {"soft proofing off", true, false},
    };
    TTempDir dir("psd_cmyk_none");
    for (const TCase& c : cases) {
        // A new document for each case keeps the profiles of one from reaching the next.
        TPsdDoc d(8, 4);
        TPsdDoc::Fill32(d.Add(kLayer32Bpp, L"a"), 0, 0, 8, 4, 0xFF2080C0u);
        CDovidEngineCMS* cms = d.e.CMS();
        cms->InitProfileDispSRGB();
        ASSERT_TRUE(cms->OpenProfileRGB(srgb.data(), unsigned(srgb.size())));
        if (c.cmykProfile) {
            ASSERT_TRUE(cms->OpenProfileCMYK(cmyk.data(), unsigned(cmyk.size())));
        }
        cms->SetEnabled(true);
        cms->SetCMYKSoftProof(c.softProof);
        cms->RefreshTransform();
        EXPECT_FALSE(
            SavePSD_CMYK(utf8_to_nstring(dir / "new.psd"), &d.e, nullptr, TPSDJpegEncoder(), nullptr))
            << c.what;
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the save runs.
        std::ofstream(dir / "old.psd", std::ios::binary) << "previous";
        EXPECT_FALSE(
            SavePSD_CMYK(utf8_to_nstring(dir / "old.psd"), &d.e, nullptr, TPSDJpegEncoder(), nullptr))
            << c.what;
        // Shows that new.psd was never created and that no temporary file was left behind.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.psd"}) << c.what;
        const std::vector<uint8_t> old = ReadBytes(dir / "old.psd");
        EXPECT_EQ(std::string(old.begin(), old.end()), "previous") << c.what;
    }
}
