// Filter programs run on the layers of a document: depths and lane widths of the transfers, sparse tiles
// and their counts, inputs around the work layer, the selection, engine colours, groups and block
// results, the kernels' parameter words, refusals and cancellation.
#include "kfl/run/filter_run.h"

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "kfl/back/finish.h"
#include "kfl/ir/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using namespace vesk;
using kfl_binary::TileReference;

// A null result from CompileScript becomes an exception that carries the script text, so callers
// may dereference what they get without a check.
std::unique_ptr<kfl::KFLBinary> Compile(const std::string& script)
{
    auto p = kfl::CompileScript(script, {}, nullptr);
    if (!p) throw std::runtime_error("does not compile: " + script);
    return p;
}

// A document of raster layers, bottom first, with a view over it.
struct TDoc
{
    // Declaration order matters: param must exist before e is built from it, and view comes last
    // so that it is destroyed before the engine it points to.
    CDovidEngineParam param;
    CDovidEngine e{param};
    std::unique_ptr<CDovidView> view;

    // The ID is the layer count after the insertion, so the layer at index 0 has ID 1. The table
    // keeps ownership of the returned layer, and parent indices are refreshed after each
    // insertion.
    CDovidLayer* Add(TLayerType type, int w, int h)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->SetID(e.LayerCount());
        l->SetType(type);
        l->Resize(w, h);
        e.LayerTable().UpdateLayerParentIndex();
        return l;
    }
    CDovidView* View()
    {
        // Made on the first call and then reused; the tests add all their layers before they ask
        // for it.
        if (!view) view = std::make_unique<CDovidView>(&e);
        return view.get();
    }
};

// Holds the address of the layer's own image, not a copy, so a run with this reference as its
// target changes the layer in place.
TileReference Ref(CDovidLayer* l)
{
    return l->Is64Bpp() ? TileReference{TileReference::Image64, &l->Img64()}
                        : TileReference{TileReference::Image32, &l->Img32()};
}

// Runs the program on layer index with its inputs read around it.
bool RunOn(TDoc& doc, kfl::KFLFacade<kfl_runtime_metal::MetalBackend>& facade, kfl::KFLBinary& p, int index,
           CFilterInfo* info = nullptr)
{
    // A new builder for each call reads the document as it stands now, so a second call takes the
    // first one's output as its input.
    kfl::InputTilesBuilder builder(doc.View());
    builder.BuildInputTiles(p, index);
    TileReference target = Ref(doc.e.LayerAt(index));
    return kfl::DoFilterKFL(facade, p, builder.tiles, target, info);
}

// Arguments go blue, green, red, alpha. Pixel (2, 1) is 21, 22, 5, 202: the channels differ, so a
// swapped pair would show. On the 8 x 8 case no channel exceeds 207, so the casts do not wrap.
TBpp32 Pattern32(int x, int y)
{
    return TBpp32(uint8_t(10 * x + 1), uint8_t(20 * y + 2), uint8_t(x * y + 3), uint8_t(200 + x));
}
// The values need both bytes of a channel, so losing the low byte is visible. At (7, 7) they are
// 7007, 14009, 14711 and 60007, all within 16 bits.
TBpp64 Pattern64(int x, int y)
{
    return TBpp64(uint16_t(1000 * x + 7), uint16_t(2000 * y + 9), uint16_t(300 * x * y + 11),
                  uint16_t(60000 + x));
}

// The name result_u8 selects the 8-bit lanes. Alpha passes through unchanged, and running the
// program twice gives back the original 8-bit pixels.
const char* const kInvertU8 =
    "def result_u8 |x, y| {\n let c = input_u8(x, y)\n u8[255 - c.x, 255 - c.y, 255 - c.z, c.w] }\n";
const char* const kInvertU16 = "def result_u16 |x, y| {\n let c = input_u16(x, y)\n"
                               " u16[65535 - c.x, 65535 - c.y, 65535 - c.z, c.w] }\n";

