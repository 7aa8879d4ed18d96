// The QVZ document targets: each builds a few small valid stores, each holding a layer or two of the
// reader's stage the target fuzzes, and opens mutated copies of them. The first byte of an input chooses
// the store (its bits above the lowest) and one of two kinds of edit (its lowest bit):
//   even: the rest are edits of (16-bit offset, byte value) applied to the description, which keeps its
//         place in stream 0, so that the fields point at real streams;
//   odd:  the rest are edits of (page byte, 16-bit offset, byte value) applied to the file.
// The file then goes through OpenPXVWithoutAttach, which must end in true or false, never a crash, a hang
// or an error leaving it.
//
// A store holding every layer kind cost each input a hundred milliseconds under the fuzzer's
// instrumentation: a layer costs several, and its vector objects, material overlays, effect and pen
// strokes far more. So each store holds one layer (with its folder, mask or material where it has one),
// each target only its stage's stores, and together the targets read every layer kind, object, material
// and effect the reader knows, with and without pyramids.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "formats/pagedoc/doc_open.h"
#include "formats/pagedoc/tile_group.h"
#include "tests/fuzz/fuzz_document.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

namespace vesk::fuzz {

// What a store holds besides the document's own settings (size, snaps, guides, comic guide).
enum TQVZParts : unsigned {
    kQVZFolder = 1u << 0,   // holding the 32-bit layer
    kQVZRaster32 = 1u << 1, // with what the next four add to it
    kQVZMask = 1u << 2,
    kQVZMaterialBitmap = 1u << 3,
    kQVZMaterialFrame = 1u << 4,
    kQVZEffect = 1u << 5,
    kQVZRaster8 = 1u << 6,
    kQVZRaster16 = 1u << 7,
    kQVZText = 1u << 8,
    kQVZPen = 1u << 9,
    kQVZVectorImage = 1u << 10, // objects of one vector layer
    kQVZVectorText = 1u << 11,
    kQVZVectorShapes = 1u << 12, // a stroke and a polygon
    kQVZVector3D = 1u << 13,
};
constexpr unsigned kQVZVector = kQVZVectorImage | kQVZVectorText | kQVZVectorShapes | kQVZVector3D;

struct TQVZSeed
{
    std::vector<uint8_t> file;
    std::vector<uint8_t> description;
    // Where the description lies in the file: one run of bytes in stream 0's page.
    size_t descriptionAt = 0;
};

inline std::vector<int64_t> SaveQVZImage(pxvpack::PXVPackerEncode& packer, const CImageTileX& image)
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

template <class TTile, class F> void PaintQVZ(TTile& image, int w, int h, F value)
{
    image.Resize(w, h);
    for (int y = 0; y < h; y += 5)
        for (int x = 0; x < w; x += 3)
            if (auto* t = image.AllocTile(x / 128, y / 128)) t->PixelSet(x % 128, y % 128, value(x, y));
}

// A store of the parts on a canvas of w × h, its layers of that size; it names its scratch file after the
// target and its number.
inline TQVZSeed MakeQVZSeed(const char* target, int number, unsigned parts, int w, int h)
{
    TQVZSeed out;
    const std::string path = ScratchPath(target, ("seed" + std::to_string(number) + ".qvz").c_str());
    std::remove(path.c_str());
    {
        pxvpack::PXVPackerEncode packer;
        packer.Open(to_nstring(path));
        packer.AllocVidx(); // stream 0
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
        const auto none = [](auto&) { return [](pxvinfo::LayerBuilder&) {}; };

        CImageTile32 c32;
        PaintQVZ(c32, w, h, [](int x, int y) { return TBpp32(uint8_t(x), uint8_t(y), 3, 255); });
        std::vector<int64_t> g32;
        if (parts & (kQVZRaster32 | kQVZText)) g32 = SaveQVZImage(packer, CImageTileX(&c32));
        if (parts & kQVZFolder) layer(kPXVLayerFolder, w, h, {}, none);
        if (parts & kQVZRaster32) {
            std::vector<int64_t> gMask;
            if (parts & kQVZMask) {
                CImageTile16 mask;
                PaintQVZ(mask, w, h, [](int x, int) { return TBpp16(x * 300); });
                gMask = SaveQVZImage(packer, CImageTileX(&mask));
            }
            int64_t bitmapVidx = 0;
            if (parts & kQVZMaterialBitmap) {
                std::vector<uint8_t> rows(4 + 64 * 4, 7);
                rows[0] = rows[1] = rows[2] = rows[3] = 0;
                bitmapVidx = packer.AllocVidx();
                packer.AddDataCompress(rows.data(), int(rows.size()), bitmapVidx, false);
            }
            layer(kPXVLayer32, w, h, g32, [&](flatbuffers::FlatBufferBuilder& fb) {
                flatbuffers::Offset<pxvinfo::LayerMask> m;
                if (parts & kQVZMask)
                    m = pxvinfo::CreateLayerMask(fb, w, h, 0, 0, true, true, 0, fb.CreateVector(gMask));
                std::vector<flatbuffers::Offset<pxvinfo::Material>> mats;
                if (parts & kQVZMaterialBitmap) {
                    const auto bm = pxvinfo::CreateMaterialBitmap(fb, 60, 2, 0, 5, 5, 1, 1, 0, bitmapVidx);
                    mats.push_back(
                        pxvinfo::CreateMaterial(fb, pxvinfo::MaterialUnion_MaterialBitmap, bm.Union()));
                }
                if (parts & kQVZMaterialFrame) {
                    const auto fr = pxvinfo::CreateMaterialFrameRect(fb, 0, 0, 50, 30, 3, 1, 2, 3);
                    mats.push_back(
                        pxvinfo::CreateMaterial(fb, pxvinfo::MaterialUnion_MaterialFrameRect, fr.Union()));
                }
                const auto mv =
                    mats.empty()
                        ? flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<pxvinfo::Material>>>()
                        : fb.CreateVector(mats);
                return [m, mv, parts](pxvinfo::LayerBuilder& l) {
                    if (parts & kQVZMask) l.add_mask(m);
                    if (!mv.IsNull()) l.add_materials(mv);
                    if (parts & kQVZFolder) l.add_parentId(0);
                    if (parts & kQVZEffect) l.add_effect(1);
                };
            });
        }
        if (parts & kQVZRaster8) {
            CImageTile8 c8;
            PaintQVZ(c8, w, h, [](int x, int y) { return TBpp8(x ^ y); });
            layer(kPXVLayer8, w, h, SaveQVZImage(packer, CImageTileX(&c8)), [](auto&) {
                return [](pxvinfo::LayerBuilder& l) {
                    l.add_halftoneType(0);
                    l.add_color(0x102030);
                };
            });
        }
        if (parts & kQVZRaster16) {
            CImageTile16 c16;
            PaintQVZ(c16, w, h, [](int x, int y) { return TBpp16(x * y); });
            layer(kPXVLayer16, w, h, SaveQVZImage(packer, CImageTileX(&c16)), none);
        }
        if (parts & kQVZText) {
            layer(kPXVLayerText, w, h, g32, [](flatbuffers::FlatBufferBuilder& fb) {
                const std::vector<flatbuffers::Offset<flatbuffers::String>> lines = {fb.CreateString("a")};
                const auto t =
                    pxvinfo::CreateLayerText(fb, fb.CreateString("Serif"), false, 12, 0, 0, false, false,
                                             false, false, false, 0, 1, -1, 0, fb.CreateVector(lines));
                return [t](pxvinfo::LayerBuilder& l) { l.add_text(t); };
            });
        }
        if (parts & kQVZPen) {
            const std::string pen =
                "<Pen><Obj r=\"1\"><V x=\"1\" y=\"2\" p=\"0.5\"/><V x=\"9\" y=\"9\"/></Obj></Pen>";
            const int64_t penVidx = packer.AllocVidx();
            packer.AddDataCompress(pen.data(), int(pen.size()), penVidx, false);
            layer(kPXVLayerPen, w, h, {}, [penVidx](auto&) {
                return [penVidx](pxvinfo::LayerBuilder& l) { l.add_penVidx(penVidx); };
            });
        }
        if (parts & kQVZVector) {
            // The pixels of the image and text objects: one group each.
            CImageTile32 vectorImage;
            CImageTile1 vectorText;
            PaintQVZ(vectorImage, 60, 30,
                     [](int x, int y) { return TBpp32(uint8_t(x), 9, uint8_t(y), 255); });
            PaintQVZ(vectorText, 30, 10, [](int x, int) { return TBpp1(uint8_t(x & 1)); });
            const auto gVector = (parts & kQVZVectorImage) ? SaveQVZImage(packer, CImageTileX(&vectorImage))
                                                           : std::vector<int64_t>();
            const auto gText = (parts & kQVZVectorText) ? SaveQVZImage(packer, CImageTileX(&vectorText))
                                                        : std::vector<int64_t>();
            layer(kPXVLayerVector, w, h, {}, [&](flatbuffers::FlatBufferBuilder& fb) {
                std::vector<flatbuffers::Offset<pxvinfo::VectorElem>> elems;
                auto elem = [&](const char* name, pxvinfo::VectorElemUnion type,
                                flatbuffers::Offset<void> data) {
                    elems.push_back(pxvinfo::CreateVectorElem(fb, -1, true, fb.CreateString(name), true, 200,
                                                              type, data, 0.5));
                };
                if (parts & kQVZVectorImage) {
                    const pxvinfo::Rect imageRect(3, 4, 60, 30);
                    const pxvinfo::Vec2 zoom(1, 2);
                    elem("image", pxvinfo::VectorElemUnion_VectorElemImage,
                         pxvinfo::CreateVectorElemImage(fb, &imageRect, 32, 350, &zoom, 2, 1, gVector[0])
                             .Union());
                }
                if (parts & kQVZVectorText) {
                    const pxvinfo::Rect textRect(5, 6, 30, 10);
                    const std::vector<flatbuffers::Offset<flatbuffers::String>> lines = {
                        fb.CreateString("t")};
                    const auto balloon = pxvinfo::CreateLayerText(fb, fb.CreateString("Serif"), true, 9, 0, 0,
                                                                  false, true, false, false, false, 1, 2,
                                                                  0x102030, 0, fb.CreateVector(lines));
                    elem("text", pxvinfo::VectorElemUnion_VectorElemText,
                         pxvinfo::CreateVectorElemText(fb, &textRect, 1, balloon, gText[0]).Union());
                }
                if (parts & kQVZVectorShapes) {
                    const pxvinfo::StrokePoint samples[] = {{1, 2, 0.5}, {30, 35, 1}};
                    elem(
                        "stroke", pxvinfo::VectorElemUnion_VectorElemStroke,
                        pxvinfo::CreateVectorElemStroke(fb, 3, 0.5, 128, fb.CreateVectorOfStructs(samples, 2))
                            .Union());
                    const pxvinfo::Vec2 points[] = {{0, 0}, {50, 0}, {25, 35}};
                    elem("polygon", pxvinfo::VectorElemUnion_VectorElemPolygon,
                         pxvinfo::CreateVectorElemPolygon(fb, true, 0.5, true,
                                                          fb.CreateVectorOfStructs(points, 3))
                             .Union());
                }
                if (parts & kQVZVector3D) {
                    const pxvinfo::Rect viewRect(0, 0, 64, 36);
                    const pxvinfo::Vec3 vertices[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}};
                    const pxvinfo::Mesh3D faces[] = {{3, 0, 1, 2, 0}, {4, 0, 1, 2, 3}};
                    const pxvinfo::Vec3 size(10, 20, 30), turn(0.1, 0.2, 0.3);
                    const auto mesh = pxvinfo::CreateP3DObj(fb, &size, fb.CreateVectorOfStructs(vertices, 4),
                                                            fb.CreateVectorOfStructs(faces, 2));
                    const auto box = pxvinfo::CreateP3DBox(fb, &size);
                    const auto marker = pxvinfo::CreateP3DCamera(fb, &size, 300, &turn, 60, true);
                    const std::vector<flatbuffers::Offset<pxvinfo::VObject3D>> objects = {
                        pxvinfo::CreateVObject3D(fb, nullptr, nullptr, 0, 0, fb.CreateString("camera"), true,
                                                 0, false, pxvinfo::P3DUnion_P3DCamera, marker.Union()),
                        pxvinfo::CreateVObject3D(fb, &size, &turn, 2, 2, fb.CreateString("box"), true, 0xff,
                                                 true, pxvinfo::P3DUnion_P3DBox, box.Union()),
                        pxvinfo::CreateVObject3D(fb, &size, &turn, 1, 1, fb.CreateString("mesh"), true,
                                                 0xff00, false, pxvinfo::P3DUnion_P3DObj, mesh.Union())};
                    const pxvinfo::ObjectCount counts(1, 1, 0, 0, 0);
                    const auto view = pxvinfo::CreateP3DCamera(fb, &size, 600, &turn, 90, false);
                    elem("scene", pxvinfo::VectorElemUnion_VectorElem3D,
                         pxvinfo::CreateVectorElem3D(fb, &viewRect, true, true, &counts, view,
                                                     fb.CreateVector(objects))
                             .Union());
                }
                const auto table = pxvinfo::CreateLayerVector(fb, fb.CreateVector(elems));
                const int count = int(elems.size());
                return [table, count](pxvinfo::LayerBuilder& l) {
                    l.add_vector(table);
                    l.add_vectorCount(count);
                    l.add_aa(1);
                };
            });
        }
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
        info.add_width(w);
        info.add_height(h);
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
    // The edits of the description are made in place, which needs it stored once, whole and as it is.
    const auto found =
        std::search(out.file.begin(), out.file.end(), out.description.begin(), out.description.end());
    if (found == out.file.end() || out.file.size() < 65536 ||
        std::search(found + 1, out.file.end(), out.description.begin(), out.description.end()) !=
            out.file.end())
        __builtin_trap();
    out.descriptionAt = size_t(found - out.file.begin());
    return out;
}

// One scratch file per store, written once: an input writes its changed bytes over it, and the open is
// followed by writing the store's own bytes back, which costs far less than writing the store anew (or
// committing the edited description through the page store) for each input.
class CQVZScratch
{
public:
    CQVZScratch(const char* target, int number, const TQVZSeed& seed)
        : path(ScratchPath(target, ("store" + std::to_string(number) + ".qvz").c_str())), seed(seed),
          current(seed.file)
    {
        std::remove(path.c_str());
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || !Put(0, seed.file.size())) __builtin_trap();
    }
    ~CQVZScratch()
    {
        ::close(fd);
        std::remove(path.c_str());
    }

