// One vector object of a vector layer: its kind, its look (a plain property record), its geometry in
// document pixels and, for the kinds that carry pixels, the pixels with their ten-level pyramids and the
// layer-panel thumbnails. The object list of a layer is in vector_list.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/layer/auto_vidx.h"
#include "vesk/core/base.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"
#include "vesk/scene3d/scene3d.h"
#include "vesk/scene3d/scene_raster.h"
#include "vesk/text/text_balloon.h"

namespace vesk {

class CDovidCore;
class CDovidAlign;
struct CRenderVectorInfo;
struct CPolygonInfo;
class CDovidGrid;

// The kind of a vector object; the numbers are stored in documents.
enum TVectorType : int32_t {
    VectorNone = 0,
    VectorRect = 1,
    VectorPolygon = 2,
    VectorEllipse = 3,
    VectorUnused = 4,
    VectorFrame = 5,
    VectorFrameRect = 6,
    VectorImage = 7,
    VectorText = 8,
    VectorStroke = 9,
    VectorLine = 10,
    VectorComic = 11,
    Vector3D = 12,
};

// The look of one object; copied whole by undo and by CDovidVector::Copy.
class CDovidVectorProp
{
public:
    static constexpr int kDefaultDpi = 600;

    TVectorType type = VectorNone;
    uint8_t visible = 1;
    nstring name;
    TBpp32 color = TBpp32::FromWord(0xFF000000);
    uint8_t alpha = 255;
    uint8_t aa = 0;
    uint8_t oddEven = 0; // 1 even-odd, 0 non-zero
    int32_t lineWidth = 1;
    uint8_t round = 0;
    double roundRate = 1.0;
    double strokeValue = 0.0;
    uint8_t strokeFlag = 1;
    int32_t dpi = kDefaultDpi; // of an image object's pixels
    double zoomX = 1.0;
    double zoomY = 1.0;
    int32_t repeatX = 1;
    int32_t repeatY = 1;
    double innerWidth = 21.2; // comic page guide, centimetres
    double innerHeight = 30.0;
    double outerWidth = 25.7;
    double outerHeight = 36.4;
    double cutSize = 0.5;
    uint8_t open = 0;
    double openOffset = 0.0;
    uint8_t cut = 0;

    CDovidVectorProp() = default;

    void Init() { *this = CDovidVectorProp(); }
    // Documents may carry a resolution of 0 or less; such an image is taken at the default resolution
    // rather than scaled by a division by zero.
    void SetDpi(int d) { dpi = d > 0 ? d : kDefaultDpi; }
    int Dpi() const { return dpi > 0 ? dpi : kDefaultDpi; }

    // Kind predicates: functions of the kind alone.
    bool TypeVertex() const
    {
        return type == VectorPolygon || type == VectorFrame || type == VectorStroke || type == VectorLine;
    }
    bool TypeRect() const
    {
        return type == VectorRect || type == VectorEllipse || type == VectorFrameRect ||
               type == VectorImage || type == VectorText || type == Vector3D;
    }
    bool TypeFillRect() const
    {
        return type == VectorRect || type == VectorEllipse || type == VectorFrameRect;
    }
    bool TypePolygon() const { return type == VectorPolygon || type == VectorFrame || type == VectorLine; }
    bool TypeStroke() const { return type == VectorStroke; }
    bool LineWidthEnabled() const
    {
        return type == VectorFrame || type == VectorFrameRect || type == VectorStroke || type == VectorLine;
    }
    bool SizeEnabled() const { return TypeFillRect(); }
    bool Fillable() const
    {
        return (type >= VectorRect && type <= VectorFrame) || type == VectorStroke || type == VectorLine;
    }
    bool Roundable() const { return type == VectorRect || type == VectorPolygon; }
    // A comic page guide stays where it is; every other kind (unknown values included) may be moved.
    bool Movable() const { return type != VectorComic; }
    bool Rotable() const { return TypeVertex(); }
    bool MovableVertexRect() const
    {
        return type == VectorRect || type == VectorEllipse || type == VectorFrameRect || type == Vector3D;
    }
};

// One sample of a brush-stroke object: position in document pixels and a third value carried unchanged.
struct CVectorStrokePoint
{
    double x = 0;
    double y = 0;
    double z = 0;
};

// What an object's renderer keeps between drawings, rebuilt whole by CDovidVector::GetVectorCache:
// points, the handle outline in document pixels plus the drag offset (not scaled); points2, the closed
// polygon that is filled, in render coordinates; outlines, the polygons of a panel frame's stroke, in
// render coordinates.
class CDovidVectorCache
{
public:
    // Declared in this order so that the outlines go first, then the second list, then the points.
    std::vector<CVector2<double>> points;
    std::vector<CVector2<double>> points2;
    std::vector<std::vector<CVector2<double>>> outlines;

