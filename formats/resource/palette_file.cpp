/*
 * Reads and writes colour palettes as XML and as binary swatch records. The XML pair goes through
 * TinyXML, while the swatch pair packs and unpacks 16-bit words with Put16 and Get16. On reading,
 * the first word of a swatch record selects the conversion that brings its four channel words to
 * an 8-bit colour. OpenPalette replaces the caller's palette, whereas OpenACO appends to it. Both
 * writers finish in NSaveResourceFile.
 */
#include "formats/resource/palette_file.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <lcms2.h>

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
// Values of a record's first word. SaveACO writes only kSpaceRGB; OpenACO tells all six apart and
// counts other values as unread.
constexpr uint16_t kSpaceRGB = 0;
constexpr uint16_t kSpaceHSB = 1;
constexpr uint16_t kSpaceCMYK = 2;
constexpr uint16_t kSpaceLab = 7;
constexpr uint16_t kSpaceGrey = 8;
constexpr uint16_t kSpaceWideCMYK = 9;

// Clamps before scaling, so small rounding errors outside 0 to 1 cannot wrap around in the cast.
// 0.5 gives 127.5, which rounds to 128.
uint8_t Byte(double v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Hue, saturation and value are fractions. The hue circle is cut into six sectors, and f is the
// position within one. For h 0.5 and full s and v, h becomes 3.0, so sector 3 with f 0 gives p 0
// and q 1: red 0, green 255, blue 255.
TBpp32 FromHSB(double h, double s, double v)
{
    // A hue of exactly 1 wraps to sector 0, the same red as hue 0.
    h = std::fmod(h * 6.0, 6.0);
    const int sector = int(h);
    const double f = h - sector;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = v, g = t, b = p;
    switch (sector) {
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    case 5:
        r = v, g = p, b = q;
        break;
    default:
        break;
    }
    return TBpp32(Byte(b), Byte(g), Byte(r), 255);
}

// Ink fractions 0 (none) to 1 (full), without a press profile: what is left of white under each ink.
TBpp32 FromCMYK(double c, double m, double y, double k)
{
    return TBpp32(Byte((1 - y) * (1 - k)), Byte((1 - m) * (1 - k)), Byte((1 - c) * (1 - k)), 255);
}

// Lab colours (D50, as swatch files give them) to sRGB through the colour manager; built on first use.
class CLabToRGB
{
public:
    CLabToRGB()
    {
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        if (lab && srgb)
            transform = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                           cmsFLAGS_NOCACHE);
        // The finished transform no longer needs the profiles, so they are closed whether or not
        // it was created.
        if (lab) cmsCloseProfile(lab);
        if (srgb) cmsCloseProfile(srgb);
    }
    ~CLabToRGB()
    {
        if (transform) cmsDeleteTransform(transform);
    }
    // The object owns the transform handle; a copy would delete it a second time.
    CLabToRGB(const CLabToRGB&) = delete;
    CLabToRGB& operator=(const CLabToRGB&) = delete;

    // Gives false and leaves *out alone when the transform could not be built; OpenACO then counts
    // the record as unread.
    bool Convert(double l, double a, double b, TBpp32* out) const
    {
        if (!transform) return false;
        const cmsCIELab lab{l, a, b};
        uint8_t rgb[3] = {0, 0, 0};
        cmsDoTransform(transform, &lab, rgb, 1);
        *out = TBpp32(rgb[2], rgb[1], rgb[0], 255);
        return true;
    }

private:
    cmsHTRANSFORM transform = nullptr;
};

// High byte first, whatever the machine's byte order: 258 is written as 1, 2. Get16 reverses this.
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
    // Returning before the clear is what keeps the caller's palette when the root element is
    // missing.
    if (root == nullptr) return true;
    palette.clear();
    for (const TiXmlElement* e = root->FirstChildElement("Color"); e; e = e->NextSiblingElement("Color")) {
        try {
            // All three components convert before the entry is added, so a malformed one drops the
            // whole colour.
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
    // Two header words, then five words for each colour.
    out.reserve(4 + 10 * palette.size());
    Put16(out, 1);
    Put16(out, uint32_t(palette.size()));
    for (const CDovidPalette& cell : palette) {
        Put16(out, kSpaceRGB);
        // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 200 becomes
        // 51400. OpenACO takes the high byte and gets 200 back.
        Put16(out, cell.color.r * 257u);
        Put16(out, cell.color.g * 257u);
        Put16(out, cell.color.b * 257u);
        // Records have a fixed four channels; RGB leaves the last one unused.
        Put16(out, 0);
    }
    return NSaveResourceFile(path, out);
}

bool OpenACO(const nstring& path, std::vector<CDovidPalette>& palette, TAcoRead* found)
{
    TAcoRead read;
    // Cleared before anything can fail, so after a false return the caller sees zero counts.
    if (found) *found = read;
    CFileSeek file;
    if (!file.OpenRead(path)) return false;
    uint8_t head[4];
    if (!file.Read(head, 4) || Get16(head) != 1) return false;
    read.declared = Get16(head + 2);
    // At most 65535 records of 10 bytes, read one by one: a file cut short gives the records it holds
    // whole, and the bytes of one it cuts make no colour.
    std::vector<uint8_t> records(size_t(read.declared) * 10);
    size_t count = 0;
    while (count < size_t(read.declared) && file.Read(records.data() + count * 10, 10))
        ++count;
    read.whole = int(count);
    // Stays empty until the first Lab record, then serves all later ones, so files without Lab
    // never build a transform.
    std::optional<CLabToRGB> lab;
    int skipped = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = records.data() + i * 10;
        const uint16_t w = Get16(r + 2), x = Get16(r + 4), y = Get16(r + 6), z = Get16(r + 8);
        TBpp32 colour;
        // Hides the outer read inside the loop; this one says whether the current record gave a
        // colour.
        bool read = true;
        switch (Get16(r)) {
        case kSpaceRGB:
            colour = TBpp32(uint8_t(y >> 8), uint8_t(x >> 8), uint8_t(w >> 8), 255);
            break;
        case kSpaceHSB:
            // Dividing by 65536 keeps the hue below 1: 32768 is exactly 0.5, cyan at full
            // saturation and brightness.
            colour = FromHSB(w / 65536.0, x / 65535.0, y / 65535.0);
            break;
        case kSpaceCMYK:
            // Stored as what is left of white: 65535 is no ink.
            colour = FromCMYK(1 - w / 65535.0, 1 - x / 65535.0, 1 - y / 65535.0, 1 - z / 65535.0);
            break;
        case kSpaceWideCMYK:
            colour = FromCMYK(w / 10000.0, x / 10000.0, y / 10000.0, z / 10000.0);
            break;
        case kSpaceLab:
            // Lightness 0 to 10000, a and b signed hundredths.
            if (!lab) lab.emplace();
            // The int16_t cast restores the sign: 65336 is -200, which means -2.0.
            read = lab->Convert(w / 100.0, int16_t(x) / 100.0, int16_t(y) / 100.0, &colour);
            break;
        case kSpaceGrey: {
            // 0 is white and 10000 black.
            const int g = std::clamp(int(w / 39.0625), 0, 255);
            const uint8_t v = uint8_t(255 - g);
            colour = TBpp32(v, v, v, 255);
            break;
        }
        default:
            // Colour-book references (ink catalogues) carry a book's number, not a colour.
            read = false;
            break;
        }
        if (read)
            palette.emplace_back(colour, L"NONAME");
        else
            ++skipped;
    }
    read.unread = skipped;
    if (found) *found = read;
    return true;
}

} // namespace vesk
