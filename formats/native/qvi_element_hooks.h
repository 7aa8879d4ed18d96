// Readers and writers of the description's parts that other units provide: a layer's materials, mask, pen
// strokes and watercolour effect, the comic guide, text properties and vector objects. The document save
// and open call them through this table, so each part plugs in where it is built; an empty slot means the
// part is neither written nor read (an absent element, the part's documented default). The table is filled
// once at start-up, before any save or open runs, and only read afterwards.
#pragma once

#include <string>

class TiXmlElement;

namespace vesk {

class CDovidEngine;
class CDovidLayer;
class CPackerDecode;
class CPackerEncode;
class CQVISaveInfo;
class CFontList;
class CTextBalloon;

struct CQVIElementHooks
{
    // Materials: "Material" children and one entry per bitmap material named prefix + m.
    void (*saveOverlay)(CDovidLayer* layer, TiXmlElement& layerElement, CPackerEncode* container,
                        const std::string& prefix) = nullptr;
    void (*openOverlay)(CDovidLayer* layer, TiXmlElement* layerElement, CPackerDecode* container,
                        const std::string& prefix) = nullptr;
    // The mask: "LayerMask" and its entry.
    void (*saveMask)(CDovidLayer* layer, TiXmlElement& layerElement, CPackerEncode* container,
                     const std::string& name, CQVISaveInfo* info) = nullptr;
    void (*openMask)(CDovidLayer* layer, TiXmlElement* layerElement, CPackerDecode* container,
                     const std::string& name) = nullptr;
    // Pen strokes: fills the "Pen" element; the reader takes the layer element and finds "Pen" itself.
    void (*savePen)(CDovidLayer* layer, TiXmlElement& penElement) = nullptr;
    void (*openPen)(CDovidLayer* layer, TiXmlElement* layerElement) = nullptr;
    // The watercolour-edge attributes of 64- and 32-bit layers; found is set when a watercolour effect was
    // read.
    void (*saveEffect)(CDovidLayer* layer, TiXmlElement& layerElement) = nullptr;
    void (*loadEffect)(TiXmlElement* layerElement, CDovidLayer* layer, bool& found) = nullptr;
    // The comic guide's attributes on its "ComicGuide" element.
    void (*saveComicGuide)(CDovidEngine* engine, TiXmlElement& element) = nullptr;
    void (*openComicGuide)(CDovidEngine* engine, TiXmlElement* element) = nullptr;
    // Text properties and "Line" children of a text layer.
    void (*setTextProperty)(TiXmlElement& element, const CTextBalloon& balloon) = nullptr;
    void (*getTextProperty)(TiXmlElement* element, CTextBalloon& balloon, CFontList* fonts) = nullptr;
    // Vector objects of a vector layer, with entries named from prefix.
    void (*saveVector)(CDovidLayer* layer, TiXmlElement& layerElement, CPackerEncode* container,
                       const std::string& prefix) = nullptr;
    void (*openVector)(CDovidLayer* layer, TiXmlElement* layerElement, CPackerDecode* container,
                       const std::string& prefix, CFontList* fonts) = nullptr;
};

// The table the document save and open use.
CQVIElementHooks& QVIElementHooks();

} // namespace vesk
