// Whole-document and single-layer pictures drawn straight from the layers' mipmap levels, without the
// view's tile cache: the navigator and the canvas controller's cached view image, document thumbnails,
// the layer list's drag image, the folder thumbnail of the layer property dialog and a framed layer
// preview over the view's cache image.
//
// Every picture is drawn at a power-of-two zoom (1, 1/2, ... 2^-9) from the level of that zoom, through
// the view's own layer composition, and resampled by area average where the target size differs.
//
// Threads: the public entries hold the document's drawing lock for their whole run. The sliced form draws
// its slices on the task runner's workers, each with its own slot for the folder and clip buffers; the
// document must not change meanwhile.
#pragma once

#include "vesk/core/pixel.h"
#include "vesk/image/image32.h"

namespace vesk {

class CDovidEngine;
class CDovidLayer;
class CDovidView;

class CDovidViewMisc
{
public:
    struct MipmapParam
    {
        TBpp32 color = TBpp32::FromWord(0xFFFFFFFF); // the paper under transparent documents
        bool showSelect = false;                     // tint the selection as the view does
        bool draft = true;                           // draw layers marked as draft
        bool followMirror = true;                    // mirror the view cache when the view is mirrored

        MipmapParam() = default;
        // What the view shows: the document's background colour, or for a transparent background the
        // mean of the two checkerboard colours (the dark pair when the document asks for it) with the
        // first one's alpha; the selection tinted unless a floating operation is edited; drafts drawn.
        MipmapParam(const CDovidView* view, bool followMirror);
    };

    // 1 when the document fits in w x h, else twice the largest 2^-k (k >= 1) at which it fits, at most 1.
    static double GetSuitableMipmapZoom(const CDovidView* view, int w, int h);
    static double GetSuitableMipmapZoom(const CDovidEngine& e, int w, int h);

    // The whole document into the image at zoom, with the image's row 0 showing document row
    // -rowOffset / zoom. Layers are drawn only at 1, 1/2, ... 2^-9; any other zoom gives the paper alone
    // (and the tint). slot selects the worker's folder and clip buffers (-1 counts as 0).
    static void DrawMipmap(CDovidView* view, CImage32& image, double zoom, const MipmapParam& param, int slot,
                           int rowOffset);
    static void DrawMipmap(CDovidView* view, CImage32& image, double zoom, const MipmapParam& param);
    static void DrawMipmapViewCache(CDovidView* view, CImage32& image, double zoom, const MipmapParam& param);
    // The same picture drawn in horizontal slices on the workers.
    static void DrawMipmapViewCacheMT(CDovidView* view, CImage32& image, double zoom,
                                      const MipmapParam& param);
    // The engine forms of the three, for documents without a view.
    static void DrawMipmap(CDovidEngine& e, CImage32& image, double zoom, const MipmapParam& param, int slot,
                           int rowOffset);
    static void DrawMipmapMT(CDovidEngine& e, CImage32& image, double zoom, const MipmapParam& param);

    // The whole document resampled into the image's size (the caller picks the aspect): drawn from the
    // level whose half size first fits into the engine's preview image, whose size and content are
    // restored afterwards. Transparent documents show over white.
    static void DrawThumbnail(CDovidEngine* e, CImage32& image);

    // One layer or folder at zoom over the background (0 alpha: transparent). A folder shows what it
    // holds; another layer shows the document's visible layers blended plainly, itself even when hidden.
    static void DrawMipmapLayer(CDovidView* view, CImage32& image, int index, double zoom, TBpp32 background);
    // The same at the suitable zoom for the image over white, resampled into the image.
    static void DrawMipmapLayer(CDovidView* view, CImage32& image, int index);

    // The thumbnail of the layer property dialog at the image's size: a folder's content over white, any
    // other layer's thumbnail over the checkerboard, with the document's extent outlined when the layer's
    // offset or size differs from it.
    static void GetLayerPropertyThumb(CDovidView* view, CDovidLayer* layer, CImage32& image);

    // The document fitted into w x h at a power of two; *zoom gets it. False (image untouched) when the
    // reduced size falls below 2 pixels.
    static bool GetViewCache(CDovidView* view, CImage32& image, int w, int h, const MipmapParam& param,
                             double* zoom);
    static bool GetViewCache(CDovidView* view, CImage32& image, int w, int h, double* zoom);

    // Copies the view image into its cache image and, when index names a layer, draws a framed preview of
    // it there, fitted into size percent (10 to 100) of the cache: positions 1, 4, 7 centred and 2, 5, 8
    // at the right (others at the left); 3, 4, 5 centred and 6, 7, 8 at the bottom (others at the top).
    static void DisplayLayerPreview(CDovidView* view, int index, int position, int size);
};

// One slice of the sliced drawing, run by the task runner.
struct CDrawMipmapTread
{
    CDovidEngine* engine = nullptr;
    CImage32* image = nullptr;
    double zoom = 1.0;
    CDovidViewMisc::MipmapParam param;
    int rowOffset = 0;

    static void Func(void* task);
};

} // namespace vesk
