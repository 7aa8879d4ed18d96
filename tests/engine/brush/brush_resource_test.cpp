/*
 * Loads brush textures and tips from a temporary folder tree and checks both the images held by
 * CDovidBrushResource and the pointers it puts into the brush's stroke layers. The fixture
 * redirects the brush folders, which are shared static settings, and restores them afterwards.
 * Tests write tiny images whose width or pixel value identifies the file that was read. Document
 * files go through an in-memory reader, which must be registered before such a load can succeed.
 */
#include "engine/brush/brush_resource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QtGui/QImage>

#include "engine/base/data_folder.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

// A brush-document reader that serves any ".qvp" name from memory: layer i of every document is a
// (i + 2) x 3 opaque black image, the document has three layers, and its texture is 4 x 4 of 77.
class TFakeReader : public CBrushDocumentReader
{
public:
    // Paths in call order. The open methods all add to it, so a test can check the folder that was
    // chosen and also how many calls a load made.
    std::vector<nstring> opened;

    bool OpenInfo(const nstring& path, int* layerCount) override
    {
        opened.push_back(path);
        // The count is optional for the caller, so a null pointer is skipped.
        if (layerCount) *layerCount = 3;
        return true;
    }
    bool OpenLayer(const nstring& path, int layer, CImage32* image, int* layerCount) override
    {
        opened.push_back(path);
        // The path is recorded before this check, so a request for a bad layer still shows up in
        // the list.
        if (layer < 0 || layer >= 3) return false;
        // The width gives away the layer: layer 0 is 2 wide, layer 1 is 3 and layer 2 is 4.
        image->Resize(layer + 2, 3);
        image->Fill(TBpp32::FromWord(0xFF000000));
        if (layerCount) *layerCount = 3;
        return true;
    }
    bool OpenMaterial(const nstring& path, TBrushType, CStrokeMaterialMulti* set) override
    {
        opened.push_back(path);
        CImage32 image(5, 5);
        return set->Set(image, path, 0, 0);
    }
    bool OpenTexture(const nstring& path, CImage8* texture) override
    {
        opened.push_back(path);
        texture->Resize(4, 4);
        texture->Fill(TBpp8(77));
        return true;
    }
};

// GoogleTest builds a new fixture object for each test, so the temporary folder, the brush and the
// resource are not carried over. The folder settings and the document reader are static and need
// the explicit restore in TearDown.
class BrushResource : public ::testing::Test
{
protected:
    vesk_test::TTempDir dir{"brush_resource"};
    nstring savedBitmap, savedTexture, savedBitmapSecure;
    CBrushInfo brush;
    CDovidBrushResource res;

    void SetUp() override
    {
        // The old settings must be read before the setters below replace them, or TearDown would
        // restore the temporary paths.
        savedBitmap = CDovidFolder::GetBrushBitmap();
        savedTexture = CDovidFolder::GetBrushTexture();
        savedBitmapSecure = CDovidFolder::GetBrushBitmapSecure();
        std::filesystem::create_directory(dir / "tips");
        std::filesystem::create_directory(dir / "textures");
        std::filesystem::create_directory(dir / "secure");
        CDovidFolder::SetBrushBitmap(Folder("tips"));
        CDovidFolder::SetBrushTexture(Folder("textures"));
        CDovidFolder::SetBrushBitmapSecure(Folder("secure"));
        brush.SetUnified();
    }
    void TearDown() override
    {
        CDovidFolder::SetBrushBitmap(savedBitmap);
        CDovidFolder::SetBrushTexture(savedTexture);
        CDovidFolder::SetBrushBitmapSecure(savedBitmapSecure);
        // The registered readers are local variables of the tests and are already destroyed here.
        // Clearing the pointer keeps a later test from calling into one of them.
        CDovidBrushResource::SetDocumentReader(nullptr);
    }

    // Ends in a slash, so tests can append a file name to get the full path they expect.
    nstring Folder(const std::string& name) const { return to_nstring(dir / name) + L"/"; }

    // Writes an image of the given pixels (one row) as a file in a sub-folder.
    void Write(const std::string& path, const std::vector<uint32_t>& argb, const char* format = "PNG")
    {
        // The values are 0xAARRGGBB without premultiplied alpha, so 0x80000000 is black at about
        // half opacity.
        QImage image(int(argb.size()), 1, QImage::Format_ARGB32);
        for (size_t i = 0; i < argb.size(); ++i)
            image.setPixel(int(i), 0, argb[i]);
        // A fatal assertion in a helper returns from the helper alone: a failed save marks the
        // test as failed, but the test body runs on.
        ASSERT_TRUE(image.save(QString::fromStdString(dir / path), format));
    }

