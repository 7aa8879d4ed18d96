// What a canvas does with its document's auto-save: the file names, attaching through the side file,
// copying the auto-save file out as a document, and closing it for good.
#include "formats/autosave/auto_save_canvas.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "formats/autosave/path_file.h"
#include "formats/pagedoc/doc_load.h"
#include "formats/pagedoc/doc_open.h"
#include "formats/pagedoc/doc_save.h"
#include "formats/pagestore/page_store.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

struct TDoc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidUndo undo{&e};
};

// The document's pixels and the properties a user would see, as text.
std::string Fingerprint(const CDovidEngine& e)
{
    std::ostringstream s;
    s << e.Width() << "x" << e.Height() << " dpi " << e.Dpi() << " layers " << e.LayerCount();
    for (int i = 0; i < e.LayerCount(); ++i) {
        const CDovidLayer& l = *e.LayerAt(i);
        const CImageTile32& img = l.Img32();
        uint64_t h = 1469598103934665603ull;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                h = (h ^ img.PixelGet(x, y).Word()) * 1099511628211ull;
        s << " | " << unicode_to_utf8(l.Name()) << " alpha " << int(l.Alpha()) << " vis " << l.Visible()
          << " " << h;
    }
    return s.str();
}

// A 256 x 128 document of two 32-bit layers.
void Build(TDoc& d)
{
    d.e.Initialize(256, 128);
    for (int n = 0; n < 2; ++n) {
        CDovidLayer* l = d.e.AddLayer32(false, false);
        l->SetName(L"layer" + std::to_wstring(n));
        for (int y = 0; y < 128; y += 3)
            for (int x = n; x < 256; x += 5)
                l->Img32().PixelSet(x, y, TBpp32(uint8_t(x), uint8_t(y), uint8_t(n * 90), 255));
    }
}

// An edit through the history, so that the undo id moves on.
void Edit(TDoc& d, int k)
{
    CDovidLayer* l = d.e.LayerAt(k % d.e.LayerCount());
    const NRECT r{10 * k, 20, 30, 30};
    d.undo.PushUndoRect(l->Img32(), &r, k % d.e.LayerCount(), "edit");
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            l->Img32().PixelSet(x, y, TBpp32(uint8_t(k * 40), 200, uint8_t(x), 255));
    d.e.SetDpi(300 + k);
}