TEST(KflFilterRun, InvertReadsAndWritesEveryDepthAtEitherLaneWidth)
{
    // Layer depth and lane width are independent: type is how the layer stores its pixels, wide is
    // whether the script reads and writes u16. The four cases below are the full cross of the two.
    struct TCase
    {
        TLayerType type;
        bool wide;
        int w, h;
    };
    for (const TCase& c : {TCase{kLayer32Bpp, false, 3, 2}, TCase{kLayer32Bpp, true, 8, 8},
                           TCase{kLayer64Bpp, false, 8, 8}, TCase{kLayer64Bpp, true, 3, 2}}) {
        SCOPED_TRACE(testing::Message() << "64-bit " << (c.type == kLayer64Bpp) << " u16 " << c.wide);
        TDoc doc;
        CDovidLayer* l = doc.Add(c.type, c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                if (c.type == kLayer64Bpp)
                    l->Img64().PixelSetDA(x, y, Pattern64(x, y), 0xffff);
                else
                    l->Img32().PixelSet(x, y, Pattern32(x, y));
            }
        auto p = Compile(c.wide ? kInvertU16 : kInvertU8);
        kfl::KFLFacade<kfl_runtime_metal::MetalBackend> facade;
        ASSERT_TRUE(RunOn(doc, facade, *p, 0));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                if (c.type == kLayer32Bpp) {
                    // Read as u16 each channel is c * 257, whose inverse narrows back to 255 - c.
                    const TBpp32 s = Pattern32(x, y);
                    // For example, a channel of 10 is read as 2570, inverted to 62965, which is
                    // 245 * 257, and stored as 245.
                    const TBpp32 want(255 - s.b, 255 - s.g, 255 - s.r, s.a);
                    EXPECT_EQ(l->Img32().PixelGet(x, y).Word(), want.Word()) << x << "," << y;
                } else {
                    // Blue at (1, 0) is 1007. With u16 lanes it becomes 64528. With u8 lanes only
                    // its high byte 3 is read, inverted to 252 and widened to 64764, so the two
                    // widths give different results here.
                    const TBpp64 s = Pattern64(x, y);
                    // Read as u8 only the high byte takes part, widened again by 257 on the way back.
                    const TBpp64 want =
                        c.wide
                            ? TBpp64(65535 - s.b, 65535 - s.g, 65535 - s.r, s.a)
                            : Bpp64(TBpp32(255 - (s.b >> 8), 255 - (s.g >> 8), 255 - (s.r >> 8), s.a >> 8));
                    const TBpp64 got = l->Img64().PixelGet(x, y);
                    // Compares the four 16-bit channels at once; the message names only blue.
                    EXPECT_EQ(std::memcmp(&got, &want, 8), 0) << x << "," << y << " got " << got.b;
                }
            }
        // Zero is allowed because a run this small can take less than the clock resolves.
        EXPECT_GE(facade.prepareMs, 0);
        EXPECT_GE(facade.kernelMs, 0);
        EXPECT_GE(facade.downloadMs, 0);
    }
}

