// Readers and writers of the description's parts that other units provide: a layer's materials, mask, pen
// strokes and watercolour effect, the comic guide, text properties and vector objects. Readers that take
// warnings append what they met on the way; their results are notes only, never a failure of the open. The
// document save and open call them through this table, so each part plugs in where it is built; an empty slot
// means the part is neither written nor read (an absent element, the part's documented default). The table is
// filled once at start-up, before any save or open runs, and only read afterwards.
#pragma once

#include <string>
#include <vector>

class TiXmlElement;

namespace vesk {

class CDovidComicGuide;
class CDovidLayer;
class CPackerDecode;
class CPackerEncode;
class CQVISaveInfo;
class CFontList;
class CTextBalloon;
struct TComicTemplate;

struct CQVIElementHooks
{
    // Document summary (qvi_info.cpp): the paper template of a comic frame object from its "S" element;
    // false when it holds none.
    bool (*readComicTemplate)(const TiXmlElement* element, TComicTemplate& comic) = nullptr;
    // Materials: "Material" children and one entry per bitmap material named prefix + m.
    void (*saveOverlay)(CDovidLayer* layer, TiXmlElement& layerElement, CPackerEncode* container,
                        const std::string& prefix) = nullptr;
    bool (*openOverlay)(CDovidLayer* layer, TiXmlElement* layerElement, CPackerDecode* container,
                        const std::string& prefix, std::vector<std::string>* warnings) = nullptr;
    // The mask: "LayerMask" and its entry.
    void (*saveMask)(CDovidLayer* layer, TiXmlElement& layerElement, CPackerEncode* container,
                     const std::string& name, CQVISaveInfo* info) = nullptr;
    bool (*openMask)(CDovidLayer* layer, TiXmlElement* layerElement, CPackerDecode* container,
                     const std::string& name, std::vector<std::string>* warnings) = nullptr;
    // Pen strokes: fills the "Pen" element; the reader takes the layer element and finds "Pen" itself.
    void (*savePen)(CDovidLayer* layer, TiXmlElement& penElement) = nullptr;
    bool (*openPen)(CDovidLayer* layer, TiXmlElement* layerElement,
                    std::vector<std::string>* warnings) = nullptr;
    // The watercolour-edge attributes of 64- and 32-bit layers; found is set when a watercolour effect was
    // read.
    void (*saveEffect)(CDovidLayer* layer, TiXmlElement& layerElement) = nullptr;
    void (*loadEffect)(TiXmlElement* layerElement, CDovidLayer* layer, bool& found) = nullptr;
    // The comic guide's attributes on its "ComicGuide" element.
    void (*saveComicGuide)(const CDovidComicGuide& guide, TiXmlElement& element) = nullptr;
    bool (*openComicGuide)(CDovidComicGuide& guide, TiXmlElement* element,
                           std::vector<std::string>* warnings) = nullptr;
    // Text properties and "Line" children of a text layer.
    void (*setTextProperty)(TiXmlElement& element, const CTextBalloon& balloon) = nullptr;
    void (*getTextProperty)(TiXmlElement* element, CTextBalloon& balloon, CFontList* fonts) = nullptr;
    // Vector objects of a vector layer, with entries named from prefix. The reader's false means the layer
    // is incomplete (its reading ended early or an entry was damaged); the reason goes to warnings.
    void (*saveVector)(CDovidLayer* layer, TiXmlElement& layerElement, CPackerEncode* container,
                       const std::string& prefix) = nullptr;
    bool (*openVector)(CDovidLayer* layer, TiXmlElement* layerElement, CPackerDecode* container,
                       const std::string& prefix, CFontList* fonts,
                       std::vector<std::string>* warnings) = nullptr;
};

// The table the document save and open use.
CQVIElementHooks& QVIElementHooks();

} // namespace vesk
