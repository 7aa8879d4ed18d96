/*
 * Flattens the document into one composite and saves it as an 8-bit, four-channel PSD with raw
 * planes and no layers. SavePSD_CMYK writes the header and resources, rasterizes, then hands bands
 * of rows to TCMYKBand::Func on the workers, which fill one shared plane buffer that goes to the
 * file last. Each band writes its own rows and its own failed flag, so the workers take no lock.
 * The output goes to the temporary path of a CSafeSave, and an early return never reaches its
 * Commit.
 */
#include <algorithm>
#include <new>
#include <vector>

#include "engine/document/engine.h"
#include "formats/codec/psd_save.h"
#include "formats/codec/psd_util.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

// Rows first to last - 1 of the composite converted into the four planes (0 is full ink in the file).
struct TCMYKBand
{
    const CImageTile32* composite;
    CDovidEngineCMS* cms;
    std::vector<uint8_t>* planes;
    int width, height, first, last;
    bool failed;

    static void Func(void* task)
    {
        auto* b = static_cast<TCMYKBand*>(GetTaskFuncParam(task));
        const int worker = GetTaskFuncThreadIndex(task);
        std::vector<uint8_t> rgb;
        std::vector<uint16_t> cmyk;
        try {
            rgb.resize(size_t(b->width) * 3);
            cmyk.resize(size_t(b->width) * 4);
        } catch (const std::bad_alloc&) {
            // Func returns nothing, so a failure travels back in this flag, which SavePSD_CMYK
            // reads after the run.
            b->failed = true;
            return;
        }
        TBpp32* line = b->composite->CacheLine(worker);
        if (!line) {
            b->failed = true;
            return;
        }
        const size_t plane = size_t(b->width) * size_t(b->height);
        uint8_t* out = b->planes->data();
        for (int y = b->first; y < b->last; ++y) {
            const TBpp32* p = b->composite->CachePush(line, 0, y, b->width);
            for (int x = 0; x < b->width; ++x) {
                // A null run is not an error: its pixels take the default TBpp32 value.
                const TBpp32 c = p ? p[x] : TBpp32();
                rgb[size_t(x) * 3] = c.r;
                rgb[size_t(x) * 3 + 1] = c.g;
                rgb[size_t(x) * 3 + 2] = c.b;
            }
            if (!b->cms || !b->cms->RGB8_To_CMYK16(rgb.data(), cmyk.data(), b->width)) {
                b->failed = true;
                return;
            }
            const size_t at = size_t(y) * size_t(b->width);
            // Splits interleaved ink into planes, keeping the high byte and inverting it: 65535
            // becomes 0, 0 becomes 255. At 100 x 50, x = 3, y = 2, k = 1 lands at 5000 + 200 + 3 =
            // 5203.
            for (int x = 0; x < b->width; ++x)
                for (int k = 0; k < 4; ++k)
                    out[plane * size_t(k) + at + size_t(x)] = uint8_t(255 - (cmyk[size_t(x) * 4 + k] >> 8));
        }
    }
};

} // namespace

