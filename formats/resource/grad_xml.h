// The XML form of a gradient definition, wherever one is kept: the entries of the gradient list, a single
// gradient file and the gradient colour source of a brush stroke layer. The caller names the host
// element; the definition goes into its children "Prop", "PropSrc", "Controls" and "ControlsSrc" and its
// attribute "importFileName".
#pragma once

#include <vector>

#include <tinyxml.h>

#include "vesk/draw/gradient.h"

namespace vesk {

class CDovidGradXml
{
public:
    CDovidGradXml() = delete;

    static void SetGrad(const CGradMapMaker& grad, TiXmlElement* host);
    // Reads what of the four children is there (missing ones leave their fields) and always replaces the
    // import file name. A number that does not convert throws boost::bad_lexical_cast; what was read
    // before it stays.
    static void GetGrad(CGradMapMaker& grad, const TiXmlElement* host);

    static void SetProp(const CGradMapMaker::Property& prop, TiXmlElement* element);
    static void GetProp(CGradMapMaker::Property& prop, const TiXmlElement* element);
    static void SetAnchors(const std::vector<CGradMapMaker::Anchor>& anchors, TiXmlElement* element);
    // Empties the list first.
    static void GetAnchors(std::vector<CGradMapMaker::Anchor>& anchors, const TiXmlElement* element);
};

} // namespace vesk
