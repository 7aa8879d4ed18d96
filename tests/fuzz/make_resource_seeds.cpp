// Writes the seed corpora of the brush, gradient and palette file targets with the program's own writers
// (./dev fuzz --seeds, after make_fuzz_seeds): these writers need the formats library.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/resource/brush_list_file.h"
#include "formats/resource/brush_xml.h"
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
    return ok ? 0 : 1;
}
