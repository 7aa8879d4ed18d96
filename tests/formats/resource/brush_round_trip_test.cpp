// Random brushes of every kind, with the unified layers enabled in every pattern, through each file that
// holds brushes: the brush list, a QVB file with its tip and texture images, and a native document's pen
// strokes. What comes back equals what was saved, field by field, and every image lands under its own name.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/brush/brush_list_item.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/stroke_engine.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvi_options.h"
#include "formats/resource/brush_list_file.h"
#include "formats/resource/brush_xml.h"
#include "tests/formats/resource/brush_random.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Aliased kinds are written as pens and read back as pens by design.
bool Aliased(int kind)
{
    return kind == kBrushDot || kind == kBrushStamp || kind == kBrushLiquify;
}

// Brushes of every stored kind; the unified kind once per pattern of enabled layers, none enabled too.
std::vector<CBrushInfo> Brushes(uint32_t seed)
{
    test::CRandomBrush random(seed);
    std::vector<CBrushInfo> out;
    for (int kind = 0; kind < kBrushTypeCount; ++kind) {
        if (Aliased(kind)) continue;
        if (kind != kBrushUnified) {
            out.push_back(random.Make(kind, 1));
            continue;
        }
        for (int layers = 0; layers < 8; ++layers)
            out.push_back(random.Make(kind, layers));
    }
    return out;
}

constexpr uint32_t kSeeds = 6;
// Each QVB export is a safe save, forced to storage: fewer seeds keep the test short.
constexpr uint32_t kQvbSeeds = 2;

std::string Load(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void Store(const fs::path& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

TEST(BrushRoundTrip, RandomBrushesComeBackWholeFromTheBrushList)
{
    vesk_test::TTempDir dir("kv_brushtrip");
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<CBrushListItem> items;
        for (const CBrushInfo& b : Brushes(seed))
            items.emplace_back(b);
        std::vector<CBrushListGroup> groups;
        for (int i = 0; i < 6; ++i)
            groups.emplace_back(i % 2 == 0, L"g" + std::to_wstring(i));
        const nstring path = utf8_to_nstring(dir / "BrushNew.xml");
        ASSERT_TRUE(CDovidFileBrush::SaveList(path, items, groups, 0, 0));
        std::vector<CBrushListItem> read;
        std::vector<CBrushListGroup> readGroups;
        int index = 0, scroll = 0;
        ASSERT_TRUE(CDovidFileBrush::OpenList(path, read, readGroups, index, scroll));
        ASSERT_EQ(read.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE("brush " + std::to_string(i) + " kind " + std::to_string(items[i].brush.type));
            test::ExpectSameBrush(read[i].brush, items[i].brush, true, true);
        }
    }
}

// Every tip and texture name of the brush, with bytes of its own, in the source folders.
void StoreImages(const CBrushInfo& b, const fs::path& tips, const fs::path& textures)
{
    fs::create_directories(tips);
    fs::create_directories(textures);
    for (const CBrushUnifiedStroke& s : b.unified.strokes) {
        for (const CBrushUnifiedTip& t : s.tips)
            if (!t.file.empty()) Store(tips / unicode_to_utf8(t.file), "tip " + unicode_to_utf8(t.file));
        if (!s.textureFile.empty())
            Store(textures / unicode_to_utf8(s.textureFile), "texture " + unicode_to_utf8(s.textureFile));
    }
}

TEST(BrushRoundTrip, RandomBrushesComeBackWholeFromQvbFilesWithTheirOwnImages)
{
    vesk_test::TTempDir dir("kv_brushtrip");
    for (uint32_t seed = 1; seed <= kQvbSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<CBrushInfo> brushes = Brushes(seed);
        for (size_t i = 0; i < brushes.size(); ++i) {
            const CBrushInfo& b = brushes[i];
            SCOPED_TRACE("brush " + std::to_string(i) + " kind " + std::to_string(b.type));
            const fs::path base = fs::path(dir / ("s" + std::to_string(seed) + "_" + std::to_string(i)));
            StoreImages(b, base / "src_tips", base / "src_textures");
            fs::create_directories(base / "dst_tips");
            fs::create_directories(base / "dst_textures");
            const nstring file = utf8_to_nstring((base / "brush.qvb").string());
            ASSERT_TRUE(CDovidFileQVB::Export(file, b, utf8_to_nstring((base / "src_tips").string() + "/"),
                                              utf8_to_nstring((base / "src_textures").string() + "/")));
            CBrushInfo r;
            ASSERT_TRUE(CDovidFileQVB::Import(file, r, utf8_to_nstring((base / "dst_tips").string() + "/"),
                                              utf8_to_nstring((base / "dst_textures").string() + "/")));
            test::ExpectSameBrush(r, b, true, false);

            // Each layer the file carries installs its own images: the bytes under a tip's name are that
            // tip's.
            const int layers = b.IsUnified() ? CBrushUnified::StrokeLayerNum : 1;
            for (int k = 0; k < layers; ++k) {
                const CBrushUnifiedStroke& s = r.unified.strokes[k];
                for (const CBrushUnifiedTip& t : s.tips) {
                    if (t.file.empty() || (b.IsUnified() && !t.TypeBmp()) || !b.UseBitmapFile()) continue;
                    const std::string name = unicode_to_utf8(t.file);
                    EXPECT_EQ(Load(base / "dst_tips" / name), "tip " + name) << "layer " << k;
                }
                if (b.UseTextureFile() && s.textureEnabled && !s.textureFile.empty()) {
                    const std::string name = unicode_to_utf8(s.textureFile);
                    EXPECT_EQ(Load(base / "dst_textures" / name), "texture " + name) << "layer " << k;
                }
            }
        }
    }
}

struct TDoc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
};

