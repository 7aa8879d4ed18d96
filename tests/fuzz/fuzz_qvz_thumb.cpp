// Descriptions and thumbnails come from untrusted QVZ files, and the thumbnail provider reads them without a
// document. Two inputs, chosen by the first byte:
//   even: the rest is a description buffer (a meta description when bit 1 is set). It is verified; one that
//         passes is read field by field, which must stay inside the buffer (the sanitizers see any read the
//         verifier let through).
//   odd:  the rest are edits of (page byte, 16-bit offset, byte value) applied to a valid store holding a
//         description and a thumbnail; the file then goes through the file check, LoadPXVInfo, the meta
//         fields and the thumbnail reader, which must end in a result or a PXVError, never a crash, SIGBUS or
//         hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "formats/pagestore/page_timelapse.h"
#include "formats/pagestore/qvz_check.h"
#include "formats/pagestore/schema.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image32.h"

namespace {

// Runs two kinds of input into the same field walkers. Walk and WalkMeta go down through a
// description's nested tables, test each optional one for null, and add what they read to gSink;
// it is volatile, so the compiler must keep the reads whose results nobody uses. A bare buffer
// reaches them only after the verifier accepts it. A store is an edited copy of the bytes
// SeedStore builds once per process, written to a scratch file and read by the decoder, the
// loaders and the thumbnail reader in turn.
volatile uint64_t gSink = 0;

// Any double, NaN included, without a conversion that could overflow.
uint64_t Bits(double d)
{
    uint64_t u = 0;
    // Copying the bytes keeps the pattern as it is, so 1.0 becomes 0x3FF0000000000000 and a NaN is
    // as good as any number.
    std::memcpy(&u, &d, 8);
    return u;
}

// Reads the length and then the byte just past the last character, where FlatBuffers keeps a
// terminating zero. That is the string's furthest byte, so a string cut off by the end of the
// buffer shows up here.
void Touch(const flatbuffers::String* s)
{
    if (s) gSink = gSink + s->size() + uint8_t(s->c_str()[s->size()]);
}

// The structs lie inline in the vector, so e points into the buffer itself. Reading the last byte
// of each one is enough to show that the whole struct lies inside.
template <class T> void TouchStructs(const flatbuffers::Vector<const T*>* v)
{
    if (!v) return;
    for (const T* e : *v)
        gSink = gSink + reinterpret_cast<const uint8_t*>(e)[sizeof(T) - 1];
}

void WalkText(const pxvinfo::LayerText* t)
{
    if (!t) return;
    Touch(t->font());
    if (t->lines())
        for (const flatbuffers::String* line : *t->lines())
            Touch(line);
    gSink = gSink + uint64_t(t->edgeColor2()) + Bits(t->rotRad());
}

// A data_as_ call gives null unless the element's type tag names that table, so at most one of the
// branches below runs for an element, and an element with no data runs none.
void WalkVector(const pxvinfo::LayerVector* v)
{
    if (!v || !v->elems()) return;
    for (const pxvinfo::VectorElem* e : *v->elems()) {
        Touch(e->name());
        if (const auto* s = e->data_as_VectorElemStroke()) TouchStructs(s->points());
        if (const auto* p = e->data_as_VectorElemPolygon()) TouchStructs(p->points());
        if (const auto* l = e->data_as_VectorElemLine()) TouchStructs(l->points());
        if (const auto* t = e->data_as_VectorElemText()) WalkText(t->text());
        if (const auto* i = e->data_as_VectorElemImage()) gSink = gSink + uint64_t(i->vidx());
        if (const auto* s = e->data_as_VectorElem3D()) {
            if (s->camera() && s->camera()->aim()) gSink = gSink + Bits(s->camera()->aim()->z());
            if (s->objects())
                for (const pxvinfo::VObject3D* o : *s->objects()) {
                    Touch(o->name());
                    if (const auto* m = o->data_as_P3DObj()) {
                        TouchStructs(m->vertices());
                        TouchStructs(m->faces());
                    }
                }
        }
    }
}

// Expects a root that has been verified or loaded, because the accessors follow offsets without
// checking them. Absent tables, vectors and strings come back as null and are skipped.
void Walk(const pxvinfo::PXVInfo* info)
{
    if (const auto* t = info->thumbnail()) gSink = gSink + uint64_t(t->vidx());
    TouchStructs(info->guides());
    Touch(info->redrawId());
    if (info->snaps())
        for (const pxvinfo::Snap* s : *info->snaps()) {
            Touch(s->name());
            if (const auto* c = s->data_as_SnapCurve()) TouchStructs(c->points());
            if (const auto* v = s->data_as_SnapVanish()) TouchStructs(v->points());
        }
    if (info->iccProfiles()) TouchStructs(info->iccProfiles()->profiles());
    // Layers come last in the walk, so returning here skips nothing else.
    if (!info->layers() || !info->layers()->layers()) return;
    for (const pxvinfo::Layer* l : *info->layers()->layers()) {
        Touch(l->name());
        Touch(l->uiColor());
        if (l->tileGroupVidx()) gSink = gSink + l->tileGroupVidx()->size();
        if (l->mask() && l->mask()->tileGroupVidx()) gSink = gSink + l->mask()->tileGroupVidx()->size();
        if (l->materials())
            for (const pxvinfo::Material* m : *l->materials())
                if (const auto* p = m->data_as_MaterialFramePoly()) TouchStructs(p->points());
        WalkText(l->text());
        WalkVector(l->vector());
    }
}

void WalkMeta(const pxvmeta::PXVMeta* meta)
{
    if (meta->vsVidxes()) gSink = gSink + meta->vsVidxes()->size();
    if (meta->fontMetas())
        for (const pxvmeta::FontMeta* f : *meta->fontMetas()) {
            Touch(f->first());
            Touch(f->second());
        }
    if (meta->timelapseV2() && meta->timelapseV2()->timelapseVidxes())
        gSink = gSink + meta->timelapseV2()->timelapseVidxes()->size();
}

// A committed store: stream 0 a description with a thumbnail entry, its pixels packed with zstd.
const std::vector<uint8_t>& SeedStore()
{
    // A static initialiser runs the lambda on the first odd input only; later inputs copy the
    // finished bytes.
    static const std::vector<uint8_t> bytes = [] {
        const std::string path = vesk::fuzz::ScratchPath("fuzz_qvz_thumb", "store.qvz");
        std::remove(path.c_str());
        {
            // The inner block destroys the packer before the file is read back below.
            pxvpack::PXVPackerEncode packer;
            packer.Open(vesk::to_nstring(path));
            // Must be the first allocation, because the description is written to stream 0 by that
            // number further down.
            packer.AllocVidx(); // stream 0
            const int64_t vidx = packer.AllocVidx();
            // 8 x 4 pixels of 4 bytes make 128 bytes, which must agree with the 8, 4 given to the
            // Thumbnail below.
            std::vector<uint8_t> pixels(8 * 4 * 4);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = uint8_t(i * 7);
            packer.AddDataCompress(pixels.data(), int(pixels.size()), vidx, false);
            // A meta description with a font record and a snapshot of two pairs.
            const int64_t metaVidx = packer.AllocVidx();
            const int64_t snapshotVidx = packer.AllocVidx();
            {
                const std::vector<uint8_t> entries = vesk::EncodeSnapshotEntries({{vidx, 3}, {0, 2}});
                pagestream::StreamWriter writer(packer.Store(), snapshotVidx,
                                                pagestream::StreamWriter::TStart::Fresh);
                writer.Write(entries.data(), int(entries.size()));
                flatbuffers::FlatBufferBuilder meta(1024);
                const int64_t segments[] = {vidx};
                const auto vs = meta.CreateVector(segments, 1);
                const auto font =
                    pxvmeta::CreateFontMeta(meta, meta.CreateString("font"), meta.CreateString("a.ttf"));
                const auto fonts = meta.CreateVector(&font, 1);
                // The vector is empty but present, so WalkMeta reads a length of 0 instead of
                // skipping a null.
                const auto timelapse =
                    pxvmeta::CreateTimelapseV2(meta, true, meta.CreateVector<int64_t>({}), snapshotVidx);
                meta.Finish(pxvmeta::CreatePXVMeta(meta, vs, fonts, timelapse));
                pagestream::StreamWriter metaWriter(packer.Store(), metaVidx,
                                                    pagestream::StreamWriter::TStart::Fresh);
                metaWriter.Write(meta.GetBufferPointer(), int(meta.GetSize()));
            }
            flatbuffers::FlatBufferBuilder builder(1024);
            // FlatBuffers allows no string or vector to be started while a table is open, so the
            // name is made before the LayerBuilder.
            const auto name = builder.CreateString("layer");
            pxvinfo::LayerBuilder layer(builder);
            layer.add_name(name);
            layer.add_vidx(-1);
            const auto l = layer.Finish();
            const auto layers = pxvinfo::CreateLayers(builder, 0, builder.CreateVector(&l, 1));
            const pxvinfo::Thumbnail thumb(8, 4, vidx);
            pxvinfo::PXVInfoBuilder info(builder);
            info.add_width(64);
            info.add_height(32);
            info.add_thumbnail(&thumb);
            info.add_layers(layers);
            info.add_metaVidx(metaVidx);
            builder.Finish(info.Finish());
            // The description is written after the other streams have their numbers, since it
            // stores both the thumbnail's and the meta description's. The commit follows once this
            // writer is closed.
            pagestream::StreamWriter writer(packer.Store(), 0, pagestream::StreamWriter::TStart::Fresh);
            writer.Write(builder.GetBufferPointer(), int(builder.GetSize()));
            writer.Close();
            packer.CommitWithStreamGc();
        }
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), {});
        std::remove(path.c_str());
        return out;
    }();
    return bytes;
}

} // namespace

