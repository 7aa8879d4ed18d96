// Writes the seed corpora of the fuzz targets into <folder>/fuzz_<name>/: containers made by the container
// writer, and path data of every command the path reader knows. Seeds start the fuzzer on inputs the
// readers accept, so a short run already reaches past the first checks.
#include "app/glue/list_files.h"
#include "app/online/net_reply.h"
#include "app/widgets/kestvormel_shortcut.h"
#include "engine/base/debug_image.h"
#include "formats/codec/apng.h"
#include "formats/native/qvi_description.h"
#include "formats/native/qvi_file.h"
#include "formats/pagestore/page_pack.h"
#include "formats/pagestore/page_stream.h"
#include "formats/pagestore/schema.h"
#include "tests/engine/base/tiff_fixture.h"
#include "tests/formats/codec/picture_fixture.h"
#include "tests/kfl/package/zip_support.h"
#include "vesk/core/file.h"
#include "vesk/core/packer.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

#include <QSettings>
#include <picojson.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Builds small input files for the fuzz targets, one folder for each target, in a row of blocks
// inside main. Helpers return whether their file was written, and most results are joined as call
// && ok with the call first, so one failure does not stop the later seeds and is still reported by
// the exit code. Where a writer can only fill a file, the block writes a temporary file with a dot
// name, reads it back, removes it and puts the bytes behind the prefix its target expects.
// Selector bytes and lengths in those prefixes must stay in step with the targets.
std::string Text(size_t n, int step)
{
    std::string text(n, 'x');
    for (size_t i = 0; i < n; ++i)
        text[i] = char('a' + (i * size_t(step)) % 26);
    return text;
}

// One container entry as WriteContainer passes it on. The name is a borrowed pointer, which suits
// the literals used here, while the data is owned and may be empty or hold zero bytes.
struct TEntry
{
    const char* name;
    std::string data;
    // 0 stores the data raw and 1 compresses it.
    uint32_t compression;
};

// Adds the entries in the given order without looking for repeated names, so a seed may hold two
// entries called a. The first entry that is refused ends the work before Save.
bool WriteContainer(const std::string& path, const std::vector<TEntry>& entries)
{
    vesk::CPackerEncode w;
    if (!w.Open(vesk::to_nstring(path))) return false;
    for (const TEntry& e : entries)
        if (!w.AddData(e.data.data(), int32_t(e.data.size()), e.name, e.compression)) return false;
    return w.Save();
}

// Takes a std::string, so zero bytes inside it are written too, and opens in binary mode so that
// line ends stay as they are. A literal passed directly is cut at its first zero byte, which is
// why binary seeds are built with an explicit length.
bool WriteText(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the file is closed after a short write as well, and so that an
    // error which only shows when the buffer is flushed counts as a failure.
    return std::fclose(f) == 0 && ok;
}