    CDovidVectorCache() = default;
    ~CDovidVectorCache();
};

// One vector object of a vector layer.
class CDovidVector
{
public:
    static constexpr int kHandles = 8;

    CDovidCore* core = nullptr; // the document, not owned; set by Copy
    CDovidVectorProp prop;
    int32_t imageBpp = 32; // which tile image holds the pixels of an image or text object: 32, 8 or 1
    CImageTile32 img32;
    CImageTile8 img8;
    CImageTile1 img1;
    CMipmapTile32 mipmap32;
    CMipmapTile8 mipmap8;
    CMipmapTile1 mipmap1; // level 0 holds the 2 x 2 averages of the bits on 0..255
    std::vector<uint8_t> rawData;
    nstring rawString;
    CTextBalloon text;
    std::unique_ptr<CObjects3DList> objects3D;    // kind 12 only
    CScene3D scene;                               // bound to objects3D
    NRECT rect;                                   // kinds 1, 3, 6, 12; position and pixel size of kinds 7, 8
    std::vector<CVector2<double>> points;         // kinds 2, 5, 10
    std::vector<CVectorStrokePoint> strokePoints; // kind 9
    CImage32 thumb;
    CImage8 thumbMask; // of 8- and 1-bit image and text objects
    CDovidVectorCache cache;
    // Milliseconds the last drawing took; written by band workers, hence atomic.
    mutable std::atomic<uint64_t> renderTime{0}; // the one field a drawing writes
    AutoVidx stream;                             // the page-store stream of an image or text object's pixels
    double rotation = 0;                         // radians; turns the box outline of kinds 1, 3, 7, 8, 12

    CDovidVector();
    ~CDovidVector();
    CDovidVector(const CDovidVector&) = delete;
    CDovidVector& operator=(const CDovidVector&) = delete;

    // Makes this object a copy of the source, now belonging to the given document. The rendered 3D pixels,
    // the cache, the render time and the stream are not copied.
    void Copy(const CDovidVector& source, CDovidCore* document);

    // Setters: each sets the kind and the fields it names only.
    void SetRect(double x, double y, double w, double h);
    void SetEllipse(double x, double y, double w, double h);
    // A negative extent is turned around so that the rectangle keeps a non-negative size.
    void SetFrameRect(double x, double y, double w, double h, double width);
    void SetPolygon(const std::vector<CVector2<double>>& vertices, bool round, double roundRate);
    void SetLine(const std::vector<CVector2<double>>& vertices, bool round, double roundRate, double width);
    void SetFrame(const std::vector<CVector2<double>>& vertices, double width);
    void SetStroke(const std::vector<CVectorStrokePoint>& samples, double width, double value, bool flag);
    // Pixels of an image (kind 7) or text (kind 8) object, from a tile image or a flat one; false when the
    // pixels could not be taken.
    bool SetImg32(const CImageTile32& source, TVectorType kind);
    bool SetImg8(const CImageTile8& source, TVectorType kind);
    bool SetImg1(const CImageTile1& source, TVectorType kind);
    bool SetImg32(const CImage32& source, TVectorType kind);
    bool SetImg8(const CImage8& source, TVectorType kind);
    bool SetImg1(const CImage1& source, TVectorType kind);
    // Empty pixels of the size; the caller fills them and calls OnImageUpdate.
    bool InitImg32(int w, int h, TVectorType kind);
    bool InitImg8(int w, int h, TVectorType kind);
    bool InitImg1(int w, int h, TVectorType kind);
    void SetImg32Data(const uint8_t* bytes, size_t length, const nstring& s);
    void SetText(const nstring& s);
    void SetComic(const nstring& s);
    void Set3D(const nstring& s);

