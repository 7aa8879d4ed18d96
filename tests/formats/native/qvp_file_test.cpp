#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/open_memory.h"
#include "engine/document/engine.h"
#include "engine/document/timelapse_recorder.h"
#include "engine/layer/layer.h"
#include "formats/autosave/auto_save.h"
#include "formats/autosave/formats_startup.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/formats/crash_harness.h"
#include "tests/support/cpu_time.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/packer.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

using test::FillRect;
using test::Put;
using Bytes = std::string;

struct TempDir : vesk_test::TTempDir
{
    TempDir() : TTempDir("kv_qvp") {}
    nstring operator/(const std::string& name) const { return utf8_to_nstring(TTempDir::operator/(name)); }
};

Bytes Load(const nstring& path)
{
    std::ifstream f(nstring_to_utf8(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void Store(const nstring& path, const Bytes& bytes)
{
    std::ofstream f(nstring_to_utf8(path), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

void PutU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = char(v >> (8 * i));
}

// When this process started: a temporary older than that was left by an earlier process that had the same
// pid (a killed child of a crash test leaves its temporaries, and pids come round again).
const std::filesystem::file_time_type kProcessStart = std::filesystem::file_time_type::clock::now();

// Temporaries of this process left in the private temporary folder (other tests may run beside).
int StrayTemporaries()
{
    const std::string mine = "_tmp_" + std::to_string(::getpid()) + "_";
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(nstring_to_utf8(NTempPath()))) {
        std::error_code ec;
        const auto written = e.last_write_time(ec);
        if (e.path().filename().string().find(mine) != std::string::npos && !ec && written >= kProcessStart)
            ++n;
    }
    return n;
}

struct Doc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
};

// Three layers: 32-bit colour, 8-bit grey and 1-bit, each with a few pixels.
void Build(CDovidEngine& e)
{
    e.Initialize(200, 150);
    e.SetDpi(350);
    CDovidLayer* c = e.AddLayer32(false, false);
    c->SetName(L"colour");
    Put(c->Img32(), 3, 4, TBpp32::FromWord(0xFFFF0000));
    FillRect(c->Img32(), NRECT(128, 0, 40, 40), TBpp32::FromWord(0xFF00FF00));
    CDovidLayer* g = e.AddLayer8(false, false, 0);
    g->SetName(L"grey");
    Put(g->Img8(), 10, 10, TBpp8(200));
    CDovidLayer* m = e.AddLayer1(false, false);
    m->SetName(L"mono");
    FillRect(m->Img1(), NRECT(0, 100, 30, 20), TBpp1(1));
}

TEST(QvpFile, HeaderAndLayoutOfAJoinedFile)
{
    TempDir dir;
    const Bytes xml = "<Qvidesk width=\"1\"/>";
    Store(dir / "a.qvi", xml);
    {
        CPackerEncode pack;
        ASSERT_TRUE(pack.Open(dir / "a.qvibin"));
        ASSERT_TRUE(pack.AddData("pixels", 6, "thumb", 0));
        ASSERT_TRUE(pack.Save());
    }
    const Bytes container = Load(dir / "a.qvibin");
    ASSERT_TRUE(CDovidFileQVP::Merge(dir / "a.qvi", dir / "a.qvibin", dir / "a.qvp"));
    const Bytes file = Load(dir / "a.qvp");
    Bytes header("qvipack\0\0\0\0\0", 12);
    header += Bytes("\x14\0\0\0", 4);
    header += Bytes(1, char(container.size())) + Bytes(3, '\0');
    ASSERT_EQ(container.size(), 138u);
    EXPECT_EQ(file.substr(0, 20), header);
    EXPECT_EQ(file.substr(20, xml.size()), xml);
    EXPECT_EQ(file.substr(20 + xml.size()), container);
    EXPECT_TRUE(CDovidFileQVP::IsValid(dir / "a.qvp"));
    // No "Layers" to check.
    EXPECT_TRUE(CDovidFileQVP::IsValidStrict(dir / "a.qvp"));

    std::vector<char> text;
    int64_t offset = 0, end = 0;
    ASSERT_TRUE(qvpthumb::OpenQVPPrepareMem(dir / "a.qvp", text, &offset, &end));
    EXPECT_EQ(Bytes(text.data()), xml);
    EXPECT_EQ(text.size(), xml.size() + 1);
    EXPECT_EQ(offset, 20 + int64_t(xml.size()));
    EXPECT_EQ(end, int64_t(file.size()));
}

// The single-file save is the header, the description and the container of the pair a plain save of the
// same document writes, byte for byte, whichever road copies the container.
TEST(QvpFile, ASaveHoldsThePairOfAPlainSaveByteForByte)
{
    TempDir dir;
    CDovidFileQVI::stampTime = 1700000000;
    Doc pair;
    Build(pair.e);
    CQVISaveInfo pairInfo;
    ASSERT_TRUE(CDovidFileQVI::Save(&pair.e, dir / "a.qvi", &pairInfo));
    const Bytes xml = Load(dir / "a.qvi"), container = Load(dir / "a.qvibin");
    ASSERT_FALSE(xml.empty());
    ASSERT_FALSE(container.empty());
    Bytes header("qvipack\0\0\0\0\0", 12);
    for (size_t v : {xml.size(), container.size()}) {
        header += Bytes(4, '\0');
        PutU32(header, header.size() - 4, uint32_t(v));
    }
    for (bool kernel : {true, false}) {
        SCOPED_TRACE(kernel ? "kernel copy" : "buffer copy");
        CDovidFileQVP::copyInKernel = kernel;
        Doc doc;
        Build(doc.e);
        CQVISaveInfo info;
        const bool saved = CDovidFileQVP::Save(&doc.e, dir / "b.qvp", &info);
        CDovidFileQVP::copyInKernel = true;
        ASSERT_TRUE(saved);
        EXPECT_EQ(Load(dir / "b.qvp"), header + xml + container);
        EXPECT_EQ(doc.e.Rev(), pair.e.Rev());
        EXPECT_FALSE(doc.e.LayerAt(0)->IsEdited());
        EXPECT_EQ(StrayTemporaries(), 0);
    }
    CDovidFileQVI::stampTime = 0;
}

TEST(QvpFile, SaveOpenAndThePartialReaders)
{
    TempDir dir;
    const nstring path = dir / "doc.qvp";
    {
        Doc doc;
        Build(doc.e);
        CQVISaveInfo info;
        ASSERT_TRUE(CDovidFileQVP::Save(&doc.e, path, &info));
        EXPECT_EQ(info.errorCode, 0);
        for (int i = 0; i < doc.e.LayerCount(); ++i)
            EXPECT_FALSE(doc.e.LayerAt(i)->IsEdited());
    }
    EXPECT_TRUE(CDovidFileQVP::IsValid(path));
    EXPECT_TRUE(CDovidFileQVP::IsValidStrict(path));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"doc.qvp"});
    EXPECT_EQ(StrayTemporaries(), 0);

    Doc back;
    CQVIOpenInfo open;
    ASSERT_TRUE(CDovidFileQVP::Open(&back.e, path, nullptr, &open, nullptr));
    EXPECT_TRUE(open.missingLayers.empty());
    ASSERT_EQ(back.e.LayerCount(), 3);
    EXPECT_EQ(back.e.Dpi(), 350);
    EXPECT_EQ(back.e.LayerAt(0)->Img32().PixelGet(3, 4).Word(), 0xFFFF0000u);
    EXPECT_EQ(back.e.LayerAt(0)->Img32().PixelGet(130, 30).Word(), 0xFF00FF00u);
    EXPECT_EQ(back.e.LayerAt(1)->Img8().PixelGet(10, 10), 200);
    EXPECT_EQ(back.e.LayerAt(2)->Img1().PixelGet(5, 105).v, 1);
    EXPECT_EQ(StrayTemporaries(), 0);

    // One layer, converted to 32 bits.
    CImage32 layer;
    int count = 0;
    ASSERT_TRUE(CDovidFileQVP::OpenLayer(&layer, path, 0, &count));
    EXPECT_EQ(count, 3);
    ASSERT_EQ(layer.Width(), 200);
    EXPECT_EQ(layer.PixelGet(3, 4).Word(), 0xFFFF0000u);
    ASSERT_TRUE(CDovidFileQVP::OpenLayer(&layer, path, 1, &count));
    EXPECT_NE(layer.PixelGet(10, 10).a, 0);
    EXPECT_EQ(layer.PixelGet(50, 50).a, 0);
    // An index outside the layer table is not followed; out stays as it was.
    CImage32 kept;
    kept.Resize(2, 2);
    EXPECT_FALSE(CDovidFileQVP::OpenLayer(&kept, path, 3, &count));
    EXPECT_FALSE(CDovidFileQVP::OpenLayer(&kept, path, -1, &count));
    EXPECT_EQ(kept.Width(), 2);

    CImage32 merged;
    ASSERT_TRUE(CDovidFileQVP::OpenMerged(&merged, path));
    ASSERT_EQ(merged.Width(), 200);
    ASSERT_EQ(merged.Height(), 150);
    EXPECT_EQ(merged.PixelGet(3, 4).Word(), 0xFFFF0000u);
    EXPECT_EQ(merged.PixelGet(199, 0).a, 0);

    Doc info;
    ASSERT_TRUE(CDovidFileQVP::OpenInfo(&info.e, path));
    ASSERT_EQ(info.e.LayerCount(), 3);
    EXPECT_EQ(info.e.LayerAt(1)->Name(), L"grey");
    EXPECT_EQ(info.e.LayerAt(0)->Img32().PixelGet(3, 4).a, 0);
    EXPECT_EQ(StrayTemporaries(), 0);
}