// Tiles whose pixels keep their values are left as they were: absent ones stay absent and no count moves.
TEST(KflFilterRun, OnlyChangedTilesAreWrittenAndCounted)
{
    TDoc doc;
    // This size makes three tile columns, so tile (x, y) has index y * 3 + x in editCounts and
    // tiles: index 3 is tile (0, 1).
    CDovidLayer* l = doc.Add(kLayer32Bpp, 300, 140);
    CImageTile32& img = l->Img32();
    img.PixelSet(5, 5, TBpp32(1, 2, 3, 255));     // tile (0, 0): red goes to 0
    img.PixelSet(130, 5, TBpp32(1, 2, 0, 255));   // tile (1, 0): red already 0
    img.SetTileColor(2, 0, TBpp32(4, 5, 0, 255)); // absent, uniform without red
    img.SetTileColor(0, 1, TBpp32(4, 5, 6, 255)); // absent, uniform with red
    // Copied after the setup, since the writes above may move the counts themselves.
    const std::vector<uint64_t> before = img.editCounts;
    auto p = Compile("def result_u8 |x, y| {\n let c = input_u8(x, y)\n u8[c.x, c.y, 0, c.w] }\n");
    kfl::KFLFacade<kfl_runtime_metal::MetalBackend> facade;
    ASSERT_TRUE(RunOn(doc, facade, *p, 0));

    // Only takes GetTile's colour output; the checks look at the returned pointer, which is null
    // for an absent tile.
    TBpp32 u;
    EXPECT_GT(img.editCounts[0], before[0]);
    EXPECT_EQ(img.PixelGet(5, 5).Word(), TBpp32(1, 2, 0, 255).Word());
    EXPECT_EQ(img.editCounts[1], before[1]);
    EXPECT_EQ(img.GetTile(2, 0, &u), nullptr);
    EXPECT_EQ(img.editCounts[2], before[2]);
    // Clearing red changes this tile's uniform colour, so the write has to turn the absent tile
    // into a present one.
    EXPECT_NE(img.GetTile(0, 1, &u), nullptr);
    EXPECT_GT(img.editCounts[3], before[3]);
    // Row 139 is the last of the image, so this also checks that a tile cut off by the lower edge
    // is filled to its end.
    EXPECT_EQ(img.PixelGet(10, 139).Word(), TBpp32(4, 5, 0, 255).Word());
    // The remaining tiles were never set and read as zeros. Their red is 0 already, so they must
    // stay absent with their counts unmoved.
    for (int i = 4; i < img.tileCount; ++i) {
        EXPECT_EQ(img.tiles[i], nullptr) << i;
        EXPECT_EQ(img.editCounts[size_t(i)], before[size_t(i)]) << i;
    }
}

// With pageable image memory every pixel access outside a pixel lock fails, so this proves the transfers
// hold it, also for a tile they allocate.
TEST(KflFilterRun, TransfersHoldThePixelLockWithPageableMemory)
{
    // The flag is global. It is switched before the documents are made, so that their images are
    // created under it, and its old value is kept for the end of the test.
    const bool was = NFLAGS_enable_img_handle.exchange(true);
    for (TLayerType type : {kLayer32Bpp, kLayer64Bpp}) {
        TDoc doc;
        CDovidLayer* l = doc.Add(type, 200, 20);
        if (type == kLayer64Bpp) {
            // The lock covers only the setup and is released at the end of this branch. The run
            // below therefore starts with no lock held by the test and has to take its own.
            CPixelLock<CImageTile64> lock(&l->Img64());
            l->Img64().PixelSetDA(3, 4, TBpp64(100, 200, 300, 65535), 0xffff);
        } else {
            CPixelLock<CImageTile32> lock(&l->Img32());
            l->Img32().PixelSet(3, 4, TBpp32(1, 2, 3, 255));
        }
        auto p = Compile(type == kLayer64Bpp ? kInvertU16 : kInvertU8);
        kfl::KFLFacade<kfl_runtime_metal::MetalBackend> facade;
        // EXPECT and not ASSERT: a fatal failure would return from the test at once and leave the
        // global flag switched on for the tests after it.
        EXPECT_TRUE(RunOn(doc, facade, *p, 0));
        if (type == kLayer64Bpp) {
            CPixelLock<CImageTile64> lock(&l->Img64());
            EXPECT_EQ(l->Img64().PixelGet(3, 4).r, 65535 - 300);
            // Column 150 lies in a tile the setup never touched. Its zeros invert to 65535, which
            // means the transfer had to allocate the tile while holding the lock.
            EXPECT_EQ(l->Img64().PixelGet(150, 4).r, 65535);
        } else {
            CPixelLock<CImageTile32> lock(&l->Img32());
            EXPECT_EQ(l->Img32().PixelGet(3, 4).Word(), TBpp32(254, 253, 252, 255).Word());
            EXPECT_EQ(l->Img32().PixelGet(150, 4).Word(), TBpp32(255, 255, 255, 0).Word());
        }
    }
    // Later tests in the same process get the setting they would have had without this one.
    NFLAGS_enable_img_handle.store(was);
}