    CTextBalloon& Text() { return text; }
    const CTextBalloon& Text() const { return text; }
    int OfsX() const { return rect.x; }
    int OfsY() const { return rect.y; }

    // The area the object covers in document pixels; never empty.
    NRECT RegionRect() const;
    void RegionCenter(double* x, double* y) const;
    // The eight handles of a rectangle-like object, clockwise from the top-left corner; (0, 0) for any
    // other index. An image object's handles sit on its displayed size.
    CVector2<double> RectVertex(int index) const;
    int RectVertexMax() const { return kHandles; }
    // The handles the view shows: every point of the cache's outline, then the midpoint of each
    // consecutive pair, the last back to the first; empty without an outline.
    std::vector<CVector2<double>> Anchor2() const;
    NRECT RectVertexRect() const;
    // Whether the object fills as an axis-aligned block.
    bool SimpleRect() const { return rotation == 0 && !prop.round; }

    // Document resolution over the image's (1 without a document).
    double DisplayFactor() const;
    double DisplayWidth() const { return rect.width * DisplayFactor() * prop.zoomX; }
    double DisplayHeight() const { return rect.height * DisplayFactor() * prop.zoomY; }

    // Rebuilds the pyramid of the current image depth from its pixels and the thumbnails.
    void OnImageUpdate();
    // 8 for image and text objects whose pixels are 8- or 1-bit, else 32.
    int ThumbBpp() const;
    // Sizes both thumbnails and clears them (the colour one to opaque white, the mask to 0).
    void ResizeThumb();

    // Geometry edits; none changes the kind, and a kind an edit does not concern stays as it is. After
    // the moves, vertex turns, snaps and resamples the caller refreshes the thumbnail and the layer.
    // Turns the vertices of polygons, frames, lines and strokes about the centre.
    void AddRoting(double angle, double cx, double cy);
    // Snaps the position of a rectangle-like object, or every vertex, through the rulers and the grid.
    void SnapOffset(const CDovidAlign* align, const CDovidGrid* grid, double zoom, int dpi);
    // Scales with the canvas; keepPosition scales about the object's own top-left instead of the origin.
    // Image objects change their zoom, never their pixels.
    void Resample(double sx, double sy, bool keepPosition);
    // Follow a turn or flip of the whole canvas (its size before the turn): geometry, the pixels of image
    // objects and the thumbnails. The render caches are left to the caller.
    void RotRight();
    void RotLeft();
    void Mirror();
    void UpsideDown();
    void Rot180();
    bool CanMoveCenter() const { return prop.type != VectorComic; }
    // Puts the object's centre on the canvas centre.
    void MoveCenter();
    // Renders a 3D object's scene, faint shadows included, into its 32-bit pixels; the pyramid and the
    // thumbnail are left to the caller. False for other kinds or refused memory.
    bool Update3D();
    // Renders a text object's block at the document resolution into its pixels, keeping the position.
    bool UpdateText();
    // Draws the thumbnail into the given images (sized by ResizeThumb), or into the object's own.
    void UpdateThumb(CImage32* t, CImage8* m);
    void UpdateThumb();

    // Places a rectangle-like object (kinds 1, 3, 6, 7, 8, 12); others stay.
    void SetOffset(int x, int y);
    // Moves the object by whole pixels; a comic page guide stays.
    void MoveOffset(int dx, int dy);

