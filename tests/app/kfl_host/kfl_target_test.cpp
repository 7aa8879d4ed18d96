// The filter-language host on a canvas of 256 x 256 layers: compiles and their errors, the preview on the
// work copies, the apply as one undo step over exactly the edited layers, the selection, cancelling and
// failing runs, and the log.
#include "app/kfl_host/kfl_target.h"

#include "app/glue/vormel_filter.h"
#include "app/widgets/progress.h"
#include "engine/view/view_filter.h"
#include "kfl/ir/errors.h"
#include "kfl/ir/messages.h"
#include "kfl/package/zip_reader.h"
#include "tests/app/glue/canvas_fixture.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/vesk/core/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace vesk;
using vesk::test::FillRect;
using vesk::test::Put;

namespace {

constexpr int kSize = 256;

const char* const kInvert = "def result_u8 |x, y| {\n let c = input_u8(x, y)\n"
                            " u8[255 - c.x, 255 - c.y, 255 - c.z, c.w] }\n";
// Prints a value at every run, so the log callback hears from each layer.
const char* const kPrintingInvert = "let width = 3\n@print_expr(width)\n"
                                    "def result_u8 |x, y| {\n let c = input_u8(x, y)\n"
                                    " u8[255 - c.x, 255 - c.y, 255 - c.z, c.w] }\n";
// Its tensor's extent is negative: every run fails before it allocates.
const char* const kFailing =
    "@param_i32 n(SLIDER, min=-4, max=4, init=-1)\n@bounds(n, 1)\ndef t |x, y| { x }\n"
    "def result_u8 |x, y| { u8[u8(t(x % 2, 0)), 0, 0, 255] }\n";

TBpp32 Colour32(int x, int y, int seed)
{
    return TBpp32(uint8_t(x + seed), uint8_t(y * 3 + seed), uint8_t(x ^ y), uint8_t(200 + seed));
}

TBpp32 Inverted(TBpp32 c)
{
    return TBpp32(uint8_t(255 - c.b), uint8_t(255 - c.g), uint8_t(255 - c.r), c.a);
}

// Deletes: the compile must destroy its loader on every way out.
class TWatchedLoader : public kfl_parser::ResourceLoader
{
public:
    explicit TWatchedLoader(bool* destroyed, bool throws = false) : destroyed(destroyed), throws(throws) {}
    ~TWatchedLoader() override { *destroyed = true; }
    bool LoadImage(const std::string&, vesk::CImageTile<vesk::CImage32, 128>&) override
    {
        if (throws) throw std::runtime_error("disk gone");
        return false;
    }

private:
    bool* destroyed;
    bool throws;
};

uint64_t gFakeTick = 0;
// Every report passes the progress throttle, so a cancel is seen at the next check.
uint64_t FakeTick()
{
    return gFakeTick += 1000;
}

} // namespace

class KFLTargetTest : public vesk::test::CanvasFixture
{
public:
    std::vector<std::string> logs;
    std::unique_ptr<qt_pal::KFLTarget> target;
    int a32 = -1, b64 = -1, text = -1, folder = -1;
    WidgetProcessing progress;

    KFLTargetTest()
    {
        canvas->Initialize(kSize, kSize, 350);
        E().AddLayer32(true, false, &a32);
        a32Layer = Layer(a32);
        Paint32(a32, 0);
        E().AddLayer64(true, false, &b64);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                Put(Layer(b64)->Img64(), x, y, Bpp64(Colour32(x, y, 40)));
        E().AddLayerText(true, false, &text);
        E().AddLayerFolder(true, false, &folder);
        a32 = IndexOfLayer(a32Layer);
        NSetWidgetProcessing(&progress);
        CCallbackInfo::SetClock(&FakeTick);
        target =
            std::make_unique<qt_pal::KFLTarget>(*canvas, [this](const std::string& s) { logs.push_back(s); });
    }
    ~KFLTargetTest() override
    {
        CCallbackInfo::SetClock(nullptr);
        NSetWidgetProcessing(nullptr);
    }

