// What the undo and redo tests compare: a recorder of the view calls undo and redo make, and a text
// fingerprint of everything they write into a document, so that a mismatch shows where.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/layer_pen.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/stroke/brush_density.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "tests/engine/support/paint.h"

#include <gtest/gtest.h>

namespace vesk::test {

// Lists the view calls undo and redo make.
class RecorderView : public CDovidUndoView
{
public:
    std::vector<std::string> calls;
    void AddDirty() override { calls.push_back("AddDirty"); }
    void UpdateView() override { calls.push_back("UpdateView"); }
    void UpdateViewPart(int x, int y, int w, int h) override
    {
        calls.push_back("Part " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) +
                        "," + std::to_string(h));
    }
    void SetViewCenter() override { calls.push_back("SetViewCenter"); }
    void LayerEdit(CDovidLayer*) override { calls.push_back("LayerEdit"); }
    void LayerEdit(CDovidLayer*, const NRECT& r) override
    {
        calls.push_back("LayerEditRect " + std::to_string(r.x) + "," + std::to_string(r.y));
    }
    void LayerEdit(CDovidLayer*, bool active) override
    {
        calls.push_back(active ? "LayerEditActive" : "LayerEdit");
    }
    void LayerMaskEdit(CDovidLayer*) override { calls.push_back("LayerMaskEdit"); }
    void LayerMaskEdit(CDovidLayer*, const NRECT&) override { calls.push_back("LayerMaskEditRect"); }
    bool Redrawn() const
    {
        for (size_t i = 0; i + 1 < calls.size(); ++i)
            if (calls[i] == "AddDirty" && calls[i + 1] == "UpdateView") return true;
        return false;
    }
};

template <class TImage> inline uint64_t HashImage(const TImage& img)
{
    uint64_t h = 1469598103934665603ull ^ uint64_t(img.width) << 20 ^ uint64_t(img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const auto p = img.PixelGet(x, y);
            uint64_t v = 0;
            std::memcpy(&v, &p, sizeof(p) < sizeof(v) ? sizeof(p) : sizeof(v));
            h = (h ^ v) * 1099511628211ull;
        }
    return h;
}

// Everything undo and redo of the tested kinds write, as text, so that a mismatch shows where.
inline std::string Fingerprint(const CDovidEngine& e)
{
    std::ostringstream s;
    s << "doc " << e.Width() << "x" << e.Height() << " dpi " << e.Dpi() << " bg "
      << e.BackgroundColor().Word() << " checker " << e.CheckerBG() << " lc " << int(e.LC()) << " guides "
      << e.guides.size() << " active " << e.ActiveIndex() << "\n";
    for (int i = 0; i < e.LayerCount(); ++i) {
        const CDovidLayer* l = e.LayerAt(i);
        const CDovidLayerProp& p = l->Prop();
        s << "layer " << i << " id " << p.ID << " parent " << p.ParentID << " type " << int(p.Type) << " vis "
          << p.Visible << " alpha " << int(p.Alpha) << " ofs " << p.OfsX << "," << p.OfsY << " name "
          << std::string(p.Name.begin(), p.Name.end()) << " sel " << e.LayerTable().Selected(i);
        // A vector layer's pixels are drawn from its objects by the view's after-edit bookkeeping, which
        // the recorder does not do; its objects are compared instead.
        if (!l->IsVector())
            s << " px " << HashImage(l->Img64()) << " " << HashImage(l->Img32()) << " "
              << HashImage(l->Img16()) << " " << HashImage(l->Img8()) << " " << HashImage(l->Img1());
        if (l->HasMask())
            s << " mask " << l->Mask()->Enabled << " " << l->Mask()->OfsX() << "," << l->Mask()->OfsY() << " "
              << HashImage(l->Mask()->img);
        const CDovidVectorList& list = l->Vector().List();
        for (int k = 0; k < list.Count(); ++k) {
            const CDovidVector* v = list.Get(k);
            s << " vec " << int(v->prop.type) << " " << v->rect.x << "," << v->rect.y << " " << v->rotation
              << " " << list.Selected(k);
            for (const CVector2<double>& p : v->points)
                s << " " << p.x << "," << p.y;
        }
        const CDovidLayerOverlay& o = l->Overlay();
        for (int k = 0; k < o.Count(); ++k) {
            const CDovidLayerOverlayProp& q = o.Item(k)->prop;
            s << " mat " << int(o.Item(k)->Kind) << " " << q.x << "," << q.y << " " << q.mulx << "," << q.muly
              << "," << q.rot << " " << q.x0 << "," << q.y0 << "," << q.x1 << "," << q.y1 << " " << q.fw
              << " " << q.Color.Word() << " " << q.Points.size() << " " << o.Selected(k);
            if (o.Item(k)->Kind == CDovidLayerOverlayData::kImage) s << " img " << HashImage(o.Item(k)->img);
        }
        const CDovidLayerPen& pen = l->Pen();
        for (int k = 0; k < pen.Num(); ++k) {
            s << " pen";
            for (const CStrokePoint& p : pen.Object(k).Points())
                s << " " << p.x << "," << p.y;
        }
        s << "\n";
    }
    if (const CDovidBrushDensity* d = e.Density()) s << "liquify " << HashImage(d->liqA) << "\n";
    for (int i = 0; i < e.SelectCount(); ++i)
        s << "select " << i << " type " << e.SelectAt(i)->type << " " << HashImage(e.SelectAt(i)->img)
          << "\n";
    return s.str();
}

// A vector layer (index 2, active) with two rectangles, the second selected.
inline void AddVectorLayer(CDovidEngine& e)
{
    CDovidLayer* layer = e.AddLayerVector(false, false);
    for (int k = 0; k < 2; ++k)
        e.AddVector(layer, -1)->SetRect(10 + 40 * k, 10, 15, 15);
    layer->Vector().List().SelectOnly(1);
    layer->OnUpdate();
    e.SetActive(2);
}

// A two-layer 160 x 100 document (an opaque patch on the bottom layer, a translucent one on the active top
// layer), its history and a recording view, with undo and redo applied through the view.
class TwoLayerUndoTest : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidUndo undo{&e};
    RecorderView view;

    void SetUp() override
    {
        e.Initialize(160, 100, kLayer32Bpp);
        Paint(e.LayerAt(0)->Img32(), 10, 10, 40, 30, TBpp32::FromWord(0xFF2040C0));
        e.AddLayer32(false, false);
        Paint(e.LayerAt(1)->Img32(), 60, 20, 50, 50, TBpp32::FromWord(0x80C04020));
        e.SetActive(1);
    }
    int Apply(int direction, int& type, CDovidUndoAct::TStatus* status = nullptr)
    {
        view.calls.clear();
        return CDovidUndoAct::UndoRedo(direction, &e, &view, &undo, type, status);
    }
};

} // namespace vesk::test
