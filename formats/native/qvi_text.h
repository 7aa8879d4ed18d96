// The text properties of a block of text as attributes of the element that owns it, plus one "Line" child
// per line: a text layer's "Layer" element and a text object's "S" element carry them. The owner supplies
// the block's colour and anti-aliasing itself.
#pragma once

class TiXmlElement;

namespace vesk {

class CFontList;
class CTextBalloon;

// Sets the attributes (replacing any of the same name, "type" becomes "text") and appends the lines after
// the element's other children. The edge attributes are written only for an edge wider than 0.
void SetQVITextProperty(TiXmlElement& element, const CTextBalloon& balloon);

// Applies the element to the balloon; lines are appended to those it holds. An absent attribute has the
// effect its reader documents (a size or margin of 0, a style flag off, the unit, alignment, rotation and
// edges unchanged). A malformed number ends the numeric attributes there: those read before it are kept,
// the rest keep the balloon's values, and the lines are still read. The font list is not consulted: the
// stored font name is kept whether or not the system has it.
void GetQVITextProperty(TiXmlElement* element, CTextBalloon& balloon, CFontList* fonts);

} // namespace vesk
