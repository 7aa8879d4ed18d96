// The input fixture with what the layer command tests compare: undo of the last step, its label, a
// selection of several layers, and a text of the whole document that also holds every layer property the
// commands set (the shared fingerprint leaves most flags out).
#pragma once

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "engine/undo/undo_act.h"
#include "tests/engine/support/input_fixture.h"
#include "tests/engine/support/undo_fixture.h"

namespace vesk::test {

struct LayerCommandFixture : InputFixture
{
    void Undo()
    {
        int type = -1;
        CDovidUndoAct::Undo(&e, &undoView, &undo, type);
    }
    std::string Last() { return undo.Count() ? UndoLabels().back() : std::string("<none>"); }
    void Select(std::initializer_list<const wchar_t*> names)
    {
        std::vector<int> list;
        for (const wchar_t* n : names)
            list.push_back(Index(n));
        e.SetActiveSelected(list);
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