bool SavePSD_CMYK(const nstring& path, CDovidEngine* engine, CImage32* thumbnail,
                  const TPSDJpegEncoder& encoder, TProgressCallback progress)
{
    if (!engine) return false;
    const int width = engine->Width();
    const int height = engine->Height();
    // Without a working transform every plane would be blank: fail before any file exists.
    CDovidEngineCMS* cms = engine->CMS();
    {
        const uint8_t white[3] = {255, 255, 255};
        uint16_t ink[4];
        if (!cms || !cms->RGB8_To_CMYK16(white, ink, 1)) return false;
    }
    CSafeSave safe;
    safe.failAt = CSafeSave::TStep(gPSDFailStepForTests.load());
    CFileSeek file;
    if (!safe.Begin(path) || !file.OpenWrite(safe.Temp())) return false;

    const bool swap = CPSDUtil::SwapEndian();
    file.Write("8BPS", 4);
    CPSDUtil::Write16(file, 1);
    static const uint8_t kZero[6] = {};
    file.Write(kZero, 6);
    CPSDUtil::Write16(file, 4);
    // Height goes before width in the header.
    CPSDUtil::Write32(file, uint32_t(height));
    CPSDUtil::Write32(file, uint32_t(width));
    CPSDUtil::Write16(file, 8);
    CPSDUtil::Write16(file, 4); // CMYK
    CPSDUtil::Write32(file, 0);

    // The resources are gathered in memory because their total length has to precede them in the
    // file.
    CStringMerge sm;
    CPSDMisc::SetResolutionResource(sm, engine->Dpi(), swap);
    if (thumbnail) CPSDMisc::SetThumbResource(sm, thumbnail, swap, encoder);
    if (!engine->guides.empty()) CPSDMisc::SetGuideResource(sm, *engine, swap);
    if (cms->HasProfileCMYK()) CPSDMisc::SetICCResource(sm, cms->ProfileDataCMYK(), swap);
    if (sm.Failed()) return false;
    CPSDUtil::Write32(file, sm.Length());
    file.Write(sm.Buffer(), sm.Length());
    CPSDUtil::Write32(file, 0); // no layers
    CPSDUtil::Write16(file, 0); // raw planes

    const size_t plane = size_t(width) * size_t(height);
    std::vector<uint8_t> planes;
    CImageTile32 composite;
    try {
        planes.resize(plane * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!composite.Resize(width, height)) return false;

    CRasterizeOption opt;
    opt.SetBGColor(*engine);
    engine->Raster()->Rasterize(&composite, opt);
    // The bands read r, g and b and drop alpha, so transparency must be flattened into the colours
    // before they run.
    if (engine->CheckerBG()) {
        // Empty areas export as paper white.
        const TBpp32 white = TBpp32::FromWord(0xFFFFFFFFu);
        for (int r = 0; r < composite.rows; ++r)
            for (int c = 0; c < composite.cols; ++c) {
                CImage32* tile = composite.AllocTile(c, r);
                if (!tile) return false;
                tile->Filter(FilterFlatten, white);
            }
    }

    {
        CPixelLock<CImageTile32> pixels(&composite);
        CImageTileCacheGuard<CImageTile32> cache(&composite);
        // The rows go through the transform on the workers, a band of rows each; the transform is made
        // here first, so that no worker has to make it.
        cms->CanTransformCMYK();
        constexpr int kBand = 16;
        constexpr int kBandsPerRun = 16;
        std::vector<TCMYKBand> bands;
        // One run covers up to 256 rows. A height of 600 gives runs at 0, 256 and 512; the last
        // has six bands, the final one rows 592 to 599.
        for (int y0 = 0; y0 < height; y0 += kBand * kBandsPerRun) {
            bands.clear();
            for (int y = y0; y < height && y < y0 + kBand * kBandsPerRun; y += kBand)
                bands.push_back(
                    {&composite, cms, &planes, width, height, y, std::min(height, y + kBand), false});
            // Addresses are taken once bands is full, since a later push_back could move its
            // elements.
            std::vector<void*> params;
            for (TCMYKBand& b : bands)
                params.push_back(&b);
            NRunInfo info(&TCMYKBand::Func);
            NRunTask(&info, params);
            for (const TCMYKBand& b : bands)
                if (b.failed) return false;
            // Progress is reported here, on the calling thread, and never cancels.
            CallbackStep(progress, std::min(height, y0 + kBand * kBandsPerRun), height);
        }
    }
    for (int k = 0; k < 4; ++k)
        file.Write(planes.data() + plane * k, int64_t(plane));

    // The Write calls above go unchecked; their failures are gathered here, with WriteFailed asked
    // after Close, and passed to Commit.
    bool written = file.File() != nullptr;
    file.Close();
    written = written && !file.WriteFailed();
    if (safe.failAt == CSafeSave::kStepWrite) written = false;
    return safe.Commit(written);
}

} // namespace vesk