    // Turns tip i of a layer into a bitmap tip with the given file name. The list grows when
    // needed but is not shortened, so tips set earlier stay in place.
    CBrushUnifiedTip& Tip(int layer, size_t i, const std::wstring& file)
    {
        CBrushUnifiedStroke& s = brush.unified.strokes[layer];
        if (s.tips.size() <= i) s.tips.resize(i + 1);
        s.tips[i].SetType(CBrushUnifiedTip::kTypeBmp);
        s.tips[i].SetFile(file);
        return s.tips[i];
    }
};

TEST_F(BrushResource, PngTextureBecomesDensities)
{
    // Density is darkness weighted by alpha: opaque white gives 0, opaque black 255, and black
    // with alpha 0x80 gives 128.
    Write("textures/paper.png", {0xFFFFFFFF, 0xFF000000, 0x80000000});
    brush.unified.strokes[0].textureFile = L"paper.png";
    ASSERT_TRUE(res.LoadBrushTextureUnified(&brush, 0));
    const CImage8& t = res.Texture(0);
    ASSERT_EQ(t.Width(), 3);
    EXPECT_EQ(t.PixelAddress(0, 0)[0], 0);
    EXPECT_EQ(t.PixelAddress(1, 0)[0], 255);
    EXPECT_EQ(t.PixelAddress(2, 0)[0], 128);
    const CBrushUnifiedStroke& s = brush.unified.strokes[0];
    // Addresses are compared, not pixels: the layer points at images owned by the resource, so the
    // resource has to outlive the brush's use of them.
    EXPECT_EQ(s.Texture(), &res.Texture(0));
    EXPECT_EQ(s.Texture2(), &res.Texture2(0));
    EXPECT_EQ(s.Texture2Inv(), &res.Texture2Inv(0));
}

TEST_F(BrushResource, TextureKindsByExtension)
{
    // The file really exists, so the missing texture below is due to its extension and not to a
    // failed open.
    Write("textures/photo.jpg", {0xFF000000}, "JPG");
    CBrushUnifiedStroke& s = brush.unified.strokes[0];
    // Only ".png" and ".qvp" textures are read: a JPEG leaves no texture and succeeds.
    s.textureFile = L"photo.jpg";
    EXPECT_TRUE(res.LoadBrushTextureUnified(&brush, 0));
    EXPECT_EQ(s.Texture(), nullptr);
    // The layer gets no pointer, yet the resource's own image is not empty: it is 32 wide with the
    // middle value 128 at the sampled pixel.
    EXPECT_EQ(res.Texture(0).Width(), 32);
    EXPECT_EQ(res.Texture(0).PixelAddress(5, 5)[0], 128);
    // A missing PNG fails and leaves the layer without a texture.
    s.textureFile = L"gone.png";
    EXPECT_FALSE(res.LoadBrushTextureUnified(&brush, 0));
    EXPECT_EQ(s.Texture(), nullptr);
    // A ".qvp" without a registered reader fails cleanly; with one it is read through it.
    s.textureFile = L"cloth.QVP";
    // The upper-case extension is recognised as well, and the name reaches the reader with its
    // case unchanged.
    EXPECT_FALSE(res.LoadBrushTextureUnified(&brush, 0));
    TFakeReader reader;
    CDovidBrushResource::SetDocumentReader(&reader);
    EXPECT_TRUE(res.LoadBrushTextureUnified(&brush, 0));
    ASSERT_EQ(reader.opened.size(), 1u);
    EXPECT_EQ(reader.opened[0], Folder("textures") + L"cloth.QVP");
    EXPECT_EQ(s.Texture(), &res.Texture(0));
    EXPECT_EQ(res.Texture(0).PixelAddress(1, 1)[0], 77);
}

