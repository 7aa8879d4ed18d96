// The comic page guide as the attributes of one element: the "ComicGuide" child of a native description's
// root, of the document summary and of the comic project file. The caller creates, names and places the
// element, and keeps the guide's in-use flag (the element's presence).
#pragma once

#include <string>
#include <vector>

class TiXmlElement;

namespace vesk {

class CDovidComicGuide;

// Sets all thirteen attributes.
void SaveQVIComicGuide(const CDovidComicGuide& guide, TiXmlElement& element);
// Every field but the in-use flag from its attribute, or from the reading default when the attribute is
// absent or empty (dpi 0, bleed 0.3 cm, outer 2 x 2 and inner 1 x 1 pixels). A number that does not
// parse keeps its field's reading default, is noted in warnings and makes the result false; the other
// attributes are still read. A null element reads as an empty one.
bool OpenQVIComicGuide(CDovidComicGuide& guide, TiXmlElement* element,
                       std::vector<std::string>* warnings = nullptr);

} // namespace vesk
