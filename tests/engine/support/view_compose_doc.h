// A small document with every kind of grouping the canvas view draws (clip group with masking layers and a
// hidden top member, pass-through folder at 128 with a mask, closed folder with a mask, blend modes, a
// 16-bit grey layer, 1- and 8-bit layers, offset layers, a layer overlay), for comparing the view's
// composition with the document compositor.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "tests/engine/support/paint.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk::test {

// A small document with every kind of grouping the view draws, built at full size or, with a full
// document given, as the copy whose images are that document's reductions at one level (offsets are
// multiples of 4, so they scale exactly up to level 2).
class ViewComposeDoc
{
public:
    CDovidEngineParam param;
    CDovidEngine e{param};
    int nextID = 1;

    CDovidLayer* Add(TLayerType kind, int parentID, int w, int h, int ofsX, int ofsY)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kind, w, h, &e);
        l->SetID(nextID++);
        l->SetParentID(parentID);
        l->SetOffset(ofsX, ofsY);
        if (kind == kLayerFolder) l->SetMode(kBlendNormal);
        return l;
    }

    // level 0 paints; level k copies the reductions of full.
    void Build(int level, const ViewComposeDoc* full)
    {
        const int d = 1 << level;
        auto sz = [&](int v) { return level == 0 ? v : NMipmapLevelSize(v, level - 1); };
        e.Initialize(sz(300), sz(260));
        nextID = 1;
        int index = 0;
        const CDovidLayerTable* src = full ? &full->e.LayerTable() : nullptr;
        // The layer's pixels: painted, or the reduction of the full document's layer at the same index.
        auto pixels32 = [&](CDovidLayer* l, const std::vector<std::pair<NRECT, uint32_t>>& boxes) {
            if (src) {
                l->Img32().Copy(*const_cast<CDovidLayer*>(src->LayerAt(index))->Mipmap32().levels[level - 1]);
            } else {
                for (const auto& [r, c] : boxes)
                    Paint(l->Img32(), r.x, r.y, r.width, r.height, TBpp32::FromWord(c));
            }
            ++index;
        };
        auto mask = [&](CDovidLayer* l, int w, int h, int ofsX, int ofsY, NRECT box, uint16_t v) {
            CDovidLayerMask* m = l->CreateMask(sz(w), sz(h));
            m->SetOffset(ofsX / d, ofsY / d);
            if (src)
                m->img.Copy(*src->LayerAt(index - 1)->Mask()->mipmap.levels[level - 1]);
            else
                Paint(m->img, box.x, box.y, box.width, box.height, TBpp16(v));
        };
        // Paper at an offset.
        CDovidLayer* paper = Add(kLayer32Bpp, -1, sz(280), sz(240), 12 / d, -8 / d);
        pixels32(paper, {{NRECT(0, 0, 280, 240), 0xFFD8E0F0}, {NRECT(30, 20, 90, 70), 0x80FF2010}});
        // A clipping group: base, a clipped multiply member, a masking member of each type, a hidden top.
        CDovidLayer* base = Add(kLayer32Bpp, -1, sz(200), sz(180), 40 / d, 36 / d);
        pixels32(base, {{NRECT(10, 10, 150, 140), 0xC0208040}, {NRECT(100, 90, 60, 60), 0xFF4060A0}});
        // The base carries an overlay in canvas coordinates reaching past its pixels.
        CImageTile32& overlay = base->Overlay().img;
        base->Overlay().Append(std::make_unique<CDovidLayerOverlayData>());
        if (src) {
            overlay.Copy(*src->LayerAt(index - 1)->Overlay().mipmap.levels[level - 1]);
        } else {
            overlay.Resize(300, 260);
            Paint(overlay, 20, 160, 220, 60, TBpp32::FromWord(0xA0E04080));
            base->Overlay().mipmap.Resize();
            base->Overlay().mipmap.UpdateAll();
        }
        CDovidLayer* clip = Add(kLayer32Bpp, -1, sz(240), sz(200), 0, 20 / d);
        clip->SetClipping(true);
        clip->SetMode(kBlendMul);
        pixels32(clip, {{NRECT(0, 0, 240, 90), 0xFFFFC040}, {NRECT(60, 60, 40, 120), 0x70002080}});
        CDovidLayer* cut = Add(kLayer32Bpp, -1, sz(120), sz(120), 80 / d, 80 / d);
        cut->SetMasking(true);
        cut->SetMaskingType(0);
        pixels32(cut, {{NRECT(0, 0, 64, 64), 0xFF000000}});
        CDovidLayer* keep = Add(kLayer32Bpp, -1, sz(200), sz(200), 20 / d, 20 / d);
        keep->SetMasking(true);
        keep->SetMaskingType(1);
        keep->SetAlpha(200);
        pixels32(keep, {{NRECT(0, 0, 180, 150), 0xFF000000}});
        CDovidLayer* hiddenTop = Add(kLayer32Bpp, -1, sz(200), sz(200), 0, 0);
        hiddenTop->SetClipping(true);
        hiddenTop->SetVisible(false);
        pixels32(hiddenTop, {{NRECT(0, 0, 200, 200), 0xFFFF00FF}});
        // A pass-through folder at 128 with an applied mask, holding a screen layer and a 16-bit grey
        // layer drawn in its colour.
        const int throughID = nextID + 2;
        CDovidLayer* screen = Add(kLayer32Bpp, throughID, sz(160), sz(160), 120 / d, 60 / d);
        screen->SetMode(kBlendScreen);
        pixels32(screen, {{NRECT(0, 0, 160, 160), 0xFF3050C0}, {NRECT(20, 20, 50, 50), 0x40FFFFFF}});
        CDovidLayer* grey = Add(kLayer16Bpp, throughID, sz(128), sz(100), 140 / d, 140 / d);
        grey->SetColor(TBpp32::FromWord(0xFF10A0C0));
        if (src)
            grey->Img16().Copy(*const_cast<CDovidLayer*>(src->LayerAt(index))->Mipmap16().levels[level - 1]);
        else
            Paint(grey->Img16(), 8, 8, 100, 80, TBpp16(40000));
        ++index;
        CDovidLayer* through = Add(kLayerFolder, -1, sz(300), sz(260), 0, 0);
        through->SetMode(kBlendThrough);
        through->SetAlpha(128);
        ++index;
        mask(through, 300, 260, 0, 0, NRECT(150, 0, 150, 100), 50000);
        // A closed folder at 200 with a mask, holding an overlay layer with its own mask and a hidden layer.
        const int closedID = nextID + 2;
        CDovidLayer* over = Add(kLayer32Bpp, closedID, sz(200), sz(160), 60 / d, 92 / d);
        over->SetMode(kBlendOverlay);
        pixels32(over, {{NRECT(0, 0, 200, 160), 0xFF905020}});
        mask(over, 120, 120, 100, 100, NRECT(0, 0, 60, 120), 65535);
        // A 1-bit layer shows its 8-bit reduction at reduced levels; an 8-bit layer in its colour.
        CDovidLayer* line = Add(src ? kLayer8Bpp : kLayer1Bpp, closedID, sz(128), sz(64), 0, 160 / d);
        line->SetColor(TBpp32::FromWord(0xFF202060));
        if (src)
            line->Img8().Copy(*const_cast<CDovidLayer*>(src->LayerAt(index))->Mipmap1().levels[level - 1]);
        else
            for (int y = 0; y < 64; ++y)
                for (int x = (y % 3); x < 128; x += 3)
                    line->Img1().PixelSet(x, y, TBpp1(1));
        ++index;
        CDovidLayer* ink = Add(kLayer8Bpp, closedID, sz(160), sz(60), 140 / d, 196 / d);
        ink->SetColor(TBpp32::FromWord(0xFFC02030));
        ink->SetMode(kBlendMul);
        if (src)
            ink->Img8().Copy(*const_cast<CDovidLayer*>(src->LayerAt(index))->Mipmap8().levels[level - 1]);
        else
            Paint(ink->Img8(), 10, 10, 120, 40, TBpp8(180));
        ++index;
        CDovidLayer* hidden = Add(kLayer32Bpp, closedID, sz(100), sz(100), 0, 0);
        hidden->SetVisible(false);
        pixels32(hidden, {{NRECT(0, 0, 100, 100), 0xFF00FF00}});
        CDovidLayer* closed = Add(kLayerFolder, -1, sz(300), sz(260), 0, 0);
        closed->SetAlpha(200);
        ++index;
        mask(closed, 300, 260, 0, 0, NRECT(0, 180, 300, 80), 65535);
        e.LayerTable().UpdateLayerParentIndex();
        e.LayerTable().SetActiveIndex(0);
        e.CacheThroughFolderFast(false);
        for (int i = 0; i < e.LayerCount(); ++i) {
            CDovidLayer* l = e.LayerTable().LayerAt(i);
            l->UpdateBoundRect();
            if (level == 0) {
                l->ResizeMipmap();
                if (l->Type() == kLayer32Bpp) l->Mipmap32().UpdateAll();
                if (l->Type() == kLayer16Bpp) l->Mipmap16().UpdateAll();
                if (l->Type() == kLayer8Bpp) l->Mipmap8().UpdateAll();
                if (l->Type() == kLayer1Bpp) l->Mipmap1().UpdateAll();
                if (CDovidLayerMask* m = l->Mask()) {
                    m->ResizeMipmap();
                    m->mipmap.UpdateAll();
                }
            }
        }
    }
};

} // namespace vesk::test