// Offsets -1, 0 and +1: below the bottom reads zeros; a neighbour of another size is clipped; each work
// layer of a row of them reads its own pixels as input 0.
TEST(KflFilterRun, InputsAroundTheWorkLayer)
{
    TDoc doc;
    CDovidLayer* bottom = doc.Add(kLayer32Bpp, 3, 2);
    CDovidLayer* top = doc.Add(kLayer32Bpp, 2, 1);
    // Only blue differs from layer to layer, 10 below and 20 above, so each output value tells
    // which layer it was read from.
    bottom->Img32().Fill(TBpp32(10, 0, 0, 255));
    top->Img32().Fill(TBpp32(20, 0, 0, 255));
    // The output's blue comes from the layer below, its green from the work layer and its red from
    // the layer above.
    const char* script = "def result_u8 |x, y| {\n let a = input_u8[-1](x, y)\n let b = input_u8(x, y)\n"
                         " let c = input_u8[1](x, y)\n u8[a.x, b.x, c.x, 255] }\n";
    auto p = Compile(script);
    kfl::KFLFacade<kfl_runtime_metal::MetalBackend> facade;
    kfl::InputTilesBuilder builder(doc.View());
    // One builder serves both indices, so BuildInputTiles must replace the earlier set: an entry
    // for +1 left over from index 0 would fail the count at index 1.
    for (int index : {0, 1}) {
        builder.BuildInputTiles(*p, index);
        EXPECT_EQ(builder.tiles.count(-1), size_t(index == 1));
        EXPECT_EQ(builder.tiles.count(1), size_t(index == 0));
        ASSERT_TRUE(builder.tiles.count(0));
        // Keys are offsets from the work layer, and entry 0 refers to that layer's own image.
        EXPECT_EQ(builder.tiles.at(0).image, &doc.e.LayerAt(index)->Img32());
    }

    // Pixel (0, 0) becomes 0, 10, 20: nothing below, itself, the layer above. At (2, 0) the upper
    // layer has no pixel, so red is 0.
    ASSERT_TRUE(RunOn(doc, facade, *p, 0));
    // The 2 x 1 layer above covers (0, 0) and (1, 0) only.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(bottom->Img32().PixelGet(x, y).Word(),
                      TBpp32(0, 10, x < 2 && y == 0 ? 20 : 0, 255).Word())
                << x << "," << y;
    // This has to follow the run on index 0: on the untouched document the top layer would read
    // blue 10 from below instead of 0.
    ASSERT_TRUE(RunOn(doc, facade, *p, 1));
    // Below the 2 x 1 layer lies the bottom layer as just filtered: its blue is 0 now.
    for (int x = 0; x < 2; ++x)
        EXPECT_EQ(top->Img32().PixelGet(x, 0).Word(), TBpp32(0, 20, 0, 255).Word()) << x;
}

TEST(KflFilterRun, SelectionLimitsTheChangeAndColoursEnterTheEngineState)
{
    TDoc doc;
    CDovidLayer* l = doc.Add(kLayer32Bpp, 4, 4);
    l->Img32().Fill(TBpp32(10, 20, 30, 255));
    CImageTile8 mask(4, 4);
    mask.PixelSet(1, 2, 255);
    mask.PixelSet(3, 0, 255);
    // The colours are set after the engine was built from param, and ApplyEngineState is expected
    // to find them through the engine.
    doc.param.control.SetColor(TBpp32(0, 0, 0, 255));
    doc.param.control.SetColorBG(TBpp32(255, 255, 255, 255));
    // With black in front and white behind, f is (0, 0, 0, 1) and b is (1, 1, 1, 1). The program
    // yields blue 0 * 255 + 1 * 100 = 100, green 1 * 50 = 50 and red 1 * 70 = 70.
    auto p = Compile("def result_u8 |x, y| {\n let f = fore_color()\n let b = back_color()\n"
                     " u8[u8(f.x * 255.0 + b.x * 100.0), u8(f.w * 50.0), u8(b.y * 70.0), 255] }\n");
    // Writes the colours into the compiled program, so it must come after Compile and before the
    // run that uses them.
    kfl::ApplyEngineState(*p, doc.e);
    ASSERT_EQ(p->engineState.size(), 2u);
    for (const auto& e : p->engineState) {
        float v[4];
        std::memcpy(v, e.values.data(), 16);
        // Kind 0 is the foreground, black here; the other entry is the white background. Channels
        // are scaled to 0 to 1.
        const float rgb = e.kind == 0 ? 0.0f : 1.0f;
        EXPECT_EQ(v[0], rgb);
        EXPECT_EQ(v[1], rgb);
        EXPECT_EQ(v[2], rgb);
        EXPECT_EQ(v[3], 1.0f);
    }

    CFilterInfo info;
    info.Set(&l->Img32(), 0, 0, &mask, nullptr);
    kfl::KFLFacade<kfl_runtime_metal::MetalBackend> facade;
    ASSERT_TRUE(RunOn(doc, facade, *p, 0, &info));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool selected = (x == 1 && y == 2) || (x == 3 && y == 0);
            EXPECT_EQ(l->Img32().PixelGet(x, y).Word(),
                      (selected ? TBpp32(100, 50, 70, 255) : TBpp32(10, 20, 30, 255)).Word())
                << x << "," << y;
        }
}

