/*
 * Loads the stored thumbnail in three steps: parse the description, find the container entry it
 * names, then copy that entry's pixels into the image. Both qvithumb readers share ReadThumbRef,
 * ThumbBytes and CopyThumb, and differ in where the text comes from and how the entry is fetched.
 * The output image is resized only in the last step, so an earlier failure leaves it untouched.
 */
#include "formats/native/qvi_info_thumb.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <tinyxml.h>

#include "formats/native/qvi_xml.h"
#include "formats/native/qvp_header.h"
#include "vesk/core/packer.h"
#include "vesk/image/image.h"

namespace vesk {

namespace {

// Entry payloads are released with free, not delete, so they need this deleter in a unique_ptr.
struct TFree
{
    void operator()(uint8_t* p) const { std::free(p); }
};

struct TThumbRef
{
    int32_t width = 0;
    int32_t height = 0;
    std::string bin;
};

// The root's document size and the "Thumb" child; false without a "Qvidesk" root or a "Thumb".
bool ReadThumbRef(const TiXmlDocument& xml, int* docWidth, int* docHeight, TThumbRef& ref)
{
    const TiXmlElement* root = xml.RootElement();
    if (root == nullptr || std::strcmp(root->Value(), "Qvidesk") != 0) return false;
    if (docWidth) *docWidth = qvithumb::LeadingInt(root->Attribute("width"));
    if (docHeight) *docHeight = qvithumb::LeadingInt(root->Attribute("height"));
    const TiXmlElement* thumb = root->FirstChildElement("Thumb");
    if (thumb == nullptr) return false;
    ref.width = qvithumb::LeadingInt(thumb->Attribute("width"));
    ref.height = qvithumb::LeadingInt(thumb->Attribute("height"));
    const char* bin = thumb->Attribute("bin");
    ref.bin = bin ? bin : "";
    // An absent "bin" and an empty one count alike as no thumbnail, after both document sizes have
    // been stored.
    return !ref.bin.empty();
}

// The bytes of the declared thumbnail, 0 when a side lies outside 1 ... 256: the entry must declare
// exactly this raw size, checked before its payload is allocated or inflated.
int64_t ThumbBytes(const TThumbRef& ref)
{
    using qvithumb::kMaxThumbSide;
    if (ref.width < 1 || ref.height < 1 || ref.width > kMaxThumbSide || ref.height > kMaxThumbSide) return 0;
    // The largest accepted thumbnail is 256 x 256 x 4 = 262144 bytes.
    return int64_t(ref.width) * ref.height * 4;
}

// Copies the entry into out; the entry holds exactly the pixels of the declared size.
bool CopyThumb(CImage32* out, const TThumbRef& ref, const TPackerHeader& header, const uint8_t* data)
{
    const int64_t bytes = ThumbBytes(ref);
    // The size test guards the copy below, which reads height rows of width x 4 bytes without
    // further checks.
    if (bytes == 0 || data == nullptr || int64_t(header.rawSize) != bytes) return false;
    if (!out->Resize(ref.width, ref.height)) return false;
    const int64_t rowBytes = int64_t(ref.width) * 4;
    // Rows are copied one at a time to the address the image gives for each, so its own row
    // spacing does not matter.
    CImageLockPixelGuard<CImage32> lock(out);
    for (int y = 0; y < ref.height; ++y)
        std::memcpy(out->PixelAddressNC(0, y), data + rowBytes * y, size_t(rowBytes));
    return true;
}

} // namespace

// Leading spaces are not skipped, so "12px" gives 12 but " 12" gives 0.
int32_t qvithumb::LeadingInt(const char* text)
{
    if (text == nullptr) return 0;
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // The value is held at 2147483648, one above the positive maximum, so that the most
        // negative number stays reachable and long digit runs cannot overflow. "-3000000000" is
        // held there and becomes -2147483648; without the sign the last line lowers it to
        // 2147483647.
        if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
    }
    if (negative) v = -v;
    return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

bool qvithumb::OpenQVIThumb(CImage32* out, const nstring& xmlPath, const nstring& containerPath,
                            int64_t offset, int64_t length, int* docWidth, int* docHeight)
{
    if (out == nullptr) return false;
    CPackerDecode container;
    if (!container.Open(containerPath) || container.Length() != length) return false;
    TiXmlDocument xml;
    TThumbRef ref;
    if (!LoadQVIXmlFile(xmlPath, xml) || !ReadThumbRef(xml, docWidth, docHeight, ref)) return false;
    const int64_t bytes = ThumbBytes(ref);
    if (bytes == 0) return false;
    container.SetOffset(offset);
    TPackerHeader header{};
    uint8_t* data = nullptr;
    if (!container.Get(ref.bin.c_str(), header, data, bytes)) return false;
    // Takes over the payload, so it is freed on every way out of CopyThumb.
    const std::unique_ptr<uint8_t, TFree> payload(data);
    return CopyThumb(out, ref, header, data);
}

bool qvithumb::OpenQVIThumbFast(CImage32* out, const std::vector<char>& xmlText, const nstring& containerPath,
                                int64_t offset, int* docWidth, int* docHeight)
{
    if (out == nullptr || xmlText.empty()) return false;
    TiXmlDocument xml;
    TThumbRef ref;
    // Bounded by the vector's size, so the search for the closing zero byte never leaves the
    // buffer.
    const size_t length = strnlen(xmlText.data(), xmlText.size());
    if (!ParseQVIXml(xmlText.data(), length, xml) || !ReadThumbRef(xml, docWidth, docHeight, ref))
        return false;
    const int64_t bytes = ThumbBytes(ref);
    if (bytes == 0) return false;
    TPackerHeader header{};
    uint8_t* data = nullptr;
    if (!CPackerDecode::GetDirect(containerPath, offset, ref.bin.c_str(), header, data, bytes)) return false;
    const std::unique_ptr<uint8_t, TFree> payload(data);
    return CopyThumb(out, ref, header, data);
}

bool qvpthumb::OpenQVPThumb(CImage32* out, const nstring& path, int* docWidth, int* docHeight)
{
    std::vector<char> text;
    int64_t offset = 0;
    // A null out is noticed only in OpenQVIThumbFast, after the description has been read.
    if (!OpenQVPPrepareMem(path, text, &offset, nullptr)) return false;
    return qvithumb::OpenQVIThumbFast(out, text, path, offset, docWidth, docHeight);
}

} // namespace vesk
