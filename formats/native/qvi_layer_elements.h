// The parts of a "Layer" element that have writers and readers of their own: the materials ("Material"
// children, bitmap pixels in companion entries), the mask ("LayerMask" and its tile block entry), the pen
// strokes ("Pen" with "Obj" and "V") and the watercolour-edge attributes of the element itself. The
// document save and open call them once per layer.
//
// The readers take untrusted elements. A number that does not parse, a size beyond the canvas limit or a
// count beyond its list's capacity rejects that element alone: nothing of it reaches the layer, the reason
// goes to warnings (when given) and the result is false; the layer's other elements are still read. A
// missing companion entry is not an error: the material or the mask is kept, empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TiXmlElement;

namespace vesk {

class CDovidLayer;
class CDovidLayerOverlay;
class CDovidLayerOverlayData;
class CPackerDecode;
class CPackerEncode;
class CQVISaveInfo;

// Most corners a polygon frame may declare.
constexpr int32_t kQVIMaxFramePoints = 65536;

// One "Material" per material in list order; a bitmap's pixels go into a zlib entry in the 32-bit row
// layout named prefix + its position (nothing is stored without a container).
void SaveQVILayerOverlay(CDovidLayer* layer, TiXmlElement& layerElement, CPackerEncode* container,
                         const std::string& prefix);
// Adds the materials of the element's "Material" children (container may be null: bitmaps stay empty),
// then redraws the overlay once.
bool OpenQVILayerOverlay(CDovidLayer* layer, TiXmlElement* layerElement, CPackerDecode* container,
                         const std::string& prefix, std::vector<std::string>* warnings = nullptr);

// "LayerMask" and the mask's 16-bit tile block under name; a failed entry does not fail the save.
void SaveQVILayerMask(CDovidLayer* layer, TiXmlElement& layerElement, CPackerEncode* container,
                      const std::string& name, CQVISaveInfo* info);
// Creates the layer's mask from "LayerMask", sizes it and decodes the entry its "bin" attribute names
// (name is the writer's and not consulted). A damaged entry keeps what was decoded and gives false.
bool OpenQVILayerMask(CDovidLayer* layer, TiXmlElement* layerElement, CPackerDecode* container,
                      const std::string& name, std::vector<std::string>* warnings = nullptr);

// Appends a bitmap material's item whose rows were read straight into its image, with the image's pyramid
// made once the rows are gone; the item is dropped when the layer holds no more.
void AppendBitmapMaterial(CDovidLayerOverlay& overlay, std::unique_ptr<CDovidLayerOverlayData> item);

// One "Obj" per pen object with one "V" per stroke sample, into the "Pen" element the caller made.
void SaveQVILayerPen(CDovidLayer* layer, TiXmlElement& penElement);
// Appends the objects of the "Pen" child, then tells the layer its strokes changed (also without one).
bool OpenQVILayerPen(CDovidLayer* layer, TiXmlElement* layerElement,
                     std::vector<std::string>* warnings = nullptr);

// The watercolour-edge attributes of the layer element; nothing for another effect.
void SaveQVILayerEffect(CDovidLayer* layer, TiXmlElement& layerElement);
// Sets found when a watercolour effect name was read (left as it was otherwise). A number that does not
// parse ends the reading of the remaining effect attributes.
void LoadQVILayerEffect(TiXmlElement* layerElement, CDovidLayer* layer, bool& found);

} // namespace vesk