std::string FileFingerprint(const nstring& path)
{
    TDoc back;
    PXVOpenInfo info;
    if (!OpenPXVWithoutAttach(&back.e, path, nullptr, &info, nullptr)) return "does not open";
    return Fingerprint(back.e);
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TFixture
{
    vesk_test::TTempDir dir{"kv_auto_save_canvas"};
    uint64_t now = 1000000;
    DovidPXVAutoSave autoSave{[this] { return now; }};
    TAutoSaveFileNames names = AutoSaveFileNames(N(""), 1766239200);

    nstring N(const std::string& name) const
    {
        return utf8_to_nstring(name.empty() ? dir.path() : dir / name);
    }

    // Slices, the clock moving on past every wait, until a pass is committed.
    bool Pass(TDoc& d)
    {
        for (int i = 0; i < 100; ++i) {
            now += DovidPXVAutoSave::kSaveIntervalMs;
            if (autoSave.NeedProcess(&d.e, &d.undo) && autoSave.Process(&d.e, &d.undo) == 2) return true;
        }
        return false;
    }
};

TEST(AutoSaveFileNames, CreationStampInUnsigned32BitDecimal)
{
    struct TCase
    {
        uint64_t stamp;
        const char* name;
    };
    const TCase cases[] = {
        {1766239200, "1766239200"}, {0x7FFFFFFF, "2147483647"},
        {0x80000000, "2147483648"}, // past 2038 the name stays positive
        {0xFFFFFFFF, "4294967295"}, {0x100000005ull, "5"},
    };
    for (const TCase& c : cases) {
        const TAutoSaveFileNames n = AutoSaveFileNames(utf8_to_nstring("/data/autosave/"), c.stamp);
        EXPECT_EQ(nstring_to_utf8(n.autoSavePath),
                  std::string("/data/autosave/") + c.name + "_auto_save.qvz");
        EXPECT_EQ(nstring_to_utf8(n.pathFile),
                  std::string("/data/autosave/") + c.name + "_auto_save_path.txt");
    }
    EXPECT_EQ(nstring_to_utf8(AutoSaveFileNames(utf8_to_nstring("/a/b"), 7).pathFile),
              "/a/b/7_auto_save_path.txt");
}

// Opening a QVZ document: the side file is written first; when it cannot be, nothing is copied or attached;
// when the document cannot be opened, the side file goes again; otherwise the copy is the auto-save file.
TEST(AutoSaveCanvas, SetupFromPXVWritesTheSideFileFirst)
{
    TFixture f;
    TDoc source;
    Build(source);
    const nstring src = f.N("source document.qvz");
    PXVSaveInfo saveInfo;
    ASSERT_TRUE(SaveAsPXVWithoutAttach(&source.e, src, &saveInfo));

    {
        TDoc d;
        PXVOpenInfo info;
        const nstring unwritable = f.N("no such folder/1_auto_save_path.txt");
        EXPECT_FALSE(SetupAutoSaveFromPXV(f.autoSave, &d.e, &d.undo, unwritable, f.names.autoSavePath, src,
                                          nullptr, &info));
        EXPECT_FALSE(f.autoSave.Attached());
        EXPECT_FALSE(std::filesystem::exists(nstring_to_utf8(f.names.autoSavePath)));
        EXPECT_EQ(d.e.LayerCount(), 0);
    }
    {
        TDoc d;
        PXVOpenInfo info;
        const nstring damaged = f.N("damaged.qvz");
        std::ofstream(nstring_to_utf8(damaged)) << "not a page store";
        EXPECT_FALSE(SetupAutoSaveFromPXV(f.autoSave, &d.e, &d.undo, f.names.pathFile, f.names.autoSavePath,
                                          damaged, nullptr, &info));
        EXPECT_FALSE(f.autoSave.Attached());
        EXPECT_FALSE(std::filesystem::exists(nstring_to_utf8(f.names.pathFile)));
        EXPECT_FALSE(std::filesystem::exists(nstring_to_utf8(f.names.autoSavePath)));
    }
    TDoc d;
    PXVOpenInfo info;
    ASSERT_TRUE(SetupAutoSaveFromPXV(f.autoSave, &d.e, &d.undo, f.names.pathFile, f.names.autoSavePath, src,
                                     nullptr, &info));
    EXPECT_TRUE(f.autoSave.Attached());
    EXPECT_EQ(DovidPXVPathFile::LoadPathFrom(f.names.pathFile), src);
    EXPECT_EQ(f.autoSave.PathFile().Path(), f.names.pathFile);
    EXPECT_EQ(Fingerprint(d.e), Fingerprint(source.e));
    // A document opened from its own file has nothing worth keeping until it is edited.
    EXPECT_TRUE(f.autoSave.DiscardOnClose());
}

// A first save that fails takes the side file with it: a side file beside no auto-save would name nothing
// to recover. The auto-save path lies below a plain file, which no user can write into, root neither.
TEST(AutoSaveCanvas, SetupFromEngineThatFailsLeavesNoSideFile)
{
    TFixture f;
    TDoc d;
    Build(d);
    std::ofstream(nstring_to_utf8(f.N("plain"))) << "not a folder";
    ASSERT_TRUE(DovidPXVPathFile::SavePathTo(f.names.pathFile, nstring()));
    PXVSaveInfo info;
    EXPECT_FALSE(SetupAutoSaveFromEngine(f.autoSave, &d.e, &d.undo, f.names.pathFile,
                                         f.N("plain/1_auto_save.qvz"), &info));
    EXPECT_FALSE(f.autoSave.Attached());
    EXPECT_FALSE(std::filesystem::exists(nstring_to_utf8(f.names.pathFile)));
}

// Copying out: the destination holds the document as it is now, the auto-save file is then worth keeping
// and the side file names the destination. An empty destination is refused before anything changes.
TEST(AutoSaveCanvas, SaveQvzAsKeepsTheFileAndNamesTheDestination)
{
    TFixture f;
    TDoc d;
    Build(d);
    PXVSaveInfo saveInfo;
    ASSERT_TRUE(SetupAutoSaveFromEngine(f.autoSave, &d.e, &d.undo, f.names.pathFile, f.names.autoSavePath,
                                        &saveInfo));
    EXPECT_TRUE(f.autoSave.Attached());
    EXPECT_TRUE(f.autoSave.DiscardOnClose());
    // A new document has no path yet: its side file is written only when it gets one.
    EXPECT_EQ(nstring_to_utf8(DovidPXVPathFile::LoadPathFrom(f.names.pathFile)), "Untitled");
    ASSERT_TRUE(WritePXVPathFile(f.names.pathFile, utf8_to_nstring("/home/artist/page 1.qvp")));

    Edit(d, 1);
    const std::string before = Bytes(nstring_to_utf8(f.names.autoSavePath));
    EXPECT_THROW(SaveQvzAs(f.autoSave, &d.e, &d.undo, nstring()), std::runtime_error);
    EXPECT_EQ(Bytes(nstring_to_utf8(f.names.autoSavePath)), before);
    EXPECT_TRUE(f.autoSave.DiscardOnClose());
    EXPECT_EQ(nstring_to_utf8(DovidPXVPathFile::LoadPathFrom(f.names.pathFile)), "/home/artist/page 1.qvp");

    const nstring dest = f.N("kopie \xc3\xa9t\xc3\xa9.qvz");
    EXPECT_TRUE(SaveQvzAs(f.autoSave, &d.e, &d.undo, dest));
    EXPECT_FALSE(f.autoSave.DiscardOnClose());
    EXPECT_EQ(DovidPXVPathFile::LoadPathFrom(f.names.pathFile), dest);
    EXPECT_EQ(FileFingerprint(dest), Fingerprint(d.e));
    EXPECT_EQ(FileFingerprint(f.names.autoSavePath), Fingerprint(d.e));
}

// Closing for good leaves the file at its last commit, whatever the pass in progress had written, and
// removes the side file; the file then resumes as that committed document.
TEST(AutoSaveCanvas, CloseAsFinalizeCommitsNothingMoreAndRemovesTheSideFile)
{
    TFixture f;
    TDoc d;
    Build(d);
    PXVSaveInfo saveInfo;
    ASSERT_TRUE(SetupAutoSaveFromEngine(f.autoSave, &d.e, &d.undo, f.names.pathFile, f.names.autoSavePath,
                                        &saveInfo));
    ASSERT_TRUE(WritePXVPathFile(f.names.pathFile, utf8_to_nstring("/home/artist/page.qvp")));
    Edit(d, 1);
    ASSERT_TRUE(f.Pass(d));
    const std::string committed = Fingerprint(d.e);
    const int64_t counter = GetLastCommitedPageId(f.names.autoSavePath);

    // The next pass gets as far as its layer records.
    Edit(d, 2);
    int result = -1;
    for (int i = 0; i < 10 && result != 1; ++i) {
        f.now += DovidPXVAutoSave::kSaveIntervalMs;
        ASSERT_TRUE(f.autoSave.NeedProcess(&d.e, &d.undo));
        result = f.autoSave.Process(&d.e, &d.undo);
        ASSERT_NE(result, 2);
    }
    ASSERT_EQ(result, 1);

    CloseAutoSaveAsFinalize(f.autoSave);
    EXPECT_FALSE(f.autoSave.Attached());
    EXPECT_FALSE(f.autoSave.NeedProcess(&d.e, &d.undo));
    EXPECT_FALSE(std::filesystem::exists(nstring_to_utf8(f.names.pathFile)));
    EXPECT_EQ(GetLastCommitedPageId(f.names.autoSavePath), counter);
    EXPECT_EQ(FileFingerprint(f.names.autoSavePath), committed);

    // Crash recovery's way back in: the side file's path is kept and the file is worth keeping.
    DovidPXVAutoSave resumed;
    TDoc r;
    PXVOpenInfo info;
    ASSERT_TRUE(
        ResumeAutoSave(resumed, &r.e, &r.undo, f.names.pathFile, f.names.autoSavePath, nullptr, &info));
    EXPECT_TRUE(resumed.Attached());
    EXPECT_FALSE(resumed.DiscardOnClose());
    EXPECT_EQ(resumed.PathFile().Path(), f.names.pathFile);
    EXPECT_EQ(Fingerprint(r.e), committed);
}

} // namespace
} // namespace vesk
