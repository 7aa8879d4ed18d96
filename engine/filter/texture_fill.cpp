/*
 * Fills tiles of up to four target images, of 64, 32, 8 and 1 bits, with a scaled, rotated and
 * optionally hue-shifted texture. FilterTexture32 works out the 16.16 mapping from layer pixels to
 * texels, prepares the texture, allocates the target tiles on the calling thread and writes one
 * record per tile position. NRunTask passes the records to CFilterTextureThread::Func, which
 * samples, masks and writes 128 x 128 pixels. The records share texture, mask and dither for
 * reading and point to different tiles, so allocation has to be finished before the run starts.
 */
#include "engine/filter/texture_fill.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vesk/color/color_convert.h"
#include "vesk/color/color_model.h"
#include "vesk/image/image.h"
#include "vesk/runtime/task.h"
#include "vesk/transform/sampler.h"

namespace vesk {

namespace {

// Far beyond any layer, so that steps and sums of them stay well inside 64 bits.
constexpr double kStepLimit = 1099511627776.0; // 2^40

// Drops the fraction of v. NaN becomes 0 and infinities land on the limit, because converting
// either straight to int64_t is undefined.
int64_t Fixed(double v)
{
    if (!(v == v)) return 0;
    return int64_t(std::clamp(v, -kStepLimit, kStepLimit));
}

// The scale is a divisor in the mapping, so zero, negative and non-finite values are refused, as
// is a non-finite angle.
bool Drawable(const CFilterTextureInfo* info)
{
    return info && std::isfinite(info->scale) && info->scale > 0.0 && std::isfinite(info->angle);
}

// The remainder in C++ takes the sign of v, so negatives are lifted by n: Wrap(-3, 10) gets -3 and
// returns 7. n must be positive.
int64_t Wrap(int64_t v, int64_t n)
{
    const int64_t m = v % n;
    return m < 0 ? m + n : m;
}

// Truncates rather than rounds: 0.5 gives 127. The negated comparison sends NaN to 0 too.
uint8_t Channel(float v)
{
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return uint8_t(v * 255.0f);
}

inline uint32_t R(uint32_t v)
{
    return DivideBy255(v);
}

// Largest texture copied into one block for the workers (64 MB).
constexpr int64_t kFlatLimit = int64_t(1) << 24;

// A 16.16 coordinate reduced into [0, size x 65536) and stepped by a fixed amount, wrapping as it goes:
// the integer part is the wrapped texel and the fraction is the coordinate's own.
struct TWrapped
{
    // When incremental, pos stays within [0, period); otherwise it is the raw coordinate and Get
    // reduces it.
    int64_t pos = 0, step = 0, period = 0;
    bool incremental = false;

