// Writes the seed corpora of the brush, gradient, palette, comic project and single-file document targets
// with the program's own writers (./dev fuzz --seeds, after make_fuzz_seeds): these writers need the
// formats library.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/panels/project_view.h"
#include "engine/base/data_folder.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/resource/brush_list_file.h"
#include "formats/resource/brush_xml.h"
#include "formats/resource/grad_list_file.h"
#include "formats/resource/palette_file.h"
#include "tests/formats/resource/abr_builder.h"
#include "tests/formats/resource/brush_fixture.h"
#include "vesk/core/string_convert.h"

namespace {

std::string Folder(const std::string& root, const char* target)
{
    const std::string folder = root + "/" + target;
    std::filesystem::create_directories(folder);
    return folder;
}

bool Write(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(f);
}

std::string ElementDocument(const vesk::CBrushInfo& b)
{
    TiXmlDocument xml;
    TiXmlElement* e = xml.LinkEndChild(new TiXmlElement("Brush"))->ToElement();
    vesk::CDovidFileQVB::SetElement(e, b, true, true);
    TiXmlPrinter printer;
    xml.Accept(&printer);
    return printer.Str();
}

// Small single-file documents as the program saves them, each with a few layer kinds: colour with a mask
// and halftoned grey; a closed folder holding one-bit lines beside 16-bit grey; text and vector layers
// with the document's settings.
bool WriteQVPSeeds(const std::string& folder)
{
    using namespace vesk;
    bool ok = true;
    // The same bytes on every run.
    CDovidFileQVI::stampTime = 1700000000;
    CDovidEngineParam param;
    auto save = [&](CDovidEngine& e, const char* name) {
        CQVISaveInfo info;
        ok = CDovidFileQVP::Save(&e, utf8_to_nstring(folder + "/" + name), &info) && ok;
    };
    {
        CDovidEngine e{param};
        e.Initialize(40, 30);
        CDovidLayer* colour = e.AddLayer32(false, false);
        colour->SetName(L"colour");
        for (int y = 2; y < 20; ++y)
            for (int x = 3; x < 30; ++x)
                colour->Img32().PixelSet(x, y, TBpp32(uint8_t(x * 8), uint8_t(y * 12), 90, 255));
        colour->CreateMask(40, 30)->img.PixelSet(5, 5, TBpp16(30000), 65535);
        colour->SetAlpha(200);
        CDovidLayer* grey = e.AddLayer8(false, false, 0);
        grey->SetName(L"grey");
        grey->Img8().PixelSet(7, 9, TBpp8(180));
        grey->SetHalftone(1, 85, true);
        save(e, "colour_mask.qvp");
    }
    {
        // The tree as the layer commands make it: the lines added into the folder while it is open (beneath
        // it, as every folder stands above what it holds), then the folder closed, the grey layer added
        // above it at the top level.
        CDovidEngine e{param};
        e.Initialize(36, 24);
        const int group = e.AddLayerFolder(false, false)->ID();
        e.FindLayerByID(group)->SetName(L"group");
        e.FindLayerByID(group)->SetOpenFolder(true);
        e.SetActive(e.FindLayerIndexByID(group));
        CDovidLayer* lines = e.AddLayer1(true, false);
        lines->SetName(L"lines");
        for (int x = 0; x < 30; ++x)
            lines->Img1().PixelSet(x, 4, TBpp1(1));
        e.FindLayerByID(group)->SetOpenFolder(false);
        e.SetActive(e.FindLayerIndexByID(group));
        CDovidLayer* deep = e.AddLayer16(true, false, 0);
        deep->SetName(L"grey16");
        deep->Img16().PixelSet(6, 6, TBpp16(54321), 65535);
        e.SetActive(0);
        save(e, "folder_bits.qvp");
    }
    {
        // Damage kept apart: a layer that names as its folder one listed below it, so that the folder no
        // longer stands above what it holds; opening it asks to repair the layers.
        CDovidEngine e{param};
        e.Initialize(36, 24);
        CDovidLayer* group = e.AddLayerFolder(false, false);
        group->SetName(L"group");
        group->SetOpenFolder(false);
        CDovidLayer* lines = e.AddLayer1(false, false);
        lines->SetName(L"lines");
        lines->SetParentID(group->ID());
        for (int x = 0; x < 30; ++x)
            lines->Img1().PixelSet(x, 4, TBpp1(1));
        save(e, "broken_tree.qvp");
    }
    {
        CDovidEngine e{param};
        e.Initialize(32, 32);
        e.SetDpi(350);
        e.guides = {CDovidGuideData{1, 12.5, TBpp32(0, 255, 0, 255)}};
        CDovidLayer* text = e.AddLayerText(false, false);
        text->SetName(L"words");
        text->Text().SetOffset(4, 6);
        text->Img32().PixelSet(10, 10, TBpp32(0, 0, 0, 255));
        CDovidLayer* shapes = e.AddLayerVector(false, false);
        shapes->SetName(L"shapes");
        e.SetActive(0);
        save(e, "text_vector.qvp");
    }
    CDovidFileQVI::stampTime = 0;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_resource_seeds FOLDER\n");
        return 2;
    }
    const std::string root = argv[1];
    bool ok = true;

    const std::string brush = Folder(root, "fuzz_brush_xml");
    const vesk::CBrushInfo rich = vesk::test::RichUnified();
    vesk::CBrushInfo bitmap;
    bitmap.SetBitmap();
    bitmap.strokePP.enabled = true;
    ok = Write(brush + "/unified.xml", std::string(1, '\x02') + ElementDocument(rich)) && ok;
    ok = Write(brush + "/bitmap_v0.xml", std::string(1, '\x00') + ElementDocument(bitmap)) && ok;
    std::vector<vesk::CBrushListItem> items(2);
    items[0].brush = rich;
    items[1].brush = bitmap;
    std::vector<vesk::CBrushListGroup> groups{{true, L"ink"}, {false, L"paper"}};
    ok = Write(brush + "/list.xml",
               std::string(1, '\x01') + vesk::CDovidFileBrush::ListText(items, groups, 1, 20)) &&
         ok;

