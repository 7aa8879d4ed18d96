/*
 * Checks how brushes get images out of native documents: a paper texture from a grey first layer,
 * a display name from the layer names, and stroke materials from the image layers. Most tests save
 * a small document to a temporary folder and read it back through the function under test. The
 * last one takes the built-in textures instead, going from preset to file name to loaded image.
 * The texture folder and the document reader are shared by the whole process, so that test sets up
 * both before loading and puts the folder back at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/base/data_folder.h"
#include "engine/brush/brush_presets.h"
#include "engine/brush/brush_resource.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/native/brush_texture.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

// The operator hides the base's and converts its result, so a path can go straight to the
// functions that take nstring.
struct TempDir : vesk_test::TTempDir
{
    TempDir() : TTempDir("kv_brushtex") {}
    nstring operator/(const std::string& name) const { return utf8_to_nstring(TTempDir::operator/(name)); }
};

// A 300 x 200 document of the given layers, first to last; each layer holds a 10 x 6 patch at (40, 50).
nstring SaveDoc(const TempDir& dir, const std::string& file,
                const std::vector<std::pair<TLayerType, std::wstring>>& layers)
{
    CDovidEngineParam param;
    CDovidEngine e(param);
    e.Initialize(300, 200);
    for (const auto& [type, name] : layers) {
        // A type not named here becomes a 32-bit colour layer. The fills below go by the same
        // type, so a folder gets a name and no pixels.
        CDovidLayer* l = type == kLayer8Bpp     ? e.AddLayer8(false, false, 0)
                         : type == kLayer1Bpp   ? e.AddLayer1(false, false)
                         : type == kLayerFolder ? e.AddLayerFolder(false, false)
                                                : e.AddLayer32(false, false);
        l->SetName(name);
        if (type == kLayer8Bpp) test::FillRect(l->Img8(), NRECT(40, 50, 10, 6), TBpp8(180));
        if (type == kLayer1Bpp) test::FillRect(l->Img1(), NRECT(40, 50, 10, 6), TBpp1(1));
        if (type == kLayer32Bpp)
            test::FillRect(l->Img32(), NRECT(40, 50, 10, 6), TBpp32::FromWord(0xFF204060));
    }
    CQVISaveInfo info;
    const nstring path = dir / file;
    EXPECT_TRUE(CDovidFileQVP::Save(&e, path, &info));
    return path;
}

TEST(BrushTexture, FirstLayerMustBeGrey)
{
    TempDir dir;
    const nstring grey = SaveDoc(dir, "grey.qvp", {{kLayer8Bpp, L"en:Paper"}, {kLayer32Bpp, L"ja:Kami"}});
    CImage8 texture;
    ASSERT_TRUE(CDovidFileBrushTexture::Open(grey, &texture));
    ASSERT_EQ(texture.Width(), 300);
    ASSERT_EQ(texture.Height(), 200);
    EXPECT_EQ(texture.PixelGet(40, 50), 180);
    // The patch covers columns 40 to 49, so column 50 is the first one outside it and reads 0.
    EXPECT_EQ(texture.PixelGet(50, 50), 0);

    // Colour first, grey later: not a texture, and out is untouched.
    const nstring colour = SaveDoc(dir, "colour.qvp", {{kLayer32Bpp, L"a"}, {kLayer8Bpp, L"b"}});
    // The 3 x 3 size is a marker: a failed open that resized or cleared the image would change the
    // width checked below.
    CImage8 kept;
    kept.Resize(3, 3);
    EXPECT_FALSE(CDovidFileBrushTexture::Open(colour, &kept));
    EXPECT_EQ(kept.Width(), 3);
    EXPECT_FALSE(CDovidFileBrushTexture::Open(dir / "missing.qvp", &kept));

    // The registered reader is what the brush resources call.
    RegisterBrushDocumentReader();
    CBrushDocumentReader* reader = CDovidBrushResource::DocumentReader();
    ASSERT_NE(reader, nullptr);
    CImage8 viaReader;
    ASSERT_TRUE(reader->OpenTexture(grey, &viaReader));
    EXPECT_EQ(viaReader.PixelGet(45, 52), 180);
    int count = 0;
    ASSERT_TRUE(reader->OpenInfo(grey, &count));
    // The count takes in the colour layer too, not just the grey one that serves as the texture.
    EXPECT_EQ(count, 2);
}

TEST(BrushTexture, DisplayNameByLanguage)
{
    TempDir dir;
    const nstring two = SaveDoc(dir, "two.qvp", {{kLayer8Bpp, L"en:Paper"}, {kLayer8Bpp, L"ja:Kami"}});
    const nstring plain = SaveDoc(dir, "plain.qvp", {{kLayer8Bpp, L"Paper A"}, {kLayer8Bpp, L"Paper B"}});
    // The second argument is the wanted prefix and the third the fallback. "ja:" matches the
    // second layer, and the name comes back without its prefix.
    EXPECT_EQ(CDovidFileBrushTexture::GetName(two, L"ja:", L"en:"), L"Kami");
    // No layer starts with "fr:", so the "en:" layer answers.
    EXPECT_EQ(CDovidFileBrushTexture::GetName(two, L"fr:", L"en:"), L"Paper");
    // With neither prefix present, the first layer's name is given whole.
    EXPECT_EQ(CDovidFileBrushTexture::GetName(plain, L"ja:", L"en:"), L"Paper A");
    EXPECT_EQ(CDovidFileBrushTexture::GetName(dir / "none.qvp", L"ja:", L"en:"), L"");
}

TEST(BrushTexture, MaterialTakesEveryImageLayerCroppedExceptForTheRoller)
{
    TempDir dir;
    const nstring path = SaveDoc(
        dir, "tips.qvp", {{kLayer8Bpp, L"a"}, {kLayerFolder, L"f"}, {kLayer1Bpp, L"b"}, {kLayer32Bpp, L"c"}});
    CStrokeMaterialMulti pen;
    ASSERT_TRUE(LoadBrushMaterialQVP(&pen, path, kBrushPen));
    // Four layers give three slots, since the folder has no image of its own.
    ASSERT_EQ(pen.Num(), 3);
    // The pen's slot shrinks to the 10 x 6 painted patch; the roller below keeps the full 300 x
    // 200 canvas, empty margins included.
    EXPECT_EQ(pen.Slot(0)->image.Width(), 10);
    EXPECT_EQ(pen.Slot(0)->image.Height(), 6);
    CStrokeMaterialMulti roller;
    ASSERT_TRUE(LoadBrushMaterialQVP(&roller, path, kBrushRoller));
    EXPECT_EQ(roller.Slot(0)->image.Width(), 300);
    EXPECT_EQ(roller.Slot(0)->image.Height(), 200);
    CStrokeMaterialMulti none;
    EXPECT_FALSE(LoadBrushMaterialQVP(&none, dir / "missing.qvp", kBrushPen));
}

// The built-in brushes that name a paper texture find it through the brush resources in the folder the
// start-up installs, and the three textures differ from each other and from the plain grey of no texture.
TEST(BrushTexture, PresetsLoadTheirBuiltInTextures)
{
    const nstring saved = CDovidFolder::GetBrushTexture();
    // The install fills in the folder when none is set, so it is emptied first; a folder left by
    // other code would stay, as the end of this test shows.
    CDovidFolder::SetBrushTexture(nstring());
    NInstallBuiltinBrushTextures();
    EXPECT_EQ(CDovidFolder::GetBrushTexture(), NBuiltinBrushTextureFolder());
    RegisterBrushDocumentReader();

    struct TCase
    {
        CDovidBrushPreset::TSetter preset;
        const wchar_t* file;
    };
    // Five presets share three files. Canvas and sketch each appear twice, which lets the loop
    // compare two separate loads of one file.
    const TCase cases[] = {{CDovidBrushPreset::SetPencil2, L"preset_canvas.qvp"},
                           {CDovidBrushPreset::SetPencil3, L"preset_sketch.qvp"},
                           {CDovidBrushPreset::SetEraserCanvas, L"preset_canvas.qvp"},
                           {CDovidBrushPreset::SetEraserSketch, L"preset_sketch.qvp"},
                           {CDovidBrushPreset::SetWater2, L"preset_noise.qvp"}};
    // Keyed by wstring, so equal file names meet by their text and not by the address of the
    // literal.
    std::map<std::wstring, std::vector<uint8_t>> seen;
    for (const TCase& c : cases) {
        CBrushInfo brush;
        c.preset(&brush, L"preset");
        // The preset itself sets just the file name; the image arrives with LoadBrushFiles2.
        ASSERT_EQ(brush.unified.strokes[0].textureFile, c.file);
        CDovidBrushResource res;
        EXPECT_TRUE(res.LoadBrushFiles2(&brush)) << c.file;
        // The addresses are compared: the stroke points at the image held inside res, not at a
        // copy, so that pointer is good while res lives.
        EXPECT_EQ(brush.unified.strokes[0].Texture(), &res.Texture(0)) << c.file;
        const CImage8& t = res.Texture(0);
        ASSERT_EQ(t.Width(), 128) << c.file;
        ASSERT_EQ(t.Height(), 128) << c.file;
        std::vector<uint8_t> pixels;
        for (int y = 0; y < t.Height(); ++y)
            for (int x = 0; x < t.Width(); ++x)
                pixels.push_back(t.PixelGet(x, y));
        // If all 16384 pixels equalled the first one, the texture would be flat and no different
        // from having none.
        EXPECT_NE(std::count(pixels.begin(), pixels.end(), pixels[0]), std::ptrdiff_t(pixels.size()))
            << c.file;
        if (seen.count(c.file)) {
            EXPECT_EQ(seen[c.file], pixels) << c.file;
        }
        seen[c.file] = pixels;
    }
    // Fatal on purpose: operator[] below would insert an empty vector for a missing name, and the
    // comparisons could then pass without a texture.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[L"preset_canvas.qvp"], seen[L"preset_sketch.qvp"]);
    EXPECT_NE(seen[L"preset_canvas.qvp"], seen[L"preset_noise.qvp"]);
    EXPECT_NE(seen[L"preset_sketch.qvp"], seen[L"preset_noise.qvp"]);

    // A folder the program set stays.
    CDovidFolder::SetBrushTexture(L"/elsewhere/");
    NInstallBuiltinBrushTextures();
    EXPECT_EQ(CDovidFolder::GetBrushTexture(), L"/elsewhere/");
    // Puts back the folder found at the start, for the tests that run later in this process.
    CDovidFolder::SetBrushTexture(saved);
}

} // namespace
} // namespace vesk