// A save (through its final check) and an open read the container's headers a few times per entry: the
// work grows with the layers, where looking each entry up from the container's start grows with their
// square (counted in headers read, not in time).
TEST(QvpFile, SaveAndOpenReadTheContainerInTimeLinearInTheLayers)
{
    TempDir dir;
    struct TReads
    {
        int64_t save = 0, open = 0;
    };
    auto measure = [&dir](int layers) {
        TReads reads;
        const nstring path = dir / ("doc" + std::to_string(layers) + ".qvp");
        {
            Doc doc;
            doc.e.Initialize(64, 64);
            for (int i = 0; i < layers; ++i) {
                CDovidLayer* l = doc.e.AddLayer32(false, false);
                Put(l->Img32(), i % 64, i / 64, TBpp32::FromWord(0xFF000000u | uint32_t(i)));
                EXPECT_NE(l->CreateMask(), nullptr);
            }
            CQVISaveInfo info;
            const int64_t before = CPackerDecode::HeadersRead();
            EXPECT_TRUE(CDovidFileQVP::Save(&doc.e, path, &info));
            reads.save = CPackerDecode::HeadersRead() - before;
        }
        Doc back;
        CQVIOpenInfo open;
        const int64_t before = CPackerDecode::HeadersRead();
        EXPECT_TRUE(CDovidFileQVP::Open(&back.e, path, nullptr, &open, nullptr));
        reads.open = CPackerDecode::HeadersRead() - before;
        EXPECT_TRUE(open.missingLayers.empty());
        EXPECT_EQ(back.e.LayerCount(), layers);
        const int last = layers - 1;
        EXPECT_EQ(back.e.LayerAt(last)->Img32().PixelGet(last % 64, last / 64).Word(),
                  0xFF000000u | uint32_t(last));
        EXPECT_TRUE(back.e.LayerAt(last)->HasMask());
        return reads;
    };
    const TReads few = measure(40), many = measure(400);
    // Ten times the layers: about ten times the work, far from the hundred times of a square.
    EXPECT_LE(many.save, 15 * few.save);
    EXPECT_LE(many.open, 15 * few.open);
}

