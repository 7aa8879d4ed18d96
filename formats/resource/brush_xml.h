// The brush XML vocabulary: the "Brush" element of one brush record with its unified stroke layers
// ("uStroke"), their tip lists ("uTips") and pen-input controls ("uInput" children). The same element is
// the property block of a brush file, an entry of the brush list and the brush of a pen stroke in a native
// document.
#pragma once

#include <string>

#include <tinyxml.h>

#include "engine/brush/brush_info.h"
#include "vesk/core/base.h"

namespace vesk {

class CDovidFileQVB
{
public:
    CDovidFileQVB() = delete;

    // "HSL" for 1, "HCL" for everything else; "HSL" reads as 1, any other text as 0.
    static std::string ColorSpaceToString(int space);
    static int StringToColorSpace(const std::string& text);

    // The stored word of a kind ("pen" for the kinds without their own word); an unknown word reads as pen.
    static std::string TypeToString(int type);
    static int StringToType(const std::string& text);
    // The older texture operations: "mul", "sub", "mul2"; any other text reads as 1.
    static std::string TextureOpToString(int op);
    static int StringToTextureOp(const std::string& text);

    // One "uInput" child per enabled source; true when any was written, so that the caller attaches the
    // control element only then.
    static bool SetBrushInput(const CBrushInputControl& control, TiXmlElement* element);
    // Reads every "uInput" child into the control without resetting it first. A point that does not
    // convert throws boost::bad_lexical_cast.
    static void GetBrushInput(CBrushInputControl& control, const TiXmlElement* element);

    // One stroke layer. Reading does not reset the layer: what the element leaves out keeps its value.
    // A number that does not convert throws boost::bad_lexical_cast.
    static void SetUnifiedStroke(const CBrushUnifiedStroke& stroke, TiXmlElement* element);
    static void GetUnifiedStroke(CBrushUnifiedStroke& stroke, const TiXmlElement* element);

    // The whole record. Reading resets the record's basic values but not its unified layers, so callers
    // read into a new record; false when a number did not convert, with the record as far as it was read.
    // version 0 is the layout of files that predate the format version: older bitmap and scatter brushes
    // get their option values rearranged.
    static void SetElement(TiXmlElement* element, const CBrushInfo& brush, bool withGroup, bool withName);
    static bool GetElement(const TiXmlElement* element, CBrushInfo& brush, bool withGroup, int version);

    // The brush file: the element (with its name), the script of a script brush and the tip and texture
    // images, read from the brush-script folder and the folders given (each ending with "/"). True when
    // the file landed; a failed save leaves the previous file.
    static bool Export(const nstring& path, const CBrushInfo& brush, const nstring& tipFolder,
                       const nstring& textureFolder);
    // Reads a brush file into a new record and installs its script and images: an identical image (or
    // one named "preset_...") already there is used, anything else goes to a free name that the record
    // then names; scripts always get a free name. File names are reduced to plain ones, and a name that
    // would leave its folder refuses the file before anything is written. False leaves the folders as
    // they were.
    static bool Import(const nstring& path, CBrushInfo& brush, const nstring& tipFolder,
                       const nstring& textureFolder);
    // The entry names of tip i of layer h and of layer i's texture.
    static std::string ImageFileStr(int h, int i);
    static std::string TextureFileStr(int i);
};

} // namespace vesk