// A backend that records, per dispatched kernel, its name and its parameter words (the last binding), and
// can hold every kernel until the dispatch is cancelled.
struct TSpy
{
    // Guards dispatched only; the two atomics are used without it.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::vector<uint32_t>>> dispatched;
    std::atomic<bool> hold{false};
    // Backends constructed so far. It is not reset between tests, so a test compares it with the
    // value at its own start.
    std::atomic<int> backends{0};
};
// Global because the facade takes the backend as a template argument and constructs it itself,
// which leaves a test no instance to hand its recorder to.
TSpy gSpy;

// Wraps one compiled kernel: Prepare records the dispatch, Run can be held back, and both then
// pass the call on to the wrapped kernel, so results stay those of the real backend.
class CRecordingFunction : public kv_metal::CComputeFunction
{
public:
    CRecordingFunction(std::string name, std::shared_ptr<const kv_metal::CComputeFunction> inner)
        : name(std::move(name)), inner(std::move(inner))
    {
    }
    std::shared_ptr<const void> Prepare(const kv_metal::TDispatch& d) const override
    {
        std::vector<uint32_t> words;
        // A dispatch without bindings is still recorded, with an empty word list.
        if (!d.bindings.empty()) {
            const kv_metal::TBinding& b = d.bindings.back();
            words.resize(b.length / 4);
            std::memcpy(words.data(), b.data, words.size() * 4);
        }
        {
            // The block ends the lock before the wrapped kernel prepares, so only the append is
            // serialised.
            std::lock_guard<std::mutex> lock(gSpy.mutex);
            gSpy.dispatched.emplace_back(name, words);
        }
        return inner->Prepare(d);
    }
    bool Run(const kv_metal::TDispatch& d, const void* prepared, const kv_metal::TBand& band, int32_t worker,
             const std::atomic<bool>& cancel) const override
    {
        // Leaving on cancel is essential: the cancel test clears hold only after the run has
        // returned, so waiting on hold alone would never end.
        while (gSpy.hold && !cancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return inner->Run(d, prepared, band, worker, cancel);
    }

    const std::string name;
    const std::shared_ptr<const kv_metal::CComputeFunction> inner;
};

class CSpyBackend : public kfl_runtime_metal::MetalBackend
{
public:
    // The count shows when a run has got as far as making its backend, which the overlap test
    // relies on.
    CSpyBackend() { ++gSpy.backends; }
    std::unique_ptr<kfl_runtime_metal::Library>
    CompileLibrary(kv_metal::CMetalDevice* device, const std::string& source,
                   const std::vector<kfl_msl_converter::TGroupUnit>& units)
    {
        // Compiles as usual, then replaces each kernel in the library's own map through the
        // reference f. The wrapper keeps the former pointer as its inner kernel; null entries stay
        // null.
        auto library = MetalBackend::CompileLibrary(device, source, units);
        for (auto& [name, f] : library->kernels)
            if (f) f = std::make_shared<CRecordingFunction>(name, f);
        return library;
    }
};

// Hands out the records and empties the list under one lock, so each dispatch is reported once.
// Calling it for the effect alone discards what earlier runs left.
std::vector<std::pair<std::string, std::vector<uint32_t>>> TakeDispatched()
{
    std::lock_guard<std::mutex> lock(gSpy.mutex);
    return std::exchange(gSpy.dispatched, {});
}

// Parameter words are raw 32-bit values, so a float is looked for by its bit pattern: 0.5f is
// 0x3F000000.
uint32_t Bits(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// tensor, block, tensor, tensor: two groups, the block's result a scalar argument of the later kernels,
// its print in the log, one source per group; unread tensors are generated but never dispatched.
TEST(KflFilterRun, GroupsEndAtBlocksAndHandTheirResultsOn)
{
    TDoc doc;
    CDovidLayer* l = doc.Add(kLayer32Bpp, 3, 2);
    // Pixel (2, 1) as an example: blue is 8 + 2 = 10, green is (2 + 1) * 0.5 * 2 = 3, red is 0.75
    // * 100 = 75.
    auto p =
        Compile("@param_f32v4 tint(COLOR_PICKER, init=[0.25, 0.5, 0.75, 1.0])\n"
                "@bounds(100, 50)\ndef wide |x, y| { f32(x + y) * tint.y }\n"
                "let s = i32(wide(3, 4)) + 5\n@print_expr(s)\n"
                "@bounds(4)\ndef unread |i| { i * 3 }\n"
                "def result_u8 |x, y| { u8[u8(s + x), u8(wide(x, y) * 2.0), u8(tint.z * 100.0), 255] }\n");
    ASSERT_EQ(p->unitOrder.size(), 4u);
    // The second member of a unit is its kind; 2 marks the block that computes and prints s.
    ASSERT_EQ(p->unitOrder[1].second, 2);
    kfl::KFLFacade<CSpyBackend> facade;
    // Puts the generated source of each group into the log, where the checks below count the
    // headings and look for the kernel that is not run.
    facade.logSource = true;
    kfl::InputTilesBuilder builder(doc.View());
    builder.BuildInputTiles(*p, 0);
    TileReference target = Ref(l);
    // Drops the records of earlier tests, since gSpy outlives them.
    TakeDispatched();
    ASSERT_TRUE(facade.Run(*p, builder.tiles, target, nullptr));

    // s = (3 + 4) * 0.5 rounded down, + 5 = 8.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(l->Img32().PixelGet(x, y).Word(), TBpp32(8 + x, (x + y), 75, 255).Word())
                << x << "," << y;
    const std::string log = facade.log.str();
    size_t sources = 0;
    for (size_t at = log.find("=== Metal Shader Source ==="); at != std::string::npos;
         at = log.find("=== Metal Shader Source ===", at + 1))
        ++sources;
    EXPECT_EQ(sources, 2u);
    // The printed value stands alone on its line, so an 8 inside the logged source does not count.
    EXPECT_NE(log.find("\n8\n"), std::string::npos) << log;
    EXPECT_NE(log.find("_k_unread"), std::string::npos);

    const auto d = TakeDispatched();
    std::vector<std::string> names;
    for (const auto& [name, words] : d)
        names.push_back(name);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "_k_wide");
    EXPECT_NE(names[1].find("_gblock"), std::string::npos);
    EXPECT_EQ(names[2], "_k_result_u8");
    // Makes the three indexed reads below valid. The words start with the bounds of wide, x first,
    // followed by tint.y, the only channel that kernel reads.
    ASSERT_GE(d[0].second.size(), 3u);
    EXPECT_EQ(d[0].second[0], 100u);
    EXPECT_EQ(d[0].second[1], 50u);
    EXPECT_EQ(d[0].second[2], Bits(0.5f));
    // The colour enters as tint.0 to tint.3; the result kernel reads s from the block.
    const std::vector<uint32_t>& r = d[2].second;
    // Searched by value because the position of these words is not part of what is tested. The
    // first is tint.z as a float, the second s as an integer.
    EXPECT_NE(std::find(r.begin(), r.end(), Bits(0.75f)), r.end());
    EXPECT_NE(std::find(r.begin(), r.end(), 8u), r.end());
}

TEST(KflFilterRun, RandomNumbersRepeatFromRunToRun)
{
    TDoc doc;
    CDovidLayer* l = doc.Add(kLayer32Bpp, 8, 8);
    // rand() is used both in a tensor that is stored and read back and directly in the result, so
    // both uses have to repeat.
    auto p = Compile("@bounds(4, 4)\ndef noise |x, y| { rand() }\n"
                     "def result_u8 |x, y| {\n let n = noise(x % 4, y % 4)\n"
                     " u8[u8(n * 255.0), u8(rand() * 255.0), 0, 255] }\n");
    kfl::KFLFacade<kfl_runtime_metal::MetalBackend> facade;
    ASSERT_TRUE(RunOn(doc, facade, *p, 0));
    // Has to be a copy: the next run writes into the same layer.
    const CImageTile32 first(l->Img32());
    // Without clearing, a second run that wrote nothing would pass the comparison.
    l->Img32().Clear();
    ASSERT_TRUE(RunOn(doc, facade, *p, 0));
    // Guards against a constant rand(), which would repeat perfectly as well.
    bool varied = false;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(l->Img32().PixelGet(x, y).Word(), first.PixelGet(x, y).Word());
            varied = varied || first.PixelGet(x, y).Word() != first.PixelGet(0, 0).Word();
        }
    EXPECT_TRUE(varied);
}

