// The XML description of a native document: the root "Qvidesk" with its document-level children
// ("CreateTime", "UpdateTime", "Thumb", "Snaps", "Guides", "ICCProfiles", "ComicGuide", "Animation") and
// "Layers" with one "Layer" per layer. The records here are the description's own content, apart from any
// document: the document writer fills them from the engine and the reader hands them to it, and the
// readers of thumbnails and summaries use them without building a document.
//
// Reading takes untrusted text. Numbers convert over the whole text, locale-independently; an empty or
// absent attribute gives its documented default. Where no fallback is documented, a malformed number ends
// its element: the attributes read before it are kept, the rest keep their defaults, and the reader notes
// it in the record's warnings. Child elements of a "Layer" that belong to materials, masks, text, vector
// objects and pen strokes are left to their own readers through the layer record's element.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "engine/base/core.h"
#include "engine/layer/layer_prop.h"
#include "engine/stroke/ruler.h"
#include "formats/native/qvi_xml.h"

namespace vesk {

// The "type" name of a layer kind ("32bpp", "folder", "16bpp", "adjust" ...), and back. False for a name
// that names no kind.
const char* QVILayerTypeName(TLayerType type);
bool QVILayerTypeFromName(const std::string& name, TLayerType& type);

// Most rulers a description keeps.
constexpr int kQVIMaxSnaps = 10;

// One "Layer" element.
struct CQVILayerDesc
{
    // Properties the element carries (name, kind, mode, opacity, ids, switches, offsets, colours, the
    // halftone screen and the anti-aliasing mode); the rest keep the record's defaults.
    CDovidLayerProp prop;
    int32_t width = 0;
    int32_t height = 0;
    // Vector layers: the object id counter; absent or empty reads as -1, meaning the count of objects.
    int32_t vectorCount = -1;
    // Layout of the pixel entry (2 tile block, anything else the row layout) and the entry's name.
    int32_t binType = 2;
    std::string bin;
    // Text layers: offset of the text within the layer and its anti-aliasing.
    int32_t textOfsX = 0;
    int32_t textOfsY = 0;
    bool textAA = true;
    // Set by the reader: the element itself, for the readers of its children; null in written records.
    const TiXmlElement* element = nullptr;
};

// An "ICCProfile" child: the profile's kind ("rgb" or "cmyk") and its entry.
struct CQVIProfileRef
{
    std::string type;
    std::string bin;
    bool operator==(const CQVIProfileRef&) const = default;
};

struct CQVIDocumentDesc
{
    // Root attributes.
    int32_t width = 0;
    int32_t height = 0;
    int32_t dpi = 0;
    bool checkerBG = true;
    bool checkerDark = false;
    // Background colour; alpha is never stored. Each channel read only when present and not empty.
    uint8_t bgR = 255, bgG = 255, bgB = 255;
    bool hasBgR = true, hasBgG = true, hasBgB = true;
    // The document's layer channel: 16 bits per channel when true. Files written before it was stored lack
    // it, and the reader then takes the depth from the layers.
    bool hasChannel16 = true;
    bool channel16 = false;

    // "CreateTime" and "UpdateTime": seconds since 1970 UTC; rev is the revision counter.
    bool hasCreateTime = false;
    int32_t createTime = 0;
    bool hasUpdateTime = false;
    int32_t updateTime = 0;
    int32_t rev = 0;

    // "Thumb": the thumbnail's size; its pixels are the companion entry named thumbBin.
    bool hasThumb = false;
    int32_t thumbWidth = 0;
    int32_t thumbHeight = 0;
    std::string thumbBin = "thumb";

    // "Snaps" and "Guides": the lists replace the document's whether or not the elements are present.
    std::vector<CSnapData> snaps;
    std::vector<CDovidGuideData> guides;

    // "ICCProfiles".
    bool hasICC = false;
    bool iccEnabled = false;
    bool iccCmykView = false;
    bool iccBlackPoint = true;
    int32_t iccIntent = -1; // -1 read: the document keeps its intent
    std::vector<CQVIProfileRef> profiles;

    // "ComicGuide": present when the document uses a comic guide; its attributes have their own reader.
    bool hasComicGuide = false;
    const TiXmlElement* comicGuide = nullptr; // set by the reader

    // "Animation".
    bool hasAnimation = false;
    bool animEnabled = false;
    bool animShowNextPrev = true;
    bool animShowNextPrevLoop = false;
    bool animBaseLayer = false;
    int32_t animFps = 24;

    // "Layers": position of the active layer (-1 without layers) and the layers in table order.
    bool hasLayers = false;
    int32_t active = 0;
    std::vector<CQVILayerDesc> layers;
    // "Layer" elements the reader skipped: no size, or a kind it does not know.
    int32_t skippedLayers = 0;

    // Notes of the reader on malformed values it stopped at, one line each.
    std::vector<std::string> warnings;
};

// Writes the declaration and the root with every child, in the documented order, into an empty document.
// The time strings are the local time of the stored times.
void WriteQVIDescription(const CQVIDocumentDesc& desc, TiXmlDocument& xml);
// Writes one "Layer" element's attributes (children are the callers'); "type" comes last.
void WriteQVILayer(const CQVILayerDesc& layer, TiXmlElement& element);

// Reads a parsed description. False, with desc untouched and error set, when there is no "Qvidesk" root.
bool ReadQVIDescription(const TiXmlDocument& xml, CQVIDocumentDesc& desc, std::string* error = nullptr);
// Reads one "Layer" element into layer (from its defaults). False when the element yields no layer: a
// width or height of 0, absent, empty or not a number, or a "type" that names no kind.
bool ReadQVILayer(const TiXmlElement& element, CQVILayerDesc& layer,
                  std::vector<std::string>* warnings = nullptr);

// The whole description as text and back (a bounded parse of text already in memory).
std::string QVIDescriptionText(const CQVIDocumentDesc& desc);
bool ParseQVIDescription(const char* text, size_t length, CQVIDocumentDesc& desc,
                         std::string* error = nullptr);

class CSafeSave;
// Writes the description file through a safe save (the old file survives any failure). save, when
// given, is the save to use (tests make its steps fail).
bool SaveQVIDescriptionFile(const CQVIDocumentDesc& desc, const nstring& path, std::string* error = nullptr,
                            CSafeSave* save = nullptr);
// Reads a description file; its size is checked against maxBytes before anything is loaded. False, with
// desc untouched, for a missing, empty, oversized or malformed file.
bool OpenQVIDescriptionFile(const nstring& path, CQVIDocumentDesc& desc, std::string* error = nullptr,
                            int64_t maxBytes = kQVIMaxDescriptionBytes);

} // namespace vesk
