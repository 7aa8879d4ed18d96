// The display texts the engine itself needs: default names of new layers and objects, and the names of the
// blend modes. The UI string tables install their source at start-up, so the engine includes no UI code;
// until then (and for a source that has no text for an id) the English texts answer.
#pragma once

#include <cstdint>
#include <string>

#include "vesk/blend/blend_mode.h"

namespace vesk {

// Engine text ids.
enum TDovidString : int32_t {
    kStrLayer = 0,
    kStrFolder = 2,
    kStrFrame = 3,
    kStrMask = 4,
    kStrStencil = 5,
};

// Where the texts of the current language come from: the engine texts by TDovidString id, and the layer
// string table (UTF-16) by its own ids. Either function may be null; an empty answer means "no text" and
// falls back to English.
struct TStringSource
{
    std::u16string (*engineText)(int id) = nullptr;
    std::u16string (*layerText)(int id) = nullptr;
};

// Installs the source (null restores the English texts). The source must outlive its use; it is read from
// any thread.
void SetStringSource(const TStringSource* source);

// The engine text of an id in the current language; empty for an id without a text.
std::wstring S(TDovidString id);
// The display name of a blend mode in the current language; empty for modes without a name (pass-through,
// inverse, linear dodge and values outside 1 to 24).
std::wstring S(TBlendMode mode);

// The layer string id of a blend mode's name, -1 when it has none.
int BlendModeStringId(TBlendMode mode);
// The English texts behind the two functions; empty for unknown ids.
const char16_t* EngineTextEnglish(int id);
const char16_t* LayerTextEnglish(int id);

} // namespace vesk