// Every layer is counted against the open's budget as it is built, by what it really takes: a file of many
// large empty layers that asks for more than is free is refused whole, naming what it needed, while the
// same file opens within a budget that holds it; painted tiles of layers and masks are counted as the file
// declares them.
TEST(QvpFile, AnOpenPastItsBudgetIsRefusedAndLeavesNothing)
{
    TempDir dir;
    constexpr int kLayers = 16;
    // Painted: the top 640 rows, 5 x 47 tiles, of each layer or of each layer's mask, each tile holding a
    // second colour so that it is kept (a tile of one colour keeps only its value).
    constexpr uint64_t kPaintedTiles = uint64_t(kLayers) * 5 * 47;
    const struct
    {
        const char* name;
        bool paintLayer, paintMask;
        uint64_t paintedBytes;
    } files[] = {
        {"empty.qvp", false, false, 0},
        {"painted.qvp", true, false, kPaintedTiles * 128 * 128 * 4},
        {"masked.qvp", false, true, kPaintedTiles * 128 * 128 * 2},
    };
    uint64_t emptyCost = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const nstring path = dir / f.name;
        {
            Doc doc;
            doc.e.Initialize(6000, 6000);
            for (int i = 0; i < kLayers; ++i) {
                CDovidLayer* l = doc.e.AddLayer32(false, false);
                CDovidLayerMask* mask = f.paintMask ? l->CreateMask() : nullptr;
                if (f.paintLayer)
                    FillRect(l->Img32(), NRECT(0, 0, 6000, 640), TBpp32::FromWord(0xFF102030u + i));
                if (mask) FillRect(mask->img, NRECT(0, 0, 6000, 640), TBpp16(1000 + i));
                for (int y = 0; y < 640; y += 128)
                    for (int x = 0; x < 6000; x += 128) {
                        if (f.paintLayer)
                            FillRect(l->Img32(), NRECT(x, y, 1, 1), TBpp32::FromWord(0xFF405060u));
                        if (mask) FillRect(mask->img, NRECT(x, y, 1, 1), TBpp16(7));
                    }
            }
            CQVISaveInfo info;
            ASSERT_TRUE(CDovidFileQVP::Save(&doc.e, path, &info));
        }
        auto open = [&path](COpenBudget& budget, CDovidEngine& e) {
            CQVIOpenInfo info;
            info.budget = &budget;
            const bool ok = CDovidFileQVP::Open(&e, path, nullptr, &info, nullptr);
            EXPECT_EQ(info.memoryRefused, !ok);
            return ok;
        };
        COpenBudget roomy(uint64_t(1) << 50);
        Doc whole;
        ASSERT_TRUE(open(roomy, whole.e));
        EXPECT_EQ(whole.e.LayerCount(), kLayers);
        if (f.paintedBytes == 0) {
            emptyCost = roomy.Used();
            EXPECT_GT(emptyCost, 0u);
        } else {
            EXPECT_GE(roomy.Used(), f.paintedBytes);
            EXPECT_GT(roomy.Used(), emptyCost);
        }

        COpenBudget tight(roomy.Used() / 2);
        Doc refused;
        refused.e.Initialize(16, 16, kLayer8Bpp);
        EXPECT_FALSE(open(tight, refused.e));
        EXPECT_TRUE(tight.Refused());
        EXPECT_GT(tight.Needed(), tight.Available());
        // Nothing of the file stays in the document: one empty layer of its canvas.
        EXPECT_LE(refused.e.LayerCount(), 1);
        for (int i = 0; i < refused.e.LayerCount(); ++i)
            EXPECT_EQ(refused.e.LayerAt(i)->Img32().PixelGet(0, 0).a, 0);
    }
}