    TWrapped(int64_t start, int64_t stepBy, int64_t size) : step(stepBy), period(size * 65536)
    {
        pos = Wrap(start, period);
        // A step shorter than one period can overshoot by less than a period, so a single
        // correction in Next is enough. Longer steps, such as 3 texels across a texture 2 wide,
        // need the remainder in Get.
        incremental = step > -period && step < period;
        if (!incremental) pos = start;
    }
    // The reduced coordinate of the current pixel.
    int64_t Get() const { return incremental ? pos : Wrap(pos, period); }
    void Next()
    {
        // With size 100 the period is 6553600: from 6550000 a step of 65536 reaches 6615536 and
        // wraps to 61936, texel 0 with its fraction intact.
        pos += step;
        if (incremental) {
            if (pos >= period)
                pos -= period;
            else if (pos < 0)
                pos += period;
        }
    }
};

// PixelGetAALoop on the flat copy, for coordinates already reduced into the texture: the same taps,
// weights and alpha-weighted arithmetic.
inline TBpp32 SampleWrapped(const TBpp32* flat, int w, int h, int64_t u, int64_t v)
{
    // u and v must already be inside the texture, as nothing here checks them. The neighbour past
    // the last column or row is 0, so in a texture one texel wide both columns are the same.
    const int x0 = int(u >> 16), y0 = int(v >> 16);
    const int x1 = x0 + 1 == w ? 0 : x0 + 1, y1 = y0 + 1 == h ? 0 : y0 + 1;
    const TBpp32* r0 = flat + int64_t(y0) * w;
    const TBpp32* r1 = flat + int64_t(y1) * w;
    const TBpp32 p00 = r0[x0], p10 = r0[x1], p01 = r1[x0], p11 = r1[x1];
    if (p00 == p10 && p00 == p01 && p00 == p11) return p00;
    // The top 8 bits of each fraction set the weights: u = 0x28000 is texel 2 with fraction 128.
    const TBilinearWeights wt = BilinearWeights(uint32_t((u >> 8) & 255), uint32_t((v >> 8) & 255));
    if ((p00.a & p10.a & p01.a & p11.a) == 255) {
        // Opaque taps: the alpha weights cancel, sum(w a c) / sum(w a) = sum(w c) / 255.
        auto ch = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
            return uint8_t(div255(wt.w00 * a + wt.w10 * b + wt.w01 * c + wt.w11 * d));
        };
        return TBpp32(ch(p00.b, p10.b, p01.b, p11.b), ch(p00.g, p10.g, p01.g, p11.g),
                      ch(p00.r, p10.r, p01.r, p11.r), 255);
    }
    const TBpp32* taps[4] = {&p00, &p10, &p01, &p11};
    const uint32_t weights[4] = {wt.w00, wt.w10, wt.w01, wt.w11};
    uint32_t sv = 0, sb = 0, sg = 0, sr = 0;
    for (int i = 0; i < 4; ++i) {
        const TBpp32& p = *taps[i];
        // Transparent taps add neither weight nor colour, so their hidden colour does not bleed
        // in: opaque red at weight 128 among transparent taps stays full red, with alpha 128.
        if (p.a == 0) continue;
        const uint32_t f = weights[i] * p.a;
        sv += f;
        sb += f * p.b;
        sg += f * p.g;
        sr += f * p.r;
    }
    // Also keeps the divisions below from dividing by zero.
    if (sv == 0) return TBpp32();
    return TBpp32(uint8_t(sb / sv), uint8_t(sg / sv), uint8_t(sr / sv), uint8_t(div255(sv)));
}

} // namespace

// Converts to hue, lightness and saturation, turns the hue and converts back, leaving alpha alone;
// a non-finite angle counts as 0. Pure red has L 0.5, S 1 and hue 0, hence m2 1 and m1 0.
TBpp32 FillTextureHueShift(TBpp32 c, double degrees)
{
    const float b = c.b / 255.0f, g = c.g / 255.0f, r = c.r / 255.0f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const float L = (mx + mn) / 2.0f;
    // A grey has no hue to turn, and d would be 0 as a divisor below.
    if (mx == mn) {
        const uint8_t v = Channel(L);
        return TBpp32(v, v, v, c.a);
    }
    const float d = mx - mn;
    float h;
    if (r == mx)
        h = (g - b) / d;
    else if (g == mx)
        h = (b - r) / d + 2.0f;
    else
        h = (r - g) / d + 4.0f;
    // Red as the maximum with blue above green gives a negative sector: r 1, g 0, b 0.5 has h
    // -0.5, so -30 becomes 330 degrees.
    float hue = 60.0f * h;
    if (hue < 0.0f) hue += 360.0f;
    const float S = L <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    const float H = hue + float(std::isfinite(degrees) ? degrees : 0.0);
    const float m2 = L <= 0.5f ? L * (1.0f + S) : L + S - L * S;
    const float m1 = 2.0f * L - m2;
    // TBpp32 takes blue, green, red, alpha, hence the hue offsets of -120, 0 and +120 in that
    // order.
    return TBpp32(Channel(HLSValue(m1, m2, H - 120.0f)), Channel(HLSValue(m1, m2, H)),
                  Channel(HLSValue(m1, m2, H + 120.0f)), c.a);
}

// Gives the change of texel position, in 16.16, for one layer pixel to the right (dudx, dvdx) and
// one down (dudy, dvdy). At angle 0 and scale 2, dudx is 32768, half a texel, so the texture
// appears twice as large. On false all four are 0.
bool GetFillTextureVar(const CFilterTextureInfo* info, int64_t& dudx, int64_t& dvdx, int64_t& dudy,
                       int64_t& dvdy)
{
    dudx = dvdx = dudy = dvdy = 0;
    if (!Drawable(info)) return false;
    const double c = std::cos(info->angle), s = std::sin(info->angle);
    dudx = Fixed(std::trunc(65536.0 * c / info->scale));
    dvdx = Fixed(std::trunc(-65536.0 * s / info->scale));
    dudy = Fixed(std::trunc(65536.0 * s / info->scale));
    dvdy = Fixed(std::trunc(65536.0 * c / info->scale));
    return true;
}

