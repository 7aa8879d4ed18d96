// Pixel and mask entries of a layer in the binary companion: one streamed tile block per entry, or a zlib
// entry in the row layout.
#include "engine/layer/layer.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_options.h"

namespace vesk {

namespace {

// Whether the switches of info leave the layer without entries.
bool SkipsBinaries(const CDovidLayer* layer, const CQVISaveInfo* info)
{
    if (info == nullptr) return false;
    if (!info->writeBinaries) return true;
    return info->editedLayersOnly && !layer->IsEditedOrNew();
}

bool TileCompression(const CQVISaveInfo* info)
{
    return info == nullptr || info->tileCompression;
}

// One streamed entry holding the image's tile block.
template <class TImage>
bool StreamTileBlock(CPackerEncode& container, const std::string& name, const TImage& image, bool zlib)
{
    int64_t headerPos = 0;
    CFileSeek& file = container.BeginAddData(headerPos);
    const int64_t start = file.Pos();
    if (!CDovidFileQVI::SaveTileBlock(image, file, zlib)) return false;
    return container.EndAddData(headerPos, file.Pos() - start, name.c_str());
}

template <class TImage>
bool AddRowBlock(CPackerEncode& container, const std::string& name, const TImage& image)
{
    CBitBuffer buffer(0x100000, false);
    if (!CDovidFileQVI::SaveRowBlock(image, buffer)) return false;
    return container.AddData(buffer.data, buffer.bytePos, name.c_str(), 1);
}

template <class TImage>
bool SaveImage(CPackerEncode& container, int kind, const std::string& name, const TImage& image, bool zlib)
{
    if (kind == CDovidFileQVI::kBinTiles) return StreamTileBlock(container, name, image, zlib);
    if (kind == CDovidFileQVI::kBinRows) return AddRowBlock(container, name, image);
    return true;
}

} // namespace

bool CDovidFileQVI::SaveLayerBinary(CPackerEncode& container, int kind, const std::string& name,
                                    CDovidLayer* layer, CQVISaveInfo* info)
{
    if (layer == nullptr || SkipsBinaries(layer, info)) return true;
    const bool zlib = TileCompression(info);
    if (layer->Is64Bpp() && !SaveImage(container, kind, name, layer->Img64(), zlib)) return false;
    if (layer->Is32Bpp() && !SaveImage(container, kind, name, layer->Img32(), zlib)) return false;
    // 16-bit grey has no row layout; its pixels go as a tile block whatever the kind.
    if (layer->Is16Bpp() && !StreamTileBlock(container, name, layer->Img16(), zlib)) return false;
    if (layer->Is8Bpp() && !SaveImage(container, kind, name, layer->Img8(), zlib)) return false;
    if (layer->Is1Bpp() && !SaveImage(container, kind, name, layer->Img1(), zlib)) return false;
    // Text keeps its rendering in the 32-bit image; only the tile block carries it.
    if (layer->IsText() && kind == kBinTiles && !StreamTileBlock(container, name, layer->Img32(), zlib))
        return false;
    return true;
}

bool CDovidFileQVI::SaveMaskBinary(CPackerEncode& container, int kind, const std::string& name,
                                   CDovidLayer* layer, CQVISaveInfo* info)
{
    if (layer == nullptr || SkipsBinaries(layer, info) || !layer->HasMask() || kind != kBinTiles) return true;
    return StreamTileBlock(container, name, layer->Mask()->img, TileCompression(info));
}

} // namespace vesk