// Damaged headers: the quick test only adds lengths, the open checks magic, reserved field and bounds.
TEST(QvpFile, DamagedHeadersAreRefusedBeforeAnyCopy)
{
    TempDir dir;
    const nstring good = dir / "good.qvp";
    {
        Doc doc;
        Build(doc.e);
        CQVISaveInfo info;
        ASSERT_TRUE(CDovidFileQVP::Save(&doc.e, good, &info));
    }
    const Bytes file = Load(good);
    struct TCase
    {
        const char* what;
        Bytes bytes;
        bool valid;
        bool opens;
    };
    Bytes magic = file, reserved = file, longX = file, hugeX = file, longer = file + "zz";
    magic[0] = 'Q';
    reserved[9] = 1;
    PutU32(longX, 12, uint32_t(file.size()));
    PutU32(hugeX, 12, 0xFFFFFFF0u);
    PutU32(hugeX, 16, 0x20u);
    const std::vector<TCase> cases = {
        {"wrong magic, sizes right", magic, true, false},
        {"reserved field set", reserved, true, false},
        {"X past the end", longX, false, false},
        {"X and B wrap 32 bits", hugeX, false, false},
        {"shorter than the header", file.substr(0, 19), false, false},
        {"empty", Bytes(), false, false},
        {"truncated container", file.substr(0, file.size() - 10), false, false},
        // The description still reads; the container is not trusted at the wrong length.
        {"trailing bytes", longer, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const nstring path = dir / "bad.qvp";
        Store(path, c.bytes);
        EXPECT_EQ(CDovidFileQVP::IsValid(path), c.valid);
        EXPECT_FALSE(CDovidFileQVP::IsValidStrict(path));
        Doc doc;
        doc.e.Initialize(7, 7);
        CQVIOpenInfo info;
        EXPECT_EQ(CDovidFileQVP::Open(&doc.e, path, nullptr, &info, nullptr), c.opens);
        if (c.opens) {
            EXPECT_EQ(info.missingLayers.size(), 3u);
        } else {
            EXPECT_EQ(doc.e.Width(), 7);
            EXPECT_FALSE(info.error.empty());
        }
        // The partial readers answer for the pixels: a container they cannot use gives no image.
        CImage32 out;
        ASSERT_TRUE(out.Resize(5, 5));
        EXPECT_FALSE(CDovidFileQVP::OpenMerged(&out, path));
        EXPECT_FALSE(CDovidFileQVP::OpenLayer(&out, path, 0, nullptr));
        EXPECT_EQ(out.Width(), 5);
    }
    EXPECT_EQ(StrayTemporaries(), 0);
}

// A header that is right around a description the open refuses: the copy of the description made for the
// open goes with the refusal, and the document is as it was.
TEST(QvpFile, RefusedDescriptionsLeaveNoTemporary)
{
    TempDir dir;
    Bytes container;
    {
        CPackerEncode pack;
        ASSERT_TRUE(pack.Open(dir / "x.qvibin"));
        ASSERT_TRUE(pack.AddData("1234", 4, "layer0img", 0));
        ASSERT_TRUE(pack.Save());
        container = Load(dir / "x.qvibin");
    }
    auto joined = [&](const Bytes& xml) {
        Bytes b("qvipack\0", 8);
        b += Bytes(12, '\0');
        PutU32(b, 12, uint32_t(xml.size()));
        PutU32(b, 16, uint32_t(container.size()));
        return b + xml + container;
    };
    const Bytes layer = "<Layer type=\"8bpp\" width=\"4\" height=\"4\" bin=\"layer0img\"/>";
    const struct
    {
        const char* what;
        Bytes xml;
    } cases[] = {
        {"not XML", "<Qvidesk width=\"8\" height=\"8\"><Layers>"},
        {"another root", "<Other width=\"8\" height=\"8\"/>"},
        {"a canvas past the limit", "<Qvidesk width=\"40000\" height=\"8\"/>"},
        {"one pixel entry for two layers",
         "<Qvidesk width=\"8\" height=\"8\"><Layers>" + layer + layer + "</Layers></Qvidesk>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const nstring path = dir / "bad.qvp";
        Store(path, joined(c.xml));
        ASSERT_TRUE(CDovidFileQVP::IsValid(path));
        Doc doc;
        doc.e.Initialize(7, 7);
        CQVIOpenInfo info;
        EXPECT_FALSE(CDovidFileQVP::Open(&doc.e, path, nullptr, &info, nullptr));
        EXPECT_FALSE(info.error.empty());
        EXPECT_EQ(doc.e.Width(), 7);
        EXPECT_EQ(StrayTemporaries(), 0);
    }
}

TEST(QvpFile, StrictCheckWantsTheEntriesOfPixelLayersOnly)
{
    TempDir dir;
    auto join = [&](const Bytes& xml, bool withEntry) {
        Store(dir / "x.qvi", xml);
        CPackerEncode pack;
        EXPECT_TRUE(pack.Open(dir / "x.qvibin"));
        EXPECT_TRUE(pack.AddData("1234", 4, withEntry ? "layer0img" : "other", 0));
        EXPECT_TRUE(pack.Save());
        return CDovidFileQVP::Merge(dir / "x.qvi", dir / "x.qvibin", dir / "x.qvp");
    };
    const Bytes mono = "<Qvidesk><Layers><Layer type=\"1bpp\" bin=\"layer0img\"/></Layers></Qvidesk>";
    const Bytes folder = "<Qvidesk><Layers><Layer type=\"folder\" bin=\"layer0img\"/></Layers></Qvidesk>";
    EXPECT_TRUE(join(mono, true));
    EXPECT_TRUE(join(folder, false));
    EXPECT_TRUE(join("<Other/>", false));
    const Bytes before = Load(dir / "x.qvp");
    // The merge's check refuses it, and the file from before stays.
    EXPECT_FALSE(join(mono, false));
    EXPECT_EQ(Load(dir / "x.qvp"), before);
    EXPECT_FALSE(join("<Qvidesk><unclosed>", true));
    EXPECT_EQ(Load(dir / "x.qvp"), before);
}

TEST(QvpFile, AFailedSaveLeavesTheOldFileTheFlagsAndNoTemporary)
{
    TempDir dir;
    const nstring path = dir / "doc.qvp";
    Doc doc;
    Build(doc.e);
    CQVISaveInfo first;
    ASSERT_TRUE(CDovidFileQVP::Save(&doc.e, path, &first));
    const Bytes before = Load(path);
    const uint64_t rev = doc.e.Rev();

    struct TCase
    {
        CDovidFileQVP::TSaveStep step;
        int code;
    };
    const TCase cases[] = {
        {CDovidFileQVP::kSaveStepPair, CQVISaveInfo::kErrorLayerPixels},
        {CDovidFileQVP::kSaveStepJoin, CQVISaveInfo::kErrorJoin},
        {CDovidFileQVP::kSaveStepSync, CQVISaveInfo::kErrorJoin},
        {CDovidFileQVP::kSaveStepCheck, CQVISaveInfo::kErrorCheck},
        {CDovidFileQVP::kSaveStepRename, CQVISaveInfo::kErrorJoin},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.step));
        Put(doc.e.LayerAt(1)->Img8(), 1, 1, TBpp8(uint8_t(c.step)));
        doc.e.LayerAt(1)->SetEdited(true);
        CDovidFileQVP::failSaveAt = c.step;
        CQVISaveInfo info;
        EXPECT_FALSE(CDovidFileQVP::Save(&doc.e, path, &info));
        CDovidFileQVP::failSaveAt = CDovidFileQVP::kSaveStepNone;
        EXPECT_EQ(info.errorCode, c.code);
        EXPECT_EQ(Load(path), before);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"doc.qvp"});
        EXPECT_EQ(StrayTemporaries(), 0);
        // The layer is still to be saved, and the revision is that of the file on storage.
        EXPECT_TRUE(doc.e.LayerAt(1)->IsEdited());
        EXPECT_FALSE(doc.e.LayerAt(0)->IsEdited());
        EXPECT_EQ(doc.e.Rev(), rev);
    }
    CQVISaveInfo info;
    EXPECT_TRUE(CDovidFileQVP::Save(&doc.e, path, &info));
    EXPECT_NE(Load(path), before);
    EXPECT_FALSE(doc.e.LayerAt(1)->IsEdited());
}

