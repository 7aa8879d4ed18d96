#include "formats/codec/png_still.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <zlib.h>

#include "formats/codec/png_chunk_internal.h"
#include "vesk/runtime/executor.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Filtered bytes per band: large enough that the few bytes a band's flush and fresh start cost stay far
// below a thousandth, small enough that a 2000-pixel picture still spreads over several workers.
constexpr size_t kBandBytes = size_t(1) << 20;
constexpr size_t kWindow = 32768;
// Level 7's search (256 candidates a match, a quarter of them once a match of 8 is found) with the longer
// matches of level 8: measured on painted, flat, line-art, transparent and gradient pictures 1-27 % smaller
// than level 6 or 7, at about level 7's speed; level 8's deeper search costs twice the time on grainy
// pictures for no gain there. A match of 8 or more is taken without looking for a longer one at the next
// byte: on filtered rows that second search seldom finds better, and skipping it takes 9-11 % off the time
// of a painted picture and of soft transparency for files 0.1-0.7 % larger (a threshold of 128 or 32 gains
// under 1 %; one of 4 makes flat colours larger than ImageMagick's default writer does). The filtered
// strategy suits filtered rows. Memory level 8 (a 32 K-entry hash, blocks of 16 K symbols) rather than 9
// keeps the hash table in the cache: 5-8 % less time, the files within 0.2 % of level 9's, some smaller.
constexpr int kLevel = 7, kMemLevel = 8;
constexpr int kGoodLength = 8, kMaxLazy = 8, kNiceLength = 258, kMaxChain = 256;
// Grainy pictures, whose trial packs to more than a quarter of its bytes, search a quarter of the chain:
// their matches are short and scattered, the deep search then costs most of the time (two to three times the
// whole write on a ramp under grain) and finds matches no better than the shallow one.
constexpr int kGrainyChain = 64;
// Bytes whose magnitudes (at most 128 each) a 32-bit sum holds.
constexpr size_t kMagnitudeRun = size_t(1) << 24;

int InChannels(TPngRows rows)
{
    return rows == TPngRows::RGB ? 3 : 4;
}

int OutChannels(int colourType)
{
    switch (colourType) {
    case 0:
        return 1;
    case 4:
        return 2;
    case 2:
        return 3;
    default:
        return 4;
    }
}

// Runs work(0) .. work(count - 1) on the CPU pool and this thread, returning when all have run.
void ForEachBand(size_t count, const std::function<void(size_t)>& work)
{
    NCPUPoolForEach(count, NMaxThread(), work);
}

struct TLayout
{
    const TPngStill* image;
    int colourType;
    int bpp;         // bytes a pixel written
    size_t rowBytes; // without the filter byte
};

// Row y in the written channel order.
void ConvertRow(const TLayout& l, int y, uint8_t* out)
{
    const TPngStill& im = *l.image;
    const uint8_t* in = im.pixels + size_t(y) * im.stride;
    const int inCh = InChannels(im.rows);
    const size_t w = size_t(im.width);
    const bool bgr = im.rows == TPngRows::BGRA;
    const int r = bgr ? 2 : 0, b = bgr ? 0 : 2;
    switch (l.colourType) {
    case 0:
        for (size_t x = 0; x < w; ++x)
            out[x] = in[x * inCh + 1];
        break;
    case 4:
        for (size_t x = 0; x < w; ++x) {
            out[2 * x] = in[x * 4 + 1];
            out[2 * x + 1] = in[x * 4 + 3];
        }
        break;
    case 2:
        if (inCh == 3 && !bgr) {
            std::memcpy(out, in, w * 3);
            break;
        }
        for (size_t x = 0; x < w; ++x) {
            out[3 * x] = in[x * inCh + r];
            out[3 * x + 1] = in[x * inCh + 1];
            out[3 * x + 2] = in[x * inCh + b];
        }
        break;
    default:
        if (!bgr) {
            std::memcpy(out, in, w * 4);
            break;
        }
        for (size_t x = 0; x < w; ++x) {
            out[4 * x] = in[4 * x + 2];
            out[4 * x + 1] = in[4 * x + 1];
            out[4 * x + 2] = in[4 * x];
            out[4 * x + 3] = in[4 * x + 3];
        }
        break;
    }
}

// How a row's filter is chosen. Entropy: the filter whose bytes have the least entropy (the most sum of
// c log c over the byte counts), which follows what deflate's Huffman coder pays for and wins on line art,
// ramps beside noise and soft transparency. Magnitude: the least sum of the bytes' magnitudes as signed
// values, which wins on fine grain over flat colour. Neither wins on every picture, so the writer tries
// both on a sample of the picture.
enum class THeuristic { Entropy, Magnitude };

