// The built-in brushes of the older kinds that the brush and eraser lists create by default: pens,
// pencils, erasers, edge pens, air brushes, watercolour, blur, finger, mix and the image-tip brushes. Each
// function changes only what its preset sets (the brush list hands in a fresh record) and gives the record
// its display name last.
#pragma once

#include "engine/brush/brush_info.h"

#include <string>

namespace vesk {

// The order of this list is the order of the rows of kPlain in brush_presets.cpp, which is written
// by hand. A name added here needs its row at the same place there. Without it the code still
// compiles, but every preset after the new name takes its neighbour's row, and the last one gets a
// row of zeros. The enumerators and the setters follow the list by themselves.
#define VESK_PLAIN_BRUSH_PRESETS(X)                                                                          \
    X(SetPen)                                                                                                \
    X(SetPenFade)                                                                                            \
    X(SetPenInkPool)                                                                                         \
    X(SetPencil)                                                                                             \
    X(SetPencil2)                                                                                            \
    X(SetPencil3)                                                                                            \
    X(SetEraser)                                                                                             \
    X(SetEraserCanvas)                                                                                       \
    X(SetEraserSketch)                                                                                       \
    X(SetEdge)                                                                                               \
    X(SetEdge2)                                                                                              \
    X(SetAir)                                                                                                \
    X(SetAir2)                                                                                               \
    X(SetWater)                                                                                              \
    X(SetWater2)                                                                                             \
    X(SetBlur)                                                                                               \
    X(SetFinger)                                                                                             \
    X(SetMix)                                                                                                \
    X(SetMix2)

// The image-tip brushes with the tip image the brush list pairs with each.
#define VESK_IMAGE_BRUSH_PRESETS(X)                                                                          \
    X(SetBitmapHira, "bb_hirafude_rnd.png")                                                                  \
    X(SetBitmapLeaf, "bb_leaf.png")                                                                          \
    X(SetBitmapLeaf2, "bb_leaf2.png")                                                                        \
    X(SetBitmapFlower, "bb_flower.png")                                                                      \
    X(SetBitmapParticle, "bb_particle.png")                                                                  \
    X(SetBitmapStar, "bb_star.png")                                                                          \
    X(SetBitmapStar2, "bb_star2.png")                                                                        \
    X(SetBitmapStar3, "bb_star3.png")                                                                        \
    X(SetBitmapStalk, "bb_stalk.png")                                                                        \
    X(SetBitmapStalk2, "bb_stalk2.png")                                                                      \
    X(SetBitmapStalk3, "bb_stalk3.png")                                                                      \
    X(SetBitmapArrow, "bb_arrow.png")                                                                        \
    X(SetBitmapRamen, "bb_ramen.png")                                                                        \
    X(SetBitmapVormel, "bb_kestvormel.png")                                                                  \
    X(SetBitmapVormel2, "bb_kestvormel2.png")                                                                \
    X(SetBitmapVormel3, "bb_kestvormel3.png")

// Holds no state: for each name in the two lists it has an enumerator, which is the table index,
// and a static setter, which passes that index to ApplyPlain or ApplyImage. The setters all fit
// TSetter, so a list of default brushes can keep them as plain function pointers. ApplyPlain and
// ApplyImage take the index as an extra argument and do not fit it.
class CDovidBrushPreset
{
public:
    using TSetter = void (*)(CBrushInfo*, const std::wstring&);

    // Indexes of kPlain, counted from 0 in list order: kSetPen is 0, kSetPencil is 3. kPlainCount
    // comes after the last name and so equals the number of presets, 19 with the present list; it
    // sizes the table and bounds the check in ApplyPlain.
    enum TPlain {
// Pastes a k before the name, since the bare name is taken by the setter in the same class.
#define VESK_PRESET_ENUM(f) k##f,
        VESK_PLAIN_BRUSH_PRESETS(VESK_PRESET_ENUM)
#undef VESK_PRESET_ENUM
            kPlainCount
    };
    // Counts from 0 again, so the two enums overlap: kSetPen and kSetBitmapHira are both 0. As the
    // Apply functions take an int, an enumerator given to the wrong one compiles and applies an
    // unrelated preset.
    enum TImage {
// The tip argument is dropped here and in the setters; brush_presets.cpp expands the same list
// once more to collect the tip names.
#define VESK_PRESET_ENUM(f, tip) k##f,
        VESK_IMAGE_BRUSH_PRESETS(VESK_PRESET_ENUM)
#undef VESK_PRESET_ENUM
            kImageCount
    };

    // The generated setters always pass an index in range; the range check serves callers that
    // compute one.
    static void ApplyPlain(CBrushInfo* info, int preset, const std::wstring& name);
    // Sets the kind, size, minimum size, property slots and name, but takes no tip file from the
    // list.
    static void ApplyImage(CBrushInfo* info, int preset, const std::wstring& name);
    // The tip image file the brush list pairs with an image-tip preset; empty outside the list.
    static const char* ImageTip(int preset);

// For SetPen this makes a static function SetPen(info, name) whose body is ApplyPlain(info,
// kSetPen, name). The helper macro is undefined right after use, while the list macros stay
// defined because brush_presets.cpp needs the image list again.
#define VESK_PRESET_PLAIN_FN(f)                                                                              \
    static void f(CBrushInfo* info, const std::wstring& name)                                                \
    {                                                                                                        \
        ApplyPlain(info, k##f, name);                                                                        \
    }
    // Member function bodies are compiled as if after the whole class, so the setters may stand
    // before or after the enums and Apply functions they use.
    VESK_PLAIN_BRUSH_PRESETS(VESK_PRESET_PLAIN_FN)
#undef VESK_PRESET_PLAIN_FN
#define VESK_PRESET_IMAGE_FN(f, tip)                                                                         \
    static void f(CBrushInfo* info, const std::wstring& name)                                                \
    {                                                                                                        \
        ApplyImage(info, k##f, name);                                                                        \
    }
    VESK_IMAGE_BRUSH_PRESETS(VESK_PRESET_IMAGE_FN)
#undef VESK_PRESET_IMAGE_FN
};

} // namespace vesk