// Bit 0 of the first byte picks the branch and bit 1 the root type: 0 walks a description, 2 a
// meta description, 1 edits the store.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    if ((data[0] & 1) == 0) {
        // A copy in its own malloc'd block, aligned as a loaded description is.
        std::vector<uint8_t> buffer(data + 1, data + size);
        if (data[0] & 2) {
            // Verification has to come first, as GetRoot and the accessors trust every offset they
            // meet.
            if (vesk::VerifyDescriptionBuffer<pxvmeta::PXVMeta>(buffer.data(), buffer.size()))
                WalkMeta(flatbuffers::GetRoot<pxvmeta::PXVMeta>(buffer.data()));
        } else if (vesk::VerifyDescriptionBuffer<pxvinfo::PXVInfo>(buffer.data(), buffer.size()))
            Walk(flatbuffers::GetRoot<pxvinfo::PXVInfo>(buffer.data()));
        return 0;
    }
    std::vector<uint8_t> file = SeedStore();
    const size_t pages = file.size() / 65536;
    // Takes whole groups of four; one to three bytes left over are ignored, and a lone first byte
    // leaves the store unchanged. With three pages, the group 2, 0, 1, 5 sets byte 2 * 65536 + 256
    // = 131328 to 5.
    for (size_t i = 1; i + 4 <= size; i += 4) {
        const size_t page = data[i] % pages;
        // Low byte first, so the offset is at most 65535 and the index below stays inside the
        // chosen whole page.
        const size_t offset = size_t(data[i + 1] | (data[i + 2] << 8));
        file[page * 65536 + offset] = data[i + 3];
    }
    const std::string path = vesk::fuzz::ScratchPath("fuzz_qvz_thumb", "store.qvz");
    {
        // The block closes the stream, so all the bytes are in the file before the check opens it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    const vesk::nstring native = vesk::to_nstring(path);
    if (vesk::IsValidPXVFile(native)) {
        pxvpack::PXVPackerDecode decoder;
        if (decoder.Open(native)) {
            // PXVError is the one accepted failure; any other exception leaves the function and
            // ends the run.
            try {
                const vesk::PXVInfoBuffer info = vesk::LoadPXVInfo(&decoder);
                Walk(info.root);
                // Freed after the walk, which reads through info.root, and before the next call,
                // where a throw would skip the release.
                std::free(info.buffer);
                gSink = gSink + vesk::LoadPXVMetaFields(&decoder).fontMetas.size();
            } catch (const vesk::PXVError&) {
            }
        }
        // Runs even when the decoder did not open, and after a PXVError, so the thumbnail reader
        // meets damaged descriptions too.
        vesk::CImage32 image;
        int w = 0, h = 0;
        vesk::OpenPXVThumb(image, native, w, h);
    }
    std::remove(path.c_str());
    return 0;
}