// The level is the number of whole halvings in the zoom: 0.3 is 1 / 3.33, past one halving but not
// two, so level 1, while exactly 0.5 already counts as one. 0.001 gives 9; 0.0005 would be level
// 10 and gives -1.
TEST(KflFilterRun, WorkLevelFollowsTheZoom)
{
    for (const auto& [zoom, level] : std::vector<std::pair<double, int>>{
             {1.0, 0}, {0.51, 0}, {0.5, 1}, {0.3, 1}, {0.25, 2}, {0.001, 9}, {0.0005, -1}})
        EXPECT_EQ(kfl::WorkLevelForZoom(zoom), level) << zoom;
}

// Extents from scripts are checked before any buffer is made; the target is left as it was.
TEST(KflFilterRun, OutsizedTensorsAreRefusedBeforeAllocation)
{
    const std::string refused = kfl_internal::ResString(kfl_resource::GPU_BUFFER_ALLOCATION_FAILURE);
    // The result has to read t, because a tensor nobody reads is not dispatched and its extent
    // might go unnoticed.
    const std::string reader = "def result_u8 |x, y| { u8[u8(t(x % 2, 0)), 0, 0, 255] }\n";
    struct TCase
    {
        const char* what;
        std::string script;
        // Bytes to set as the default memory budget; 0 leaves the default as it is.
        uint64_t budget;
    };
    // 65536 * 32768 is 2^31, one more than a signed 32-bit integer holds. In the last case the
    // extents are fine, but 8 x 8 pixels of 4 bytes take 256 bytes against a budget of 64.
    const std::vector<TCase> cases = {
        {"negative",
         "@param_i32 n(SLIDER, min=-4, max=4, init=-1)\n@bounds(n, 1)\ndef t |x, y| { x }\n" + reader, 0},
        {"2^31 elements", "@bounds(65536, 32768)\ndef t |x, y| { x }\n" + reader, 0},
        {"budget", std::string(kInvertU8), 64},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TDoc doc;
        CDovidLayer* l = doc.Add(kLayer32Bpp, 8, 8);
        l->Img32().Fill(TBpp32(1, 2, 3, 4));
        auto p = Compile(c.script);
        // The budget is a global default, so it is saved here and put back after the attempt,
        // whether that threw or not.
        const uint64_t budget = kv_metal::NDefaultMemoryBudget();
        if (c.budget) kv_metal::NSetDefaultMemoryBudget(c.budget);
        kfl::KFLFacade<kfl_runtime_metal::MetalBackend> facade;
        try {
            RunOn(doc, facade, *p, 0);
            // Reached only when no exception came, which is the failure this test looks for.
            ADD_FAILURE() << "ran";
        } catch (const kfl_internal::SystemError& e) {
            EXPECT_EQ(std::string(e.what()), refused);
        }
        kv_metal::NSetDefaultMemoryBudget(budget);
        EXPECT_EQ(l->Img32().PixelGet(7, 7).Word(), TBpp32(1, 2, 3, 4).Word());
        EXPECT_TRUE(facade.log.str().empty());
    }
}