// The counterpart of the size limit in CreateFilterTextureCache: 256 x 256 = 65536 texels counts
// as slow, 255 x 257 = 65535 does not.
bool IsFillTextureSlow(const CImageTile32* texture, const CFilterTextureInfo* info)
{
    return texture && info && info->hue != 0.0 && int64_t(texture->width) * texture->height > 65535;
}

// Fills cache with a hue-shifted copy of the texture. False means no copy was made, either because
// none is needed or because the texture is too large or the resize failed; the caller then uses
// the original and shifts per pixel if the hue is not 0.
bool CreateFilterTextureCache(CImageTile32& cache, const CImageTile32* texture,
                              const CFilterTextureInfo* info)
{
    if (!texture || !info || info->hue == 0.0) return false;
    if (int64_t(texture->width) * texture->height >= 65536) return false;
    if (!cache.Resize(texture->width, texture->height)) return false;
    CImageLockPixelGuard<const CImageTile32> lockT(texture);
    CImageLockPixelGuard<CImageTile32> lockC(&cache);
    for (int y = 0; y < texture->height; ++y)
        for (int x = 0; x < texture->width; ++x)
            cache.PixelSet(x, y, FillTextureHueShift(texture->PixelGet(x, y), info->hue));
    return true;
}

void CFilterTextureThread::Func(void* task)
{
    const auto* rec = static_cast<const CFilterTextureThread*>(GetTaskFuncParam(task));
    const CFilterTextureInfo& fi = *rec->info;
    const CImageTile32* tex = rec->texture;
    const CImageTile8* mask = rec->mask;
    const int64_t tw = std::max(rec->textureWidth, 1), th = std::max(rec->textureHeight, 1);
    const uint32_t opacity = uint32_t(std::clamp(fi.opacity, 0, 255));
    CImageLockPixelGuard<const CImageTile32> lockT(tex);
    CImageLockPixelGuard<const CImageTile8> lockM(mask);
    CImageLockPixelGuard<CImage64> l64(rec->tile64);
    CImageLockPixelGuard<CImage32> l32(rec->tile32);
    CImageLockPixelGuard<CImage8> l8(rec->tile8);
    CImageLockPixelGuard<CImage1> l1(rec->tile1);
    const int64_t offU = int64_t(rec->offsetX) * 65536, offV = int64_t(rec->offsetY) * 65536;
    for (int ty = 0; ty < 128; ++ty) {
        const int y = rec->originY + ty;
        // Each row starts from the layer origin instead of adding up earlier rows, so neighbouring
        // tiles, filled by separate calls, meet without a seam.
        int64_t u = rec->ou + int64_t(rec->originX) * rec->dudx + int64_t(y) * rec->dudy;
        int64_t v = rec->ov + int64_t(rec->originX) * rec->dvdx + int64_t(y) * rec->dvdy;
        // With repeat, the texel position (offset included) wraps as it steps.
        TWrapped wu(u + offU, rec->dudx, tw), wv(v + offV, rec->dvdx, th);
        // The steps sit in the loop header so that each continue in the body still moves both
        // pairs of coordinates on.
        for (int tx = 0; tx < 128; ++tx, u += rec->dudx, v += rec->dvdx, wu.Next(), wv.Next()) {
            const int x = rec->originX + tx;
            uint32_t c = 255;
            if (mask) {
                // The offset applies to the mask position in layer pixels as well as to the texel
                // position. Pixels outside the mask are left untouched.
                const int64_t mx = int64_t(x) + rec->offsetX, my = int64_t(y) + rec->offsetY;
                if (mx < 0 || my < 0 || mx >= mask->width || my >= mask->height) continue;
                c = mask->PixelGet(int(mx), int(my));
                if (c == 0) continue;
            }
            TBpp32 t;
            if (!fi.smooth) {
                // The shift rounds down, so u = -1 gives texel -1 and fails the range test; a
                // division would give 0.
                int64_t px = (u >> 16) + rec->offsetX, py = (v >> 16) + rec->offsetY;
                if (fi.repeat) {
                    px = wu.Get() >> 16;
                    py = wv.Get() >> 16;
                } else if (px < 0 || py < 0 || px >= tw || py >= th) {
                    continue;
                }
                t = rec->flat ? rec->flat[py * tw + px] : tex->PixelGet(int(px), int(py));
            } else if (fi.repeat) {
                if (rec->flat)
                    t = SampleWrapped(rec->flat, int(tw), int(th), wu.Get(), wv.Get());
                else
                    PixelGetAALoop(tex, u + offU, v + offV, t);
            } else {
                PixelGetAA(tex, u + offU, v + offV, t);
            }
            if (t.a == 0) continue;
            // Darkness becomes opacity: white ends with alpha 0, while black keeps the alpha it
            // had.
            if (fi.lightnessToAlpha) t = TBpp32(0, 0, 0, uint8_t(R(uint32_t(t.a) * (255 - ARGB2Y(t)))));
            // After lightnessToAlpha the pixel is black, which the hue shift leaves as it is.
            if (rec->huePerPixel) t = FillTextureHueShift(t, fi.hue);
            if (rec->tile64 || rec->tile32) {
                // Coverage is the mask value scaled by opacity. The 64-bit target needs it in 16
                // bits, and k * 257 maps 255 to exactly 65535.
                const uint32_t k = opacity == 255 ? c : R(opacity * c);
                if (rec->tile64) {
                    if (fi.alphaLock)
                        rec->tile64->PixelSet(tx, ty, Bpp64(t), uint16_t(k * 257));
                    else
                        rec->tile64->PixelSetDA(tx, ty, Bpp64(t), uint16_t(k * 257));
                }
                if (rec->tile32) {
                    if (fi.alphaLock)
                        rec->tile32->PixelSet(tx, ty, t, uint8_t(k));
                    else
                        rec->tile32->PixelSetDA(tx, ty, t, uint8_t(k));
                }
            }
            if (rec->tile8 || rec->tile1) {
                // Here the texel's alpha goes into the coverage, because the grey written below
                // carries none.
                uint32_t k = t.a == 255 ? c : R(uint32_t(t.a) * c);
                if (opacity != 255) k = R(opacity * k);
                const uint32_t grey = 255 - ARGB2Y(t);
                if (rec->tile8) {
                    uint32_t val = grey, kk = k;
                    // Both value and coverage snap to 0 or 255 at 128, so no intermediate grey or
                    // partial coverage is passed on.
                    if (fi.binarize) {
                        val = val >= 128 ? 255 : 0;
                        kk = kk >= 128 ? 255 : 0;
                    }
                    rec->tile8->PixelSet(tx, ty, TBpp8(val), uint8_t(kk));
                }
                // Coverage from 128 decides whether the bit is written at all, and the dither
                // decides its value. It gets layer coordinates, so the pattern runs on across tile
                // borders.
                if (rec->tile1 && k >= 128 && rec->dither)
                    rec->tile1->PixelSet(tx, ty, TBpp1(rec->dither->Exists(x, y, uint8_t(grey)) ? 1 : 0));
            }
        }
    }
}

