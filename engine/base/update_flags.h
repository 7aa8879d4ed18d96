// The refresh flags an engine operation hands to the main window: which of its parts (layer list, object
// list, brush controls, colour, navigator, tools ...) to bring up to date. Bits combine; the _R forms ask
// for a rebuild rather than a refresh.
#pragma once

#include <bit>
#include <cstdint>

namespace vesk {

// The flags: name suffix, bit.
#define VESK_DOVID_UPDATE_FLAGS(X)                                                                           \
    X(LAYER, 0x1)                                                                                            \
    X(OBJECT, 0x2)                                                                                           \
    X(BRUSHCONTROL, 0x4)                                                                                     \
    X(COLOR, 0x8)                                                                                            \
    X(NAVI, 0x10)                                                                                            \
    X(NAVI_R, 0x20)                                                                                          \
    X(ALIGN, 0x40)                                                                                           \
    X(OBJECT_R, 0x80)                                                                                        \
    X(CHILD, 0x100)                                                                                          \
    X(CHILD_R, 0x200)                                                                                        \
    X(BRUSHLIST, 0x400)                                                                                      \
    X(LAYER_R, 0x800)                                                                                        \
    X(COLOR_CHANGE, 0x1000)                                                                                  \
    X(TOOL, 0x2000)                                                                                          \
    X(TOOL_R, 0x4000)                                                                                        \
    X(CONTROL, 0x10000)                                                                                      \
    X(LAYERACTIVE, 0x20000)                                                                                  \
    X(CHILD_SCROLL, 0x40000)                                                                                 \
    X(CHILD_LAYERPREVIEW, 0x80000)                                                                           \
    X(BRUSHCONTROLFIXED, 0x100000)                                                                           \
    X(ONIONPLAY, 0x200000)

// The constants come from the list above, so a new flag is added there alone and gets its constant
// and both checks below with it. The enum is unscoped: combining two flags with | gives an int,
// which needs a cast to become a DovidUpdateFlag again. Bit 0x8000 is not taken by any entry, and
// the highest one, 0x200000, fits the signed 32-bit type.
enum DovidUpdateFlag : int32_t {
// Pastes the suffix onto the prefix, so X(NAVI_R, 0x20) becomes DOVID_UPDATE_NAVI_R = 0x20, with
// the comma that separates it from the next entry.
#define VESK_DOVID_UPDATE_ENUM(name, bit) DOVID_UPDATE_##name = bit,
    // The helper macro must be defined at this point, since the list expands it here; it is
    // dropped right after, while the list itself stays defined for including code.
    VESK_DOVID_UPDATE_FLAGS(VESK_DOVID_UPDATE_ENUM)
#undef VESK_DOVID_UPDATE_ENUM
};

// Each flag is one bit of its own.
#define VESK_DOVID_UPDATE_SINGLE(name, bit)                                                                  \
    static_assert(std::has_single_bit(uint32_t(bit)), #name " is one bit");
// Stops the build for a value of 0 or one such as 0x3, naming the entry. The sum check that
// follows relies on this: it compares the bits set in the union with the number of entries, so two
// flags sharing a bit would give 20 bits for 21 entries, but two entries of 0x3 would give 2 for 2
// and pass it.
VESK_DOVID_UPDATE_FLAGS(VESK_DOVID_UPDATE_SINGLE)
#undef VESK_DOVID_UPDATE_SINGLE
#define VESK_DOVID_UPDATE_ONE(name, bit) +1
#define VESK_DOVID_UPDATE_BIT(name, bit) | uint32_t(bit)
static_assert(std::popcount(0u VESK_DOVID_UPDATE_FLAGS(VESK_DOVID_UPDATE_BIT)) ==
                  0 VESK_DOVID_UPDATE_FLAGS(VESK_DOVID_UPDATE_ONE),
              "no two refresh flags share a bit");
#undef VESK_DOVID_UPDATE_BIT
#undef VESK_DOVID_UPDATE_ONE

} // namespace vesk
