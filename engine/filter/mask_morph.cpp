/*
 * Grows and shrinks tiled masks by running one-dimensional minimum or maximum passes from
 * morph_detail. Square chains a row and a column pass, Cross joins two independent ones, and both
 * build their result in temporaries that Commit puts into the image as the last step. The exported
 * single passes and single-tile functions, stamped out by a macro for both mask depths, go through
 * Pass and OneTile to the same machinery, and the thread structs unpack a task record into a
 * single-tile call. Refused memory is caught in Pass, Square, Cross and the flat Extend, and
 * reported as false.
 */
#include "engine/filter/mask_morph.h"

#include <new>

#include "engine/filter/morph_pass_internal.h"

namespace vesk {

namespace {

using morph_detail::TPassKind;

// The first flag separates taking the largest value from taking the smallest. The second is set
// just for the kind where pixels outside the image count as 0.
constexpr TPassKind kExtend{true, false};
constexpr TPassKind kShrink{false, true};
// The difference from kShrink shows at the border: with radius 1, the first pixel of a row that is
// 255 throughout becomes 0 under kShrink and stays 255 here.
constexpr TPassKind kShrink2{false, false};

// Writes straight into the caller's destination, with no temporary, so a false result says nothing
// about what the destination now holds.
template <class TImg>
bool Pass(const CImageTile<TImg>* source, CImageTile<TImg>* destination, int radius, bool alongX,
          const TPassKind& kind, TProgressCallback callback)
{
    if (!source || !destination) return false;
    try {
        return morph_detail::RunPass(*source, *destination, radius, alongX, kind, callback);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

template <class TImg>
bool Square(CImageTile<TImg>* image, int radius, const TPassKind& kind, TProgressCallback callback)
{
    if (!image) return false;
    // Radius 0 leaves each pixel as its own extreme, so this counts as success without running a
    // pass or touching the image.
    if (radius <= 0) return true;
    try {
        CImageTile<TImg> rows, result;
        if (!morph_detail::RunPass(*image, rows, radius, true, kind, callback)) return false;
        // Reads the output of the row pass, not the image; that chaining is what makes the shape a
        // square.
        if (!morph_detail::RunPass(rows, result, radius, false, kind, callback)) return false;
        return morph_detail::Commit(*image, result);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Growing only. Both passes read the untouched image, so each yields one arm of the plus; feeding
// one into the other would give the square. A lone pixel with radius 2 grows to 9 pixels here,
// against 25 in Square.
template <class TImg> bool Cross(CImageTile<TImg>* image, int radius, TProgressCallback callback)
{
    if (!image) return false;
    if (radius <= 0) return true;
    try {
        CImageTile<TImg> rows, cols;
        if (!morph_detail::RunPass(*image, rows, radius, true, kExtend, callback)) return false;
        if (!morph_detail::RunPass(*image, cols, radius, false, kExtend, callback)) return false;
        // Merges the column result into rows by keeping the larger value of each pixel, which is
        // the maximum over both arms. From here on rows holds the complete cross.
        if (!morph_detail::RaiseInto(rows, cols)) return false;
        return morph_detail::Commit(*image, rows);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Computes a single destination tile without RunPass, so it does its own checking. A call that
// fails a check simply returns, and the caller gets no sign that the tile was left as it was.
template <class TImg>
void OneTile(int column, int row, const CImageTile<TImg>* source, CImageTile<TImg>* destination, int radius,
             bool alongX, const TPassKind& kind)
{
    if (!source || !destination || !source->tiles || !destination->InGrid(column, row)) return;
    // Equal sizes mean both images share one tile grid, so the same column and row address
    // matching tiles.
    if (destination->width != source->width || destination->height != source->height) return;
    if (!destination->tiles[row * destination->cols + column]) return;
    morph_detail::TPassJob<TImg> job;
    job.alongX = alongX ? 1 : 0;
    job.source = source;
    job.destination = destination;
    job.line = alongX ? row : column;
    job.first = alongX ? column : row;
    job.end = job.first + 1;
    job.radius = std::max(radius, 0);
    job.kind = kind;
    morph_detail::RunJob(job);
}

// The two function pointers fix the operation, and the record chooses the direction: kind 1 calls
// rows, any other value calls columns.
template <class TImage>
void RunMorphJob(void* task, void (*rows)(int, int, const TImage*, TImage*, int),
                 void (*columns)(int, int, const TImage*, TImage*, int))
{
    // The cast is unchecked: the task parameter must point to a TMorphJob of this same TImage, and
    // it must stay alive until the job has run.
    const auto* job = static_cast<const TMorphJob<TImage>*>(GetTaskFuncParam(task));
    if (!job) return;
    (job->kind == 1 ? rows : columns)(job->column, job->row, job->source, job->destination, job->radius);
}

} // namespace

bool Extend(CImageTile8* image, int radius, TProgressCallback callback)
{
    return Square(image, radius, kExtend, callback);
}
bool Extend(CImageTile1* image, int radius, TProgressCallback callback)
{
    return Square(image, radius, kExtend, callback);
}
bool ExtendCross(CImageTile8* image, int radius, TProgressCallback callback)
{
    return Cross(image, radius, callback);
}
bool ExtendCross(CImageTile1* image, int radius, TProgressCallback callback)
{
    return Cross(image, radius, callback);
}
bool Shrink(CImageTile8* image, int radius, TProgressCallback callback)
{
    return Square(image, radius, kShrink, callback);
}
bool Shrink(CImageTile1* image, int radius, TProgressCallback callback)
{
    return Square(image, radius, kShrink, callback);
}
bool Shrink2(CImageTile8* image, int radius, TProgressCallback callback)
{
    return Square(image, radius, kShrink2, callback);
}
bool Shrink2(CImageTile1* image, int radius, TProgressCallback callback)
{
    return Square(image, radius, kShrink2, callback);
}

// Works on a tiled copy and writes it back at the end, so the failures tested before the copying
// loop leave the flat image as it was.
bool Extend(CImage8* image, int radius)
{
    if (!image) return false;
    if (radius <= 0) return true;
    try {
        CImageTile8 tiles;
        // No progress callback is passed on, so this form cannot be cancelled.
        if (!tiles.Set(*image) || !Extend(&tiles, radius)) return false;
        // The lock is taken just for the write-back, and the pixel pointer is fetched while it is
        // held.
        CImageLockPixelGuard<CImage8> guard(image);
        uint8_t* px = image->Pixels();
        if (!px) return false;
        const int w = image->Width();
        for (int y = 0; y < image->Height(); ++y) {
            uint8_t* row = px + int64_t(y) * w;
            for (int c = 0; c < tiles.cols; ++c) {
                // Tiles are 128 pixels on a side, so y >> 7 is the tile row and y & 127 the row
                // inside it: y = 300 falls in tile row 2, row 44.
                const int i = (y >> 7) * tiles.cols + c;
                // The last tile column may reach past the image. At width 300, column 2 starts at
                // 256 and copies 44 pixels; a full 128 would run into the next row.
                const int x0 = c * 128, n = std::min(128, w - x0);
                // An absent tile has one value throughout, and since a pixel is one byte, memset
                // can write that value across the run.
                if (const CImage8* t = tiles.tiles[i])
                    std::memcpy(row + x0, tile_detail::TileRow(t, y & 127), size_t(n));
                else
                    std::memset(row + x0, tiles.tileColors[i], size_t(n));
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Defines six whole-image passes and six single-tile functions for one image type. Pass1 and Rows
// work along X, Pass2 and Columns along Y. The header uses the same macro name for the
// declarations and undefines it, so it is free to be defined again here; a new operation needs an
// entry in both.
#define VESK_MORPH_PASSES(TImage)                                                                            \
    bool ExtendPass1(const TImage* s, TImage* d, int n, TProgressCallback cb)                                \
    {                                                                                                        \
        return Pass(s, d, n, true, kExtend, cb);                                                             \
    }                                                                                                        \
    bool ExtendPass2(const TImage* s, TImage* d, int n, TProgressCallback cb)                                \
    {                                                                                                        \
        return Pass(s, d, n, false, kExtend, cb);                                                            \
    }                                                                                                        \
    bool ShrinkPass1(const TImage* s, TImage* d, int n, TProgressCallback cb)                                \
    {                                                                                                        \
        return Pass(s, d, n, true, kShrink, cb);                                                             \
    }                                                                                                        \
    bool ShrinkPass2(const TImage* s, TImage* d, int n, TProgressCallback cb)                                \
    {                                                                                                        \
        return Pass(s, d, n, false, kShrink, cb);                                                            \
    }                                                                                                        \
    bool Shrink2Pass1(const TImage* s, TImage* d, int n, TProgressCallback cb)                               \
    {                                                                                                        \
        return Pass(s, d, n, true, kShrink2, cb);                                                            \
    }                                                                                                        \
    bool Shrink2Pass2(const TImage* s, TImage* d, int n, TProgressCallback cb)                               \
    {                                                                                                        \
        return Pass(s, d, n, false, kShrink2, cb);                                                           \
    }                                                                                                        \
    void ExtendRows(int c, int r, const TImage* s, TImage* d, int n)                                         \
    {                                                                                                        \
        OneTile(c, r, s, d, n, true, kExtend);                                                               \
    }                                                                                                        \
    void ExtendColumns(int c, int r, const TImage* s, TImage* d, int n)                                      \
    {                                                                                                        \
        OneTile(c, r, s, d, n, false, kExtend);                                                              \
    }                                                                                                        \
    void ShrinkRows(int c, int r, const TImage* s, TImage* d, int n)                                         \
    {                                                                                                        \
        OneTile(c, r, s, d, n, true, kShrink);                                                               \
    }                                                                                                        \
    void ShrinkColumns(int c, int r, const TImage* s, TImage* d, int n)                                      \
    {                                                                                                        \
        OneTile(c, r, s, d, n, false, kShrink);                                                              \
    }                                                                                                        \
    void Shrink2Rows(int c, int r, const TImage* s, TImage* d, int n)                                        \
    {                                                                                                        \
        OneTile(c, r, s, d, n, true, kShrink2);                                                              \
    }                                                                                                        \
    void Shrink2Columns(int c, int r, const TImage* s, TImage* d, int n)                                     \
    {                                                                                                        \
        OneTile(c, r, s, d, n, false, kShrink2);                                                             \
    }
VESK_MORPH_PASSES(CImageTile8)
VESK_MORPH_PASSES(CImageTile1)
#undef VESK_MORPH_PASSES

template <class TImage> void CShrinkThread<TImage>::Func(void* task)
{
    // The vesk:: prefix matters: inside this struct the plain names would find its own static
    // members. The parameter types of RunMorphJob then select the overload for TImage.
    RunMorphJob<TImage>(task, &vesk::ShrinkRows, &vesk::ShrinkColumns);
}
template <class TImage> void CShrinkThread2<TImage>::Func(void* task)
{
    RunMorphJob<TImage>(task, &vesk::Shrink2Rows, &vesk::Shrink2Columns);
}
template <class TImage> void CExtendThread<TImage>::Func(void* task)
{
    RunMorphJob<TImage>(task, &vesk::ExtendRows, &vesk::ExtendColumns);
}

// Func is defined in this source file, not in the header, and the header declares these
// instantiations extern. Callers elsewhere link to the ones made here, so another image type needs
// a line in both places.
template struct CShrinkThread<CImageTile8>;
template struct CShrinkThread<CImageTile1>;
template struct CShrinkThread2<CImageTile8>;
template struct CShrinkThread2<CImageTile1>;
template struct CExtendThread<CImageTile8>;
template struct CExtendThread<CImageTile1>;

} // namespace vesk
