// The provider with a reader put in by the test: the pixel box, the fit, the context size, the pixels
// the drawing block hands over, and the one completion of every request, whatever the reader does.
#include "thumbnail/thumbnail_provider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/strings/web_host.h"
#include "formats/pagestore/page_store.h"

namespace kv {
namespace {

// What the fake reader does: the source it fills (left half red, right half blue, opaque), the size it
// reports, and how it ends.
enum TReaderEnd { ReaderSucceeds, ReaderFails, ReaderThrowsPXV, ReaderThrowsBadAlloc };
// One instance at namespace scope is shared by every test: a test assigns it before asking,
// FakeReader acts on it and records into it. Assigning the whole struct also clears the call count
// and path left by the previous case.
struct TFake
{
    // The source size is what gets painted and the report size is what the reader claims. They are
    // separate so that a small stored thumbnail of a larger canvas can be imitated.
    int sourceWidth = 0, sourceHeight = 0;
    int reportWidth = 0, reportHeight = 0;
    TReaderEnd end = ReaderSucceeds;
    int calls = 0;
    std::string path;
} fake;

TFake Fake(int sourceWidth, int sourceHeight, int reportWidth, int reportHeight,
           TReaderEnd end = ReaderSucceeds)
{
    TFake f;
    f.sourceWidth = sourceWidth;
    f.sourceHeight = sourceHeight;
    f.reportWidth = reportWidth;
    f.reportHeight = reportHeight;
    f.end = end;
    return f;
}

// The call and its path are recorded before the ending is chosen, so failing and throwing runs are
// counted too. Those runs leave the image and both sizes untouched.
bool FakeReader(vesk::CImage32* image, vesk::nstring path, int* width, int* height)
{
    ++fake.calls;
    fake.path = path;
    switch (fake.end) {
    case ReaderFails:
        return false;
    case ReaderThrowsPXV:
        throw vesk::PXVError("Wrong binary format");
    case ReaderThrowsBadAlloc:
        throw std::bad_alloc();
    case ReaderSucceeds:
        break;
    }
    if (!image->Resize(fake.sourceWidth, fake.sourceHeight)) return false;
    vesk::CImageLockPixelGuard<vesk::CImage32> lock(image);
    for (int y = 0; y < fake.sourceHeight; ++y)
        for (int x = 0; x < fake.sourceWidth; ++x)
            image->PixelSetNC(
                x, y, x < fake.sourceWidth / 2 ? vesk::TBpp32(0, 0, 255, 255) : vesk::TBpp32(255, 0, 0, 255));
    *width = fake.reportWidth;
    *height = fake.reportHeight;
    return true;
}

// Counting completions separately from storing their arguments lets a test tell one completion
// from none or several, which the last stored values alone would not show.
struct TOutcome
{
    int completions = 0;
    std::optional<TThumbnailReply> reply;
    std::optional<TThumbnailError> error;
};

// The callback captures a local by reference, so this relies on the completion running before
// ProvideThumbnailForFileRequest returns. A provider that completed later would write to an object
// that no longer exists.
TOutcome Ask(const TThumbnailRequest& request, QvzThumbnailProvider::TReader reader = &FakeReader)
{
    TOutcome out;
    QvzThumbnailProvider(reader).ProvideThumbnailForFileRequest(
        request, [&out](std::optional<TThumbnailReply> reply, std::optional<TThumbnailError> error) {
            ++out.completions;
            out.reply = std::move(reply);
            out.error = std::move(error);
        });
    return out;
}

// An ASSERT here leaves only this helper, not the calling test. It stops before the error is
// dereferenced when there is none.
void ExpectFailReply(const TOutcome& o)
{
    EXPECT_EQ(o.completions, 1);
    EXPECT_FALSE(o.reply);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->domain, kThumbnailerId);
    EXPECT_EQ(o.error->code, 1);
    EXPECT_EQ(o.error->text, "Failed to decode PXV image data.");
}

TEST(ThumbnailProvider, FitsTheReportedSizeIntoThePixelBox)
{
    // The pixel box is maxSide times scale, the reported proportions are fitted into it, and the
    // context size is the drawn size divided by scale. For the first row, 256 * 2 gives a box of
    // 512, 1000 x 500 fits as 512 x 256, and the context is 256 x 128.
    struct TCase
    {
        const char* what;
        double maxSide, scale;
        int sourceWidth, sourceHeight, reportWidth, reportHeight;
        int pixelsWidth, pixelsHeight; // drawn
        double contextWidth, contextHeight;
    };
    // clang-format off
    const TCase cases[] = {
        {"wide at scale 2", 256, 2, 1000, 500, 1000, 500, 512, 256, 256, 128},
        {"tall at scale 2", 256, 2, 500, 1000, 500, 1000, 256, 512, 128, 256},
        {"a box of 100.7 points truncates", 100.7, 1, 1000, 500, 1000, 500, 100, 50, 100, 50},
        {"canvas size reported, smaller thumbnail enlarged", 1024, 1, 256, 128, 1000, 500, 1024, 512, 1024, 512},
        {"a zero box", 0, 1, 1000, 500, 1000, 500, 0, 0, 0, 0},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake = Fake(c.sourceWidth, c.sourceHeight, c.reportWidth, c.reportHeight);
        const TOutcome o = Ask(TThumbnailRequest{"/docs/a.qvp", {c.maxSide, c.maxSide}, c.scale});
        EXPECT_EQ(o.completions, 1);
        EXPECT_EQ(fake.calls, 1);
        EXPECT_EQ(fake.path, "/docs/a.qvp");
        ASSERT_TRUE(o.reply);
        EXPECT_FALSE(o.error);
        EXPECT_DOUBLE_EQ(o.reply->contextSize.width, c.contextWidth);
        EXPECT_DOUBLE_EQ(o.reply->contextSize.height, c.contextHeight);
        // A context larger than the thumbnail by a margin shows what was drawn and where it stopped.
        CBitmapContext context(c.pixelsWidth + 3, c.pixelsHeight + 3);
        ASSERT_TRUE(o.reply->drawingBlock(context));
        // Pixels are read as four bytes each in rows without padding. Red reads back as 0, 0, 255,
        // 255, so the order is blue, green, red, alpha.
        const auto at = [&](int x, int y) {
            const uint8_t* p = context.Pixels() + (size_t(y) * size_t(context.Width()) + size_t(x)) * 4;
            return std::vector<int>{p[0], p[1], p[2], p[3]};
        };
        // The column just right of the thumbnail must be clear in every row, and the first column
        // must be clear in the three rows below it.
        for (int y = 0; y < context.Height(); ++y) {
            EXPECT_EQ(at(c.pixelsWidth, y), (std::vector<int>{0, 0, 0, 0})) << y;
            if (y >= c.pixelsHeight) {
                EXPECT_EQ(at(0, y), (std::vector<int>{0, 0, 0, 0})) << y;
            }
        }
        // The zero box has no corner pixels to read, as pixelsWidth - 1 would be -1. The loop
        // above has already checked that nothing was drawn for it.
        if (c.pixelsWidth > 0) {
            EXPECT_EQ(at(0, 0), (std::vector<int>{0, 0, 255, 255}));
            EXPECT_EQ(at(c.pixelsWidth - 1, c.pixelsHeight - 1), (std::vector<int>{255, 0, 0, 255}));
        }
    }
}

TEST(ThumbnailProvider, EveryFailureCompletesOnceWithTheOneError)
{
    for (const TReaderEnd end : {ReaderFails, ReaderThrowsPXV, ReaderThrowsBadAlloc}) {
        SCOPED_TRACE(int(end));
        fake = Fake(64, 32, 64, 32, end);
        // Capture has to begin before the request and be collected in the same pass, because
        // googletest allows only one stderr capture at a time.
        testing::internal::CaptureStderr();
        const TOutcome o = Ask(TThumbnailRequest{"/docs/b.qvz", {256, 256}, 1});
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fake.calls, 1);
        ExpectFailReply(o);
        EXPECT_NE(log.find("OpenTARNELThumb fail: /docs/b.qvz"), std::string::npos) << log;
    }
}

