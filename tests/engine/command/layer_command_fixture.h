// The input fixture with what the layer command tests compare: undo of the last step, its label, a
// selection of several layers, and a text of the whole document that also holds every layer property the
// commands set (the shared fingerprint leaves most flags out).
#pragma once

#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "engine/layer/layer_mask.h"
#include "engine/layer/text_part.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_act.h"
#include "tests/engine/support/input_fixture.h"
#include "tests/engine/support/undo_fixture.h"
#include "vesk/text/text_balloon.h"

namespace vesk::test {

// Everything an undo must give back, as text so that a mismatch shows where: the canvas, every layer's
// properties, place, size, pixels of its own depth and mask, and every selection. The active layer and
// the layer panel's selection are inputs of the commands, not state that the steps record.
inline std::string UndoState(const CDovidEngine& e)
{
    std::ostringstream s;
    s << "doc " << e.Width() << "x" << e.Height() << " dpi " << e.Dpi() << " lc " << int(e.LC()) << "\n";
    for (int i = 0; i < e.LayerCount(); ++i) {
        const CDovidLayer* l = e.LayerAt(i);
        const CDovidLayerProp& p = l->Prop();
        s << "layer " << i << " id " << p.ID << " parent " << p.ParentID << " type " << int(p.Type) << " vis "
          << p.Visible << " alpha " << int(p.Alpha) << " mode " << int(p.Mode) << " clip " << p.Clipping
          << " lock " << p.Locked << " op " << int(p.Op) << " link " << p.MaskLink << " ofs " << p.OfsX << ","
          << p.OfsY << " size " << l->Width() << "x" << l->Height() << " name "
          << std::string(p.Name.begin(), p.Name.end());
        // The pixels of the layer's own depth; the images of the other depths hold nothing.
        switch (l->Type()) {
        case kLayer64Bpp:
            s << " px " << HashImage(l->Img64());
            break;
        case kLayer32Bpp:
        case kLayerPen:
            s << " px " << HashImage(l->Img32());
            break;
        case kLayer16Bpp:
            s << " px " << HashImage(l->Img16());
            break;
        case kLayer8Bpp:
            s << " px " << HashImage(l->Img8());
            break;
        case kLayer1Bpp:
            s << " px " << HashImage(l->Img1());
            break;
        default:
            break;
        }
        // Where each object of a vector layer lies, exactly.
        if (l->IsVector()) {
            const CDovidVectorList& list = l->Vector().List();
            for (int k = 0; k < list.Count(); ++k) {
                const CDovidVector* v = list.Get(k);
                if (!v) continue;
                s << " obj " << int(v->prop.type) << " " << v->rect.x << "," << v->rect.y << " "
                  << v->rect.width << "x" << v->rect.height << " zoom " << std::hexfloat << v->prop.zoomX
                  << "," << v->prop.zoomY;
                for (const auto& p : v->points)
                    s << " " << p.x << "," << p.y;
                for (const auto& p : v->strokePoints)
                    s << " " << p.x << "," << p.y;
                s << std::defaultfloat;
            }
        }
        if (l->HasMask())
            s << " mask " << l->Mask()->Enabled << " " << l->Mask()->OfsX() << "," << l->Mask()->OfsY() << " "
              << l->Mask()->Width() << "x" << l->Mask()->Height() << " " << HashImage(l->Mask()->img);
        s << "\n";
    }
    for (int i = 0; i < e.SelectCount(); ++i)
        s << "select " << i << " type " << e.SelectAt(i)->type << " " << HashImage(e.SelectAt(i)->img)
          << "\n";
    return s.str();
}

struct LayerCommandFixture : InputFixture
{
    void Undo()
    {
        int type = -1;
        CDovidUndoAct::Undo(&e, &undoView, &undo, type);
    }
    std::string Last() { return undo.Count() ? UndoLabels().back() : std::string("<none>"); }
    // A text layer holding one line of 40-pixel DejaVu Sans whose image starts at canvas (x, y), added above
    // the active layer; null when the engine refuses it.
    CDovidLayer* AddTextLine(const wchar_t* line, int x, int y)
    {
        CDovidLayer* text = e.AddLayerText(true, false);
        if (!text) return nullptr;
        CTextBalloon& tb = text->Text().TB();
        tb.SetFont(L"DejaVu Sans", 0);
        tb.unit = 1;
        tb.cs = 40;
        tb.AddLine(line);
        text->UpdateText();
        text->Move(x - text->Text().OfsX(), y - text->Text().OfsY());
        return text;
    }
    void Select(std::initializer_list<const wchar_t*> names)
    {
        std::vector<int> list;
        for (const wchar_t* n : names)
            list.push_back(Index(n));
        e.SetActiveSelected(list);
    }
    // Runs the steps, then undoes them one by one and redoes them all: "" when every undo gave back the
    // state before its step and every redo the state after it, else the first one that did not.
    std::string UndoEach(const std::vector<std::function<void()>>& steps)
    {
        std::vector<std::string> states{UndoState(e)};
        for (const auto& step : steps) {
            const int before = undo.Count();
            step();
            if (undo.Count() != before + 1)
                return "step " + std::to_string(states.size()) + " recorded no step";
            states.push_back(UndoState(e));
        }
        for (size_t k = steps.size(); k > 0; --k) {
            Undo();
            if (UndoState(e) != states[k - 1])
                return "undo of step " + std::to_string(k) + Mismatch(states[k - 1]);
        }
        for (size_t k = 1; k <= steps.size(); ++k) {
            int type = -1;
            CDovidUndoAct::Redo(&e, &undoView, &undo, type);
            if (UndoState(e) != states[k]) return "redo of step " + std::to_string(k) + Mismatch(states[k]);
        }
        return "";
    }
    // The lines of the state that differ from the expected one.
    std::string Mismatch(const std::string& expected) const
    {
        std::istringstream want(expected), got(UndoState(e));
        std::string a, b, out;
        while (std::getline(want, a) && std::getline(got, b))
            if (a != b) out += "\n  want " + a + "\n  got  " + b;
        return out;
    }
    std::string State() const
    {
        std::ostringstream s;
        s << Fingerprint(e);
        for (int i = 0; i < e.LayerCount(); ++i) {
            const CDovidLayerProp& p = e.LayerAt(i)->Prop();
            s << i << " type " << int(p.Type) << " mode " << int(p.Mode) << " clip " << p.Clipping << " pa "
              << p.ProtectAlpha << " lock " << p.Locked << " draft " << p.Draft << " ref " << p.Referenced
              << " color " << p.Color.Word() << " ui " << p.UIColor.Word() << " link " << p.MaskLink << " op "
              << int(p.Op) << " masking " << p.Masking << "," << p.MaskingType << " size "
              << e.LayerAt(i)->Width() << "x" << e.LayerAt(i)->Height() << "\n";
        }
        return s.str();
    }
};

} // namespace vesk::test