// A second run of one program waits until the first is over: a run writes the program's shapes and seed.
TEST(KflFilterRun, RunsOfOneProgramDoNotOverlap)
{
    TDoc doc;
    CDovidLayer* l = doc.Add(kLayer32Bpp, 4, 4);
    auto p = Compile(kInvertU8);
    kfl::InputTilesBuilder builder(doc.View());
    builder.BuildInputTiles(*p, 0);
    // The second run gets its own target but reads the same layer, so its output shows whether it
    // ran before or after the first.
    CImageTile32 other(4, 4);
    kfl_runtime_common::InputTiles tiles = builder.tiles;
    // Set before either thread starts, so the first run cannot finish early.
    gSpy.hold = true;
    const int startBackends = gSpy.backends;
    // Two separate facades: the waiting has to come from the shared program, not from the facade.
    kfl::KFLFacade<CSpyBackend> f1, f2;
    std::thread first([&] {
        TileReference target = Ref(l);
        EXPECT_TRUE(f1.Run(*p, builder.tiles, target, nullptr));
    });
    // Once a backend has been made, the first run is inside the program. Starting the second
    // thread sooner could let it get there first.
    while (gSpy.backends == startBackends)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> secondDone{false};
    std::thread second([&] {
        TileReference target{TileReference::Image32, &other};
        EXPECT_TRUE(f2.Run(*p, tiles, target, nullptr));
        secondDone = true;
    });
    // That something does not happen can only be checked by giving it time: an overlapping second
    // run would make its backend within this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The second run has not even made its device while the first holds its kernel.
    EXPECT_EQ(gSpy.backends, startBackends + 1);
    EXPECT_FALSE(secondDone);
    // Must precede the joins, since the first run, and the second behind it, cannot end while hold
    // is set.
    gSpy.hold = false;
    first.join();
    second.join();
    EXPECT_EQ(gSpy.backends, startBackends + 2);
    // The second run read the layer the first had inverted already, and inverted it back.
    EXPECT_EQ(l->Img32().PixelGet(0, 0).Word(), TBpp32(255, 255, 255, 0).Word());
    EXPECT_EQ(other.PixelGet(0, 0).Word(), 0u);
}

