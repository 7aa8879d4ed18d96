#include "formats/resource/palette_file.h"

#include <algorithm>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "formats/native/qvi_xml.h"
#include "formats/resource/resource_save.h"
#include "formats/resource/resource_xml_internal.h"
#include "vesk/core/file.h"

namespace vesk {

using namespace resource_xml;

namespace {

// Largest XML palette read.
constexpr int64_t kMaxPaletteBytes = int64_t(16) << 20;
constexpr uint16_t kSpaceRGB = 0;
constexpr uint16_t kSpaceGrey = 8;

void Put16(std::string& out, uint32_t v)
{
    out += char(uint8_t(v >> 8));
    out += char(uint8_t(v));
}

uint16_t Get16(const uint8_t* p)
{
    return uint16_t(uint16_t(p[0]) << 8 | p[1]);
}

} // namespace

bool SavePalette(const nstring& path, const std::vector<CDovidPalette>& palette)
{
    TiXmlDocument xml;
    xml.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* root = xml.LinkEndChild(new TiXmlElement("Palette"))->ToElement();
    for (const CDovidPalette& cell : palette) {
        TiXmlElement* e = AddChild(root, "Color");
        SetInt(e, "r", cell.color.r);
        SetInt(e, "g", cell.color.g);
        SetInt(e, "b", cell.color.b);
        SetText(e, "name", cell.name);
    }
    TiXmlPrinter printer;
    xml.Accept(&printer);
    return NSaveResourceFile(path, printer.Str());
}

bool OpenPalette(const nstring& path, std::vector<CDovidPalette>& palette)
{
    if (!IsFileExists(path)) return false;
    TiXmlDocument xml;
    if (!LoadQVIXmlFile(path, xml, nullptr, kMaxPaletteBytes)) return false;
    const TiXmlElement* root = xml.FirstChildElement("Palette");
    if (root == nullptr) return true;
    palette.clear();
    for (const TiXmlElement* e = root->FirstChildElement("Color"); e; e = e->NextSiblingElement("Color")) {
        try {
            const int r = StrToInt(Raw(e, "r"));
            const int g = StrToInt(Raw(e, "g"));
            const int b = StrToInt(Raw(e, "b"));
            palette.emplace_back(TBpp32(uint8_t(b & 0xff), uint8_t(g & 0xff), uint8_t(r & 0xff), 255),
                                 Text(e, "name"));
        } catch (const boost::bad_lexical_cast&) {
        }
    }
    return true;
}

bool SaveACO(const nstring& path, const std::vector<CDovidPalette>& palette)
{
    if (palette.size() > 0xffff) return false;
    std::string out;
    out.reserve(4 + 10 * palette.size());
    Put16(out, 1);
    Put16(out, uint32_t(palette.size()));
    for (const CDovidPalette& cell : palette) {
        Put16(out, kSpaceRGB);
        Put16(out, cell.color.r * 257u);
        Put16(out, cell.color.g * 257u);
        Put16(out, cell.color.b * 257u);
        Put16(out, 0);
    }
    return NSaveResourceFile(path, out);
}

bool OpenACO(const nstring& path, std::vector<CDovidPalette>& palette)
{
    CFileSeek file;
    if (!file.OpenRead(path)) return false;
    uint8_t head[4];
    if (!file.Read(head, 4) || Get16(head) != 1) return false;
    const size_t count = Get16(head + 2);
    // At most 65535 records of 10 bytes: read whole, so that a short file adds nothing.
    std::vector<uint8_t> records(count * 10);
    if (count && !file.Read(records.data(), int64_t(records.size()))) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = records.data() + i * 10;
        const uint16_t w = Get16(r + 2);
        switch (Get16(r)) {
        case kSpaceRGB:
            palette.emplace_back(
                TBpp32(uint8_t(Get16(r + 6) >> 8), uint8_t(Get16(r + 4) >> 8), uint8_t(w >> 8), 255),
                L"NONAME");
            break;
        case kSpaceGrey: {
            // 0 is white and 10000 black.
            const int g = std::clamp(int(w / 39.0625), 0, 255);
            const uint8_t v = uint8_t(255 - g);
            palette.emplace_back(TBpp32(v, v, v, 255), L"NONAME");
            break;
        }
        default:
            break;
        }
    }
    return true;
}

} // namespace vesk
