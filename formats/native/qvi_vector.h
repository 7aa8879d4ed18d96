// The objects of a vector layer as XML: one "S" element per object in list order, inside the layer's
// element of a document or under the root "VL" of a standalone vector document. The pixels of image and
// text objects go into companion entries (row layout) named prefix + the object's position; the
// standalone form has no companion, so its image objects lose their pixels and its text objects are
// rendered again on reading. Text blocks use the text properties element (qvi_text.h), 3D objects the scene
// element (qvi_scene3d.h).
//
// The readers take untrusted elements. A malformed number, a value beyond what drawing can use (not
// finite, or beyond the coordinate range) or an object size beyond the canvas limit ends the reading of the
// layer there: the objects read so far stay, the current one keeps what it had received, and the result is
// false with the reason in warnings. Only the opacity, a text object's position and a text block's numbers
// have fallbacks and never end it. A damaged pixel entry keeps the rows decoded before the damage and also
// gives false; a missing entry does not (an image object then stays without pixels, a text object is
// rendered from its text). Objects beyond the list's capacity are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/core/progress.h"

class TiXmlDocument;
class TiXmlElement;

namespace vesk {

class CDovidLayer;
class CFontList;
class CPackerDecode;
class CPackerEncode;
class CTextBalloon;
struct TComicTemplate;

class CDovidFileQVIVector
{
public:
    // Coordinates, sizes, scales and angles beyond this are not drawing data; they would also overflow the
    // integer conversions of the renderers.
    static constexpr double kMaxCoordinate = 1e9;
    // Largest rendering of a 3D object, in pixels: its two scratch images are allocated whole.
    static constexpr int64_t kMax3DPixels = int64_t(1) << 26;

    // Appends one "S" per object to parent and, with a container, one zlib entry per image and text object.
    // The flag does not change the output. True, unless an entry could not be built or added (then the
    // entry is left out, never written truncated).
    static bool Save(CDovidLayer* layer, TiXmlElement& parent, bool flag, CPackerEncode* container,
                     const std::string& prefix);
    // The standalone form: declaration, root "VL" with the canvas size "w" and "h", the objects.
    static bool Save(int width, int height, CDovidLayer* layer, TiXmlDocument& doc, bool flag);
    // The standalone form written to path; false, with nothing written, when the file cannot be created
    // or written (the old file is kept whole).
    static bool Save(int width, int height, CDovidLayer* layer, const nstring& path, bool flag);

    // Appends one object per "S" child of parent; entries are looked up as prefix + the element's position
    // among the "S" children (container may be null). Progress goes to callback (may be null). Recomputes
    // the layer's thumbnail when every element was read.
    static bool Open(CDovidLayer* layer, TiXmlElement* parent, CPackerDecode* container,
                     const std::string& prefix, CFontList* fonts, TProgressCallback callback,
                     std::vector<std::string>* warnings = nullptr);
    // The standalone form: false, with nothing added, without a root "VL".
    static bool Open(CDovidLayer* layer, TiXmlDocument& doc, CFontList* fonts, TProgressCallback callback,
                     std::vector<std::string>* warnings = nullptr);
    // The standalone form from a file; false also when it cannot be read or parsed, or passes the
    // description size limit.
    static bool Open(CDovidLayer* layer, const nstring& path, CFontList* fonts, TProgressCallback callback,
                     std::vector<std::string>* warnings = nullptr);

    // Fills the seven template fields from a comic object's attributes (an absent number gives 0, "open"
    // is true only for "true"). False at the first malformed or out-of-range number, with the fields before
    // it filled.
    static bool GetComicTemplateInfo(const TiXmlElement* element, TComicTemplate& comic);

    // Short number text: an integral value (within 32 bits) as an integer, else at most three decimals.
    static std::string ToString(double value);
    // Replace the value by a multiple of 1/8, 1/128 or 1/1024, truncating toward zero, and return it.
    static double PrecLimit1(double& value);
    static double PrecLimit2(double& value);
    static double PrecLimit3(double& value);

    // The text properties element of a block (qvi_text.h).
    static void SetTextProperty(TiXmlElement& element, const CTextBalloon& balloon);
    static void GetTextProperty(TiXmlElement* element, CTextBalloon& balloon, CFontList* fonts);
};

} // namespace vesk