// The reply may be copied and drawn after the request and the first reply are gone.
TEST(ThumbnailProvider, TheDrawingBlockOwnsItsPixels)
{
    // A 40 x 20 source in a 40-pixel box at scale 1 keeps its size, so the corner colours can be
    // checked without any scaling.
    fake = Fake(40, 20, 40, 20);
    std::optional<TThumbnailReply> copy;
    {
        TOutcome o = Ask(TThumbnailRequest{"/docs/c.qvp", {40, 40}, 1});
        ASSERT_TRUE(o.reply);
        copy = *o.reply;
        CBitmapContext first(40, 20);
        ASSERT_TRUE(o.reply->drawingBlock(first));
    }
    CBitmapContext later(40, 20);
    ASSERT_TRUE(copy->drawingBlock(later));
    EXPECT_EQ(later.Pixels()[2], 255);
    // The last pixel has index 20 * 40 - 1 = 799, so its blue byte is at 3196. It lies in the
    // right half, which the reader painted blue.
    EXPECT_EQ(later.Pixels()[(20 * 40 - 1) * 4], 255);
}

// The real dispatcher: only the exact lower-case suffixes reach a reader, and a missing file fails.
TEST(ThumbnailProvider, SuffixesAreComparedByteForByte)
{
    // The empty path and "a.q" are shorter than a four-character suffix, so they also exercise the
    // length handling of the comparison.
    for (const char* path : {"/nowhere/a.QVP", "/nowhere/a.qvpx", "a.q", ".qvz", "/nowhere/missing.qvp",
                             "/nowhere/missing.qvz", ""}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        const TOutcome o = Ask(TThumbnailRequest{path, {256, 256}, 1}, &vesk::OpenTARNELThumb);
        testing::internal::GetCapturedStderr();
        ExpectFailReply(o);
    }
}

TEST(ThumbnailProvider, TheIdentifierIsTheReversedWebHost)
{
    std::string host = strings::kProductWebHost, reversed;
    // Takes the labels from the last to the first, with end marking the dot after the current one.
    // For "a.b.c", end goes 5, 3, 1 and the result grows as "c", "c.b", "c.b.a"; when no earlier
    // dot is found, end becomes npos and the loop stops.
    for (size_t end = host.size(); end != std::string::npos;) {
        const size_t dot = host.rfind('.', end - 1);
        const size_t start = dot == std::string::npos ? 0 : dot + 1;
        reversed += (reversed.empty() ? "" : ".") + host.substr(start, end - start);
        end = dot == std::string::npos ? std::string::npos : dot;
    }
    EXPECT_EQ(std::string(kThumbnailerId), reversed + ".thumbnailer");
}

} // namespace
} // namespace kv