TEST_F(BrushResource, NamesFromTheRecordStayInsideTheirFolder)
{
    // The parent of the texture folder holds a file of the same plain name as one inside it.
    Write("paper.png", {0xFF000000});
    // White here and black in the parent folder: a density of 0 means the inner file was read, 255
    // would mean the outer one.
    Write("textures/paper.png", {0xFFFFFFFF});
    Write("evil.png", {0xFF000000});
    CBrushUnifiedStroke& s = brush.unified.strokes[0];
    s.textureFile = L"../paper.png";
    ASSERT_TRUE(res.LoadBrushTexturePNG(&brush, 0));
    EXPECT_EQ(res.Texture(0).PixelAddress(0, 0)[0], 0);
    // Backslashes count as separators too. The name shrinks to evil.png, which exists in the
    // parent but not in the texture folder, so the load fails.
    s.textureFile = L"..\\..\\evil.png";
    EXPECT_FALSE(res.LoadBrushTexturePNG(&brush, 0));
    s.textureFile = L"..";
    EXPECT_FALSE(res.LoadBrushTexturePNG(&brush, 0));

    struct TCase
    {
        std::wstring in;
        nstring out;
    };
    // The part after the last separator of either kind is kept. Nothing remains of a name ending
    // in a separator, and the special names for the current and parent folder also become empty.
    const TCase cases[] = {{L"a.png", L"a.png"},
                           {L"/etc/a.png", L"a.png"},
                           {L"x/../../a.png", L"a.png"},
                           {L"c:\\dir\\a.png", L"a.png"},
                           {L"dir/", L""},
                           {L"..", L""},
                           {L".", L""}};
    for (const TCase& c : cases)
        EXPECT_EQ(CDovidBrushResource::PlainName(c.in), c.out);
}

TEST_F(BrushResource, BitmapTipsFillTheirSlots)
{
    Write("tips/one.png", {0xFF000000, 0xFF000000});
    Tip(0, 0, L"one.png");
    Tip(0, 1, L"missing.png");
    Tip(0, 2, L"");
    brush.unified.strokes[0].tips.resize(4); // tip 3 stays a circle tip
    // One missing file makes the result false, but the other tips are still loaded, as the slots
    // below show.
    EXPECT_FALSE(res.LoadBrushTipUnified(&brush, 0));
    // Refers to the resource's own set, which later loads refill in place, so the checks after a
    // reload see the new contents.
    const CStrokeMaterialMulti& set = res.Material(0);
    EXPECT_EQ(brush.unified.strokes[0].Material(), &set);
    ASSERT_NE(set.Slot(0), nullptr);
    EXPECT_EQ(set.Slot(0)->Width(), 2);
    EXPECT_EQ(set.Slot(0)->fileName, Folder("tips") + L"one.png");
    EXPECT_EQ(set.Slot(1), nullptr);
    ASSERT_NE(set.Slot(2), nullptr); // an empty name gives an empty image
    EXPECT_EQ(set.Slot(3), nullptr);

    // With every file there the load succeeds, and a reload first drops the previous brush's tips.
    Write("tips/missing.png", {0xFF000000});
    EXPECT_TRUE(res.LoadBrushTipUnified(&brush, 0));
    EXPECT_NE(set.Slot(1), nullptr);
    brush.unified.strokes[0].tips.resize(1);
    EXPECT_TRUE(res.LoadBrushTipUnified(&brush, 0));
    EXPECT_EQ(set.Slot(1), nullptr);
}

// Bitmap files serve as tips of both brush generations without a registered bitmap reader.
TEST_F(BrushResource, BmpTipsOpenWithoutARegisteredReader)
{
    Write("tips/dot.bmp", {0xFF000000, 0xFFFFFFFF, 0xFF804020}, "BMP");
    Tip(0, 0, L"dot.bmp");
    ASSERT_TRUE(res.LoadBrushTipUnified(&brush, 0));
    const CStrokeMaterial* slot = res.Material(0).Slot(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->Width(), 3);
    EXPECT_EQ(slot->fileName, Folder("tips") + L"dot.bmp");
    // Black becomes full density and white none, the same rule as for PNG textures.
    EXPECT_EQ(slot->density.PixelAddress(0, 0)[0], 255);
    EXPECT_EQ(slot->density.PixelAddress(1, 0)[0], 0);

    CBrushInfo older;
    older.SetBitmap();
    older.unified.strokes[0].tips.resize(1);
    older.unified.strokes[0].tips[0].SetType(CBrushUnifiedTip::kTypeBmp);
    older.unified.strokes[0].tips[0].SetFile(L"dot.bmp");
    // LoadBrushFiles2 is meant for a brush that takes its tip from a file, so this condition is
    // settled first.
    ASSERT_TRUE(older.UseBitmapFile());
    EXPECT_TRUE(res.LoadBrushFiles2(&older));
    ASSERT_NE(res.Material(0).Slot(0), nullptr);
    EXPECT_EQ(res.Material(0).Slot(0)->Width(), 3);
}