    void Set(size_t at, uint8_t value)
    {
        current[at] = value;
        low = std::min(low, at);
        high = std::max(high, at + 1);
    }

    // Opens the store as the edits left it, then undoes them.
    void Open(CDovidEngine& engine)
    {
        if (low < high && !Put(low, high)) __builtin_trap();
        PXVOpenInfo info;
        OpenPXVWithoutAttach(&engine, to_nstring(path), nullptr, &info, nullptr);
        if (low < high) {
            std::copy(seed.file.begin() + std::ptrdiff_t(low), seed.file.begin() + std::ptrdiff_t(high),
                      current.begin() + std::ptrdiff_t(low));
            if (!Put(low, high)) __builtin_trap();
        }
        low = SIZE_MAX;
        high = 0;
    }

private:
    bool Put(size_t from, size_t to)
    {
        return ::pwrite(fd, current.data() + from, to - from, off_t(from)) == ssize_t(to - from);
    }

    const std::string path;
    const TQVZSeed& seed;
    std::vector<uint8_t> current;
    int fd = -1;
    size_t low = SIZE_MAX, high = 0;
};

// Applies the input's edits to the store it chooses and opens it into the run's one document: making an
// engine costs far more than an open, and every open starts by replacing its content. The layers the open
// made go before the input ends (FreeLayers).
inline int OpenMutatedQVZ(const std::vector<std::unique_ptr<CQVZScratch>>& stores,
                          const std::vector<TQVZSeed>& seeds, const uint8_t* data, size_t size, bool pyramids)
{
    if (size < 1) return 0;
    const size_t which = size_t(data[0] >> 1) % seeds.size();
    const TQVZSeed& seed = seeds[which];
    CQVZScratch& store = *stores[which];
    if ((data[0] & 1) == 0) {
        for (size_t i = 1; i + 3 <= size; i += 3) {
            const size_t at = size_t(data[i] | (data[i + 1] << 8)) % seed.description.size();
            store.Set(seed.descriptionAt + at, data[i + 2]);
        }
    } else {
        const size_t pages = seed.file.size() / 65536;
        for (size_t i = 1; i + 4 <= size; i += 4) {
            const size_t page = data[i] % pages;
            const size_t offset = size_t(data[i + 1] | (data[i + 2] << 8));
            store.Set(page * 65536 + offset, data[i + 3]);
        }
    }
    static CDovidEngineParam param;
    static CFuzzDocument engine(param, pyramids);
    store.Open(engine);
    FreeLayers(engine);
    return 0;
}

// The stores of a target, made on its first input.
struct TQVZStore
{
    unsigned parts;
    int width, height;
};

class CQVZTarget
{
public:
    CQVZTarget(const char* target, std::initializer_list<TQVZStore> list, bool pyramids) : pyramids(pyramids)
    {
        int n = 0;
        for (const TQVZStore& s : list)
            seeds.push_back(MakeQVZSeed(target, n++, s.parts, s.width, s.height));
        for (int i = 0; i < n; ++i)
            stores.push_back(std::make_unique<CQVZScratch>(target, i, seeds[size_t(i)]));
    }
    int Run(const uint8_t* data, size_t size) const
    {
        return OpenMutatedQVZ(stores, seeds, data, size, pyramids);
    }

private:
    std::vector<TQVZSeed> seeds;
    std::vector<std::unique_ptr<CQVZScratch>> stores;
    bool pyramids;
};

} // namespace vesk::fuzz
