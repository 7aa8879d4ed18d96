// The PSD seed files, written by our own writer: a layered document (a folder, a mask, an offset layer, a
// name Shift-JIS cannot hold) and flat colour, grey and one-bit documents.
#pragma once

#include <string>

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

} // namespace vesk::fuzz
