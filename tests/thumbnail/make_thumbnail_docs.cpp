// Writes the thumbnailer's test documents with the application's own writers and reads each back with the
// application build's thumbnail readers: make_thumbnail_docs FOLDER. FOLDER receives a painted 1000 x 500
// document as doc.qvp and doc.qvz, damaged copies of both (cut at their section boundaries and across the
// file, single bits flipped, thumbnails that lie about their size) and results.txt, one line per file:
//   NAME OK WIDTH HEIGHT THUMB_WIDTH THUMB_HEIGHT PIXEL_HASH
// which the Qt-free build's readers must reproduce exactly.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/native/qvi_info_thumb.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/native/qvp_header.h"
#include "formats/pagedoc/doc_save.h"
#include "formats/pagestore/qvz_check.h"
#include "tests/thumbnail/thumb_docs.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image32.h"

namespace {

using namespace vesk;
using Bytes = std::string;

Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A 1000 x 500 canvas of one 32-bit layer: a colour ramp with a dark band, so that the thumbnail's
// proportions and colours both show in its pixels.
void Paint(CDovidEngine& e)
{
    e.Initialize(1000, 500);
    CDovidLayer* l = e.AddLayer32(false, false);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 1000; ++x) {
            const bool band = x > 300 && x < 420;
            l->Img32().PixelSet(
                x, y, TBpp32(uint8_t(x / 4), uint8_t(y / 2), band ? 20 : uint8_t(255 - x / 4), 255));
        }
    // The stored thumbnail is drawn from the reduced levels, which pixels set one by one leave behind.
    e.RevertLayerMipmap();
}

uint32_t U32(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(b[at + size_t(i)]);
    return v;
}

void PutU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = char(v >> (8 * i));
}

// The single-file document with its description's "Thumb" attributes replaced.
Bytes WithThumbAttributes(const Bytes& qvp, const std::string& width, const std::string& height)
{
    const uint32_t x = U32(qvp, 12);
    Bytes xml = qvp.substr(20, x);
    const size_t thumb = xml.find("<Thumb ");
    if (thumb == Bytes::npos) return qvp;
    for (const auto& [name, value] :
         {std::pair{std::string("width"), width}, std::pair{std::string("height"), height}}) {
        const size_t at = xml.find(" " + name + "=\"", thumb);
        const size_t start = at + name.size() + 3, end = xml.find('"', start);
        xml.replace(start, end - start, value);
    }
    Bytes out = qvp.substr(0, 20) + xml + qvp.substr(20 + x);
    PutU32(out, 12, uint32_t(xml.size()));
    return out;
}

// Cuts at the given places, every sixteenth of the file, and one byte short; flips of single bits.
void Damage(const std::string& folder, const std::string& stem, const std::string& suffix, const Bytes& file,
            std::vector<size_t> cuts, std::vector<std::string>& names)
{
    for (int k = 0; k < 16; ++k)
        cuts.push_back(file.size() * size_t(k) / 16);
    cuts.push_back(file.size() - 1);
    for (const size_t cut : cuts) {
        if (cut >= file.size()) continue;
        const std::string name = stem + "_cut" + std::to_string(cut) + suffix;
        WriteAll(folder + "/" + name, file.substr(0, cut));
        names.push_back(name);
    }
    uint32_t seed = 12345;
    for (int k = 0; k < 24; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const size_t at = k < 8 ? size_t(k) * 3 : seed % file.size();
        Bytes flipped = file;
        flipped[at] = char(flipped[at] ^ (1 << (seed >> 29)));
        const std::string name =
            stem + "_flip" + std::to_string(at) + "_" + std::to_string(seed >> 29) + suffix;
        WriteAll(folder + "/" + name, flipped);
        names.push_back(name);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_thumbnail_docs FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    {
        CDovidEngineParam param;
        CDovidEngine e{param};
        Paint(e);
        CQVISaveInfo qvpSave;
        PXVSaveInfo qvzSave;
        if (!CDovidFileQVP::Save(&e, utf8_to_nstring(folder + "/doc.qvp"), &qvpSave) ||
            !SaveAsPXVWithoutAttach(&e, utf8_to_nstring(folder + "/doc.qvz"), &qvzSave)) {
            std::fprintf(stderr, "the writers failed\n");
            return 1;
        }
    }
    std::vector<std::string> names = {"doc.qvp", "doc.qvz"};
    const Bytes qvp = ReadAll(folder + "/doc.qvp"), qvz = ReadAll(folder + "/doc.qvz");
    const size_t x = U32(qvp, 12);
    Damage(folder, "qvp", ".qvp", qvp,
           {0, 4, 8, 12, 16, 19, 20, 21, 20 + x / 2, 20 + x - 1, 20 + x, 20 + x + 1, 20 + x + 16}, names);
    Damage(folder, "qvz", ".qvz", qvz, {0, 2, 3, 4, 8, 16, 64}, names);
    const auto add = [&](const std::string& name, const Bytes& bytes) {
        WriteAll(folder + "/" + name, bytes);
        names.push_back(name);
    };
    add("qvp_thumb_65536.qvp", WithThumbAttributes(qvp, "65536", "65536"));
    add("qvp_thumb_narrower.qvp", WithThumbAttributes(qvp, "255", "128"));
    add("qvp_thumb_taller.qvp", WithThumbAttributes(qvp, "256", "129"));
    add("qvp_thumb_zero.qvp", WithThumbAttributes(qvp, "0", "128"));

    std::ofstream results(folder + "/results.txt");
    for (const std::string& name : names) {
        const nstring path = utf8_to_nstring(folder + "/" + name);
        CImage32 image;
        int w = 0, h = 0;
        const bool ok = name.ends_with(".qvp") ? qvpthumb::OpenQVPThumb(&image, path, &w, &h)
                                               : OpenPXVThumb(image, path, w, h);
        results << kv_test::TThumbResult{name, ok, w, h, image}.Line() << "\n";
    }
    return results.good() ? 0 : 1;
}