    // Rendering (vector_render.cpp). GetVectorCache empties the cache and fills it for the setup (the
    // identity setup without one); it must not run while a band worker reads the cache.
    void GetVectorCache(CDovidVectorCache* c, const CRenderVectorInfo* info) const;
    void GetVectorCache(CDovidVectorCache* c) const;
    // Draws the object from the cache into the tile image; bandOffset (0 or minus the band's first row)
    // is added to every y, thread is the blitters' worker slot (-1 off the pool). Only the render time
    // is written, so band workers may draw one object at once into images of their own.
    bool RenderObject(CImageTile32* image, const CRenderVectorInfo* info, const CDovidVectorCache* c,
                      int bandOffset, int thread) const;
    // Rebuilds the object's own cache for the setup and draws from it with thread -1.
    bool RenderObject(CImageTile32* image, const CRenderVectorInfo* info, int bandOffset);
    void RenderRect(CImageTile32* image, const CRenderVectorInfo* info, const CDovidVectorCache* c,
                    CPolygonInfo* poly, int bandOffset) const;
    void RenderEllipse(CImageTile32* image, const CRenderVectorInfo* info, const CDovidVectorCache* c,
                       CPolygonInfo* poly, int bandOffset) const;
    void RenderPolygon(CImageTile32* image, const CRenderVectorInfo* info, const CDovidVectorCache* c,
                       CPolygonInfo* poly, int bandOffset) const;
    void RenderLine(CImageTile32* image, const CRenderVectorInfo* info, const CDovidVectorCache* c,
                    CPolygonInfo* poly, int bandOffset) const;
    void RenderStroke(CImageTile32* image, const CRenderVectorInfo* info, const CDovidVectorCache* c,
                      CPolygonInfo* poly, int bandOffset) const;
    void RenderImageText(CImageTile32* image, const CRenderVectorInfo* info, const CDovidVectorCache* c,
                         CPolygonInfo* poly, int bandOffset, int thread) const;
    void Render3D(CImageTile32* image, const CRenderVectorInfo* info, const CDovidVectorCache* c,
                  CPolygonInfo* poly, int bandOffset, int thread) const;
    // Panel frames (vector_render_frame.cpp): the cache's frame polygons, over the panel-gap guides while
    // the setup shows the frame margin. Kind 6 and square kind 5 frames are never anti-aliased.
    void RenderFrame(CImageTile32* image, const CRenderVectorInfo* info, const CDovidVectorCache* c,
                     CPolygonInfo* poly, int bandOffset) const;
    // The comic page guide, centred on the document's canvas: blue page boxes (unless the setup hides
    // guides) and black trim marks, from the object's fields alone.
    void RenderComic(CImageTile32* image, const CRenderVectorInfo* info, int bandOffset) const;
    // Lines 2 or 3 pixels thick as parallel 1-pixel lines, shifted in y (X) or in x (Y).
    static void DrawLineX2(CImageTile32* image, double x0, double y0, double x1, double y1, TBpp32 c,
                           uint8_t alpha);
    static void DrawLineX3(CImageTile32* image, double x0, double y0, double x1, double y1, TBpp32 c,
                           uint8_t alpha);
    static void DrawLineY2(CImageTile32* image, double x0, double y0, double x1, double y1, TBpp32 c,
                           uint8_t alpha);
    static void DrawLineY3(CImageTile32* image, double x0, double y0, double x1, double y1, TBpp32 c,
                           uint8_t alpha);

private:
    template <class TTile> bool TakeTile(TTile& own, const TTile& source, int bpp, TVectorType kind);
    template <class TTile, class TFlat>
    bool TakeFlat(TTile& own, const TFlat& source, int bpp, TVectorType kind);
    template <class TTile> bool InitTile(TTile& own, int w, int h, int bpp, TVectorType kind);
    // Copies the source's pixels of its current depth and rebuilds that pyramid.
    void CopyPixels(const CDovidVector& source);
    void NewObjects3D();
    void TurnWithCanvas(int turn);
};

} // namespace vesk