TEST_F(BrushResource, DocumentTipsAndTheSecureFolder)
{
    CBrushUnifiedTip& tip = Tip(0, 0, L"sheet.qvp");
    // Layer 1 of the in-memory document is 1 + 2 = 3 pixels wide, which the width check at the end
    // relies on.
    tip.layerIndex = 1;
    EXPECT_FALSE(res.LoadBrushTipUnified(&brush, 0)); // no reader
    TFakeReader reader;
    CDovidBrushResource::SetDocumentReader(&reader);
    brush.SetSecure(true);
    ASSERT_TRUE(res.LoadBrushTipUnified(&brush, 0));
    // A single call has to deliver both the pixels and the layer count; a separate query for the
    // count would make this 2.
    ASSERT_EQ(reader.opened.size(), 1u);
    EXPECT_EQ(reader.opened[0], Folder("secure") + L"sheet.qvp");
    EXPECT_EQ(tip.layerCount, 3);
    ASSERT_NE(res.Material(0).Slot(0), nullptr);
    EXPECT_EQ(res.Material(0).Slot(0)->Width(), 3);
    EXPECT_EQ(res.Material(0).Slot(0)->layerIndex, 1);
}

TEST_F(BrushResource, DisabledLayersAreLeftOrCleared)
{
    Write("tips/one.png", {0xFF000000});
    Write("textures/paper.png", {0xFF000000});
    for (int k = 0; k < 3; ++k) {
        // Layer 1 alone is disabled. Its files exist like those of its neighbours, so the flag is
        // what makes the difference.
        brush.unified.strokes[k].SetEnabled(k != 1);
        Tip(k, 0, L"one.png");
        brush.unified.strokes[k].textureFile = L"paper.png";
    }
    CStrokeMaterialMulti own;
    CImage8 t(2, 2), t2(2, 2), t2Inv(2, 2);
    CBrushUnifiedStroke& off = brush.unified.strokes[1];
    // Recognisable pointers to local objects, so that a layer left untouched can be told from one
    // that was cleared or reloaded.
    off.SetMaterial(&own);
    off.SetTexture(&t, &t2, &t2Inv);
    // This load skips the disabled layer and keeps its pointers, while layer 2 receives the set
    // and texture with its own index.
    EXPECT_TRUE(res.LoadBrushFilesNew(&brush, true));
    EXPECT_EQ(off.Material(), &own);
    EXPECT_EQ(off.Texture(), &t);
    EXPECT_EQ(brush.unified.strokes[2].Material(), &res.Material(2));
    EXPECT_EQ(brush.unified.strokes[2].Texture(), &res.Texture(2));
    // Loading the textures of the whole brush clears the disabled layer's.
    EXPECT_TRUE(res.LoadBrushTextureUnified(&brush));
    EXPECT_EQ(off.Texture(), nullptr);
    EXPECT_EQ(brush.unified.strokes[0].Texture(), &res.Texture(0));
}

TEST_F(BrushResource, OlderBrushLoadsItsTipIntoSetZero)
{
    Write("tips/old.png", {0xFF000000, 0xFF000000, 0xFF000000});
    brush.SetBitmap();
    Tip(0, 0, L"old.png");
    ASSERT_TRUE(brush.UseBitmapFile());
    EXPECT_TRUE(res.LoadBrushFiles2(&brush));
    EXPECT_EQ(brush.unified.strokes[0].Material(), &res.Material(0));
    ASSERT_NE(res.Material(0).Slot(0), nullptr);
    EXPECT_EQ(res.Material(0).Slot(0)->Width(), 3);
    // After a failed load slot 0 holds an image 1 pixel wide instead of the 3-pixel tip, so a
    // brush cannot go on painting with the earlier file.
    Tip(0, 0, L"none.png");
    EXPECT_FALSE(res.LoadBrushFiles2(&brush));
    EXPECT_EQ(res.Material(0).Slot(0)->Width(), 1); // the previous tip is gone
}

} // namespace