    // Brush files: a unified brush with tip and texture images, and a script brush.
    using vesk::utf8_to_nstring;
    const std::string qvb = Folder(root, "fuzz_qvb");
    const std::string scratch = root + "/../make_resource_seeds_scratch";
    std::filesystem::create_directories(scratch);
    Write(scratch + "/leaf.png", "LEAF");
    Write(scratch + "/paper.png", "PAPER");
    Write(scratch + "/ink.lua", "-- ink");
    vesk::CDovidFolder::SetBrushScript(utf8_to_nstring(scratch + "/"));
    const vesk::nstring folder = utf8_to_nstring(scratch + "/");
    ok = vesk::CDovidFileQVB::Export(utf8_to_nstring(qvb + "/unified.qvb"), rich, folder, folder) && ok;
    vesk::CBrushInfo script;
    script.SetProgram();
    script.property.script = L"ink.lua";
    ok = vesk::CDovidFileQVB::Export(utf8_to_nstring(qvb + "/script.qvb"), script, folder, folder) && ok;
    std::filesystem::remove_all(scratch);

    // Swatches and gradients: the reader is chosen by the first byte.
    const std::string swatch = Folder(root, "fuzz_swatch");
    const std::string tmp = swatch + "/tmp";
    auto withReader = [&](char reader, const std::string& name) {
        std::ifstream in(tmp, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ok = Write(swatch + "/" + name, std::string(1, reader) + bytes) && ok;
        std::filesystem::remove(tmp);
    };
    const std::vector<vesk::CDovidPalette> palette = {
        vesk::CDovidPalette(vesk::TBpp32(1, 2, 3, 255), L"a"),
        vesk::CDovidPalette(vesk::TBpp32(200, 100, 0, 255), L"b")};
    ok = vesk::SaveACO(utf8_to_nstring(tmp), palette) && ok;
    withReader(0, "swatch.aco");
    ok = vesk::SavePalette(utf8_to_nstring(tmp), palette) && ok;
    withReader(1, "palette.xml");
    std::vector<vesk::CGradMapMaker> gradients = {vesk::test::TwoColourGradient(),
                                                  vesk::test::TwoColourGradient()};
    ok = vesk::CDovidFileGrad::SaveList(utf8_to_nstring(tmp), gradients) && ok;
    withReader(2, "grad.xml");
    ok = vesk::CDovidFileGrad::ExportQVG(utf8_to_nstring(tmp), gradients[0]) && ok;
    withReader(3, "one.qvg");

    // Brush sets, from the tests' byte-stream builder.
    using namespace vesk::test;
    const std::string abr = Folder(root, "fuzz_abr");
    const std::string samples =
        Section("samp", Sample("s", 1, 4, 2, 8, 0, std::string(8, '\x40')) +
                            Sample("p", 1, 2, 1, 8, 1, U16(4) + U8(1) + "\x05\x06" + U8(128)));
    const std::string patterns =
        Section("patt", Pattern("rgb", "Red", 3, 1, 1, {"\xff", std::string(1, '\0'), std::string(1, '\0')}));
    const std::string abrBrush =
        Obj({{"Nm  ", TextValue("b")},
             {"Brsh", Obj({{"sampledData", TextValue("s")}, {"Dmtr", Unit(30)}, {"Angl", Unit(30)}})},
             {"useTipDynamics", Bool(true)},
             {"szVr", Obj({{"bVTy", "long" + U32(2)}, {"jitter", Unit(20)}})},
             {"useTexture", Bool(true)},
             {"Txtr", Obj({{"Idnt", TextValue("rgb")}})},
             {"dualBrush", Obj({{"useDualBrush", Bool(true)}, {"Brsh", Obj({{"Hrdn", Unit(40)}})}})},
             {"toolOptions", Obj({{"Md  ", Enum("BlnM", "Mltp")}})}});
    ok = Write(abr + "/set.abr", File(6, 1, samples + patterns + Desc({abrBrush}))) && ok;
    ok = Write(abr + "/samples.abr",
               File(10, 2, Section("samp", Sample("t", 2, 2, 2, 16, 0, std::string(8, '\x11'))))) &&
         ok;

    // Comic projects as the project model saves them: a fresh one and one with pages and settings.
    const std::string project = Folder(root, "fuzz_qvps");
    {
        vesk::CDovidProjectView fresh;
        fresh.projectPath = vesk::utf8_to_nstring(project + "/fresh.qvps");
        ok = fresh.Save() && ok;
        vesk::CDovidProjectView book;
        book.projectPath = vesk::utf8_to_nstring(project + "/book.qvps");
        book.SetPageNum(3);
        book.pages[0].fileName = L"p1.qvz";
        book.pages[1].fileName = L"p2.qvp";
        book.pages[1].spread = true;
        book.pages[1].nombrePos = 2;
        book.pages[1].nombreAdjustX = -3;
        book.pages[2].nombreDisabled = true;
        book.begin = 2;
        book.dir = 1;
        book.dpi = 350;
        book.width = 18.2;
        book.unitX = 1;
        book.nombreInfo.font = L"Sans";
        book.comicGuide.visible = true;
        ok = book.Save() && ok;
    }

    ok = WriteQVPSeeds(Folder(root, "fuzz_qvp_open")) && ok;
    return ok ? 0 : 1;
}
