// Brush documents: single-file documents in the brush texture and tip folders. A texture document's first
// layer, an 8-bit grey layer, is the paper texture, and its layer names carry display names per language
// ("en:Paper", "ja:Kami"); a multi-image tip takes one image from every usable layer.
//
// The brush resources reach these readers through CBrushDocumentReader: RegisterBrushDocumentReader
// installs them at start-up.
#pragma once

#include <string>

#include "engine/brush/brush_resource.h"
#include "vesk/core/base.h"
#include "vesk/image/image8.h"

namespace vesk {

class CDovidFileBrushTexture
{
public:
    // The first layer's 8-bit values at its size. False, out untouched, when the document does not open,
    // has no layer or its first layer is not 8-bit grey.
    static bool Open(const nstring& path, CImage8* out);
    // The display name: the text after languagePrefix in the last layer name holding it, else after
    // fallbackPrefix likewise, else the first layer's name; empty when the file is not a document.
    static std::wstring GetName(const nstring& path, const std::wstring& languagePrefix,
                                const std::wstring& fallbackPrefix);
};

// Every layer that gives an image (1-bit, 8-bit grey and 32-bit colour) becomes the next image of the
// material, cropped to its drawn area except for the roller brush, which takes the whole canvas; slots past
// the material's last are ignored. True when at least one image was stored.
bool LoadBrushMaterialQVP(CStrokeMaterialMulti* material, const nstring& path, int brushType);

// Installs the readers above as the brush resources' document reader (once, at start-up).
void RegisterBrushDocumentReader();

// The folder of the paper textures that the built-in brushes name: "images_brush/" of the program's
// installed data (NProgramDataFolder), ending with a separator; empty when there is none.
nstring NBuiltinBrushTextureFolder();
// Makes that folder the brush-texture folder while the program has set none, so that the built-in brushes
// find their textures; a folder set before stays.
void NInstallBuiltinBrushTextures();

} // namespace vesk
