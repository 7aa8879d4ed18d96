// Whole documents come from untrusted QVZ files. Two inputs, chosen by the first byte, both over a valid
// store holding a document of several layer kinds (tile groups, a mask, a material, text, pen strokes, a
// vector layer with image, text, stroke, polygon and 3D objects):
//   even: the rest are edits of (16-bit offset, byte value) applied to the description, which is written
//         back into stream 0, so that the fields point at real streams;
//   odd:  the rest are edits of (page byte, 16-bit offset, byte value) applied to the file.
// The file then goes through OpenPXVWithoutAttach, which must end in true or false, never a crash, a hang
// or an error leaving it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/document/engine.h"
#include "formats/pagedoc/doc_open.h"
#include "formats/pagedoc/tile_group.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

namespace {

using namespace vesk;

struct TSeed
{
    std::vector<uint8_t> file;
    std::vector<uint8_t> description;
};

std::vector<int64_t> SaveImage(pxvpack::PXVPackerEncode& packer, const CImageTileX& image)
{
    scoped_allocator::SegmentPool segments;
    std::atomic<uint64_t> written{0};
    const pxvimpl::TGInfoGrid grid = image.GetTGGrid();
    const FTGVidxVec slots = AllocVidxVec(packer, grid);
    Future<bool> f = SaveTileGroupsAsync(image, grid, packer, slots, segments, written);
    FutureBlocker::Wait(f);
    std::vector<int64_t> out;
    for (const pxvpack::SVidx& s : slots)
        out.push_back(s.vidx);
    return out;
}

template <class TTile, class F> void Paint(TTile& image, int w, int h, F value)
{
    image.Resize(w, h);
    for (int y = 0; y < h; y += 5)
        for (int x = 0; x < w; x += 3)
            if (auto* t = image.AllocTile(x / 128, y / 128)) t->PixelSet(x % 128, y % 128, value(x, y));
}

const TSeed& Seed()
{
    static const TSeed seed = [] {
        TSeed out;
        const std::string path = vesk::fuzz::ScratchPath("fuzz_qvz_open", "seed.qvz");
        std::remove(path.c_str());
        {
            pxvpack::PXVPackerEncode packer;
            packer.Open(to_nstring(path));
            packer.AllocVidx(); // stream 0
            CImageTile32 c32;
            CImageTile8 c8;
            CImageTile16 c16;
            CImageTile16 mask;
            Paint(c32, 140, 130, [](int x, int y) { return TBpp32(uint8_t(x), uint8_t(y), 3, 255); });
            Paint(c8, 130, 130, [](int x, int y) { return TBpp8(x ^ y); });
            Paint(c16, 130, 130, [](int x, int y) { return TBpp16(x * y); });
            Paint(mask, 140, 130, [](int x, int) { return TBpp16(x * 300); });
            const auto g32 = SaveImage(packer, CImageTileX(&c32));
            const auto g8 = SaveImage(packer, CImageTileX(&c8));
            const auto g16 = SaveImage(packer, CImageTileX(&c16));
            const auto gMask = SaveImage(packer, CImageTileX(&mask));
            // The pixels of a vector layer's image and text objects: one group each.
            CImageTile32 vectorImage;
            CImageTile1 vectorText;
            Paint(vectorImage, 60, 40, [](int x, int y) { return TBpp32(uint8_t(x), 9, uint8_t(y), 255); });
            Paint(vectorText, 30, 10, [](int x, int) { return TBpp1(uint8_t(x & 1)); });
            const auto gVector = SaveImage(packer, CImageTileX(&vectorImage));
            const auto gText = SaveImage(packer, CImageTileX(&vectorText));
            const std::string pen =
                "<Pen><Obj r=\"1\"><V x=\"1\" y=\"2\" p=\"0.5\"/><V x=\"9\" y=\"9\"/></Obj></Pen>";
            const int64_t penVidx = packer.AllocVidx();
            packer.AddDataCompress(pen.data(), int(pen.size()), penVidx, false);
            std::vector<uint8_t> rows(4 + 64 * 4, 7);
            rows[0] = rows[1] = rows[2] = rows[3] = 0;
            const int64_t bitmapVidx = packer.AllocVidx();
            packer.AddDataCompress(rows.data(), int(rows.size()), bitmapVidx, false);

            flatbuffers::FlatBufferBuilder b(1024);
            std::vector<flatbuffers::Offset<pxvinfo::Layer>> layers;
            auto layer = [&](uint8_t kind, int w, int h, const std::vector<int64_t>& groups, auto&& more) {
                const auto name = b.CreateString("layer " + std::to_string(kind));
                const auto v = b.CreateVector(groups);
                auto extra = more(b);
                pxvinfo::LayerBuilder l(b);
                l.add_kind(kind);
                l.add_width(w);
                l.add_height(h);
                l.add_name(name);
                l.add_id(int(layers.size()));
                if (!groups.empty()) l.add_tileGroupVidx(v);
                extra(l);
                layers.push_back(l.Finish());
            };
            layer(kPXVLayerFolder, 140, 130, {}, [](auto&) { return [](pxvinfo::LayerBuilder&) {}; });
            layer(kPXVLayer32, 140, 130, g32, [&](flatbuffers::FlatBufferBuilder& fb) {
                const auto m =
                    pxvinfo::CreateLayerMask(fb, 140, 130, 0, 0, true, true, 0, fb.CreateVector(gMask));
                const auto bm = pxvinfo::CreateMaterialBitmap(fb, 60, 2, 0, 5, 5, 1, 1, 0, bitmapVidx);
                const auto fr = pxvinfo::CreateMaterialFrameRect(fb, 0, 0, 50, 40, 3, 1, 2, 3);
                const std::vector<flatbuffers::Offset<pxvinfo::Material>> mats = {
                    pxvinfo::CreateMaterial(fb, pxvinfo::MaterialUnion_MaterialBitmap, bm.Union()),
                    pxvinfo::CreateMaterial(fb, pxvinfo::MaterialUnion_MaterialFrameRect, fr.Union())};
                const auto mv = fb.CreateVector(mats);
                return [m, mv](pxvinfo::LayerBuilder& l) {
                    l.add_mask(m);
                    l.add_materials(mv);
                    l.add_parentId(0);
                    l.add_effect(1);
                };
            });
            layer(kPXVLayer8, 130, 130, g8, [](auto&) {
                return [](pxvinfo::LayerBuilder& l) {
                    l.add_halftoneType(0);
                    l.add_color(0x102030);
                };
            });
            layer(kPXVLayer16, 130, 130, g16, [](auto&) { return [](pxvinfo::LayerBuilder&) {}; });
            layer(kPXVLayerText, 140, 130, g32, [](flatbuffers::FlatBufferBuilder& fb) {
                const std::vector<flatbuffers::Offset<flatbuffers::String>> lines = {fb.CreateString("a")};
                const auto t =
                    pxvinfo::CreateLayerText(fb, fb.CreateString("Serif"), false, 12, 0, 0, false, false,
                                             false, false, false, 0, 1, -1, 0, fb.CreateVector(lines));
                return [t](pxvinfo::LayerBuilder& l) { l.add_text(t); };
            });
            layer(kPXVLayerPen, 140, 130, {}, [penVidx](auto&) {
                return [penVidx](pxvinfo::LayerBuilder& l) { l.add_penVidx(penVidx); };
            });
            layer(kPXVLayerVector, 140, 130, {}, [&](flatbuffers::FlatBufferBuilder& fb) {
                std::vector<flatbuffers::Offset<pxvinfo::VectorElem>> elems;
                auto elem = [&](const char* name, pxvinfo::VectorElemUnion type,
                                flatbuffers::Offset<void> data) {
                    elems.push_back(pxvinfo::CreateVectorElem(fb, -1, true, fb.CreateString(name), true, 200,
                                                              type, data, 0.5));
                };
                const pxvinfo::Rect imageRect(3, 4, 60, 40), textRect(5, 6, 30, 10), viewRect(0, 0, 64, 48);
                const pxvinfo::Vec2 zoom(1, 2);
                elem(
                    "image", pxvinfo::VectorElemUnion_VectorElemImage,
                    pxvinfo::CreateVectorElemImage(fb, &imageRect, 32, 350, &zoom, 2, 1, gVector[0]).Union());
                const std::vector<flatbuffers::Offset<flatbuffers::String>> lines = {fb.CreateString("t")};
                const auto balloon =
                    pxvinfo::CreateLayerText(fb, fb.CreateString("Serif"), true, 9, 0, 0, false, true, false,
                                             false, false, 1, 2, 0x102030, 0, fb.CreateVector(lines));
                elem("text", pxvinfo::VectorElemUnion_VectorElemText,
                     pxvinfo::CreateVectorElemText(fb, &textRect, 1, balloon, gText[0]).Union());
                const pxvinfo::StrokePoint samples[] = {{1, 2, 0.5}, {30, 40, 1}};
                elem("stroke", pxvinfo::VectorElemUnion_VectorElemStroke,
                     pxvinfo::CreateVectorElemStroke(fb, 3, 0.5, 128, fb.CreateVectorOfStructs(samples, 2))
                         .Union());
                const pxvinfo::Vec2 points[] = {{0, 0}, {50, 0}, {25, 40}};
                elem(
                    "polygon", pxvinfo::VectorElemUnion_VectorElemPolygon,
                    pxvinfo::CreateVectorElemPolygon(fb, true, 0.5, true, fb.CreateVectorOfStructs(points, 3))
                        .Union());
                const pxvinfo::Vec3 vertices[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}};
                const pxvinfo::Mesh3D faces[] = {{3, 0, 1, 2, 0}, {4, 0, 1, 2, 3}};
                const pxvinfo::Vec3 size(10, 20, 30), turn(0.1, 0.2, 0.3);
                const auto mesh = pxvinfo::CreateP3DObj(fb, &size, fb.CreateVectorOfStructs(vertices, 4),
                                                        fb.CreateVectorOfStructs(faces, 2));
                const auto box = pxvinfo::CreateP3DBox(fb, &size);
                const auto marker = pxvinfo::CreateP3DCamera(fb, &size, 300, &turn, 60, true);
                const std::vector<flatbuffers::Offset<pxvinfo::VObject3D>> objects = {
                    pxvinfo::CreateVObject3D(fb, nullptr, nullptr, 0, 0, fb.CreateString("camera"), true, 0,
                                             false, pxvinfo::P3DUnion_P3DCamera, marker.Union()),
                    pxvinfo::CreateVObject3D(fb, &size, &turn, 2, 2, fb.CreateString("box"), true, 0xff, true,
                                             pxvinfo::P3DUnion_P3DBox, box.Union()),
                    pxvinfo::CreateVObject3D(fb, &size, &turn, 1, 1, fb.CreateString("mesh"), true, 0xff00,
                                             false, pxvinfo::P3DUnion_P3DObj, mesh.Union())};
                const pxvinfo::ObjectCount counts(1, 1, 0, 0, 0);
                const auto view = pxvinfo::CreateP3DCamera(fb, &size, 600, &turn, 90, false);
                elem("scene", pxvinfo::VectorElemUnion_VectorElem3D,
                     pxvinfo::CreateVectorElem3D(fb, &viewRect, true, true, &counts, view,
                                                 fb.CreateVector(objects))
                         .Union());
                const auto table = pxvinfo::CreateLayerVector(fb, fb.CreateVector(elems));
                return [table](pxvinfo::LayerBuilder& l) {
                    l.add_vector(table);
                    l.add_vectorCount(5);
                    l.add_aa(1);
                };
            });
            const auto table = pxvinfo::CreateLayers(b, 1, b.CreateVector(layers));
            const std::vector<pxvinfo::DPoint> pts = {{1, 2}, {3, 4}, {5, 6}};
            const auto vanish = pxvinfo::CreateSnapVanish(b, b.CreateVectorOfStructs(pts));
            const std::vector<flatbuffers::Offset<pxvinfo::Snap>> snaps = {
                pxvinfo::CreateSnap(b, b.CreateString("r"), pxvinfo::SnapUnion_SnapVanish, vanish.Union())};
            const auto snapVec = b.CreateVector(snaps);
            const std::vector<pxvinfo::Guide> guides = {{0, 5.0}};
            const auto guideVec = b.CreateVectorOfStructs(guides);
            const auto comic = pxvinfo::CreateComicGuide(b, true);
            pxvinfo::PXVInfoBuilder info(b);
            info.add_width(140);
            info.add_height(130);
            info.add_createTime(5);
            info.add_layers(table);
            info.add_snaps(snapVec);
            info.add_guides(guideVec);
            info.add_comicGuide(comic);
            b.Finish(info.Finish());
            out.description.assign(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
            pagestream::StreamWriter writer(packer.Store(), 0, pagestream::StreamWriter::TStart::Fresh);
            writer.Write(b.GetBufferPointer(), int(b.GetSize()));
            writer.Close();
            packer.CommitWithStreamGc();
        }
        std::ifstream in(path, std::ios::binary);
        out.file.assign(std::istreambuf_iterator<char>(in), {});
        std::remove(path.c_str());
        return out;
    }();
    return seed;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The document the inputs open into keeps no pyramids or thumbnails of its layers: those are display work
// on pixels the reader has already taken in, and under the fuzzer's instrumentation each open would spend
// many times longer on them than on reading.
class CFuzzDocument : public vesk::CDovidEngine
{
public:
    explicit CFuzzDocument(vesk::CDovidEngineParam& param) : vesk::CDovidEngine(param)
    {
        updateMipmap = false;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const TSeed& seed = Seed();
    const std::string path = vesk::fuzz::ScratchPath("fuzz_qvz_open", "store.qvz");
    WriteFile(path, seed.file);
    if ((data[0] & 1) == 0) {
        std::vector<uint8_t> description = seed.description;
        for (size_t i = 1; i + 3 <= size; i += 3) {
            const size_t at = size_t(data[i] | (data[i + 1] << 8)) % description.size();
            description[at] = data[i + 2];
        }
        pxvpack::PXVPackerEncode packer;
        if (!packer.Open(to_nstring(path))) return 0;
        auto writer = pagestream::NewStreamWriterOver(packer.Store(), 0);
        writer->Write(description.data(), int(description.size()));
        writer->Close();
        packer.CommitWithStreamGc();
    } else {
        std::vector<uint8_t> file = seed.file;
        const size_t pages = file.size() / 65536;
        for (size_t i = 1; i + 4 <= size; i += 4) {
            const size_t page = data[i] % pages;
            const size_t offset = size_t(data[i + 1] | (data[i + 2] << 8));
            file[page * 65536 + offset] = data[i + 3];
        }
        WriteFile(path, file);
    }
    {
        // One document for the whole run: making an engine costs far more than an open, and every open
        // starts by replacing its content (a refused file leaves the previous one, as it would for a user).
        static CDovidEngineParam param;
        static CFuzzDocument engine(param);
        PXVOpenInfo info;
        OpenPXVWithoutAttach(&engine, to_nstring(path), nullptr, &info, nullptr);
    }
    std::remove(path.c_str());
    return 0;
}