// Filters rows one after the other, keeping the raw row above.
class CRowFilter
{
public:
    CRowFilter(const TLayout& layout, const std::vector<double>& cLogC, THeuristic heuristic)
        : l(layout), cLogC(cLogC), heuristic(heuristic), raw(l.rowBytes), prev(l.rowBytes), f{}
    {
        for (auto& v : f)
            v.resize(l.rowBytes + 1);
    }

    // Starts above row y: the row above is converted afresh (zero above the first row).
    void Start(int y)
    {
        if (y > 0)
            ConvertRow(l, y - 1, prev.data());
        else
            std::fill(prev.begin(), prev.end(), uint8_t(0));
    }

    // Row y, filter byte first; the rows must come in order after Start.
    const std::vector<uint8_t>& Next(int y)
    {
        ConvertRow(l, y, raw.data());
        const size_t n = l.rowBytes, bpp = size_t(l.bpp);
        const uint8_t* r = raw.data();
        const uint8_t* p = prev.data();
        uint8_t* none = f[0].data() + 1;
        uint8_t* sub = f[1].data() + 1;
        uint8_t* up = f[2].data() + 1;
        uint8_t* avg = f[3].data() + 1;
        uint8_t* paeth = f[4].data() + 1;
        std::memcpy(none, r, n);
        // One call a pixel size, so that each is compiled for its own.
        switch (bpp) {
        case 1:
            NPngFilterRow(r, p, n, 1, sub, up, avg, paeth);
            break;
        case 2:
            NPngFilterRow(r, p, n, 2, sub, up, avg, paeth);
            break;
        case 3:
            NPngFilterRow(r, p, n, 3, sub, up, avg, paeth);
            break;
        default:
            NPngFilterRow(r, p, n, 4, sub, up, avg, paeth);
            break;
        }
        int best = 0;
        if (heuristic == THeuristic::Entropy) {
            double bestScore = -1;
            for (int k = 0; k < 5; ++k) {
                // Four counts a byte value, so that runs of one value do not wait on one counter.
                uint32_t count[4][256] = {};
                const uint8_t* v = f[k].data() + 1;
                size_t i = 0;
                for (; i + 4 <= n; i += 4) {
                    ++count[0][v[i]];
                    ++count[1][v[i + 1]];
                    ++count[2][v[i + 2]];
                    ++count[3][v[i + 3]];
                }
                for (; i < n; ++i)
                    ++count[0][v[i]];
                double score = 0;
                for (int c = 0; c < 256; ++c)
                    score += cLogC[count[0][c] + count[1][c] + count[2][c] + count[3][c]];
                if (score > bestScore) best = k, bestScore = score;
            }
        } else {
            uint64_t bestSum = UINT64_MAX;
            for (int k = 0; k < 5; ++k) {
                const uint8_t* v = f[k].data() + 1;
                // The smaller of v and -v is the signed byte's magnitude. Summed in 32 bits, which lets the
                // loop vectorise, over runs short enough (at most 128 a byte) never to overflow them.
                uint64_t sum = 0;
                for (size_t i0 = 0; i0 < n; i0 += kMagnitudeRun) {
                    const size_t i1 = std::min(n, i0 + kMagnitudeRun);
                    uint32_t run = 0;
                    for (size_t i = i0; i < i1; ++i)
                        run += std::min(v[i], uint8_t(-v[i]));
                    sum += run;
                }
                if (sum < bestSum) best = k, bestSum = sum;
            }
        }
        f[best][0] = uint8_t(best);
        raw.swap(prev);
        return f[best];
    }

private:
    const TLayout& l;
    const std::vector<double>& cLogC;
    THeuristic heuristic;
    std::vector<uint8_t> raw, prev;
    std::vector<uint8_t> f[5];
};

struct TBand
{
    std::vector<uint8_t> packed; // raw deflate, ending on a byte boundary
    uLong adler = 1;
    size_t bytes = 0; // filtered bytes in
    bool ok = false;
};

