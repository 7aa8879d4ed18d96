// The PSD seed files, written by our own writer: a layered document (a folder, a mask, an offset layer, a
// name Shift-JIS cannot hold) and flat colour, grey and one-bit documents; and one file our writer cannot
// make, of more layer records than a document holds.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/document/layer_table.h"

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/codec/psd_save.h"
#include "vesk/core/string_convert.h"

namespace vesk::fuzz {

inline bool WritePSDSeeds(const std::string& folder)
{
    bool ok = true;
    auto save = [&](CDovidEngine& e, const char* name) {
        CSavePSD w;
        ok = w.Save(utf8_to_nstring(folder + "/" + name), &e, nullptr, TPSDJpegEncoder(), nullptr) && ok;
    };
    CDovidEngineParam param;
    {
        CDovidEngine e{param};
        e.Initialize(24, 16);
        CDovidLayer* back = e.AddLayer32(false, false);
        CDovidLayer* child = e.AddLayer32(false, false);
        CDovidLayer* folderLayer = e.AddLayerFolder(false, false);
        CDovidLayer* top = e.AddLayer32(false, false);
        child->SetParentID(folderLayer->ID());
        folderLayer->SetOpenFolder(false);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 14; ++x) {
                back->Img32().PixelSet(x, y, TBpp32(uint8_t(x * 18), uint8_t(y * 25), 200, 255));
                child->Img32().PixelSet(x + 4, y + 2, TBpp32(10, 20, 30, uint8_t(x * 18)));
            }
        child->CreateMask()->img.Fill(20000);
        top->Img32().PixelSet(3, 3, TBpp32(1, 2, 3, 255));
        top->SetOffset(-5, -3);
        top->SetName(L"\u00e9t\u00e9 \u6f22");
        e.guides.push_back(CDovidGuideData{0, 4.5});
        save(e, "layered.psd");
    }
    {
        CDovidEngine e{param};
        e.Initialize(9, 5, kLayer32Bpp);
        e.LayerAt(0)->Img32().Fill(TBpp32(40, 80, 120, 255));
        e.LayerAt(0)->Img32().PixelSet(2, 2, TBpp32(255, 0, 0, 255));
        save(e, "flat_rgb.psd");
    }
    {
        // Grey and bitmap layers are flat only as black ink on white paper.
        CDovidEngine e{param};
        e.Initialize(10, 4, kLayer8Bpp);
        e.SetCheckerBG(false);
        e.LayerAt(0)->Img8().PixelSet(1, 1, 200);
        save(e, "flat_grey.psd");
    }
    {
        CDovidEngine e{param};
        e.Initialize(13, 3, kLayer1Bpp);
        e.SetCheckerBG(false);
        e.LayerAt(0)->Img1().PixelSet(4, 1, TBpp1(1));
        save(e, "flat_bits.psd");
    }
    {
        // The paper as the bottom record, a mask that hides nothing in its own block, a multiplied layer.
        CDovidEngine e{param};
        e.Initialize(12, 8);
        e.SetCheckerBG(false);
        e.SetBackgroundColor(TBpp32(200, 220, 240, 255));
        CDovidLayer* a = e.AddLayer32(false, false);
        CDovidLayer* b = e.AddLayer32(false, false);
        for (int y = 1; y < 6; ++y)
            for (int x = 2; x < 9; ++x)
                a->Img32().PixelSet(x, y, TBpp32(uint8_t(x * 20), 90, uint8_t(y * 30), 160));
        b->Img32().PixelSet(4, 4, TBpp32(9, 8, 7, 255));
        b->SetMode(kBlendMul);
        a->CreateMask()->Enabled = false;
        save(e, "layered_paper.psd");
    }
    {
        // Folders nested eight deep around one layer, and a folder closed beside them: the dividers and
        // folder records that the tree is built from.
        CDovidEngine e{param};
        e.Initialize(8, 6);
        CDovidLayer* below = e.AddLayer32(false, false);
        below->Img32().PixelSet(2, 3, TBpp32(30, 60, 90, 255));
        for (int i = 0; i < 8; ++i) {
            CDovidLayer* f = e.AddLayerFolder(false, false);
            below->SetParentID(f->ID());
            below = f;
        }
        CDovidLayer* beside = e.AddLayer32(false, false);
        CDovidLayer* closed = e.AddLayerFolder(false, false);
        beside->SetParentID(closed->ID());
        closed->SetOpenFolder(false);
        save(e, "nested.psd");
    }
    return ok;
}

