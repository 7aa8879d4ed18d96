// The painted tiles of a native document against the open's budget: a document whose layers keep what fits
// opens however many tiles its entries store, and one that does not fit is refused naming what it keeps at
// the least (what the description declares and every painted tile at its layer's depth), the same figure
// whatever room the open had.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/base/open_memory.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/packer.h"
#include "vesk/core/string_convert.h"
#include "vesk/memory/image_memory.h"
#include "vesk/runtime/task.h"

namespace vesk {
namespace {

using test::FillRect;

struct TempDir : vesk_test::TTempDir
{
    TempDir() : TTempDir("kv_budget") {}
    nstring operator/(const std::string& name) const { return utf8_to_nstring(TTempDir::operator/(name)); }
};

struct Doc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
};

constexpr uint64_t kMB = uint64_t(1) << 20;

// The decodes run on one worker while it lives.
struct TOneWorker
{
    TOneWorker() { NSetMaxThread(1); }
    ~TOneWorker() { NSetMaxThread(0); }
    TOneWorker(const TOneWorker&) = delete;
    TOneWorker& operator=(const TOneWorker&) = delete;
};

// What a layer holds: nothing, one colour all over (which the writer stores as whole tiles), or one colour
// with a pixel of a second in each tile, so that every tile is kept.
enum class TPaint { kEmpty, kOneColour, kPainted };

template <class TImage> void Paint(TImage& image, int w, int h, TPaint paint)
{
    using P = typename TImage::P;
    P one, two;
    std::memset(static_cast<void*>(&one), 0x40, sizeof one);
    std::memset(static_cast<void*>(&two), 0x41, sizeof two);
    if (paint == TPaint::kEmpty) return;
    image.Fill(one);
    if (paint == TPaint::kOneColour) return;
    for (int y = 0; y < h; y += 128)
        for (int x = 0; x < w; x += 128)
            FillRect(image, NRECT(x, y, 1, 1), two);
}

void PaintLayer(CDovidLayer& layer, int w, int h, TPaint paint)
{
    switch (layer.Type()) {
    case kLayer64Bpp:
        return Paint(layer.Img64(), w, h, paint);
    case kLayer16Bpp:
        return Paint(layer.Img16(), w, h, paint);
    default:
        return Paint(layer.Img32(), w, h, paint);
    }
}

// A document of w x h whose first layer is an empty colour layer and whose next n layers are of that kind,
// each painted as paint says (with masks: each with a mask of its size painted so, its pixels empty),
// saved as one file or as a description and its companion.
nstring Write(const TempDir& dir, const std::string& name, int w, int h, TLayerType kind, int n, TPaint paint,
              bool qvi, bool masks = false)
{
    const nstring path = dir / (name + (qvi ? ".qvi" : ".qvp"));
    Doc doc;
    doc.e.Initialize(w, h, kLayer32Bpp);
    for (int i = 0; i < n; ++i) {
        CDovidLayer* layer = kind == kLayer64Bpp   ? doc.e.AddLayer64(false, false)
                             : kind == kLayer16Bpp ? doc.e.AddLayer16(false, false, 0)
                                                   : doc.e.AddLayer32(false, false);
        EXPECT_NE(layer, nullptr);
        if (!layer) continue;
        if (!masks) {
            PaintLayer(*layer, w, h, paint);
        } else if (CDovidLayerMask* mask = layer->CreateMask(w, h)) {
            Paint(mask->img, w, h, paint);
        } else {
            ADD_FAILURE() << "no mask";
        }
    }
    CQVISaveInfo info;
    EXPECT_TRUE(qvi ? CDovidFileQVI::Save(&doc.e, path, &info) : CDovidFileQVP::Save(&doc.e, path, &info));
    return path;
}

struct TOpened
{
    bool ok = false;
    bool refused = false;
    uint64_t needed = 0;
    int layers = 0;
};

// The file opened into a fresh document within a budget of that many bytes free.
TOpened Open(const nstring& path, bool qvi, uint64_t available)
{
    COpenBudget budget(available);
    Doc doc;
    CQVIOpenInfo info;
    info.budget = &budget;
    TOpened opened;
    opened.ok = qvi ? CDovidFileQVI::Open(&doc.e, path, &info, nullptr)
                    : CDovidFileQVP::Open(&doc.e, path, nullptr, &info, nullptr);
    EXPECT_EQ(info.memoryRefused, !opened.ok) << info.error;
    opened.refused = budget.Refused();
    opened.needed = budget.Needed();
    opened.layers = doc.e.LayerCount();
    return opened;
}

// What the description of the file declares: the whole need of the file refused on it, in a budget of one
// byte (an empty twin has the same description).
uint64_t Declared(const nstring& emptyTwin, bool qvi)
{
    const TOpened refused = Open(emptyTwin, qvi, 1);
    EXPECT_TRUE(refused.refused);
    return refused.needed;
}

// One layer of 6144 x 3072 at 16, 32 or 64 bits, 1152 tiles, beside its description: painted, it is refused
// in rooms of 24 and 30 MB naming its description, its 1152 tiles and the 390 of its pyramid's levels at its
// own depth's bytes, in either room; filled with one colour (stored as 1152 whole tiles, keeping none) it
// opens in 40 MB, where all its tiles taken at once (36 to 144 MB) would not fit at 32 and 64 bits.
TEST(NativeOpenBudget, APaintedLayerPastTheRoomIsRefusedNamingItsTilesAtItsDepth)
{
    TempDir dir;
    constexpr int kW = 6144, kH = 3072;
    constexpr uint64_t kTiles = 48 * 24;
    // The levels the refresh builds over them, each a quarter of the one above down to one tile:
    // 288 + 72 + 18 + 5 + 2 and five of one.
    constexpr uint64_t kPyramidTiles = 390;
    // A band of the decode ahead of what is kept, and the tile store's runs the bands passed through.
    constexpr uint64_t kOneColourRoom = 40 * kMB;
    const struct
    {
        TLayerType kind;
        uint64_t tileBytes;
        bool qvi;
    } cases[] = {
        {kLayer16Bpp, 128 * 128 * 2, false},
        {kLayer32Bpp, 128 * 128 * 4, false},
        {kLayer64Bpp, 128 * 128 * 8, false},
        {kLayer64Bpp, 128 * 128 * 8, true},
    };
    for (const auto& c : cases) {
        const std::string name =
            std::to_string(c.tileBytes / (128 * 128 / 8)) + (c.qvi ? "-bit qvi" : "-bit");
        SCOPED_TRACE(name);
        const uint64_t declared =
            Declared(Write(dir, name + "-empty", kW, kH, c.kind, 1, TPaint::kEmpty, c.qvi), c.qvi);
        const nstring flat = Write(dir, name + "-flat", kW, kH, c.kind, 1, TPaint::kOneColour, c.qvi);
        const nstring painted = Write(dir, name + "-painted", kW, kH, c.kind, 1, TPaint::kPainted, c.qvi);
        for (const uint64_t room : {24 * kMB, 30 * kMB}) {
            SCOPED_TRACE(room / kMB);
            const TOpened refused = Open(painted, c.qvi, declared + room);
            EXPECT_FALSE(refused.ok);
            EXPECT_TRUE(refused.refused);
            EXPECT_EQ(refused.needed, declared + (kTiles + kPyramidTiles) * c.tileBytes);
        }
        const TOpened one = Open(flat, c.qvi, declared + kOneColourRoom);
        EXPECT_TRUE(one.ok);
        EXPECT_EQ(one.layers, 2);
    }
}

// Three painted colour layers of 2048 x 2048, 16 MB of tiles each and 91 tiles of pyramid levels (or three
// empty ones whose masks are painted, 8 MB each, which keep no pyramid), refused part way in rooms that hold
// one layer or two: the figure is the description and all three layers' tiles, the one being read when the
// room ran out and those after it counted without being kept, and so the same in both rooms; with room for
// all three it opens. What the open grows by is the whole process's heap, which other threads' work moves:
// the room it opens in is far past the need, so that the verdict does not hang on them.
TEST(NativeOpenBudget, ARefusalPartWayNamesTheWholeDocumentWhateverTheRoom)
{
    TempDir dir;
    const struct
    {
        const char* what;
        bool qvi;
        bool masks;
        uint64_t layerBytes;
    } cases[] = {
        {"qvp", false, false, (256 + 91) * 128 * 128 * 4},
        {"qvi", true, false, (256 + 91) * 128 * 128 * 4},
        {"qvp, masks", false, true, 256 * 128 * 128 * 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string(c.masks ? "masks" : "layers");
        const uint64_t declared = Declared(
            Write(dir, name + "-empty", 2048, 2048, kLayer32Bpp, 3, TPaint::kEmpty, c.qvi, c.masks), c.qvi);
        const nstring painted =
            Write(dir, name + "-painted", 2048, 2048, kLayer32Bpp, 3, TPaint::kPainted, c.qvi, c.masks);
        for (const uint64_t room : {c.layerBytes + 4 * kMB, 2 * c.layerBytes + 4 * kMB}) {
            SCOPED_TRACE(room / kMB);
            const TOpened refused = Open(painted, c.qvi, declared + room);
            EXPECT_FALSE(refused.ok);
            EXPECT_EQ(refused.needed, declared + 3 * c.layerBytes);
        }
        const TOpened opened = Open(painted, c.qvi, declared + 6 * c.layerBytes + 200 * kMB);
        EXPECT_TRUE(opened.ok);
        EXPECT_EQ(opened.layers, 4);
    }
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// A document of w x h whose one layer is empty and carries a bitmap material of its size, every pixel
// its own colour, which the writer stores as rows.
nstring WriteMaterial(const TempDir& dir, const std::string& name, int w, int h)
{
    const nstring path = dir / (name + ".qvp");
    Doc doc;
    doc.e.Initialize(w, h, kLayer32Bpp);
    CImage32 image;
    EXPECT_TRUE(image.Resize(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.PixelSet(x, y, TBpp32(uint8_t(x), uint8_t(y), uint8_t(x >> 8), 255));
    doc.e.LayerAt(0)->Overlay().AddImg(image, CDovidLayerOverlayProp(), false);
    CQVISaveInfo info;
    EXPECT_TRUE(CDovidFileQVP::Save(&doc.e, path, &info));
    return path;
}

// Two painted colour layers of 4096 x 4096, one painted 16-bit-a-channel layer, and a bitmap material of
// 4096 x 4096 in rows: refused on the description, part way, and a few MB short of the whole, each names
// one need, whatever the room; in a room a band of decoding past that need the document opens. The need
// then covers what the open takes beyond the tiles kept (the pyramid the refresh builds over them, 44 MB
// here, a material's rows inflated beside its image, 64 MB), never a figure one past what was free. In a
// process of its own under the program's memory policy, whose tile stores the open's count is of: the test
// program's plain heap keeps freed tiles in use.
int NeedsInEveryRoom()
{
    NInitImageMemory();
    // What the open grows by beside what it takes ahead (the records in flight, what the refresh's workers
    // hold and give back) is the process's: one worker decodes, and the room it opens in leaves a band
    // beside the need, so that the verdict does not hang on how busy the machine is.
    const TOneWorker one;
    constexpr uint64_t kBand = 16 * kMB;
    TempDir dir;
    const struct
    {
        const char* what;
        nstring path;
    } cases[] = {
        {"two painted layers", Write(dir, "painted", 4096, 4096, kLayer32Bpp, 2, TPaint::kPainted, false)},
        {"a deep painted layer", Write(dir, "deep", 4096, 4096, kLayer64Bpp, 1, TPaint::kPainted, false)},
        {"a material in rows", WriteMaterial(dir, "material", 4096, 4096)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Refused on the description.
        const TOpened first = Open(c.path, false, kMB);
        EXPECT_TRUE(first.refused);
        const uint64_t need = first.needed;
        EXPECT_GT(need, 64 * kMB);
        for (const uint64_t room : {need / 4, need / 2, need - 6 * kMB}) {
            SCOPED_TRACE(room / kMB);
            const TOpened refused = Open(c.path, false, room);
            EXPECT_FALSE(refused.ok);
            EXPECT_EQ(refused.needed, need) << "the need follows the room";
        }
        const TOpened opened = Open(c.path, false, need + kBand);
        EXPECT_TRUE(opened.ok) << "refused naming " << opened.needed << " past the " << need << " named";
    }
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST(NativeOpenBudget, TheNeedARefusalNamesIsTheSameInEveryRoomAndOpensTheDocument)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(NeedsInEveryRoom()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// A description and its companion of 2048 x 2048: an empty colour layer, a second painted as paint says
// stored as a tile block, and a third of one colour whose pixels are stored in the row layout, as older
// writers stored them (the companion written again entry by entry, the third element made to say so).
nstring WriteRowsAfter(const TempDir& dir, const std::string& name, TPaint paint)
{
    constexpr int kSide = 2048;
    const nstring qvi = dir / (name + ".qvi");
    const nstring bin = dir / (name + ".qvibin");
    Doc doc;
    doc.e.Initialize(kSide, kSide, kLayer32Bpp);
    CDovidLayer* painted = doc.e.AddLayer32(false, false);
    CDovidLayer* rows = doc.e.AddLayer32(false, false);
    EXPECT_TRUE(painted && rows);
    if (!painted || !rows) return qvi;
    PaintLayer(*painted, kSide, kSide, paint);
    rows->Img32().Fill(TBpp32(40, 80, 120, 255));
    CQVISaveInfo info;
    EXPECT_TRUE(CDovidFileQVI::Save(&doc.e, qvi, &info));
    CPackerEncode container;
    EXPECT_TRUE(container.Open(bin));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(CDovidFileQVI::SaveLayerBinary(
            container, i == 2 ? CDovidFileQVI::kBinRows : CDovidFileQVI::kBinTiles,
            CDovidFileQVI::LayerImageEntry(i), doc.e.LayerAt(i), &info));
    EXPECT_TRUE(container.Save());
    std::stringstream read;
    read << std::ifstream(nstring_to_utf8(qvi)).rdbuf();
    std::string text = read.str();
    size_t at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; ++i)
        at = text.find("<Layer ", at + 1);
    const size_t kind = at == std::string::npos ? at : text.find("binType=\"2\"", at);
    EXPECT_NE(kind, std::string::npos);
    if (kind != std::string::npos) text.replace(kind, 11, "binType=\"1\"");
    std::ofstream(nstring_to_utf8(qvi), std::ios::trunc) << text;
    return qvi;
}

// A layer whose row layout is inflated whole after a painted layer was read needs its rows beside what
// that layer kept (its tiles and their pyramid, 256 + 91 tiles of 64 KiB): the need a refusal names grows by
// all the painted layer keeps over the same document whose second layer is empty, and the document opens
// in a room of that need and a band. In a process of its own under the program's memory policy, as above.
int RowsBesideWhatWasKept()
{
    NInitImageMemory();
    const TOneWorker one;
    TempDir dir;
    const nstring empty = WriteRowsAfter(dir, "rows-after-empty", TPaint::kEmpty);
    const nstring painted = WriteRowsAfter(dir, "rows-after-painted", TPaint::kPainted);
    const TOpened emptyRefused = Open(empty, true, 4 * kMB);
    const TOpened paintedRefused = Open(painted, true, 4 * kMB);
    EXPECT_TRUE(emptyRefused.refused);
    EXPECT_TRUE(paintedRefused.refused);
    // The rows alone are more than the first layer's tiles or the empty document's need.
    const uint64_t rowBytes = 2048 * uint64_t(4 + CDovidFileQVI::RowLayoutBytes(2048, 32));
    EXPECT_GT(emptyRefused.needed, rowBytes);
    EXPECT_EQ(paintedRefused.needed - emptyRefused.needed, uint64_t(256 + 91) * 128 * 128 * 4);
    // Refused part way, in the painted layer's rows, the same.
    EXPECT_EQ(Open(painted, true, emptyRefused.needed).needed, paintedRefused.needed);
    // A band of decoding beside the need, as above.
    const TOpened opened = Open(painted, true, paintedRefused.needed + 16 * kMB);
    EXPECT_TRUE(opened.ok) << "refused naming " << opened.needed << " past the " << paintedRefused.needed;
    EXPECT_EQ(opened.layers, 3);
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST(NativeOpenBudget, ARowLayoutIsCountedBesideWhatTheLayersBeforeItKept)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(RowsBesideWhatWasKept()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vesk