// A description that reaches every kind of sub-table the readers walk: rulers with union members, guides,
// profiles, a text layer, a masked raster layer with materials and a vector layer with a stroke and a scene.
std::string RichDescription()
{
    // FlatBuffers are built from the leaves up: a table can only refer to something already
    // finished, so the order of the statements below follows the nesting and cannot be turned
    // round.
    flatbuffers::FlatBufferBuilder b(1024);
    const pxvinfo::DPoint pts[] = {{1, 2}, {3, 4}};
    const auto curve = pxvinfo::CreateSnapCurve(b, true, b.CreateVectorOfStructs(pts, 2), false);
    // Union() drops the type of the offset, so the tag beside it is all a reader has to choose the
    // table by. The two must name the same type, here and for the material, the mesh and the
    // vector elements.
    const auto snap =
        pxvinfo::CreateSnap(b, b.CreateString("curve"), pxvinfo::SnapUnion_SnapCurve, curve.Union());
    const pxvinfo::Guide guide(1, 2.5);
    const pxvinfo::ICCProfile profile(0, 5);
    const auto icc =
        pxvinfo::CreateICCProfiles(b, true, false, true, 1, 0, 0, b.CreateVectorOfStructs(&profile, 1));
    std::vector<flatbuffers::Offset<flatbuffers::String>> lines = {b.CreateString("line one"),
                                                                   b.CreateString("2")};
    const auto text = pxvinfo::CreateLayerText(b, b.CreateString("font"), true, 12, 0, 0, false, false, false,
                                               false, false, 1, 2, 0x123456, 0, b.CreateVector(lines));
    const auto poly = pxvinfo::CreateMaterialFramePoly(b, b.CreateVectorOfStructs(pts, 2));
    const auto material = pxvinfo::CreateMaterial(b, pxvinfo::MaterialUnion_MaterialFramePoly, poly.Union());
    // Used for the mask and for the raster layer, each of which gets a vector of its own. The seed
    // is a description without a store, so these stream numbers are only values to be read.
    const int64_t groups[] = {3, -1};
    const auto mask = pxvinfo::CreateLayerMask(b, 8, 8, 0, 0, true, true, 0, b.CreateVector(groups, 2));
    const pxvinfo::StrokePoint sp[] = {{1, 2, 0.5}, {3, 4, 1}};
    const auto stroke = pxvinfo::CreateVectorElemStroke(b, 3, 0, 200, b.CreateVectorOfStructs(sp, 2));
    const pxvinfo::Vec3 v3(1, 2, 3);
    const pxvinfo::Mesh3D face(3, 0, 1, 2, 0);
    const auto mesh =
        pxvinfo::CreateP3DObj(b, &v3, b.CreateVectorOfStructs(&v3, 1), b.CreateVectorOfStructs(&face, 1));
    const auto object = pxvinfo::CreateVObject3D(b, &v3, &v3, 2, 2, b.CreateString("mesh"), true, 0xff, false,
                                                 pxvinfo::P3DUnion_P3DObj, mesh.Union());
    const auto camera = pxvinfo::CreateP3DCamera(b, &v3, 10, &v3, 45, false);
    const pxvinfo::Rect rect(0, 0, 8, 8);
    // The null pointer leaves that optional struct out of the table, so the scene also shows
    // readers an absent field.
    const auto scene =
        pxvinfo::CreateVectorElem3D(b, &rect, true, false, nullptr, camera, b.CreateVector(&object, 1));
    const flatbuffers::Offset<pxvinfo::VectorElem> elems[] = {
        pxvinfo::CreateVectorElem(b, -1, true, b.CreateString("stroke"), true, 255,
                                  pxvinfo::VectorElemUnion_VectorElemStroke, stroke.Union()),
        pxvinfo::CreateVectorElem(b, -1, false, b.CreateString("scene"), true, 255,
                                  pxvinfo::VectorElemUnion_VectorElem3D, scene.Union())};
    const auto vector = pxvinfo::CreateLayerVector(b, b.CreateVector(elems, 2));
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> layers;
    {
        // The name has to be finished before the LayerBuilder opens its table, as with the vectors
        // of the raster layer below.
        const auto name = b.CreateString("text");
        pxvinfo::LayerBuilder l(b);
        l.add_name(name);
        // The kind goes with the table that is filled: 6 with text here, 1 with tile groups and 5
        // with vector elements in the next two layers.
        l.add_kind(6);
        l.add_text(text);
        layers.push_back(l.Finish());
    }
    {
        const auto name = b.CreateString("raster");
        const auto materials = b.CreateVector(&material, 1);
        const auto tiles = b.CreateVector(groups, 2);
        pxvinfo::LayerBuilder l(b);
        l.add_name(name);
        l.add_kind(1);
        l.add_mask(mask);
        l.add_materials(materials);
        l.add_tileGroupVidx(tiles);
        layers.push_back(l.Finish());
    }
    {
        // This layer gets no name, so readers meet a null string among named layers.
        pxvinfo::LayerBuilder l(b);
        l.add_kind(5);
        // Matches the two entries of elems.
        l.add_vectorCount(2);
        l.add_vector(vector);
        layers.push_back(l.Finish());
    }
    const auto list = pxvinfo::CreateLayers(b, 1, b.CreateVector(layers));
    const auto snaps = b.CreateVector(&snap, 1);
    const auto guides = b.CreateVectorOfStructs(&guide, 1);
    const pxvinfo::Thumbnail thumb(8, 4, 1);
    // From here to Finish only fields may be added, so the layer list, snaps, guides and profiles
    // were all made above. The thumbnail is a struct and is stored inline, so it needs no offset.
    pxvinfo::PXVInfoBuilder info(b);
    info.add_width(64);
    info.add_height(32);
    info.add_thumbnail(&thumb);
    info.add_snaps(snaps);
    info.add_guides(guides);
    info.add_iccProfiles(icc);
    info.add_layers(list);
    b.Finish(info.Finish());
    // The length is passed along because the buffer holds zero bytes.
    return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
}