void PackBand(const TLayout& l, const std::vector<double>& cLogC, THeuristic heuristic, int chain, int y0,
              int y1, bool last, TBand& band)
{
    const size_t line = l.rowBytes + 1;
    // The rows whose filtered bytes make the 32 KB window before the band, filtered as their own band does.
    const int windowRows = int(std::min<size_t>(size_t(y0), (kWindow + line - 1) / line));
    CRowFilter filter(l, cLogC, heuristic);
    filter.Start(y0 - windowRows);
    std::vector<uint8_t> in;
    in.reserve(size_t(y1 - y0 + windowRows) * line);
    for (int y = y0 - windowRows; y < y1; ++y) {
        const std::vector<uint8_t>& row = filter.Next(y);
        in.insert(in.end(), row.begin(), row.end());
    }
    const size_t windowBytes = size_t(windowRows) * line;
    band.bytes = in.size() - windowBytes;
    band.adler = adler32(adler32(0L, Z_NULL, 0), in.data() + windowBytes, uInt(band.bytes));

    z_stream z{};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, kMemLevel, Z_FILTERED) != Z_OK) return;
    bool ok = deflateTune(&z, kGoodLength, kMaxLazy, kNiceLength, chain) == Z_OK;
    if (ok && windowBytes > 0) {
        const size_t dict = std::min(windowBytes, kWindow);
        ok = deflateSetDictionary(&z, in.data() + windowBytes - dict, uInt(dict)) == Z_OK;
    }
    band.packed.resize(deflateBound(&z, uLong(band.bytes)) + 16);
    z.next_in = in.data() + windowBytes;
    z.avail_in = uInt(band.bytes);
    z.next_out = band.packed.data();
    z.avail_out = uInt(band.packed.size());
    // A sync flush ends the band on a byte boundary with the stream still open, so the next band's bytes
    // simply follow; only the last band closes the stream.
    const int ret = ok ? deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
    ok = ok && (last ? ret == Z_STREAM_END : ret == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    band.packed.resize(z.total_out);
    deflateEnd(&z);
    band.ok = ok;
}

} // namespace

int NPngStillColourType(const TPngStill& im)
{
    if (im.width <= 0 || im.height <= 0 || !im.pixels) return -1;
    const int ch = InChannels(im.rows);
    const int r = im.rows == TPngRows::BGRA ? 2 : 0, b = 2 - r;
    const size_t w = size_t(im.width);
    const size_t bands = (size_t(im.height) + 63) / 64;
    std::vector<uint8_t> grey(bands, 1), opaque(bands, ch == 4);
    ForEachBand(bands, [&](size_t k) {
        const int y1 = int(std::min<size_t>(size_t(im.height), (k + 1) * 64));
        bool g = true, o = ch == 4;
        for (int y = int(k * 64); y < y1 && (g || o); ++y) {
            const uint8_t* p = im.pixels + size_t(y) * im.stride;
            for (size_t x = 0; x < w; ++x, p += ch) {
                g = g && p[r] == p[1] && p[b] == p[1];
                o = o && (ch == 3 || p[3] == 255);
            }
        }
        grey[k] = g;
        opaque[k] = o;
    });
    const bool allGrey = std::all_of(grey.begin(), grey.end(), [](uint8_t v) { return v != 0; });
    const bool alpha =
        ch == 4 && !std::all_of(opaque.begin(), opaque.end(), [](uint8_t v) { return v != 0; });
    return (allGrey ? 0 : 2) | (alpha ? 4 : 0);
}