void FilterTexture32(CImageTile64* image64, CImageTile32* image32, CImageTile8* image8, CImageTile1* image1,
                     NRECT area, const CImageTile8* mask, const CImageTile32* texture, double textureWidth,
                     double textureHeight, const CFilterTextureInfo* info, const CDither& dither)
{
    if (!Drawable(info) || !texture || !texture->tiles || texture->width <= 0 || texture->height <= 0) return;
    if (!image64 && !image32 && !image8 && !image1) return;
    CImageTile32 cache;
    const bool cached = CreateFilterTextureCache(cache, texture, info);
    const CImageTile32* tex = cached ? &cache : texture;
    const int tw = std::max(tex->width, 1), th = std::max(tex->height, 1);

    CFilterTextureThread base;
    GetFillTextureVar(info, base.dudx, base.dvdx, base.dudy, base.dvdy);
    double ou = double(info->textureOffsetX) * 65536.0, ov = double(info->textureOffsetY) * 65536.0;
    if (info->centering) {
        double w = 0.0, h = 0.0;
        if (image64) w += image64->width, h += image64->height;
        if (image32) w += image32->width, h += image32->height;
        if (image8) w += image8->width, h += image8->height;
        if (image1) w += image1->width, h += image1->height;
        // Turns the vector from the layer's centre to its corner with the same rotation as the
        // steps, so the centre lands on the texture's centre. At angle 0 and scale 1, a layer 200
        // wide and a texture 50 wide give -100 + 25 = -75, and pixel 100 reads texel 25.
        const double mx = -w / 2.0, my = -h / 2.0;
        const double c = std::cos(info->angle), s = std::sin(info->angle);
        const double rx = mx * c + my * s, ry = -mx * s + my * c;
        const double cw = std::isfinite(textureWidth) ? textureWidth : 0.0;
        const double ch = std::isfinite(textureHeight) ? textureHeight : 0.0;
        ou += std::trunc(65536.0 * (rx / info->scale + cw / 2.0));
        ov += std::trunc(65536.0 * (ry / info->scale + ch / 2.0));
    }
    base.ou = Fixed(ou);
    base.ov = Fixed(ov);
    base.offsetX = info->offsetX;
    base.offsetY = info->offsetY;
    base.mask = mask;
    base.textureWidth = tw;
    base.textureHeight = th;
    base.dither = &dither;
    base.info = info;
    base.texture = tex;
    // Set when a hue shift is wanted but the cache could not supply it.
    base.huePerPixel = info->hue != 0.0 && !cached;
    std::vector<TBpp32> flat;
    // Up to 4096 x 4096 texels are copied, after any hue shift, so that workers can index one
    // array; above that base.flat is not set here and they read tex.
    if (int64_t(tw) * th <= kFlatLimit && tex->width == tw && tex->height == th) {
        flat.resize(size_t(tw) * size_t(th));
        CImageLockPixelGuard<const CImageTile32> lockT(tex);
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x)
                flat[size_t(y) * tw + x] = tex->PixelGet(x, y);
        base.flat = flat.data();
    }

    if (area.width <= 0 || area.height <= 0) return;
    // From here on area counts tiles, not pixels.
    area.AlignDiv(128);
    std::vector<CFilterTextureThread> records;
    for (int r = area.y; r < area.y + area.height; ++r)
        for (int c = area.x; c < area.x + area.width; ++c) {
            CFilterTextureThread rec = base;
            bool ok = true;
            // The allocation is the left operand, so each target is tried even after a failure;
            // one failure drops this tile for all targets.
            if (image64) ok = (rec.tile64 = image64->AllocTile(c, r)) != nullptr && ok;
            if (image32) ok = (rec.tile32 = image32->AllocTile(c, r)) != nullptr && ok;
            if (image8) ok = (rec.tile8 = image8->AllocTile(c, r)) != nullptr && ok;
            if (image1) ok = (rec.tile1 = image1->AllocTile(c, r)) != nullptr && ok;
            if (!ok) continue;
            rec.originX = c * 128;
            rec.originY = r * 128;
            records.push_back(rec);
        }
    if (records.empty()) return;
    std::vector<void*> params;
    params.reserve(records.size());
    // Pointers are taken only once the vector is complete, since push_back may move the records.
    for (auto& rec : records)
        params.push_back(&rec);
    {
        // The scope ends these image locks before AllocTile is called again below.
        CImageLockPixelGuard<CImageTile64> l64(image64);
        CImageLockPixelGuard<CImageTile32> l32(image32);
        CImageLockPixelGuard<CImageTile8> l8(image8);
        CImageLockPixelGuard<CImageTile1> l1(image1);
        NRunInfo run(&CFilterTextureThread::Func, info->callback);
        NRunTask(&run, params);
    }
    // The workers wrote pixels only; the counts of their tiles advance here, on the calling thread.
    for (const auto& rec : records) {
        const int c = rec.originX / 128, r = rec.originY / 128;
        if (image64) image64->AllocTile(c, r);
        if (image32) image32->AllocTile(c, r);
        if (image8) image8->AllocTile(c, r);
        if (image1) image1->AllocTile(c, r);
    }
}

} // namespace vesk