// A description may state any canvas up to the limit with a few bytes; the partial readers flatten what
// they read, so they refuse beyond their stated size rather than ask for gigabytes. Bounds: under two
// seconds each, no allocation above 64 MB (also under ASan with ASAN_OPTIONS=max_allocation_size_mb=64).
TEST(QvpFile, PartialReadersRefuseFlatImagesBeyondTheirLimit)
{
    TempDir dir;
    auto make = [&](int side, const nstring& path) {
        const std::string s = std::to_string(side);
        Store(dir / "x.qvi",
              "<Qvidesk width=\"" + s + "\" height=\"" + s + "\"><Layers><Layer name=\"a\" " +
                  "type=\"8bpp\" width=\"" + s + "\" height=\"" + s +
                  "\" color=\"FF000000\" binType=\"2\" bin=\"layer0img\"/></Layers></Qvidesk>");
        CImageTile8 image;
        EXPECT_TRUE(image.Resize(side, side));
        Put(image, 1, 1, TBpp8(77));
        CPackerEncode pack;
        EXPECT_TRUE(pack.Open(dir / "x.qvibin"));
        int64_t headerPos = 0;
        CFileSeek& out = pack.BeginAddData(headerPos);
        const int64_t start = out.Pos();
        EXPECT_TRUE(CDovidFileQVI::SaveTileBlock(image, out, true));
        EXPECT_TRUE(pack.EndAddData(headerPos, out.Pos() - start, "layer0img"));
        EXPECT_TRUE(pack.Save());
        EXPECT_TRUE(CDovidFileQVP::Merge(dir / "x.qvi", dir / "x.qvibin", path));
    };
    const nstring huge = dir / "huge.qvp", fits = dir / "fits.qvp";
    make(32760, huge);
    make(300, fits);
    EXPECT_LT(GetFileSize(huge), 4096);
    for (const nstring* path : {&huge, &fits}) {
        const bool small = path == &fits;
        SCOPED_TRACE(small ? "300 x 300" : "32760 x 32760");
        const double start = vesk::test::ThreadCpuSeconds();
        CImage32 layer, merged;
        ASSERT_TRUE(layer.Resize(5, 5));
        ASSERT_TRUE(merged.Resize(5, 5));
        int count = 0;
        EXPECT_EQ(CDovidFileQVP::OpenLayer(&layer, *path, 0, &count), small);
        EXPECT_EQ(CDovidFileQVP::OpenMerged(&merged, *path), small);
        EXPECT_LT(vesk::test::ThreadCpuSeconds() - start, 2.0);
        if (!small) {
            EXPECT_EQ(layer.Width(), 5);
            EXPECT_EQ(merged.Width(), 5);
            continue;
        }
        EXPECT_EQ(count, 1);
        EXPECT_EQ(layer.Width(), 300);
        EXPECT_EQ(merged.Width(), 300);
        EXPECT_NE(layer.PixelGet(1, 1).a, 0);
    }
}

