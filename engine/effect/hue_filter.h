// The hue, saturation and lightness adjustments of the Filter menu in four colour models, on 32- and 64-bit
// layers: HSV (hue shift, saturation and value factors), HLS (hue shift, lightness and saturation
// factors), HLS2 (hue shift, a lightness from 0 to 2 that darkens towards black below 1 and lightens towards
// white above, saturation factor; the dialog's "HSL") and HCL (hue shift, chroma and luma adjustments from
// -1 to 1). Hue shifts are in degrees.
//
// The tile forms work in place on the tiles of the request, one record per tile on the task runner, and
// mix each new colour with the old one through the request's mask; they change no pixel outside the
// request's rectangle, leave alpha and fully transparent pixels alone, and return false when a tile could
// not be created (nothing changed then) or the progress callback cancelled (whole tiles are done or
// untouched). Parameters that are not finite change nothing.
//
// The flat forms convert every pixel of one raster image on the calling thread, transparent ones too;
// with a mask of the same size they composite the new colour over the old at the mask's opacity.
#pragma once

#include <cstdint>

#include "engine/effect/effect_record.h"
#include "engine/filter/filter_request.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// The colour models on one pixel; alpha is left as it is.
struct THSVModel32
{
    int shift10 = 0, sat1000 = 1000, val1000 = 1000;
    THSVModel32(double hue, double saturation, double value);
    TBpp32 Apply(TBpp32 c) const;
};
struct THSVModel64
{
    double hue = 0, saturation = 1, value = 1;
    THSVModel64(double hue, double saturation, double value);
    TBpp64 Apply(TBpp64 c) const;
};
struct THLSModel
{
    double hue = 0, lightness = 1, saturation = 1;
    THLSModel(double hue, double lightness, double saturation);
    template <class P> P Apply(P c) const;
};
struct THLS2Model
{
    double hue = 0, lightness = 1, saturation = 1;
    THLS2Model(double hue, double lightness, double saturation);
    template <class P> P Apply(P c) const;
};
struct THCLModel
{
    float hue = 0, chroma = 0, luma = 0;
    THCLModel(float hue, float chroma, float luma);
    template <class P> P Apply(P c) const;
};

// One tile of a colour-model filter.
template <class T, class TModel> struct CColorModelThread : TTileRecord<T>
{
    explicit CColorModelThread(const TModel& model) : model(model) {}
    TModel model;
    static void Func(void* task);
};
using CFilterHSVThread32 = CColorModelThread<CImage32, THSVModel32>;
using CFilterHSVThread64 = CColorModelThread<CImage64, THSVModel64>;
template <class T> using CFilterHLSThread = CColorModelThread<T, THLSModel>;
using CFilterHLS2Thread32 = CColorModelThread<CImage32, THLS2Model>;
using CFilterHLS2Thread64 = CColorModelThread<CImage64, THLS2Model>;
using CFilterHCLThread32 = CColorModelThread<CImage32, THCLModel>;
using CFilterHCLThread64 = CColorModelThread<CImage64, THCLModel>;

bool FilterHSV(const CFilterInfo* info, CImageTile32* image, double hue, double saturation, double value);
bool FilterHSV(const CFilterInfo* info, CImageTile64* image, double hue, double saturation, double value);
bool FilterHLS(const CFilterInfo* info, CImageTile32* image, double hue, double lightness, double saturation);
bool FilterHLS(const CFilterInfo* info, CImageTile64* image, double hue, double lightness, double saturation);
bool FilterHLS2(const CFilterInfo* info, CImageTile32* image, double hue, double lightness,
                double saturation);
bool FilterHLS2(const CFilterInfo* info, CImageTile64* image, double hue, double lightness,
                double saturation);
bool FilterHCL(const CFilterInfo* info, CImageTile32* image, float hue, float chroma, float luma);
bool FilterHCL(const CFilterInfo* info, CImageTile64* image, float hue, float chroma, float luma);

// Flat forms; the mask (may be null) must have the image's size, or nothing changes.
void FilterHSV(CImage32* image, const CImage8* mask, double hue, double saturation, double value);
void FilterHSV(CImage64* image, const CImage8* mask, double hue, double saturation, double value);
void FilterHLS(CImage32* image, const CImage8* mask, double hue, double lightness, double saturation);

} // namespace vesk
