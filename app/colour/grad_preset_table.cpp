/*
 * Holds the table of shipped gradients and turns a row of it into a gradient object. Build fills
 * the rows once, most of them through Even, which spaces the given colours equally, and a few with
 * stops placed by hand. NGradPresetRows hands out that one table, and NGradPresetMaker makes the
 * gradient that a row's file is to contain. The order of the calls in Build is the order in which
 * the presets reach the editor's list, so moving a line moves the entry for the user.
 */
#include "app/colour/grad_preset_table.h"

using namespace vesk;

namespace {

constexpr CGradMapMaker::Interp F = CGradMapMaker::InterpFlat;
constexpr CGradMapMaker::Interp L = CGradMapMaker::InterpLinear;
// H is the Smooth50 variant and S the plain InterpSmooth; the two are easily confused when a row
// is edited.
constexpr CGradMapMaker::Interp H = CGradMapMaker::InterpSmooth50;
constexpr CGradMapMaker::Interp S = CGradMapMaker::InterpSmooth;

// Evenly spaced stops of one interpolation.
std::vector<TGradPresetStop> Even(std::initializer_list<uint32_t> colours, CGradMapMaker::Interp interp)
{
    std::vector<TGradPresetStop> stops;
    // Dividing by one less than the count puts the first colour at 0 and the last at exactly 1.
    // Four colours land at 0, 1/3, 2/3 and 1. A single colour would divide by zero, so it is
    // placed at 0 instead, and an empty list gives no stops.
    const int n = int(colours.size());
    int i = 0;
    for (uint32_t c : colours)
        stops.push_back({n > 1 ? double(i++) / (n - 1) : 0.0, c, interp});
    return stops;
}

std::vector<TGradPresetRow> Build()
{
    std::vector<TGradPresetRow> rows;
    // The parameters are not in the order of the row's fields: the stops come before spread and
    // hue here, so that these two can be left out. The push below puts them back in field order,
    // and a change to TGradPresetRow has to be matched there.
    auto add = [&](const char* resource, int id, const char* suffix, std::vector<TGradPresetStop> stops,
                   TGradSpread spread = GradPad, int hue = 0) {
        rows.push_back({resource, id, suffix, spread, hue, std::move(stops)});
    };
    // The first argument is the file name that addPreset looks up, character for character, so
    // renaming it here without the file being built anew makes the preset vanish from the list.
    // The text ids do not set the order: this block with 3140 to 3151 comes before the one that
    // starts at 3100.
    add("Z0_BlueNeon", 3140, "", Even({0x020b3a, 0x1d4fd8, 0x34e6ff, 0xe8ffff}, L));
    add("Z0_Chamomile", 3141, "", Even({0x5b7b2a, 0xf3e9a0, 0xfffdf2}, H));
    add("Z0_Citron", 3142, "", Even({0x6c8a12, 0xd8e83a, 0xfff7a8}, L));
    add("Z0_Fireplace", 3143, "", Even({0x1a0500, 0x8c1c02, 0xf26b0f, 0xffd36b}, H));
    add("Z0_Hibiscus", 3144, "", Even({0x5a0030, 0xd3195d, 0xff9bb8}, L));
    add("Z0_Lollipop", 3145, "", Even({0xff4f9a, 0xffd84a, 0x5ad1ff}, S));
    add("Z0_RedHot", 3146, "", Even({0x300000, 0xc80c0c, 0xff7a1a, 0xfff1a0}, L));
    add("Z0_Relax", 3147, "", Even({0x3e6b6a, 0x9fcfc0, 0xf1efd8}, S));
    add("Z0_Retro", 3148, "", Even({0x2e4057, 0xd1495b, 0xedae49, 0x66a182}, F));
    add("Z0_Twilight", 3149, "", Even({0x0b1033, 0x4b2a7a, 0xc8577a, 0xf7b267}, H));
    add("Z0_Vivid", 3150, "", Even({0xff0055, 0xffcc00, 0x00d68f, 0x0077ff}, L));
    add("Z0_Warm", 3151, "", Even({0x7a2e0e, 0xe07a2f, 0xffd9a0}, L));
    add("Hydrangea", 3100, "", Even({0x3b3f9a, 0x8f7fd8, 0xc9b8f0, 0x6fa8dc}, S));
    add("Antique", 3101, "", Even({0x3a2a1a, 0x8a6a44, 0xd8c29a}, L));
    // Rows of one family share a text id and differ by suffix: all three Aurora rows read text
    // 3102 and append 1, 2 or 3. The leading space belongs to the suffix, because nothing is put
    // between the two parts when they are joined.
    add("Aurora1", 3102, " 1", Even({0x020a1a, 0x0f7f5f, 0x52f2a6, 0x9a6cff}, S));
    add("Aurora2", 3102, " 2", Even({0x001018, 0x1bb39a, 0xd1ff9a}, H));
    add("Aurora3", 3102, " 3", Even({0x0d0628, 0x7a2fbf, 0x2fe3c0, 0xf2ffe0}, L));
    add("Cassis", 3103, "", Even({0x2a0420, 0x7a1350, 0xc85a92}, L));
    // Six colours make five equal steps, so the stops stand at 0, 0.2, 0.4, 0.6, 0.8 and 1.
    add("Colorful", 3104, "", Even({0xff3b30, 0xff9500, 0xffcc00, 0x34c759, 0x007aff, 0xaf52de}, L));
    add("Chic1", 3105, " 1", Even({0x1c1c1c, 0x6b5b4e, 0xcbb8a0}, S));
    add("Chic2", 3105, " 2", Even({0x2b2d42, 0x8d99ae, 0xedf2f4}, S));
    add("Sepia1", 3106, " 1", Even({0x2b1b0e, 0x9c7650, 0xf2e4c9}, L));
    add("Sepia2", 3106, " 2", Even({0x1a0f06, 0x704c2a, 0xd9b88a}, L));
    add("Sepia3", 3106, " 3", Even({0x3d2a17, 0xb08c5f, 0xfff5e0}, H));
    add("Sepia4", 3106, " 4", Even({0x000000, 0x5e4023, 0xc9a878, 0xffffff}, L));
    // With two colours the row is a single blend from 0 to 1.
    add("Sepia5", 3106, " 5", Even({0x4a3520, 0xe8d2a8}, S));
    add("Denim", 3107, "", Even({0x0f1f3a, 0x2d4f7f, 0x7d9ec4}, L));
    add("Noir", 3108, "", Even({0x000000, 0x3a3a3a, 0xd8d8d8}, S));
    add("Pastel1", 3109, " 1", Even({0xffd1dc, 0xfff0b3, 0xc1f0d8, 0xb8d8ff}, L));
    add("Pastel2", 3109, " 2", Even({0xe0c3fc, 0x8ec5fc}, S));
    add("Peach", 3110, "", Even({0xff8a65, 0xffc1a1, 0xffeedd}, L));
    add("Macaroon", 3111, "", Even({0xf7c6d9, 0xfcefb4, 0xc5e8c0, 0xd0c4f0}, F));
    add("Agate", 3112, "", Even({0x3a1f2b, 0x9b4d6b, 0xe8c3b0, 0x5d2e46}, S));
    add("Rose", 3113, "", Even({0x5c0a1e, 0xd63a5b, 0xffc2cf}, L));
    add("Dark Forest", 3114, "", Even({0x050d06, 0x1d3b1f, 0x4d7a3a}, L));
    add("Summer1", 3115, " 1", Even({0x0077be, 0x00c2d1, 0xf9e784}, L));
    add("Summer2", 3115, " 2", Even({0xff6f3c, 0xffc93c, 0x15b7b9}, H));
    add("Summer3", 3115, " 3", Even({0x1fab89, 0x62d2a2, 0xd7fbe8}, L));
    add("Summer Forest", 3116, "", Even({0x0b3d0b, 0x3c8d2f, 0xa8e063}, S));
    add("Dawn", 3117, "", Even({0x1c2b5a, 0x9d5c8f, 0xf6a66b, 0xffe8b0}, S));
    // The outer colours match here too, yet the row keeps the default GradPad and is not tiled.
    add("Gold - Gloss1", 3118, " 1", Even({0x7a5a12, 0xf2d57a, 0xfffbe6, 0xc99a2e, 0x7a5a12}, S));
    add("Gold - Gloss2", 3118, " 2", Even({0x8c6a1c, 0xffe9a0, 0xb8862b}, S));
    add("Gold - Gloss3", 3118, " 3", Even({0x5e4510, 0xd9ad4a, 0xfff3c4, 0xd9ad4a, 0x5e4510}, H));
    // The stops are uneven, so they are written out with positions, which must rise from 0 to 1.
    // The first and the last are both 0xa08129: with GradRepeat the end of one tile meets the
    // start of the next, and equal colours leave no visible seam.
    add("Gold1", 3119, " 1",
        {{0, 0xa08129, S},
         {0.128876, 0xf0c13d, S},
         {0.257752, 0xa08129, S},
         {0.507752, 0xc5a03d, S},
         {0.616279, 0xfff6b2, S},
         {0.674419, 0xdecb5f, F},
         {0.724806, 0xa08129, S},
         {0.833333, 0xefcd5c, S},
         {1, 0xa08129, F}},
        GradRepeat);
    // Every row with GradRepeat starts and ends in the same colour, here 0x9a7420 with the bright
    // stop at 0.5. Changing one end alone would show as a hard edge at each repetition.
    add("Gold2", 3119, " 2", Even({0x9a7420, 0xf5d76e, 0x9a7420}, S), GradRepeat);
    add("Gold3", 3119, " 3", Even({0x7d5f1a, 0xe6c25a, 0xfff0b8, 0x7d5f1a}, H), GradRepeat);
    add("Gold4", 3119, " 4", Even({0xb08a2e, 0xffe38a, 0xb08a2e}, L), GradRepeat);
    // Starts dark and ends light, so unlike its neighbours it stays with GradPad.
    add("Gold5", 3119, " 5", Even({0x6e5216, 0xc9a03e, 0xf7e2a0}, L));
    add("Silver - Gloss1", 3120, " 1", Even({0x5e6166, 0xdfe3e8, 0xffffff, 0x9aa0a8, 0x5e6166}, S));
    add("Silver - Gloss2", 3120, " 2", Even({0x707478, 0xf2f4f7, 0x8a8f96}, S));
    add("Silver1", 3121, " 1", Even({0x8a8f96, 0xe6e9ed, 0x8a8f96}, S), GradRepeat);
    // Four colours still close the tile: the light stops sit at 1/3 and 2/3 between two equal
    // ends.
    add("Silver2", 3121, " 2", Even({0x6b7078, 0xcfd4da, 0xffffff, 0x6b7078}, H), GradRepeat);
    add("Silver3", 3121, " 3", Even({0x55595e, 0xb8bdc4, 0xf0f2f5}, L));
    add("Silver4", 3121, " 4", Even({0x9399a1, 0xf7f8fa, 0x9399a1}, L), GradRepeat);
    // The only row with a hue. The listed stops are violets and pinks, and the 70 travels apart
    // from them to SetHue, so it is not worked into the colours here. GradPad is spelled out only
    // because the hue parameter follows it.
    add("Autumn Foliage", 3122, "",
        {{0, 0x1f0063, L},
         {0.246106, 0x890ea8, L},
         {0.510903, 0xd66dd9, L},
         {0.797508, 0xdc8cac, L},
         {1, 0xf5d9da, L}},
        GradPad, 70);
    add("Autumn1", 3123, " 1", Even({0x5c1a05, 0xc0501a, 0xf2b134}, L));
    add("Autumn2", 3123, " 2", Even({0x3b2208, 0x9c5b1c, 0xe8a33d, 0xf7dc8a}, H));
    add("Autumn3", 3123, " 3", Even({0x7a1f0f, 0xd9681e, 0xf0c05a}, S));
    add("Spring1", 3124, " 1", Even({0xffb7c5, 0xfff0f5, 0xc8f0a0}, L));
    add("Spring2", 3124, " 2", Even({0x9ed36a, 0xf9f3a0, 0xffc6d9}, S));
    add("Spring3", 3124, " 3", Even({0xe8a0c0, 0xfde2ec, 0xa8e0c8}, H));
    add("Blue Sky1", 3125, " 1", Even({0x2a6fd6, 0x7fb8f0, 0xe6f4ff}, L));
    // The middle stop sits at 0.689922, where Even would have put it at 0.5.
    add("Blue Sky2", 3125, " 2", {{0, 0x49aceb, L}, {0.689922, 0x6fe6f8, L}, {1, 0xaef3f9, L}});
    add("Light Color Gradient1", 3126, " 1", Even({0xfde2e4, 0xfad2e1}, L));
    add("Light Color Gradient2", 3126, " 2", Even({0xe2ece9, 0xbee1e6}, L));
    add("Light Color Gradient3", 3126, " 3", Even({0xfff1e6, 0xf0efeb}, L));
    add("Light Color Gradient4", 3126, " 4", Even({0xdfe7fd, 0xcddafd}, L));
    add("Light Color Gradient5", 3126, " 5", Even({0xfcf4dd, 0xddedea}, L));
    add("Light Color Gradient6", 3126, " 6", Even({0xe8dff5, 0xfce1e4}, L));
    add("Morning Glow1", 3127, " 1", Even({0x3a4a8a, 0xe0789a, 0xffd6a0}, S));
    add("Morning Glow2", 3127, " 2", Even({0x6a5acd, 0xff9e80, 0xfff3c0}, H));
    add("Winter1", 3128, " 1", Even({0x1b2a49, 0x7f9cc0, 0xf0f6ff}, L));
    add("Winter2", 3128, " 2", Even({0xc9d6e8, 0xffffff}, S));
    add("Winter3", 3128, " 3", Even({0x2c3e50, 0x95a5b6, 0xdfe6ed}, H));
    add("Copper - Gloss1", 3129, " 1", Even({0x5a2a12, 0xd98a5a, 0xffd8bf, 0xa0522d, 0x5a2a12}, S));
    add("Copper - Gloss2", 3129, " 2", Even({0x6b3015, 0xf0a070, 0x8c4020}, S));
    add("Copper - Gloss3", 3129, " 3", Even({0x4a1f0c, 0xc0683a, 0xffe0c8, 0xc0683a}, H));
    add("Copper - Gloss4", 3129, " 4", Even({0x7a3a1a, 0xe8a07a, 0xfff0e0}, S));
    add("Copper1", 3130, " 1", Even({0x6b3a1e, 0xb87333, 0xe8b080}, L));
    add("Copper2", 3130, " 2", Even({0x4a2410, 0xa0582a, 0xd99060}, L));
    add("Copper3", 3130, " 3", Even({0x8c4a22, 0xd08850, 0x8c4a22}, S));
    add("Copper4", 3130, " 4", Even({0x3a1a08, 0x8a4a20, 0xc87a40, 0xf0c090}, H));
    add("Dark Color Gradient1", 3131, " 1", Even({0x0f0c29, 0x302b63, 0x24243e}, L));
    add("Dark Color Gradient2", 3131, " 2", Even({0x141e30, 0x243b55}, L));
    add("Gemstone - Amethyst", 3132, "", Even({0x2a0845, 0x6a2c91, 0xb57edc, 0xe8d0ff}, S));
    add("Gemstone - Fluorite", 3133, "", Even({0x3a1c71, 0x4ba0c8, 0x9ae6b4, 0xe0c3fc}, S));
    // Mirrored around the middle: the stops at 0 and 1 match, as do those at 0.25 and 0.75, with
    // the lightest at 0.5.
    add("Gemstone - Malachite", 3134, "", Even({0x013220, 0x0b6e4f, 0x3fb984, 0x0b6e4f, 0x013220}, H));
    add("Night Sky", 3135, "", Even({0x000010, 0x0a1a4a, 0x2a3f8a}, L));
    add("Cherry Blossoms at Night", 3136, "", Even({0x0a0a2a, 0x5a2a6a, 0xf0a0c0, 0xffe0ec}, S));
    add("Dawing Sky", 3137, "", Even({0x10204a, 0x5a6ab0, 0xf0b0a0, 0xfff0d0}, L));
    add("Dusk1", 3138, " 1", Even({0x2c1a4a, 0xa04a6a, 0xf09a5a}, L));
    add("Dusk2", 3138, " 2", Even({0x1a1030, 0x6a3a7a, 0xe07a6a, 0xffc080}, H));
    add("Dusk3", 3138, " 3", Even({0x0a0a20, 0x4a2a5a, 0xc05a5a}, S));
    return rows;
}

} // namespace

const std::vector<TGradPresetRow>& NGradPresetRows()
{
    // Built at the first call and kept until the program ends, so references to the table and its
    // rows stay valid for callers.
    static const std::vector<TGradPresetRow> rows = Build();
    return rows;
}

CGradMapMaker NGradPresetMaker(const TGradPresetRow& row)
{
    CGradMapMaker grad;
    // The resource name is widened character by character, which is right only for plain ASCII
    // names. It also serves as the gradient's name for now; addPreset replaces it with the display
    // text after the import.
    grad.Init(nstring(row.resource.begin(), row.resource.end()), GradLinear, row.spread);
    grad.SetAA(true);
    grad.SetHue(row.hue);
    grad.SetRepeat(1);
    // The table stores no alpha, so the top byte is filled in: 0x020b3a becomes 0xFF020B3A. The
    // stop's own opacity is a separate value and is 1.0 throughout.
    for (const TGradPresetStop& stop : row.stops)
        grad.AddAnchor(TBpp32::FromWord(0xFF000000u | stop.rgb), 1.0, stop.interp, stop.pos);
    // Comes last, when all the stops are in place.
    grad.Close(grad.anchors, true);
    return grad;
}