// A callback result of false asks the run to stop, and DoFilterKFL then returns false.
bool Cancel(vesk::CCallbackInfo)
{
    return false;
}

// A cancel while the kernels run leaves the target as it was, byte for byte, also through the selection.
TEST(KflFilterRun, CancelDuringTheWaitLeavesTheTargetAlone)
{
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked);
        TDoc doc;
        CDovidLayer* l = doc.Add(kLayer64Bpp, 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                l->Img64().PixelSetDA(x, y, Pattern64(x, y), 0xffff);
        const CImageTile64 before(l->Img64());
        // Unmoved counts show more than equal pixels do: no tile was rewritten, not even with the
        // values it had.
        const std::vector<uint64_t> counts = l->Img64().editCounts;
        CImageTile8 mask(8, 8);
        mask.PixelSet(2, 2, 255);
        CFilterInfo info;
        info.Set(&l->Img64(), 0, 0, masked ? &mask : nullptr, &Cancel);
        auto p = Compile(kInvertU16);
        kfl::KFLFacade<CSpyBackend> facade;
        kfl::InputTilesBuilder builder(doc.View());
        builder.BuildInputTiles(*p, 0);
        TileReference target = Ref(l);
        // Keeps the kernels running until the callback has been asked; otherwise an 8 x 8 run
        // could finish before the cancel takes effect.
        gSpy.hold = true;
        const bool ran = kfl::DoFilterKFL(facade, *p, builder.tiles, target, &info);
        // Cleared before the checks, because a hold left set would block the next test that uses
        // the spy backend.
        gSpy.hold = false;
        EXPECT_FALSE(ran);
        EXPECT_EQ(l->Img64().editCounts, counts);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const TBpp64 a = l->Img64().PixelGet(x, y), b = before.PixelGet(x, y);
                EXPECT_EQ(std::memcmp(&a, &b, 8), 0);
            }
    }
}

} // namespace
