// The types that the layer, filter, animation, snap and grid handlers of MainMisc share with their callers.
#pragma once

#include <cstdint>
#include <vector>

class QComboBox;
class WidgetCanvas;

namespace vesk {
enum TLayerAddType : int32_t;
class CDovidPalette;
class CSnapData;
} // namespace vesk

// The built-in filters that the main window remembers as the last chosen one, repeats and tests for its
// menus, with the Trans_StrMenuLayer id of each one's name. The filters marked "window" have no launcher
// among the handlers: the main window runs them itself.
#define KV_FILTER_INDEX_LIST(X)                                                                              \
    X(Level, 10)                                                                                             \
    X(Bright, 77)                                                                                            \
    X(Hue, 11)                                                                                               \
    X(ToneCurve, 44)                                                                                         \
    X(Poster, 78)                                                                                            \
    X(GradMap, 61)                                                                                           \
    X(NegaPosi, 73) /* window */                                                                             \
    X(MonoY, 74)    /* window */                                                                             \
    X(MonoRGB, 75)  /* window */                                                                             \
    X(ChannelOp, 46)                                                                                         \
    X(ChromaticAberration, 49)                                                                               \
    X(UnsharpMask, 58)                                                                                       \
    X(Gauss, 12)                                                                                             \
    X(MotionBlur, 52)                                                                                        \
    X(LensBlur, 59)                                                                                          \
    X(Mosaic, 13)                                                                                            \
    X(LineExtract, 22)                                                                                       \
    X(Cloud, 33)                                                                                             \
    X(Sand, 34)                                                                                              \
    X(Wagara, 60)                                                                                            \
    X(Noise, 76)                                                                                             \
    X(LineConcent, 55)                                                                                       \
    X(LineRyusen, 56)                                                                                        \
    X(LineUrchin, 57)                                                                                        \
    X(KFL, 85) /* window */

enum TFilterIndex : int {
    FilterIndexNone = 0,
#define KV_FILTER_INDEX_ENUM(name, nameId) FilterIndex##name,
    KV_FILTER_INDEX_LIST(KV_FILTER_INDEX_ENUM)
#undef KV_FILTER_INDEX_ENUM
        FilterIndexCount // one past the last
};
static_assert(FilterIndexKFL == 25);

// The dialogs the filter launchers run. The dialogs live above the command handlers, so the program's
// start-up gives each launcher its dialog's maker and apply step (MainMisc::SetFilterDialog); a launcher
// whose dialog was not given ends as if it had been cancelled.
enum class TFilterDialog : int {
    Level,
    LineExtract,
    Bright,
    Hue,
    ToneCurve,
    Poster,
    ColorBalance,
    ChannelOp,
    ChromaticAberration,
    GradMap,
    Gauss,
    MotionBlur,
    LensBlur,
    UnsharpMask,
    Mosaic,
    Swirl,
    Wave,
    Wagara,
    Noise,
    LineConcent,
    LineRyusen,
    LineUrchin,
    FullSize,
    LayerAlign,
    Count
};