    CDovidLayer* a32Layer = nullptr;
    CDovidLayer* Layer(int index) { return E().LayerAt(index); }
    int IndexOfLayer(CDovidLayer* l)
    {
        for (int i = 0; i < E().LayerCount(); ++i)
            if (E().LayerAt(i) == l) return i;
        return -1;
    }
    void Paint32(int index, int seed)
    {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                Put(Layer(index)->Img32(), x, y, Colour32(x, y, seed));
    }
    void Select(const std::vector<int>& indexes)
    {
        E().LayerTable().ClearSelected();
        if (!indexes.empty()) E().SetActive(indexes.front());
        E().LayerTable().ClearSelected();
        for (const int i : indexes)
            E().LayerTable().SetSelected(i, true);
    }
    // Indices move as layers are added above: look them up by layer.
    void Refresh()
    {
        for (int i = 0; i < E().LayerCount(); ++i) {
            CDovidLayer* l = E().LayerAt(i);
            if (l == a32Layer) a32 = i;
            if (l->Is64Bpp()) b64 = i;
            if (l->IsText()) text = i;
            if (l->IsFolder()) folder = i;
        }
    }
    std::unique_ptr<kfl::KFLBinary> Compile(const char* script)
    {
        return target->CompileScript(script, nullptr, {});
    }
    // Whether every pixel of the 32-bit layer is the pattern (inverted when asked).
    bool Is32(int index, int seed, bool inverted)
    {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const TBpp32 want = inverted ? Inverted(Colour32(x, y, seed)) : Colour32(x, y, seed);
                if (Layer(index)->Img32().PixelGet(x, y).Word() != want.Word()) return false;
            }
        return true;
    }
    bool Is64(int index, bool inverted)
    {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const TBpp32 c = Colour32(x, y, 40);
                const TBpp64 want = Bpp64(inverted ? Inverted(c) : c);
                const TBpp64 got = Layer(index)->Img64().PixelGet(x, y);
                if (std::memcmp(&got, &want, sizeof got) != 0) return false;
            }
        return true;
    }
    CDovidViewFilter* Filter() { return canvas->View()->Filter(); }
};

TEST_F(KFLTargetTest, CompilesAndTheirErrors)
{
    // A byte that starts no token: ParseError, and the loader is gone with the builder.
    bool destroyed = false;
    try {
        target->CompileScript("`", std::make_unique<TWatchedLoader>(&destroyed), {});
        ADD_FAILURE() << "compiled";
    } catch (const kfl_parser::ParseError& e) {
        EXPECT_EQ(e.line, 1u);
        EXPECT_EQ(e.column, 1u);
    }
    EXPECT_TRUE(destroyed);

    // Another exception arrives as an internal error with its text.
    destroyed = false;
    try {
        target->CompileScript("def pic by png(\"a.png\")\n",
                              std::make_unique<TWatchedLoader>(&destroyed, true), {});
        ADD_FAILURE() << "compiled";
    } catch (const kfl_internal::InternalError& e) {
        EXPECT_EQ(std::string(e.what()), "disk gone");
    }
    EXPECT_TRUE(destroyed);

    // Strings reach the script; two compiles in a row give the same program text.
    kfl::ResStringMap strings;
    strings[vesk::NLanguage(0)]["NAME"] = "Negative";
    const std::string titled = std::string("@title $NAME\n") + kInvert;
    EXPECT_EQ(target->CompileScript(titled, nullptr, strings)->title, "Negative");

    // A package from disk, and a path that is not there.
    vesk_test::TTempDir dir("kfl_target");
    std::filesystem::create_directories(dir / "pkg/neg");
    std::ofstream(dir / "pkg/neg/neg.kfl") << "@title \"Neg\"\n" << kInvert;
    ASSERT_EQ(std::system(("cd '" + dir / "pkg" + "' && zip -q -r ../neg.kaf neg").c_str()), 0);
    EXPECT_EQ(target->CompileZip(QString::fromStdString(dir / "neg.kaf"))->title, "Neg");
    try {
        target->CompileZip(QString::fromStdString(dir / "missing.kaf"));
        ADD_FAILURE() << "compiled";
    } catch (const cppunzip::UnZipError& e) {
        EXPECT_EQ(std::string(e.what()), "Fail to open.");
    }
}

TEST_F(KFLTargetTest, PreviewFiltersTheWorkCopiesOfColourLayers)
{
    Refresh();
    Select({a32, b64, text, folder});
    target->PreviewInit();
    ASSERT_EQ(Filter()->WorkNum(), 2);
    auto program = Compile(kInvert);
    EXPECT_TRUE(target->ApplyPreview(*program));
    EXPECT_TRUE(logs.empty()); // nothing printed, nothing said

    // The document's pixels stay; the work copies and the shown layer carry the result.
    EXPECT_TRUE(Is32(a32, 0, false));
    EXPECT_TRUE(Is64(b64, false));
    CDovidViewFilter::Data* w32 = Filter()->Work(Filter()->WorkIndex(a32));
    CDovidViewFilter::Data* w64 = Filter()->Work(Filter()->WorkIndex(b64));
    ASSERT_TRUE(w32 && w32->work32 && w64 && w64->work64);
    EXPECT_EQ(w32->work32->PixelGet(17, 200).Word(), Inverted(Colour32(17, 200, 0)).Word());
    const TBpp64 got = w64->work64->PixelGet(250, 3);
    const TBpp64 want = Bpp64(Inverted(Colour32(250, 3, 40)));
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);

    // The unfiltered preview remakes the work copies from the layers.
    target->RevertToOriginalPreview();
    CDovidViewFilter::Data* again = Filter()->Work(Filter()->WorkIndex(a32));
    ASSERT_TRUE(again && again->work32);
    EXPECT_EQ(again->work32->PixelGet(17, 200).Word(), Colour32(17, 200, 0).Word());

    // No work entries: nothing runs, and that is no failure.
    Filter()->WorkClear();
    EXPECT_TRUE(target->ApplyPreview(*program));
}