TEST(BrushRoundTrip, RandomBrushesComeBackWholeFromADocumentsPenStrokes)
{
    vesk_test::TTempDir dir("kv_brushtrip");
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TDoc src;
        src.e.Initialize(120, 80);
        CDovidLayer* pen = src.e.AddLayerPen(false, false);
        ASSERT_NE(pen, nullptr);
        std::vector<CBrushInfo> brushes = Brushes(seed);
        for (CBrushInfo& brush : brushes) {
            CDovidBrush recorder;
            recorder.SetType(brush.Type());
            CBrushStroke stroke;
            stroke.SetInfo(&brush);
            stroke.stroke.points = {CStrokePoint(1, 2, 1), CStrokePoint(30, 40, 0.5)};
            pen->Pen().Add(stroke, recorder, CDovidBrushUpdateInfo(brush));
        }
        ASSERT_EQ(pen->Pen().Num(), int(brushes.size()));
        const nstring path = utf8_to_nstring(dir / "pen.qvi");
        CQVISaveInfo save;
        ASSERT_TRUE(CDovidFileQVI::Save(&src.e, path, &save));

        TDoc dst;
        CQVIOpenInfo open;
        ASSERT_TRUE(CDovidFileQVI::Open(&dst.e, path, &open)) << open.error;
        const CDovidLayer* read = nullptr;
        for (int i = 0; i < dst.e.LayerCount(); ++i)
            if (dst.e.LayerAt(i)->Type() == kLayerPen) read = dst.e.LayerAt(i);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->Pen().Num(), pen->Pen().Num());
        for (int i = 0; i < pen->Pen().Num(); ++i) {
            SCOPED_TRACE("stroke " + std::to_string(i) + " kind " + std::to_string(brushes[size_t(i)].type));
            // Strokes keep neither the name nor the group.
            test::ExpectSameBrush(read->Pen().Object(i).brush, pen->Pen().Object(i).brush, false, false);
        }
    }
}

} // namespace
} // namespace vesk