// Makes the root and the target's folder, one level each, so the parent of the root must exist
// already. The results of mkdir are not looked at: a folder that exists is fine, and one that
// could not be made shows up when the seeds in it fail to write. Calling it twice for one target
// is harmless.
std::string Folder(const std::string& root, const char* target)
{
    const std::string folder = root + "/" + target;
    ::mkdir(root.c_str(), 0755);
    ::mkdir(folder.c_str(), 0755);
    return folder;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string root = argv[1];
    bool ok = true;

    // The names the target asks for (_Version_, a, layer0) and one it does not, raw and compressed.
    const std::string packer = Folder(root, "fuzz_packer");
    // The length of 4 keeps the three zero bytes, which a plain literal would lose.
    const std::string version("\x01\x00\x00\x00", 4);
    ok = WriteContainer(packer + "/raw.pac", {{"_Version_", version, 0}, {"a", Text(200, 7), 0}}) && ok;
    ok =
        WriteContainer(packer + "/zlib.pac", {{"_Version_", version, 0}, {"layer0", Text(1500, 7), 1}}) && ok;
    // Puts side by side what a reader may confuse: an empty entry marked as compressed, a second
    // entry with the same name but with data, and raw entries after compressed ones.
    ok = WriteContainer(packer + "/mixed.pac", {{"_Version_", version, 0},
                                                {"layer0", Text(600, 3), 1},
                                                {"a", std::string(), 1},
                                                {"thumb", Text(64, 5), 0},
                                                {"a", Text(100, 11), 0}}) &&
         ok;
    // Has neither a version entry nor any data bytes.
    ok = WriteContainer(packer + "/empty.pac", {{"a", std::string(), 0}}) && ok;

    const std::string svg = Folder(root, "fuzz_svg_path");
    // Beyond the commands, the texts vary how numbers are parted: in 10-5 the sign starts a new
    // number, 1e2 is 100, 3.5e-1 is 0.35, and .5 has no leading digit. Extra pairs after M or m
    // are lines in SVG, so they need no letter.
    const char* paths[] = {
        "M 0 0 L 10 0 L 10 10 Z M 20 20 l 5 0",
        "M 10.5 -3 C 1 2 3 4 5 6 s 7 8 9 10 Q 1 1 2 2 t 3 3 H 4 v -5 L .5 .25 z m 1 1 h 2",
        "M0,0 10-5 1e2,3.5e-1",
        "m 5 5 10 0 V 10 h -10 z",
        "M 0 0 L 10 10 A 5 5 0 0 1 20 20 L 30 30",
    };
    int n = 0;
    for (const char* p : paths)
        ok = WriteText(svg + "/path" + std::to_string(n++) + ".txt", p) && ok;

    // TIFF files of every depth the reader knows, in one and in several strips.
    const std::string tiff = Folder(root, "fuzz_tiff");
    const struct
    {
        const char* name;
        int depth, strips;
        bool shortOffsets;
    } tiffs[] = {{"rgb.tif", 24, 1, false},
                 {"rgb_strips.tif", 24, 3, false},
                 {"grey_strips.tif", 8, 2, true},
                 {"bits.tif", 1, 1, false}};
    for (const auto& t : tiffs) {
        // Five rows split into two or three strips cannot come out even, so the strips of one file
        // differ in height.
        vesk_test::TTiffLayout layout;
        layout.w = 9;
        layout.h = 5;
        layout.depth = t.depth;
        layout.strips = t.strips;
        layout.shortOffsets = t.shortOffsets;
        const std::vector<uint8_t> bytes = vesk_test::MakeTiff(layout);
        ok = WriteText(tiff + "/" + t.name, std::string(bytes.begin(), bytes.end())) && ok;
    }

    // Tile blocks of two depths with both codecs and a row layout, each behind the target's three bytes of
    // depth, layout and size.
    const std::string blocks = Folder(root, "fuzz_qvi_tile_block");
    {
        // At 128 pixels a tile, both this 200 x 130 image and the 197 x 129 named in the seed's
        // head take two tiles each way, so the block and the size the target makes of the head
        // have the same grid.
        vesk::CImageTile32 colour;
        colour.Resize(200, 130);
        // One tile gets a single colour as a whole, while the diagonal below changes pixels one by
        // one in tile (0, 0), so the block holds both sorts. At x = 2 the diagonal's word is
        // 0xFF020406.
        colour.SetTileColor(1, 0, vesk::TBpp32::FromWord(0xFF336699));
        for (int x = 0; x < 40; ++x)
            colour.PixelSet(x, x, vesk::TBpp32::FromWord(0xFF000000u | uint32_t(x) * 0x010203u));
        vesk::CImageTile1 bits;
        bits.Resize(200, 130);
        for (int x = 0; x < 100; ++x)
            bits.PixelSet(x, 2 * x / 3, vesk::TBpp1(1));
        // Saves the image through a temporary file, reads that back and writes it behind the head.
        // The image parameter is auto, so one lambda serves both the 32-bit and the 1-bit image.
        auto block = [&](const std::string& name, uint8_t kind, auto& image, bool zlib) {
            const std::string temp = blocks + "/.block";
            vesk::CFileSeek out;
            bool written = out.OpenWrite(vesk::to_nstring(temp));
            // Close comes after the save and before WriteFailed is asked, so that errors from the
            // last bytes written are counted, and before the file is opened for reading.
            written = vesk::CDovidFileQVI::SaveTileBlock(image, out, zlib) && written;
            out.Close();
            vesk::CFileRead in;
            written = written && !out.WriteFailed() && in.Open(vesk::to_nstring(temp));
            // The name goes away on success and on failure alike, so the corpus never keeps the
            // temporary file. The bytes are still taken from the open reader afterwards.
            std::remove(temp.c_str());
            const std::string head = {char(kind), char(49), char(32)}; // 197 x 129 pixels
            return written &&
                   WriteText(blocks + "/" + name,
                             head + std::string(reinterpret_cast<const char*>(in.Buffer()), in.Length()));
        };
        ok = block("colour_zlib.bin", 1, colour, true) && ok;
        ok = block("colour_snappy.bin", 1, colour, false) && ok;
        ok = block("bits_zlib.bin", 4, bits, true) && ok;
        vesk::CBitBuffer rows(0x10000, true);
        vesk::CDovidFileQVI::SaveRowBlock(bits, rows);
        // The string is made from a braced list of three chars, and bytePos gives the length of
        // the row data, so neither part depends on a terminating zero.
        ok = WriteText(blocks + "/bits_rows.bin",
                       std::string{char(12), char(49), char(32)} +
                           std::string(reinterpret_cast<const char*>(rows.data), size_t(rows.bytePos))) &&
             ok;
    }

    // A description with every element, and one with odd values.
    const std::string descriptions = Folder(root, "fuzz_qvi_description");
    {
        vesk::CQVIDocumentDesc d;
        d.width = 640;
        d.height = 480;
        d.dpi = 350;
        d.channel16 = true;
        d.hasComicGuide = true;
        d.profiles = {{"rgb", "icc_rgb"}};
        vesk::CSnapData curve;
        curve.kind = 3;
        curve.name = L"curve";
        curve.curve = {{1.5, 2}, {3, 4.25}};
        // Has a kind but no name or points, and the list below also holds a snap left at its
        // defaults, so the description carries sparse snaps beside the full curve.
        vesk::CSnapData vanish;
        vanish.kind = 4;
        d.snaps = {vesk::CSnapData(), curve, vanish};
        d.guides = {vesk::CDovidGuideData{}};
        const vesk::TLayerType kinds[] = {vesk::kLayer32Bpp, vesk::kLayer8Bpp, vesk::kLayerFolder,
                                          vesk::kLayerVector, vesk::kLayerText};
        int i = 0;
        for (vesk::TLayerType t : kinds) {
            vesk::CQVILayerDesc l;
            l.prop.Type = t;
            // The characters <, & and > have to be escaped in XML, so the writer's escaping and
            // the reader's unescaping both take part.
            l.prop.Name = L"layer <&>";
            l.prop.Mode = i == 1 ? vesk::kBlendAdd : vesk::kBlendNormal;
            l.prop.Masking = i == 0;
            l.width = 64;
            l.height = 32;
            // The index moves on here, after the tests above have used it. Layer 0 is therefore
            // the masked one, layer 1 the one with add blending, and the five layers name entries
            // 0 to 4.
            l.bin = vesk::CDovidFileQVI::LayerImageEntry(i++);
            d.layers.push_back(l);
        }
        ok = WriteText(descriptions + "/every_element.xml", vesk::QVIDescriptionText(d)) && ok;
        // Written by hand because the writer would not give such values: words where numbers
        // belong, a leading plus, 300 for a colour part and for alpha, an exponent as an id, a
        // zero width, and a tag inside a comment.
        ok = WriteText(descriptions + "/odd_values.xml",
                       "<?xml version=\"1.0\"?><Qvidesk width=\"abc\" height=\"+5\" bgColorR=\"300\">"
                       "<Animation onionSkin=\"true\"/><Layers active=\"x\"><Layer width=\"5\" height=\"5\" "
                       "alpha=\"300\" mode=\"add\" id=\"1e3\" type=\"8bpp\" halftoneDensityType=\"step\"/>"
                       "<Layer width=\"0\" type=\"pen\"/></Layers><!-- <a> --></Qvidesk>") &&
             ok;
    }

    // Descriptions (first byte even) and edits of a valid store (first byte odd; none: the store as it is).
    const std::string thumb = Folder(root, "fuzz_qvz_thumb");
    // The count form makes a string of one zero byte, where a literal would give an empty one.
    // Zero is even with bit 1 clear, so the target takes the rest as a description and not as a
    // meta description.
    ok = WriteText(thumb + "/rich_description", std::string(1, '\0') + RichDescription()) && ok;
    ok = WriteText(thumb + "/store_unchanged", std::string(1, '\1')) && ok;

    // Document pairs for the thumbnail readers: the description's length, the description and the
    // container, with a stored thumbnail, a compressed one and none.
    const std::string pairs = Folder(root, "fuzz_qvi_thumb");
    {
        const std::string temp = pairs + "/.container";
        // 3 x 2 pixels of 4 bytes are 24 bytes, in agreement with the width and height of the
        // Thumb elements below.
        const std::string pixels = Text(3 * 2 * 4, 3);
        ok = WriteContainer(temp, {{"thumb", pixels, 0}, {"zthumb", pixels, 1}}) && ok;
        vesk::CFileRead in;
        const bool read = in.Open(vesk::to_nstring(temp));
        std::remove(temp.c_str());
        // Copied into a string so that all the pairs and single files below can share it. If the
        // read failed it is empty; the seeds are still written, but the run ends as failed.
        const std::string container =
            read ? std::string(reinterpret_cast<const char*>(in.Buffer()), in.Length()) : std::string();
        ok = read && ok;
        auto pair = [&](const std::string& name, const std::string& xml) {
            // Four bytes with the lowest first, so a description of 300 bytes starts with 2C 01 00
            // 00. The target needs this to tell where the description ends and the container
            // begins.
            std::string length(4, '\0');
            for (int i = 0; i < 4; ++i)
                length[size_t(i)] = char(xml.size() >> (8 * i));
            return WriteText(pairs + "/" + name, length + xml + container);
        };
        ok = pair("stored", "<Qvidesk width=\"64\" height=\"32\"><Thumb width=\"3\" height=\"2\" "
                            "bin=\"thumb\"/></Qvidesk>") &&
             ok;
        ok = pair("compressed", "<Qvidesk width=\"64\" height=\"32\"><Thumb width=\"3\" height=\"2\" "
                                "bin=\"zthumb\"/></Qvidesk>") &&
             ok;
        // The container with both thumbnails still follows; only the description names none.
        ok = pair("none", "<Qvidesk width=\"64\" height=\"32\"><Layers/></Qvidesk>") && ok;

        // The thumbnailer's inputs (first byte even: a single-file document, odd: a page document; the
        // byte's upper bits pick the box): single-file documents with a compressed thumbnail and none.
        const std::string provider = Folder(root, "fuzz_thumbnail_provider");
        auto single = [&](const std::string& name, char first, const std::string& xml) {
            // Seven letters and five zero bytes, kept by the explicit 12. The lengths of the
            // description and the container follow, 4 bytes each, which makes 20 bytes before the
            // description.
            std::string header("qvipack\0\0\0\0\0", 12);
            for (const size_t v : {xml.size(), container.size()})
                for (int i = 0; i < 4; ++i)
                    header += char(v >> (8 * i));
            return WriteText(provider + "/" + name, std::string(1, first) + header + xml + container);
        };
        // 40 is even, so the provider target names its file as a single-file document, and its box
        // side is (40 >> 1) * 9 = 180. The next seed's 6 gives a side of 27.
        ok = single("qvp_thumbnail", char(2 * 20),
                    "<Qvidesk width=\"64\" height=\"32\"><Thumb width=\"3\" "
                    "height=\"2\" bin=\"zthumb\"/></Qvidesk>") &&
             ok;
        ok = single("qvp_no_thumbnail", char(2 * 3),
                    "<Qvidesk width=\"64\" height=\"32\"><Layers/></Qvidesk>") &&
             ok;
    }
    // A page document of a 64 x 32 canvas with an 8 x 4 thumbnail and no layer data.
    {
        const std::string provider = Folder(root, "fuzz_thumbnail_provider");
        const std::string temp = provider + "/.store";
        // Clears what an interrupted run may have left, so the packer starts from no file.
        std::remove(temp.c_str());
        {
            // The block ends the packer before the store is read back. Inside it the order matters
            // as well: the first allocation is stream 0, the thumbnail's number must be known
            // before the description that stores it, and the commit comes after the writer is
            // closed.
            pxvpack::PXVPackerEncode packer;
            ok = packer.Open(vesk::to_nstring(temp)) && ok;
            packer.AllocVidx(); // the description's stream
            const int64_t vidx = packer.AllocVidx();
            const std::string pixels = Text(8 * 4 * 4, 5);
            ok = packer.AddDataCompress(pixels.data(), int(pixels.size()), vidx, false) && ok;
            flatbuffers::FlatBufferBuilder builder(1024);
            // The layer list is present with no items, which a reader sees differently from a
            // missing list.
            const auto layers = pxvinfo::CreateLayers(
                builder, 0, builder.CreateVector<flatbuffers::Offset<pxvinfo::Layer>>({}));
            const pxvinfo::Thumbnail thumb(8, 4, vidx);
            pxvinfo::PXVInfoBuilder info(builder);
            info.add_width(64);
            info.add_height(32);
            info.add_thumbnail(&thumb);
            info.add_layers(layers);
            builder.Finish(info.Finish());
            pagestream::StreamWriter writer(packer.Store(), 0, pagestream::StreamWriter::TStart::Fresh);
            writer.Write(builder.GetBufferPointer(), int(builder.GetSize()));
            writer.Close();
            packer.CommitWithStreamGc();
        }
        vesk::CFileRead in;
        const bool read = in.Open(vesk::to_nstring(temp));
        const std::string store =
            read ? std::string(reinterpret_cast<const char*>(in.Buffer()), in.Length()) : std::string();
        std::remove(temp.c_str());
        // 2 * 28 + 1 = 57 is odd, so the target treats the rest as a page document and fits it to
        // a side of 28 * 9 = 252.
        ok = read && WriteText(provider + "/qvz_thumbnail", std::string(1, char(2 * 28 + 1)) + store) && ok;
    }

    // Package strings: every language code with keys, escapes and a text with brackets, and texts that
    // each reach one refusal of the reader.
    const std::string strings = Folder(root, "fuzz_kfl_strings_json");
    const struct
    {
        const char* name;
        const char* text;
    } jsons[] = {
        {"package.json",
         "{\"en\": {\"TITLE\": \"Swirl\", \"LABEL_ANGLE\": \"Angle [deg]\"},\n"
         " \"ja\": {\"TITLE\": \"\\u6e26\\u5dfb\\u304d\", \"LABEL_ANGLE\": \"\\ud83c\\udf00 {x}\"}}\n"},
        {"codes.json", "{\"en\": {\"k\": \"a\"}, \"ja\": {\"k\": \"b\"}, \"zh_Hans\": {}, \"zh_Hant\": {},"
                       " \"ko\": {}, \"pt\": {}, \"es\": {}, \"de\": {}, \"fr\": {}, \"ru\": {}, \"hi\": {},"
                       " \"bn\": {}, \"pl\": {\"k\": \"line\\nbreak \\\"quoted\\\"\"}}"},
        {"empty.json", "{}"},
        {"root_array.json", "[[1, 2], {\"en\": {}}]"},
        {"not_object.json", "{\"en\": 5, \"zz\": {}}"},
        {"not_string.json", "{\"de\": {\"a\": \"b\", \"n\": [true, null, 1.5e3]}}"},
        {"unknown_code.json", "{\"xx\": {\"a\": \"b\"}}"},
        {"broken.json", "{\"en\": {\"a\": \"b\""},
    };
    for (const auto& j : jsons)
        ok = WriteText(strings + "/" + j.name, j.text) && ok;

    // PNG files from our writer: a still image, and an animation of whole and rectangle frames.
    {
        const std::string apng = Folder(root, "fuzz_apng");
        vesk::CImage32 image;
        image.Resize(12, 9);
        // The factors keep every channel within a byte: the highest values are 11 * 20 = 220, 8 *
        // 28 = 224 and 11 * 8 = 88. Alpha runs from 255 down to 244, so the image is not fully
        // opaque.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
                image.PixelSetNC(
                    x, y, vesk::TBpp32(uint8_t(x * 20), uint8_t(y * 28), uint8_t(x * y), uint8_t(255 - x)));
        ok = vesk::CApngEncoder::SavePng(vesk::to_nstring(apng + "/still.png"), image) && ok;
        // The picture-open road's row reader: the still image whole and cut inside its rows.
        const std::string bands = Folder(root, "fuzz_png_bands");
        std::vector<uint8_t> png;
        ok = vesk::CApngEncoder::EncodePng(image, png) && ok;
        ok = WriteText(bands + "/still.png", std::string(png.begin(), png.end())) && ok;
        // Half the encoded length keeps the signature and the first chunks but loses the end of
        // the file.
        ok = WriteText(bands + "/cut.png",
                       std::string(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2))) &&
             ok;
        vesk::CApngEncoder encoder;
        ok = encoder.Open(vesk::to_nstring(apng + "/animation.png"), 12, 0) && ok;
        ok = encoder.Add(image, 1) && ok;
        // Filled after the first frame was added, so the later frames differ from it. The second
        // frame updates only a part of the 12 x 9 canvas and the third covers all of it.
        image.Fill(vesk::TBpp32::FromWord(0x80FF8000));
        ok = encoder.Add(image, vesk::NRECT(2, 3, 4, 2), 2) && ok;
        ok = encoder.Add(image, vesk::NRECT(0, 0, 12, 9), 1) && ok;
        ok = encoder.Close() && ok;
    }

    // JPEG, GIF and WebP for the picture-open road's band readers: whole files from the libraries'
    // writers, and the crafted ones the tests open (many scans, a scan cut short, a size its data cannot
    // fill, LZW that ends early or holds only clear codes, an animation's large canvas).
    {
        using namespace vesk_picture_test;
        // Holds ok by reference and returns nothing, so the calls below stand alone. The file is
        // written before ok is consulted, as elsewhere.
        const auto save = [&ok](const std::string& path, const TBytes& bytes) {
            ok = WriteText(path, std::string(bytes.begin(), bytes.end())) && ok;
        };
        // The cast wraps at 256: at x = 39, y = 23 the sum 466 becomes 210. The ramp therefore has
        // hard edges as well as smooth slopes.
        const auto ramp = [](int x, int y) { return uint8_t(x * 9 + y * 5); };
        const std::string jpeg = Folder(root, "fuzz_jpeg_bands");
        // Kept in a variable because the cut and the oversized seeds are made from these bytes.
        // The latter declares 900 x 700 over data that holds 40 x 24.
        const TBytes colour = Jpeg(40, 24, 3, false, ramp);
        const TBytes progressive = Jpeg(40, 24, 3, true, ramp);
        save(jpeg + "/baseline.jpg", colour);
        save(jpeg + "/grey.jpg", Jpeg(17, 9, 1, false, ramp));
        save(jpeg + "/progressive.jpg", progressive);
        save(jpeg + "/many_scans.jpg", ManyScans(progressive, 40));
        save(jpeg + "/scan_cut.jpg", JpegScanCut(colour, 30));
        save(jpeg + "/declares_more.jpg", JpegDeclaring(colour, 900, 700));
        const std::string gif = Folder(root, "fuzz_gif_bands");
        // The picture is 4 x 3 at (1, 1) on a 6 x 5 canvas and gets exactly its 12 pixels. The
        // interlaced one gets 6 * 9 = 54, while the next has only 20 of the 16 * 8 = 128 it needs.
        save(gif + "/whole.gif", GifOf(6, 5, 1, 1, 4, 3, LiteralPixels(12, 2)));
        save(gif + "/interlaced.gif", GifOf(6, 9, 0, 0, 6, 9, LiteralPixels(54, 3), true));
        save(gif + "/ends_early.gif", GifOf(16, 8, 0, 0, 16, 8, LiteralPixels(20, 1, false)));
        // With a minimum code size of two bits the GIF clear code is 4, written in three bits.
        // Three hundred of them make a stream that goes on without ever giving a pixel.
        CLzwBits clears;
        for (int i = 0; i < 300; ++i)
            clears.Code(4, 3);
        save(gif + "/clear_codes.gif", GifOf(16, 8, 0, 0, 16, 8, clears));
        const std::string webp = Folder(root, "fuzz_webp_bands");
        const TBytes still =
            WebpLossless(9, 7, [](int x, int y) { return 0x80000000u | uint32_t(x * 40 + y); });
        save(webp + "/still.webp", still);
        save(webp + "/cut.webp", TBytes(still.begin(), still.end() - 6));
        // Two frames of the 9 x 7 still lie on a 30 x 20 canvas, so much of the canvas is covered
        // by neither.
        save(webp + "/animation.webp", WebpAnimation(30, 20, {{still, 4, 2, 9, 7}, {still, 0, 0, 9, 7}}));
    }

    // Filter packages from the small zip writer: a whole package (script, strings, thumbnail, an image in
    // a folder), stored entries with a directory comment, and packages that each reach one refusal.
    {
        using kfl_test::NBytes;
        using kfl_test::TZipItem;
        using kfl_test::TZipLayout;
        const std::string kaf = Folder(root, "fuzz_kaf_archive");
        // This image becomes the PNG shared by the packages and the header seeds below, as their
        // thumbnail or as a texture the script loads.
        vesk::CImage32 image;
        image.Resize(3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                image.PixelSetNC(x, y, vesk::TBpp32(uint8_t(x * 80), uint8_t(y * 200), 40, 255));
        std::vector<uint8_t> png;
        ok = vesk::CApngEncoder::EncodePng(image, png) && ok;
        const std::string script = "@title $TITLE\n@param_i32 amount(SLIDER, min=0, max=255, init=9)\n"
                                   "def tex by png(\"images/tex.png\")\n"
                                   "def result_u8 |x, y| {\n let c = input_u8(x, y)\n"
                                   " u8[255 - c.x, c.y, u8(amount), c.w] }\n";
        const std::string json = "{\"en\": {\"TITLE\": \"Invert\"}, \"ja\": {\"TITLE\": \"x\"}}";
        auto Write = [&](const char* name, const TZipLayout& layout) {
            const std::vector<uint8_t> bytes = kfl_test::NWriteZip(layout);
            return WriteText(kaf + "/" + name, std::string(bytes.begin(), bytes.end()));
        };
        // The first item is a bare folder entry with no bytes. The paths must match the script,
        // which names images/tex.png relative to its own folder.
        TZipLayout whole;
        whole.items = {{"invert/", {}},
                       {"invert/invert.kfl", NBytes(script)},
                       {"invert/strings.json", NBytes(json)},
                       {"invert/thumbnail.png", png, false},
                       {"invert/images/tex.png", png}};
        ok = Write("package.kaf", whole) && ok;
        TZipLayout stored;
        stored.items = {{"a.kfl", NBytes(script), false}, {"strings.json", NBytes(json), false}};
        stored.comment = "stored entries";
        ok = Write("stored.kaf", stored) && ok;
        TZipLayout damaged;
        damaged.items = {{"b.kfl", NBytes(script), true, -1, 0x1234},
                         {"big.png", png, true, -1, -1, -1, int64_t(0xFFFFFFF0)},
                         {"m.kfl", NBytes(script), false, 12}};
        ok = Write("damaged.kaf", damaged) && ok;
        // The strings stop after a colon, so the package itself is sound and only its JSON is
        // unfinished.
        TZipLayout broken;
        broken.items = {{"k/f.kfl", NBytes("def result_u8 |x, y| { input_u8(x, y) }\n")},
                        {"k/strings.json", NBytes("{\"en\": ")}};
        ok = Write("broken_strings.kaf", broken) && ok;

        // The list's header pass: literal and identifier annotations, stored and deflated entries, a
        // thumbnail, a script name that does not count, and a value the scanner refuses.
        const std::string header = Folder(root, "fuzz_kaf_header");
        auto WriteHeader = [&](const char* name, const TZipLayout& layout) {
            const std::vector<uint8_t> bytes = kfl_test::NWriteZip(layout);
            return WriteText(header + "/" + name, std::string(bytes.begin(), bytes.end()));
        };
        TZipLayout literal;
        // The first @title stands in a comment and must not be taken for the real one, whose value
        // in turn holds an escaped quote.
        literal.items = {
            {"m/m.kfl", NBytes("# @title \"no\"\n@title \"Mo\\\"saic\"\n@version \"1.0\"\n"), false},
            {"m/thumbnail.png", png, false}};
        ok = WriteHeader("literal.kaf", literal) && ok;
        TZipLayout named;
        // @titles only begins like @title, and $NONE has no entry in the strings, which know just
        // TITLE. Both sit beside a $TITLE that does resolve.
        named.items = {{"n/n.kfl", NBytes("let a = 1 @titles $TITLE\n@version $NONE\n")},
                       {"n/strings.json", NBytes(json)},
                       {"n/thumbnail.png", png}};
        ok = WriteHeader("named.kaf", named) && ok;
        TZipLayout refused;
        refused.items = {{"x.kfl.kfl", NBytes("@title \"x\"\n")}, {"y.kfl", NBytes("@title 12\n"), false}};
        ok = WriteHeader("refused.kaf", refused) && ok;
    }

    // The structure checks of the picture-open road: a two-colour GIF of one picture, and a JPEG's marker
    // sequence with one scan whose data holds a stuffed byte and a restart; each also cut inside its data.
    {
        const std::string damage = Folder(root, "fuzz_image_damage");
        // The explicit 44 keeps the zero bytes. The picture's descriptor starts at byte 27, so the
        // cut to 30 bytes below ends three bytes into it.
        const std::string gif("GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                              "\x21\xf9\x04\x00\x0a\x00\x00\x00"
                              "\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x03\x84\x1d\x05\x00\x3b",
                              44);
        // The scan data starts at byte 13, and its second byte is the FF of the stuffed pair FF
        // 00. The cut to 15 bytes ends right after that FF, before the zero that tells data from a
        // marker.
        const std::string jpeg("\xff\xd8\xff\xe0\x00\x04JF\xff\xda\x00\x03\x01\x12\xff\x00\x34\xff\xd0\x56"
                               "\xff\xd9",
                               22);
        ok = WriteText(damage + "/picture.gif", gif) && ok;
        ok = WriteText(damage + "/cut.gif", gif.substr(0, 30)) && ok;
        ok = WriteText(damage + "/scan.jpg", jpeg) && ok;
        ok = WriteText(damage + "/cut.jpg", jpeg.substr(0, 15)) && ok;
    }

    // Bitmap files as the engine dumps them: colour, grey with a palette, and one bit per pixel.
    {
        const std::string bmp = Folder(root, "fuzz_bmp");
        vesk::CImage32 colour;
        colour.Resize(7, 5);
        colour.Fill(vesk::TBpp32::FromWord(0xFF336699));
        colour.PixelSetNC(2, 1, vesk::TBpp32::FromWord(0x80FFFFFF));
        // BMP rows are padded to four bytes, and the widths here make that matter: 9 grey pixels
        // take 12 bytes, and 19 bits take 3 bytes padded to 4.
        vesk::CImage8 grey;
        grey.Resize(9, 3);
        for (int x = 0; x < 9; ++x)
            grey.PixelSet(x, x % 3, uint8_t(x * 30));
        vesk::CImage1 bits;
        bits.Resize(19, 4);
        for (int x = 0; x < 19; x += 2)
            bits.PixelSet(x, x % 4, vesk::TBpp1(1));
        ok = vesk::CDovidDebugImage::SaveBmp(vesk::to_nstring(bmp + "/colour.bmp"), colour) && ok;
        ok = vesk::CDovidDebugImage::SaveBmp(vesk::to_nstring(bmp + "/grey.bmp"), grey) && ok;
        ok = vesk::CDovidDebugImage::SaveBmp(vesk::to_nstring(bmp + "/bits.bmp"), bits) && ok;
    }

    // Filter-script expressions: every operator, literal form, selection and call form, and texts that
    // stop inside a string, a comment or an escaped line end.
    const std::string scripts = Folder(root, "fuzz_kfl_parser");
    // The last text ends with a string and four brackets all open, so the parser has to give up
    // cleanly at the end of the input.
    const struct
    {
        const char* name;
        const char* text;
    } exprs[] = {
        {"operators.txt", "i ^ 2 ^ i | i & 3 << 1 + i * 4 / 2 % 7 - -i >= i && !i || i != 0x1F == i < 2u\n"},
        {"pipeline.txt", "f + 1.5\n\n  |> clamp(0.0, 1.0, ...)\n  |> max(2.0, ...)\n"},
        {"selections.txt", "v.xzy\nv.2 + [*v.xy, 3.0].z\n.ClampToEdge\n"},
        {"calls.txt", "input_u8[-1](i, i \\\n + 1)\nu8[1, 2, 3, 4]\nmax(a = 1, *v, 0 ..< i, ...) f\n"},
        {"strings.txt", "# comment\n\"a\\\"b\" ..< 007 \r"},
        {"open.txt", "max((((i + \"open"},
    };
    for (const auto& e : exprs)
        ok = WriteText(scripts + "/" + e.name, e.text) && ok;

    // Whole scripts: the corpus the front-end tests compile.
    const std::string compile = Folder(root, "fuzz_kfl_compile");
    // Shared by the iteration and the copies. A script folder that cannot be opened gives an empty
    // loop and leaves ok alone, since ok changes only after a copy.
    std::error_code ec;
    // The kernel-source scripts too: the fuzzer builds kernels of what compiles.
    for (const char* folder : {"/../../data/kfl", "/../../data/kfl/msl"})
        for (const auto& entry : std::filesystem::directory_iterator(root + folder, ec)) {
            // Also passes over the msl folder itself; the iterator does not go into subfolders,
            // which is why that folder is listed separately.
            if (entry.path().extension() != ".kfl") continue;
            // Both folders are copied into one flat folder, so of two scripts with the same name
            // the later one stays. Overwriting also lets the program run again over an existing
            // corpus.
            std::filesystem::copy_file(entry.path(), compile + "/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing, ec);
            ok = !ec && ok;
        }

    // Key-bindings files as the store saves them: the factory bindings, and INI punctuation as keys.
    const std::string shortcuts = Folder(root, "fuzz_shortcut_file");
    {
        CKestvormelShortcut store;
        // Saved before the loop below changes any binding.
        ok = store.Save(QString::fromStdString(shortcuts + "/defaults.ini")) && ok;
        const char* keys[] = {"=", ";", ",", "\\", "/", "[", "]", "@", "^"};
        for (size_t i = 0; i < sizeof(keys) / sizeof(keys[0]); ++i) {
            // Ties the key to the i-th action, so the store must have at least nine. Ctrl goes to
            // odd places and Alt to every third: place 3, the backslash, gets both, and place 2,
            // the comma, gets neither.
            CShortcutPattern p(store.actions[i].id);
            p.key = QString::fromLatin1(keys[i]);
            p.ctrl = (unsigned char)(i % 2);
            p.alt = (unsigned char)(i % 3 == 0);
            store.Overwrite(&p);
        }
        ok = store.Save(QString::fromStdString(shortcuts + "/punctuation.ini")) && ok;
    }

    // The list files as their writers save them: a palette, a colour history and brush sizes.
    const std::string lists = Folder(root, "fuzz_settings_lists");
    {
        // The second name holds = and ;, which have a meaning of their own in INI text, so the
        // writer has to protect them and the reader has to restore them.
        const std::vector<vesk::CDovidPalette> colours = {{vesk::TBpp32::FromWord(0xFF102030), L"sky"},
                                                          {vesk::TBpp32::FromWord(0xFFFFFFFF), L"a=b;c"}};
        // Here the writers are chained to one another, so a failed one skips those after it.
        ok = NWritePaletteFile(QString::fromStdString(lists + "/palette.ini"), colours) &&
             NWriteColourHistory(QString::fromStdString(lists + "/history.ini"), colours) &&
             NWriteBrushSizes(QString::fromStdString(lists + "/sizes.ini"), {0.5, 3, 12.25, 1000}) && ok;
    }
    // Network replies: download headers, and token and upload replies as the services build them.
    const std::string replies = Folder(root, "fuzz_net_reply");
    {
        // The name brings a parent folder, a space and two dots, all of which a reader must deal
        // with before using it as a file name. The next seed never closes its quote.
        ok = WriteText(replies + "/disposition.txt", "attachment; filename=\"../set/Soft Pencil.v2.qvb\"") &&
             ok;
        ok = WriteText(replies + "/one_quote.txt", "attachment; filename=\"tail.kaf") && ok;
        picojson::object token;
        token["token"] = picojson::value("abcdefgh12345678");
        ok = WriteText(replies + "/token.json", picojson::value(token).serialize()) && ok;
        picojson::object data, upload;
        // The address sits one level down, inside data, whereas the token above is at the top of
        // its object.
        data["redirect_url"] = picojson::value("https://sketch.example/finish/1");
        upload["data"] = picojson::value(data);
        ok = WriteText(replies + "/upload.json", picojson::value(upload).serialize()) && ok;
        // Writes no seed. It checks that the reader gets the token back from the same text, so a
        // change in the reply's form fails this run instead of leaving a seed that is refused at
        // once.
        ok = kv::online::NSketchToken(picojson::value(token).serialize()) == "abcdefgh12345678" && ok;
    }

    // Seeds that were written stay in place; the exit code of 1 only says that at least one step
    // failed, while 2 above means wrong arguments.
    if (!ok) std::fprintf(stderr, "make_fuzz_seeds: could not write every seed into %s\n", root.c_str());
    return ok ? 0 : 1;
}
