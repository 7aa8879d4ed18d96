// Documents for the PSD writer's tests, the peers that read its files back, and the document state a save
// must leave as it was.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/codec/psd_save.h"
#include "tests/formats/codec/psd_test_reader.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

namespace vesk_test {

struct TPsdDoc
{
    vesk::CDovidEngineParam param;
    vesk::CDovidEngine e{param};

    TPsdDoc(int w, int h) { e.Initialize(w, h); }
    // Documents of the tests' own kinds are held through this type.
    virtual ~TPsdDoc() = default;

    vesk::CDovidLayer* Add(vesk::TLayerType kind, const std::wstring& name, int parent = -1)
    {
        using namespace vesk;
        CDovidLayer* l = nullptr;
        switch (kind) {
        case kLayer1Bpp:
            l = e.AddLayer1(false, false);
            break;
        case kLayer8Bpp:
            l = e.AddLayer8(false, false, 0);
            break;
        case kLayer16Bpp:
            l = e.AddLayer16(false, false, 0);
            break;
        case kLayer64Bpp:
            l = e.AddLayer64(false, false);
            break;
        case kLayerFolder:
            l = e.AddLayerFolder(false, false);
            break;
        case kLayerPen:
            l = e.AddLayerPen(false, false);
            break;
        case kLayerAdjust:
            l = e.AddLayerAdjust(false, false);
            break;
        default:
            l = e.AddLayer32(false, false);
            break;
        }
        EXPECT_NE(l, nullptr);
        l->SetName(name);
        l->SetParentID(parent);
        return l;
    }
    // A filled rectangle of layer pixels.
    static void Fill32(vesk::CDovidLayer* l, int x, int y, int w, int h, uint32_t colour)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                l->Img32().PixelSet(i, j, vesk::TBpp32::FromWord(colour));
    }
};

// Layer table, active layer, edit id and every layer's properties and images, to see a save change none.
inline std::string DocumentState(const vesk::CDovidEngine& e)
{
    using namespace vesk;
    std::string s = "active " + std::to_string(e.ActiveIndex()) + " edit " + std::to_string(e.EditID()) +
                    " count " + std::to_string(e.LayerCount()) + "\n";
    for (int i = 0; i < e.LayerCount(); ++i) {
        const CDovidLayer* l = e.LayerAt(i);
        const NRECT r32 = l->Img32().ColoredRectDetail();
        s += std::to_string(l->ID()) + " " + nstring_to_utf8(l->Name()) + " kind " +
             std::to_string(l->Type()) + " parent " + std::to_string(l->ParentID()) + " img32 " +
             std::to_string(l->Img32().width) + "x" + std::to_string(l->Img32().height) + " content " +
             std::to_string(r32.x) + "," + std::to_string(r32.y) + "," + std::to_string(r32.width) + "," +
             std::to_string(r32.height) + " tiles " +
             std::to_string(GetAllocatedTileRects(l->Img32()).size()) + "\n";
    }
    return s;
}

// Runs a command and gives what it printed; status receives its exit status.
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0)
        out.append(buffer, n);
    const int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

inline std::string PeerScript()
{
    return std::string(KV_TEST_DATA) + "/../formats/codec/psd_tree.py";
}

// The fake thumbnail encoder: fixed bytes in a block from the C allocator, as the writer expects.
inline bool FakeJpeg(vesk::CImage32*, void** data, int* size)
{
    static const char kBytes[] = "FAKEJPEG";
    *data = std::malloc(8);
    std::memcpy(*data, kBytes, 8);
    *size = 8;
    return true;
}

} // namespace vesk_test
