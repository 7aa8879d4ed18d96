// The brush XML vocabulary from outside: a brush element read into a new record (the road of brush files
// and of pen strokes in documents), and whole brush list files. The first byte chooses: even bytes give
// the element road with the format version in bit 1, odd bytes the list file. Every input must read or be
// refused without a crash, a hang or an allocation beyond what the text justifies.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/native/qvi_xml.h"
#include "formats/resource/brush_list_file.h"
#include "formats/resource/brush_xml.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    if (mode & 1) {
        static const std::string path = vesk::fuzz::ScratchPath("fuzz_brush_xml", "list.xml");
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            if (length) std::fwrite(text, 1, length, f);
            std::fclose(f);
        }
        std::vector<vesk::CBrushListItem> items;
        std::vector<vesk::CBrushListGroup> groups;
        int index = 0, scroll = 0;
        vesk::CDovidFileBrush::OpenList(vesk::utf8_to_nstring(path), items, groups, index, scroll);
        return 0;
    }
    TiXmlDocument xml;
    if (!vesk::ParseQVIXml(text, length, xml)) return 0;
    for (const TiXmlElement* e = xml.FirstChildElement(); e; e = e->NextSiblingElement()) {
        vesk::CBrushInfo brush;
        if (vesk::CDovidFileQVB::GetElement(e, brush, true, (mode >> 1) & 1)) {
            // What was read must write again.
            TiXmlElement out("Brush");
            vesk::CDovidFileQVB::SetElement(&out, brush, true, true);
        }
    }
    return 0;
}