// The program's start-up list, without leaving its process-wide recorder installed for the other tests.
void StartUp()
{
    const TTimelapseLogFactory kept = NTimelapseLogFactory();
    NInstallFormats();
    NSetTimelapseLogFactory(kept);
}

// Temporaries that killed saves left are removed at start-up and by the next save into their folder: only
// those whose process is gone, never one of a live process.
TEST(QvpFileSweep, TemporariesOfGoneProcessesGoLiveOnesStay)
{
    TempDir dir;
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), self = std::to_string(::getpid()),
                      live = std::to_string(::getppid());
    const std::string temp = nstring_to_utf8(NTempPath());
    struct TCase
    {
        std::string folder;
        std::string name;
        bool goes;
    };
    const std::string d = nstring_to_utf8(dir / "");
    const std::vector<TCase> cases = {
        {d, ".doc.qvp.saving-" + dead + "-a1b2c3", true},
        {d, ".doc.qvp.saving-" + dead + "-a1b2c3.old-d4e5f6", true},
        {d, "_libvesk_copy_tmp_" + dead + "_a1b2c3.pxv", true},
        {temp, "_qvidesk_qvi_tmp_" + dead + "_a1b2c3", true},
        {temp, "_qvidesk_qvibin_tmp_" + dead + "_a1b2c3", true},
        {temp, "._qvidesk_qvibin_tmp_" + dead + "_a1b2c3.saving-" + dead + "-x1y2z3", true},
        {temp, "._qvidesk_qvi_tmp_" + dead + "_a1b2c3.saving-x1y2z3", true},
        {d, ".doc.qvp.saving-" + self + "-a1b2c3", false},
        {d, ".doc.qvp.saving-" + live + "-a1b2c3", false},
        {temp, "_qvidesk_qvi_tmp_" + live + "_a1b2c3", false},
        // Names of no temporary of ours, or without an owner.
        {d, ".doc.qvp.saving-a1b2c3", false},
        {d, "doc.qvp.saving-" + dead + "-a1b2c3", false},
        {d, "notes_" + dead + "_a.txt", false},
    };
    auto plant = [&] {
        for (const TCase& c : cases)
            Store(utf8_to_nstring(c.folder + c.name), "x");
    };
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const TCase& c : cases) {
            const nstring path = utf8_to_nstring(c.folder + c.name);
            EXPECT_EQ(IsFileExists(path), !c.goes) << c.name;
            if (c.folder == temp) NRemoveFile(path);
        }
    };
    // Start-up sweeps the private temporary folder; a save, with no start-up before it, the folder it saves
    // into and the private folder that holds a single-file document's entries.
    plant();
    StartUp();
    for (const TCase& c : cases) {
        const nstring path = utf8_to_nstring(c.folder + c.name);
        EXPECT_EQ(IsFileExists(path), c.folder == d || !c.goes) << "start-up: " << c.name;
        if (c.folder == temp) NRemoveFile(path);
    }
    plant();
    Doc doc;
    Build(doc.e);
    CQVISaveInfo info;
    ASSERT_TRUE(CDovidFileQVP::Save(&doc.e, dir / "doc.qvp", &info));
    check("save");
    // The auto-save folder is swept when the program prepares it.
    plant();
    ASSERT_TRUE(PrepareAutoSaveFolder(dir / ""));
    for (const TCase& c : cases)
        if (c.folder == d) {
            EXPECT_EQ(IsFileExists(utf8_to_nstring(d + c.name)), !c.goes) << c.name;
        }
    for (const TCase& c : cases)
        if (c.folder == temp) NRemoveFile(utf8_to_nstring(temp + c.name));
}

