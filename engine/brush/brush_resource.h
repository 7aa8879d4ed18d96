// The images the current brush needs beyond its record: the bitmap tips of each of the three stroke layers
// and the paper texture of each layer, read from the brush-bitmap and brush-texture folders and handed to
// the stroke layers, which keep pointers to them. A brush whose images were loaded into a resource must
// not be drawn after that resource is destroyed or reloaded for another brush.
//
// Names from a brush record are reduced to plain names inside their folder before anything is opened.
// Image files open through CDovid::OpenImageExt; ".qvp" documents through the brush-document reader the
// formats layer registers at start-up; without one a ".qvp" load fails.
#pragma once

#include "engine/brush/brush_info.h"
#include "engine/unified/material.h"
#include "vesk/core/base.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

#include <string>

namespace vesk {

// Reads brush documents (".qvp"). Calls come from the thread loading a brush; an implementation keeps no
// state between calls, or guards it.
class CBrushDocumentReader
{
public:
    virtual ~CBrushDocumentReader() = default;
    // The number of layers of the document; false when it cannot be read.
    virtual bool OpenInfo(const nstring& path, int* layerCount) = 0;
    // Layer `layer` of the document composited to 32 bits into image; layerCount (may be null) receives
    // the document's layer count. False, image unspecified, when it cannot be read.
    virtual bool OpenLayer(const nstring& path, int layer, CImage32* image, int* layerCount) = 0;
    // The tip materials of an older brush of that type, into the cleared set.
    virtual bool OpenMaterial(const nstring& path, TBrushType type, CStrokeMaterialMulti* set) = 0;
    // A brush-texture document as 8-bit densities.
    virtual bool OpenTexture(const nstring& path, CImage8* texture) = 0;
    // True, with its size, for a document whose canvas is too large for the readers above to read flat;
    // false for any other document or file.
    virtual bool OversizedCanvas(const nstring& path, int* width, int* height)
    {
        (void)path;
        (void)width;
        (void)height;
        return false;
    }
};

class CDovidBrushResource
{
public:
    static constexpr int kLayerNum = 3;

    CDovidBrushResource();
    CDovidBrushResource(const CDovidBrushResource&) = delete;
    CDovidBrushResource& operator=(const CDovidBrushResource&) = delete;
    ~CDovidBrushResource();

    // The process-wide reader of brush documents (null: none); set at start-up, read by every load.
    static void SetDocumentReader(CBrushDocumentReader* reader);
    static CBrushDocumentReader* DocumentReader();

    // The plain file name of a name taken from a brush record ("a/../b.png" gives "b.png"); empty when
    // nothing usable is left ("", "..", a name ending with a separator).
    static nstring PlainName(const std::wstring& name);
    // The folder of tips or of textures for the brush (the secure ones when its secure flag is set) with
    // the plain name; empty when the name has no plain part.
    static nstring TipPath(const CBrushInfo* brush, const std::wstring& name);
    static nstring TexturePath(const CBrushInfo* brush, const std::wstring& name);

    // 32-bit pixels to 8-bit texture densities: alpha x (255 - luma) / 255, rounded.
    static void TextureDensity(const CImage32& src, CImage8* dst);

    // Textures of stroke layer k (0 .. 2).
    // The state without a texture: source 32 x 32 of 128, adjusted a copy; the layer gets no texture.
    void ClearBrushTexture(CBrushInfo* brush, int k);
    // Through the document reader. True when the layer needs no document (the brush takes no texture
    // file, or the name is empty) or the document was read; false without a reader or when reading failed.
    bool LoadBrushTextureQVP(CBrushInfo* brush, int k);
    // True when the image opened and became the layer's texture.
    bool LoadBrushTexturePNG(CBrushInfo* brush, int k);
    // By the file's extension: ".qvp", ".png", anything else (also no name) clears the texture and
    // succeeds.
    bool LoadBrushTextureUnified(CBrushInfo* brush, int k);
    // Enabled layers load their texture, disabled ones are cleared; the AND of the three.
    bool LoadBrushTextureUnified(CBrushInfo* brush);

    // Tips.
    // Tip material set n from one file for an older brush of that type; true when the file was read.
    bool LoadBrushTipOld(const nstring& path, TBrushType type, int n);
    // Every file of an older brush: its tip and texture 0, then a script brush's self-description; the
    // tip's result (true when the brush uses no bitmap file).
    bool LoadBrushFilesOld(CBrushInfo* brush);
    // The bitmap tips of stroke layer k into set k (slot i for tip i); false when any tip failed.
    bool LoadBrushTipUnified(CBrushInfo* brush, int k);
    // All three layers; the AND of the three.
    bool LoadBrushTipUnified(CBrushInfo* brush);
    // Each enabled layer's tips, with `textures` also its texture; the AND (true when none is enabled).
    bool LoadBrushFilesNew(CBrushInfo* brush, bool textures);
    // Older brush: LoadBrushFilesOld; unified brush: the tips of each enabled layer, textures untouched.
    bool LoadBrushFiles(CBrushInfo* brush);
    // Older brush: LoadBrushFilesOld; unified brush: LoadBrushFilesNew with textures.
    bool LoadBrushFiles2(CBrushInfo* brush);

    CStrokeMaterialMulti& Material(int k) { return material[Layer(k)]; }
    CImage8& Texture(int k) { return texture[Layer(k)]; }
    CImage8& Texture2(int k) { return texture2[Layer(k)]; }
    CImage8& Texture2Inv(int k) { return texture2Inv[Layer(k)]; }

private:
    static int Layer(int k) { return k < 0 ? 0 : k > 2 ? 2 : k; }
    // Empties set k (slot 0 holds an empty material) and makes it the material set of stroke layer k.
    void ResetMaterial(CBrushInfo* brush, int k);
    void AttachTexture(CBrushInfo* brush, int k);

    CStrokeMaterialMulti material[kLayerNum];
    CImage8 texture[kLayerNum];
    CImage8 texture2[kLayerNum];
    CImage8 texture2Inv[kLayerNum];
};

} // namespace vesk