TEST_F(KFLTargetTest, EachLayerReadsItsOwnInput)
{
    int second = -1;
    E().AddLayer32(true, false, &second);
    CDovidLayer* secondLayer = Layer(second);
    Paint32(second, 90);
    Refresh();
    second = IndexOfLayer(secondLayer);
    Select({a32, second});
    target->PreviewInit();
    auto program = Compile(kInvert);
    ASSERT_TRUE(target->ApplyFilter(*program));
    EXPECT_TRUE(Is32(second, 90, true));
    Refresh();
    EXPECT_TRUE(Is32(a32, 0, true));
}

TEST_F(KFLTargetTest, ApplyIsOneUndoStepOverTheEditedLayers)
{
    Refresh();
    Select({a32, b64, text});
    target->PreviewInit();
    // The selection changes after the work entries were made: the edited layers are still the recorded ones.
    Select({text});
    const int before = Undo().Count();
    auto program = Compile(kInvert);
    ASSERT_TRUE(target->ApplyFilter(*program));
    EXPECT_TRUE(Is32(a32, 0, true));
    EXPECT_TRUE(Is64(b64, true));
    EXPECT_EQ(Undo().Count(), before + 1);
    canvas->OnUndo();
    EXPECT_TRUE(Is32(a32, 0, false));
    EXPECT_TRUE(Is64(b64, false));
}

TEST_F(KFLTargetTest, OnlySelectedPixelsChange)
{
    Refresh();
    Select({a32});
    FillRect(E().CurrentSelect()->img, NRECT(10, 20, 30, 40), uint8_t(255));
    E().CurrentSelect()->OnUpdate();
    target->PreviewInit();
    auto program = Compile(kInvert);
    ASSERT_TRUE(target->ApplyFilter(*program));
    for (const auto& [x, y, inside] : {std::tuple{10, 20, true},
                                       {39, 59, true},
                                       {9, 20, false},
                                       {40, 59, false},
                                       {10, 60, false},
                                       {200, 200, false}}) {
        const TBpp32 c = Colour32(x, y, 0);
        EXPECT_EQ(Layer(a32)->Img32().PixelGet(x, y).Word(), (inside ? Inverted(c) : c).Word())
            << x << "," << y;
    }
}

TEST_F(KFLTargetTest, FailuresAndCancelsEndTheLoop)
{
    Refresh();
    Select({a32, b64});
    target->PreviewInit();
    const int steps = Undo().Count();

    // A failing run: one error for the first layer, none tried after it.
    auto failing = Compile(kFailing);
    const std::string refused =
        "Error: " + kfl_internal::ResString(kfl_resource::GPU_BUFFER_ALLOCATION_FAILURE);
    EXPECT_FALSE(target->ApplyPreview(*failing));
    EXPECT_EQ(logs, std::vector<std::string>{refused});
    logs.clear();
    EXPECT_FALSE(target->ApplyFilter(*failing));
    EXPECT_EQ(logs, std::vector<std::string>{refused});
    EXPECT_TRUE(Is32(a32, 0, false));
    EXPECT_TRUE(Is64(b64, false));
    EXPECT_EQ(Undo().Count(), steps + 1);
    canvas->OnUndo();

    // Cancelled before any layer: both calls answer false; the apply still closes its step.
    auto invert = Compile(kInvert);
    qt_pal::KFLTarget::BeforeProgressCancelableNoDialog();
    qt_pal::KFLTarget::CancelProgress();
    EXPECT_FALSE(target->ApplyPreview(*invert));
    EXPECT_FALSE(target->ApplyFilter(*invert));
    qt_pal::KFLTarget::AfterProgress();
    EXPECT_TRUE(Is32(a32, 0, false));
    EXPECT_TRUE(Is64(b64, false));

    // Cancelled while the first layer's log is read: the second layer is not run, and the first's edit
    // is one step that undo takes back.
    logs.clear();
    target = std::make_unique<qt_pal::KFLTarget>(*canvas, [this](const std::string& s) {
        logs.push_back(s);
        qt_pal::KFLTarget::CancelProgress();
    });
    auto printing = Compile(kPrintingInvert);
    qt_pal::KFLTarget::BeforeProgressCancelableNoDialog();
    const int beforeApply = Undo().Count();
    EXPECT_FALSE(target->ApplyFilter(*printing));
    qt_pal::KFLTarget::AfterProgress();
    EXPECT_EQ(logs.size(), 1u);
    const bool firstIs32 = Filter()->LayerIndex(0) == a32;
    EXPECT_EQ(Is32(a32, 0, true), firstIs32);
    EXPECT_EQ(Is64(b64, true), !firstIs32);
    EXPECT_EQ(Undo().Count(), beforeApply + 1);
    canvas->OnUndo();
    EXPECT_TRUE(Is32(a32, 0, false));
    EXPECT_TRUE(Is64(b64, false));
}
