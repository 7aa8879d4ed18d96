// Writes the paper texture documents that the built-in brushes name into a folder:
//
//     make_brush_textures resources/images_brush
//
// Each document holds one 8-bit grey layer of 128 x 128 that tiles seamlessly. The pixels come from integer
// formulas and the save stamps a fixed time, so every run writes the same bytes; run it again after a
// change to the formulas or to the document writer and commit its output.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/autosave/formats_startup.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image8.h"

using namespace vesk;

namespace {

constexpr int kSide = 128;
// 2024-01-01 00:00:00 UTC, stamped as creation and update time.
constexpr uint64_t kStampTime = 1704067200;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

uint8_t Clamp(int v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Plain weave: 4-pixel threads crossing over and under in a checkerboard of 4 x 4 cells, each thread
// brightest along its middle, with a little grain along its length.
uint8_t Canvas(int x, int y)
{
    static const int kProfile[4] = {70, 165, 185, 110};
    const bool horizontal = ((x / 4) + (y / 4)) % 2 == 0;
    const int across = horizontal ? y % 4 : x % 4;
    const int along = horizontal ? x : y;
    const int grain = int(Hash(uint32_t(along / 2), uint32_t(horizontal ? y / 4 : x / 4), 1) % 25) - 12;
    return Clamp(kProfile[across] + grain);
}

// Drawing paper: soft bumps on an 8-pixel lattice (wrapping at the edge) blended bilinearly, with fine
// grain on top.
uint8_t Sketch(int x, int y)
{
    constexpr int kCell = 8;
    constexpr int kCells = kSide / kCell;
    auto bump = [](int cx, int cy) {
        return int(Hash(uint32_t((cx + kCells) % kCells), uint32_t((cy + kCells) % kCells), 2) % 121) + 70;
    };
    const int cx = x / kCell, cy = y / kCell;
    const int fx = x % kCell, fy = y % kCell;
    const int top = bump(cx, cy) * (kCell - fx) + bump(cx + 1, cy) * fx;
    const int bottom = bump(cx, cy + 1) * (kCell - fx) + bump(cx + 1, cy + 1) * fx;
    const int smooth = (top * (kCell - fy) + bottom * fy + kCell * kCell / 2) / (kCell * kCell);
    const int grain = int(Hash(uint32_t(x), uint32_t(y), 3) % 41) - 20;
    return Clamp(smooth + grain);
}

// White noise: every pixel on its own.
uint8_t Noise(int x, int y)
{
    return uint8_t(Hash(uint32_t(x), uint32_t(y), 4) & 0xFF);
}

// Twill cloth: diagonal ribs three pixels wide that shift one pixel per row, with thread grain.
uint8_t Cloth(int x, int y)
{
    static const int kProfile[4] = {80, 150, 190, 130};
    const int rib = ((x + y) % 4 + 4) % 4;
    const int grain = int(Hash(uint32_t(x / 2), uint32_t(y), 5) % 31) - 15;
    return Clamp(kProfile[rib] + grain);
}

// Soft noise: white noise averaged over a 3 x 3 neighbourhood (wrapping at the edge).
uint8_t Noise2(int x, int y)
{
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum +=
                int(Hash(uint32_t((x + dx + kSide) % kSide), uint32_t((y + dy + kSide) % kSide), 6) & 0xFF);
    return Clamp((sum / 9 - 128) * 3 + 128);
}

// A texture's display name in one language: the language code, ":" and the name. The first layer holds the
// pixels and the English name; each further layer is empty and carries one more language's name, which the
// brush editor picks for the interface language.
struct TTexture
{
    const char* file;
    const wchar_t* names[10]; // en, ja, zh_Hans, zh_Hant, ko, pt, es, de, fr, ru
    uint8_t (*pixel)(int x, int y);
};

const TTexture kTextures[] = {
    {"preset_canvas.qvp",
     {L"en:Canvas", L"ja:キャンバス", L"zh_Hans:画布", L"zh_Hant:畫布", L"ko:캔버스", L"pt:Tela",
      L"es:Lienzo", L"de:Leinwand", L"fr:Toile", L"ru:Холст"},
     Canvas},
    {"preset_sketch.qvp",
     {L"en:Sketch paper", L"ja:スケッチ用紙", L"zh_Hans:素描纸", L"zh_Hant:素描紙", L"ko:스케치 용지",
      L"pt:Papel de esboço", L"es:Papel de boceto", L"de:Skizzenpapier", L"fr:Papier à croquis",
      L"ru:Бумага для эскизов"},
     Sketch},
    {"preset_noise.qvp",
     {L"en:Noise", L"ja:ノイズ", L"zh_Hans:噪点", L"zh_Hant:雜訊", L"ko:노이즈", L"pt:Ruído", L"es:Ruido",
      L"de:Rauschen", L"fr:Bruit", L"ru:Шум"},
     Noise},
    {"preset_cloth.qvp",
     {L"en:Cloth", L"ja:布", L"zh_Hans:布纹", L"zh_Hant:布紋", L"ko:천", L"pt:Tecido", L"es:Tela",
      L"de:Stoff", L"fr:Tissu", L"ru:Ткань"},
     Cloth},
    {"preset_noise2.qvp",
     {L"en:Soft noise", L"ja:ソフトノイズ", L"zh_Hans:柔和噪点", L"zh_Hant:柔和雜訊", L"ko:부드러운 노이즈",
      L"pt:Ruído suave", L"es:Ruido suave", L"de:Weiches Rauschen", L"fr:Bruit doux", L"ru:Мягкий шум"},
     Noise2},
};

bool Write(const TTexture& t, const std::string& folder)
{
    CImage8 image;
    if (!image.Resize(kSide, kSide)) return false;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            image.PixelSet(x, y, TBpp8(t.pixel(x, y)));
    CDovidEngineParam param;
    CDovidEngine doc(param);
    doc.Initialize(&image);
    if (doc.LayerCount() != 1) return false;
    doc.LayerAt(0)->SetName(t.names[0]);
    for (size_t k = 1; k < std::size(t.names); ++k) {
        int at = -1;
        CDovidLayer* layer = doc.AddLayer8(false, false, 0, &at);
        if (!layer || at != int(k)) return false;
        layer->SetName(t.names[k]);
    }
    doc.SetCreateTime(kStampTime);
    CQVISaveInfo info;
    return CDovidFileQVP::Save(&doc, to_nstring(folder + "/" + t.file), &info);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    NInstallFormats();
    CDovidFileQVI::stampTime = kStampTime;
    const std::string folder = argv[1];
    for (const TTexture& t : kTextures) {
        if (!Write(t, folder)) {
            std::fprintf(stderr, "%s: cannot write %s/%s\n", argv[0], folder.c_str(), t.file);
            return 1;
        }
    }
    return 0;
}