// A save over a file keeps its mode; a new file gets the mode the umask gives, not the temporary's 0600.
TEST(QvpFile, SavesKeepTheFileMode)
{
    TempDir dir;
    Doc doc;
    Build(doc.e);
    const mode_t mask = ::umask(027);
    const nstring fresh = dir / "new.qvp";
    CQVISaveInfo info;
    ASSERT_TRUE(CDovidFileQVP::Save(&doc.e, fresh, &info));
    ::umask(mask);
    struct stat st;
    ASSERT_EQ(::stat(nstring_to_utf8(fresh).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    for (const mode_t mode : {0644, 0604, 0660, 0400, 0755}) {
        SCOPED_TRACE(mode);
        const nstring path = dir / "doc.qvp";
        ASSERT_TRUE(CDovidFileQVP::Save(&doc.e, path, &info));
        ASSERT_EQ(::chmod(nstring_to_utf8(path).c_str(), mode), 0);
        ASSERT_TRUE(CDovidFileQVP::Save(&doc.e, path, &info));
        ASSERT_EQ(::stat(nstring_to_utf8(path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        NRemoveFile(path);
    }
}

// Version v: dpi 100 + v and v in the first pixel, over noise that makes each save take a while.
bool SaveVersion(const nstring& path, int v)
{
    Doc doc;
    doc.e.Initialize(256, 256);
    doc.e.SetDpi(100 + v);
    CDovidLayer* l = doc.e.AddLayer32(false, false);
    uint32_t state = uint32_t(v) * 2654435761u + 1;
    for (int y = 0; y < 256; y += 2)
        for (int x = 0; x < 256; x += 3) {
            state = state * 1664525u + 1013904223u;
            Put(l->Img32(), x, y, TBpp32::FromWord(state | 0xFF000000u));
        }
    Put(l->Img32(), 0, 0, TBpp32(uint8_t(v), uint8_t(v >> 8), 0, 255));
    CQVISaveInfo info;
    return CDovidFileQVP::Save(&doc.e, path, &info);
}

int OpenVersion(const nstring& path)
{
    if (!CDovidFileQVP::IsValidStrict(path)) return -1;
    Doc doc;
    CQVIOpenInfo info;
    if (!CDovidFileQVP::Open(&doc.e, path, nullptr, &info, nullptr) || !info.missingLayers.empty() ||
        doc.e.LayerCount() != 1)
        return -1;
    const int v = doc.e.Dpi() - 100;
    const TBpp32 p = doc.e.LayerAt(0)->Img32().PixelGet(0, 0);
    return (p.b | p.g << 8) == v ? v : -1;
}

// The files in the private folder that name one of the processes as their owner ("_tmp_<pid>_" or
// ".saving-<pid>-").
std::vector<std::string> TemporariesOf(const std::vector<pid_t>& pids)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(nstring_to_utf8(NTempPath()))) {
        const std::string name = e.path().filename().string();
        for (const pid_t pid : pids) {
            const std::string id = std::to_string(pid);
            if (name.find("_tmp_" + id + "_") != std::string::npos ||
                name.find(".saving-" + id + "-") != std::string::npos)
                out.push_back(name);
        }
    }
    return out;
}

// Saves killed at random moments leave the last or the next version, and the one whole save after them,
// with no start-up between, leaves nothing of theirs, beside the file or in the private folder.
void RunQvpCrashHarness(uint32_t seed, int kills)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    const nstring path = dir / "doc.qvp";
    ASSERT_TRUE(SaveVersion(path, 0));
    // Each save over the file keeps its mode, also the one a killed save's successor makes.
    ASSERT_EQ(::chmod(nstring_to_utf8(path).c_str(), 0640), 0);
    auto open = [&path] {
        struct stat st;
        if (::stat(nstring_to_utf8(path).c_str(), &st) != 0 || (st.st_mode & 07777) != 0640) return -1;
        return OpenVersion(path);
    };
    std::vector<pid_t> killed;
    test::TCrashHarnessOptions options;
    options.kills = kills;
    options.maxRunMs = 150;
    options.seed = seed;
    options.onChild = [&killed](pid_t child) { killed.push_back(child); };
    const std::string failure =
        test::RunCrashHarness([&path](int v) { return SaveVersion(path, v); }, open, options);
    EXPECT_EQ(failure, "");
    for (const std::string& name : dir.Names())
        EXPECT_TRUE(name == "doc.qvp" || name[0] == '.') << name;
    ASSERT_TRUE(SaveVersion(path, 1000));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"doc.qvp"});
    EXPECT_EQ(TemporariesOf(killed), std::vector<std::string>{});
    EXPECT_EQ(open(), 1000);
}

TEST(QvpFileCrash, KilledSavesLeaveTheLastOrTheNextVersionAndNoLitter)
{
    for (uint32_t seed : {1u, 2u, 3u})
        RunQvpCrashHarness(seed, 8);
}

// The long run: --gtest_also_run_disabled_tests, or soak.qvp_crash.
TEST(QvpFileCrash, DISABLED_ManyKills)
{
    for (uint32_t seed = 10; seed < 30; ++seed)
        RunQvpCrashHarness(seed, 100);
}

} // namespace
} // namespace vesk