// A 4 x 4 RGB file of a few more one-pixel layer records than the build's document holds, in a folder
// (its divider, its layers, its folder record), each record with an alpha and three colour channels: the
// refusal of the records past the limit, and the paper and folder bookkeeping around it. Sized to the
// build's limit, so it stays small where the fuzzing build holds few layers.
inline bool WriteRecordsPastTheLimit(const std::string& folder)
{
    std::vector<uint8_t> out;
    auto u8 = [&](unsigned v) { out.push_back(uint8_t(v)); };
    auto u16 = [&](unsigned v) {
        u8(v >> 8);
        u8(v);
    };
    auto u32 = [&](uint32_t v) {
        u16(v >> 16);
        u16(v & 0xffff);
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(t[i]));
    };
    auto patch32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    const int side = 4;
    const int layers = CDovidLayerTable::kMaxLayers + 4;
    const int records = layers + 2; // and the folder's divider and its folder record
    tag("8BPS");
    u16(1);
    for (int i = 0; i < 6; ++i)
        u8(0);
    u16(3);
    u32(side);
    u32(side);
    u16(8);
    u16(3);
    u32(0); // colour mode data
    u32(0); // image resources
    const size_t sectionAt = out.size();
    u32(0);
    const size_t infoAt = out.size();
    u32(0);
    u16(uint16_t(records));
    // Bottom first: the divider, the layers, then the folder record that closes them.
    for (int i = 0; i < records; ++i) {
        const bool pixels = i > 0 && i < records - 1;
        u32(uint32_t(pixels ? i % side : 0));
        u32(uint32_t(pixels ? (i / side) % side : 0));
        u32(uint32_t(pixels ? i % side + 1 : 0));
        u32(uint32_t(pixels ? (i / side) % side + 1 : 0));
        u16(4);
        for (const int id : {-1, 0, 1, 2}) {
            u16(uint16_t(int16_t(id)));
            u32(pixels ? 3 : 2);
        }
        tag("8BIM");
        tag("norm");
        u8(255);
        u8(0);
        u8(8);
        u8(0);
        const bool section = !pixels;
        u32(4 + 4 + 4 + (section ? 16 : 0));
        u32(0); // mask data
        u32(0); // blending ranges
        u8(1);  // the name, padded to four bytes
        u8(i == records - 1 ? 'F' : 'L');
        u16(0);
        if (section) {
            tag("8BIM");
            tag("lsct");
            u32(4);
            u32(i == 0 ? 3 : 1);
        }
    }
    for (int i = 0; i < records; ++i) {
        const bool pixels = i > 0 && i < records - 1;
        for (int c = 0; c < 4; ++c) {
            u16(0);
            if (pixels) u8(c == 0 ? 255 : uint8_t(i * 37 + c * 11));
        }
    }
    if ((out.size() - infoAt) % 2) u8(0);
    patch32(infoAt, uint32_t(out.size() - infoAt - 4));
    u32(0); // global mask information
    patch32(sectionAt, uint32_t(out.size() - sectionAt - 4));
    u16(0); // the merged image, raw
    for (int i = 0; i < 3 * side * side; ++i)
        u8(uint8_t(i * 5));
    std::ofstream file(folder + "/records_past_the_limit", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(file);
}

} // namespace vesk::fuzz