bool NEncodePngStill(const TPngStill& im, std::vector<uint8_t>& out)
{
    out.clear();
    // PNG sizes are 31-bit; a row must fit zlib's 32-bit counts with room to spare.
    if (im.width <= 0 || im.height <= 0 || !im.pixels || im.width > (1 << 24) || im.height > (1 << 30) ||
        im.stride < size_t(im.width) * size_t(InChannels(im.rows)))
        return false;
    TLayout l{&im, NPngStillColourType(im), 0, 0};
    l.bpp = OutChannels(l.colourType);
    l.rowBytes = size_t(im.width) * size_t(l.bpp);
    const size_t line = l.rowBytes + 1;

    std::vector<double> cLogC(l.rowBytes + 1, 0.0);
    for (size_t c = 2; c < cLogC.size(); ++c)
        cLogC[c] = double(c) * std::log2(double(c));

    const int bandRows = int(std::clamp<size_t>(kBandBytes / line, 1, size_t(im.height)));
    const size_t count = (size_t(im.height) + size_t(bandRows) - 1) / size_t(bandRows);
    // Two pieces spread over the picture, the first half of a band each, packed both ways: the smaller total
    // decides the whole picture's heuristic, and then every band is packed that way. On the pictures
    // measured half a band chose as whole bands did (a quarter did not on the composite). The pieces of the
    // heuristic chosen stay in the stream, their bands packed on from where they end, so the trial costs
    // only the pieces of the other heuristic. A picture of one band is tried whole.
    const size_t samples = std::min<size_t>(2, count);
    const int trialRows = count == 1 ? bandRows : std::max(1, bandRows / 2);
    auto sampleBand = [&](size_t s) { return (2 * s + 1) * count / (2 * samples); };
    std::vector<TBand> trial(2 * samples);
    ForEachBand(trial.size(), [&](size_t i) {
        const int y0 = int(sampleBand(i / 2)) * bandRows;
        const int y1 = int(std::min<int64_t>(im.height, int64_t(y0) + trialRows));
        PackBand(l, cLogC, i % 2 ? THeuristic::Magnitude : THeuristic::Entropy, kMaxChain, y0, y1, count == 1,
                 trial[i]);
    });
    size_t sizes[2] = {0, 0}, tried = 0;
    for (size_t i = 0; i < trial.size(); ++i) {
        if (!trial[i].ok) return false;
        sizes[i % 2] += trial[i].packed.size();
        tried += i % 2 ? 0 : trial[i].bytes;
    }
    const size_t chosen = sizes[1] < sizes[0] ? 1 : 0;
    const THeuristic heuristic = chosen ? THeuristic::Magnitude : THeuristic::Entropy;
    const int chain = sizes[chosen] > tried / 4 ? kGrainyChain : kMaxChain;

    // The stream's pieces in order: every band, a sampled band as its kept trial piece and the rest of it.
    // The layout depends on the picture alone, never on the number of workers.
    struct TPiece
    {
        int y0, y1;
        bool last;
        TBand band;
    };
    std::vector<TPiece> pieces;
    pieces.reserve(count + samples);
    for (size_t k = 0, s = 0; k < count; ++k) {
        int y0 = int(k) * bandRows;
        const int y1 = int(std::min<int64_t>(im.height, int64_t(y0) + bandRows));
        const bool last = k + 1 == count;
        if (s < samples && sampleBand(s) == k) {
            const int kept = std::min(y1, y0 + trialRows);
            pieces.push_back({y0, kept, count == 1, std::move(trial[2 * s + chosen])});
            ++s;
            y0 = kept;
            // The last band still closes the stream when its trial piece took every row of it.
            if (count == 1 || (y0 == y1 && !last)) continue;
        }
        pieces.push_back({y0, y1, last, TBand{}});
    }
    std::vector<TBand>().swap(trial);
    ForEachBand(pieces.size(), [&](size_t i) {
        TPiece& p = pieces[i];
        if (!p.band.ok) PackBand(l, cLogC, heuristic, chain, p.y0, p.y1, p.last, p.band);
    });

    size_t packed = 6;
    uLong adler = adler32(0L, Z_NULL, 0);
    for (const TPiece& p : pieces) {
        if (!p.band.ok) return false;
        packed += p.band.packed.size();
        adler = adler32_combine(adler, p.band.adler, z_off_t(p.band.bytes));
    }
    // Deflate with a 32 KB window, the header's level field saying "slower, smaller"; the checksum of all the
    // filtered bytes closes the stream.
    pieces.front().band.packed.insert(pieces.front().band.packed.begin(), {0x78, 0xDA});
    NPngPutBe32(pieces.back().band.packed, uint32_t(adler));

    // One image data chunk a piece, each piece's memory given back once it is copied, so that the file and
    // the packed pieces together never hold much more than the file.
    out.reserve(packed + 12 * pieces.size() + 64);
    out.insert(out.end(), kSignature, kSignature + 8);
    std::vector<uint8_t> head;
    NPngPutBe32(head, uint32_t(im.width));
    NPngPutBe32(head, uint32_t(im.height));
    head.insert(head.end(), {8, uint8_t(l.colourType), 0, 0, 0});
    NPngPutChunk(out, "IHDR", head.data(), uint32_t(head.size()));
    if (im.dotsPerMeterX > 0 || im.dotsPerMeterY > 0) {
        std::vector<uint8_t> phys;
        NPngPutBe32(phys, uint32_t(std::max(0, im.dotsPerMeterX)));
        NPngPutBe32(phys, uint32_t(std::max(0, im.dotsPerMeterY)));
        phys.push_back(1); // per metre
        NPngPutChunk(out, "pHYs", phys.data(), uint32_t(phys.size()));
    }
    for (TPiece& p : pieces) {
        NPngPutChunk(out, "IDAT", p.band.packed.data(), uint32_t(p.band.packed.size()));
        std::vector<uint8_t>().swap(p.band.packed);
    }
    NPngPutChunk(out, "IEND", nullptr, 0);
    return true;
}

} // namespace vesk
