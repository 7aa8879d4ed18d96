/*
 * Turns a brush set file into brushes, with their tip and texture images saved as PNG files.
 * ImportABR parses the file, reads each descriptor entry into plain settings with ABRReadBrush,
 * and then maps those settings onto a CBrushInfo: the main tip becomes stroke 0 and a dual tip
 * stroke 1. One CImport serves the whole run, so brushes that share a sample or pattern share its
 * image file. Images are installed before the brush that names them is built, because a missing
 * main tip image drops the brush while a missing dual tip or texture only drops that feature.
 */
#include "formats/resource/abr_import.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "formats/resource/brush_xml.h"
#include "formats/resource/resource_save.h"
#include "vesk/core/file.h"
#include "vesk/core/path.h"
#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

// Largest brush set read; its samples and patterns are bounded again while they are decoded.
constexpr int64_t kMaxFileBytes = int64_t(1) << 30;

// Passes null through, so lookups can be chained: Num(Sub(b, "szVr"), "jitter") gives the default
// when "szVr" is absent.
const ABRValue* Sub(const ABRValue* v, const char* key)
{
    return v ? v->Find(key) : nullptr;
}

const ABRValue* Object(const ABRValue* v)
{
    return v && v->type == "Objc" ? v : nullptr;
}

// A number of the descriptor; a value of another type gives 0, and a value that is not finite the default.
double Num(const ABRValue* v, const char* key, double fallback = 0)
{
    const ABRValue* x = Sub(v, key);
    if (x == nullptr) return fallback;
    if (x->type != "UntF" && x->type != "doub" && x->type != "long") return 0;
    return std::isfinite(x->number) ? x->number : fallback;
}

bool Has(const ABRValue* v, const char* key)
{
    return Sub(v, key) != nullptr;
}

// An absent key and a value of another type both read as false.
bool Flag(const ABRValue* v, const char* key)
{
    const ABRValue* x = Sub(v, key);
    return x && x->type == "bool" && x->flag;
}

// The type is not looked at; an absent key gives an empty string, which callers take as not set.
std::string Text(const ABRValue* v, const char* key)
{
    const ABRValue* x = Sub(v, key);
    return x ? x->text : std::string();
}

// Drops the fraction towards zero (-2.7 gives -2) and clamps first, since converting a double
// outside the range of int is undefined. NaN must not come in; Num lets only finite file values
// through.
int Int(double v)
{
    return int(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

// The lengths are compared first, so memcmp stays inside both buffers. A file that cannot be
// opened counts as different.
bool SameFile(const nstring& path, const std::string& bytes)
{
    CFileRead file;
    return file.Open(path) && file.Length() == bytes.size() &&
           std::memcmp(file.Buffer(), bytes.data(), bytes.size()) == 0;
}

// Writes the images of one import and remembers the file name each one ended up with. It keeps a
// reference to the parsed file, which must outlive it, but its own copies of the folders.
class CImport
{
public:
    CImport(const ABRFile& file, const nstring& tipFolder, const nstring& textureFolder)
        : file(file), tipFolder(tipFolder), textureFolder(textureFolder)
    {
    }

    // Gives the file name of a sample's image, or an empty string when the sample is unknown or
    // its image could not be saved. Flips are baked into the pixels, so each combination has its
    // own file, for instance "abr_ID_fx.png" for a horizontal flip of ID.
    std::wstring TipImage(const std::string& id, bool flipX, bool flipY)
    {
        const auto it = file.sampleMap.find(id);
        if (it == file.sampleMap.end()) return std::wstring();
        const ABRSample& s = file.samples[it->second];
        const std::string name =
            "abr_" + ABRSafeName(id) + (flipX ? "_fx" : "") + (flipY ? "_fy" : "") + ".png";
        if (const auto done = written.find(name); done != written.end()) return done->second;
        std::vector<TBpp32> pixels(size_t(s.width) * size_t(s.height));
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                // With a width of 4 and flipX, target column 0 reads source column 3 and target
                // column 3 reads column 0.
                const int sx = flipX ? s.width - 1 - x : x;
                const int sy = flipY ? s.height - 1 - y : y;
                // The sample value goes into the fourth channel alone; the other three stay 0.
                pixels[size_t(y) * size_t(s.width) + size_t(x)] =
                    TBpp32(0, 0, 0, s.pixels[size_t(sy) * size_t(s.width) + size_t(sx)]);
            }
        return Install(tipFolder, name, s.width, s.height, pixels);
    }

    std::wstring TextureImage(const ABRBrushSettings& b)
    {
        // The ID is tried first and the name second, so a brush whose ID matches nothing can still
        // find its pattern by name.
        auto it = file.patternMap.find(b.patternID);
        if (b.patternID.empty() || it == file.patternMap.end()) it = file.patternMap.find(b.patternName);
        // A brush that names no pattern must stop here, or a pattern filed under an empty name
        // could be taken for its own.
        if (b.patternName.empty() && b.patternID.empty()) return std::wstring();
        if (it == file.patternMap.end()) return std::wstring();
        const ABRPattern& p = file.patterns[it->second];
        const std::string name = "abr_tex_" + ABRSafeName(p.id.empty() ? p.name : p.id) + ".png";
        if (const auto done = written.find(name); done != written.end()) return done->second;
        std::vector<TBpp32> pixels(p.grey.size());
        for (size_t i = 0; i < p.grey.size(); ++i)
            pixels[i] = TBpp32(0, 0, 0, uint8_t(255 - p.grey[i]));
        return Install(textureFolder, name, p.width, p.height, pixels);
    }

    // Width and height of a tip's sample, or 1 x 1.
    void TipSize(const ABRTipSettings& tip, double& w, double& h) const
    {
        // A tip without a known sample counts as square, which leaves roundness alone to set its
        // aspect in AspectFactor.
        w = h = 1;
        if (!tip.sampled) return;
        const auto it = file.sampleMap.find(tip.sampleID);
        if (it == file.sampleMap.end()) return;
        w = file.samples[it->second].width;
        h = file.samples[it->second].height;
    }

private:
    // An identical file of the name is kept; otherwise the image goes to a free name (an earlier file of
    // the user's is never replaced), which the brush then names.
    std::wstring Install(const nstring& folder, const std::string& name, int width, int height,
                         const std::vector<TBpp32>& pixels)
    {
        std::string bytes;
        if (!ABREncodePng(width, height, pixels, bytes)) return std::wstring();
        const nstring dest = folder + utf8_to_nstring(name);
        nstring target = dest;
        // Importing the same set again finds identical bytes under the name and reuses that file
        // instead of adding a numbered or renamed copy.
        if (!(IsFileExists(dest) && SameFile(dest, bytes))) {
            target = NoDuplicatePath(dest);
            if (!NSaveResourceFile(target, bytes)) return std::wstring();
        }
        const std::wstring final = GetFileName(target);
        // Recorded only after success, so a later brush with the same image tries again after a
        // failed save. The final name may differ from the requested one, which is why the map
        // holds both.
        written[name] = final;
        return final;
    }

    const ABRFile& file;
    nstring tipFolder;
    nstring textureFolder;
    std::map<std::string, std::wstring> written;
};

// The shorter side of the tip divided by the longer one, after roundness has squeezed the height.
// A 100 x 50 sample with roundness 50 has a height of 25 and gives 0.25. Callers multiply the
// spacing by it, so narrow tips are set closer together.
double AspectFactor(const CImport& import, const ABRTipSettings& tip)
{
    double w = 1, h = 1;
    import.TipSize(tip, w, h);
    // Roundness below 1 counts as 1 percent and above 100 as 100 percent, so the squeezed height
    // does not become zero or negative through roundness.
    const double r = tip.roundness < 1 ? 0.01 : std::min(tip.roundness, 100.0) / 100;
    const double rh = h * r;
    const double larger = std::max(rh, w);
    return larger > 0 ? std::min(rh, w) / larger : 1;
}

// Switches scattering on for a stroke. The count applies to one spacing step and is converted to a
// full 100 percent: count 2 at spacing 25 gives 2 * 100 / 25 = 8. An amount of 50 gives a spread
// of 1, and an amount of 0 still gives the floor of 0.1.
void SetScatter(CBrushUnifiedStroke& s, double count, double spacing, double randomPer, double amount)
{
    s.scatter = true;
    s.scatterTimes = std::max(count * 100 / std::max(spacing, 1.0), 1.0);
    s.scatterSizePer = 100;
    s.scatterRandomPer = std::clamp(randomPer, 0.0, 100.0);
    s.scatterSpread = std::max(amount / 100 * 2, 0.1);
}

} // namespace

// Works on bytes, so each byte of a multi-byte UTF-8 character becomes its own underscore and the
// length stays the same. Separators and dots are replaced too, so the result cannot name another
// folder.
std::string ABRSafeName(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool keep =
            (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-';
        if (!keep) c = '_';
    }
    return out;
}

// Takes the part after the last colon, so "BlnM:Mltp" is looked up as "Mltp" and gives mode 2.
// Short keys are padded with spaces ("H   ", "Clr ") and must not be trimmed. Unknown keys give
// mode 1.
TBlendMode ABRBlendMode(const std::string& text)
{
    const size_t colon = text.rfind(':');
    const std::string key = colon == std::string::npos ? text : text.substr(colon + 1);
    static const std::map<std::string, TBlendMode> table = {
        {"Mltp", TBlendMode(2)},
        {"Scrn", TBlendMode(9)},
        {"Ovrl", TBlendMode(8)},
        {"Drkn", TBlendMode(11)},
        {"Lghn", TBlendMode(10)},
        {"CBrn", TBlendMode(15)},
        {"CDdg", TBlendMode(14)},
        {"linearBurn", TBlendMode(17)},
        {"linearDodge", TBlendMode(16)},
        {"HrdL", TBlendMode(19)},
        {"SftL", TBlendMode(18)},
        {"Dfrn", TBlendMode(12)},
        {"Xclu", TBlendMode(13)},
        {"hardMix", TBlendMode(24)},
        {"H   ", TBlendMode(20)},
        {"Strt", TBlendMode(21)},
        {"Clr ", TBlendMode(22)},
        {"Lmns", TBlendMode(23)},
        {"blendSubtraction", TBlendMode(5)},
        {"blendDivide", TBlendMode(7)},
    };
    const auto it = table.find(key);
    return it == table.end() ? TBlendMode(1) : it->second;
}

// Returns false and leaves s as it was when the value is no object. Otherwise s is reset first, so
// nothing of an earlier tip survives, and absent numbers take the defaults given here. A non-empty
// sample ID is what marks a tip as sampled.
bool ABRReadTip(const ABRValue* tip, ABRTipSettings& s)
{
    if (Object(tip) == nullptr) return false;
    s = ABRTipSettings();
    s.valid = true;
    s.sampleID = Text(tip, "sampledData");
    s.sampled = !s.sampleID.empty();
    s.diameter = Num(tip, "Dmtr", 25);
    s.spacing = Num(tip, "Spcn", 25);
    s.angle = Num(tip, "Angl", 0);
    s.roundness = Num(tip, "Rndn", 100);
    s.hardness = Num(tip, "Hrdn", 100);
    s.flipX = Flag(tip, "flipX");
    s.flipY = Flag(tip, "flipY");
    return true;
}

// Reads one descriptor entry into plain settings, still in the file's own units such as percent
// and degrees. It fails only without a readable main tip, and s has been reset by then. Groups
// whose switch is off are not read and keep their default values.
bool ABRReadBrush(const ABRValue& brush, ABRBrushSettings& s)
{
    const ABRValue* b = &brush;
    s = ABRBrushSettings();
    s.name = Text(b, "Nm  ");
    if (!ABRReadTip(Sub(b, "Brsh"), s.tip)) return false;
    s.tipDynamics = Flag(b, "useTipDynamics");
    if (s.tipDynamics) {
        s.sizeControl = Int(Num(Sub(b, "szVr"), "bVTy"));
        s.sizeJitter = Num(Sub(b, "szVr"), "jitter");
        s.angleControl = Int(Num(Sub(b, "angleDynamics"), "bVTy"));
        s.angleJitter = Num(Sub(b, "angleDynamics"), "jitter");
        s.minimumDiameter = Num(b, "minimumDiameter");
    }
    s.scatter = Flag(b, "useScatter");
    if (s.scatter) {
        s.scatterAmount = Num(Sub(b, "scatterDynamics"), "jitter");
        s.count = std::max(Num(b, "Cnt ", 1), 1.0);
    }
    s.paintDynamics = Flag(b, "usePaintDynamics");
    if (s.paintDynamics) {
        s.opacityControl = Int(Num(Sub(b, "opVr"), "bVTy"));
        s.opacityJitter = Num(Sub(b, "opVr"), "jitter");
        s.flowControl = Int(Num(Sub(b, "prVr"), "bVTy"));
        s.flowJitter = Num(Sub(b, "prVr"), "jitter");
    }
    const ABRValue* dual = Sub(b, "dualBrush");
    // Needs both the switch and a tip object, so the ABRReadTip call below cannot fail.
    s.dual = Flag(dual, "useDualBrush") && Object(Sub(dual, "Brsh"));
    if (s.dual) {
        ABRReadTip(Sub(dual, "Brsh"), s.dualTip);
        s.dualScatter = Flag(dual, "useScatter");
        s.dualScatterAmount = Num(Sub(dual, "scatterDynamics"), "jitter");
        s.dualCount = std::max(Num(dual, "Cnt ", 1), 1.0);
    }
    s.texture = Flag(b, "useTexture");
    if (s.texture) {
        if (const ABRValue* t = Object(Sub(b, "Txtr"))) {
            s.patternID = Text(t, "Idnt");
            s.patternName = Text(t, "Nm  ");
        }
        // Without an ID or a name no pattern can be looked up, so the texture is switched off.
        if (s.patternID.empty() && s.patternName.empty()) s.texture = false;
        // A negative value counts as not set: a textureScale of -1 falls back to "Scl ", and to
        // 100 if that is absent too. The depth works the same way.
        s.textureScale = Has(b, "textureScale") && Num(b, "textureScale") >= 0 ? Num(b, "textureScale")
                                                                               : Num(b, "Scl ", 100);
        s.textureDepth = Has(b, "textureDepth") && Num(b, "textureDepth") >= 0 ? Num(b, "textureDepth")
                                                                               : Num(b, "Dpth", 100);
        s.textureInvert = Flag(b, "InvT") || Flag(b, "invertTexture") || Flag(b, "Invr");
    }
    s.colorDynamics = Flag(b, "useColorDynamics");
    if (s.colorDynamics) {
        // The jitters are taken from the "clVr" object if there is one, else from the brush entry
        // itself.
        const ABRValue* c = Object(Sub(b, "clVr")) ? Sub(b, "clVr") : b;
        s.hueJitter = Num(c, "H   ");
        s.saturationJitter = Num(c, "Strt");
        s.brightnessJitter = Num(c, "Brgh");
        s.colorPerTip = Flag(c, "VrPr") || Flag(c, "perTip");
        // With no jitter above 0 there is nothing to vary, so the switch is dropped.
        if (s.hueJitter <= 0 && s.saturationJitter <= 0 && s.brightnessJitter <= 0) s.colorDynamics = false;
    }
    const ABRValue* tool = Object(Sub(b, "toolOptions"));
    s.toolOptions = tool != nullptr;
    if (s.toolOptions) {
        s.flow = Num(tool, "flow", 100);
        s.opacity = Num(tool, "Opct", 100);
        s.blend = Text(tool, "Md  ");
        s.pressureSize = Flag(tool, "usePressureOverridesSize");
        s.pressureOpacity = Flag(tool, "usePressureOverridesOpacity");
    }
    return true;
}

// Fills a tip from its settings; an empty image name selects the round tip. Flips are not handled
// here because TipImage has already put them into the image. The soft edge fields are written only
// for a round tip below hardness 100, so out should come in cleared.
void ABRSetUnifiedTip(const ABRTipSettings& tip, const std::wstring& image, int angleControl,
                      double angleJitter, CBrushUnifiedTip& out)
{
    if (!image.empty()) {
        out.type = CBrushUnifiedTip::kTypeBmp;
        out.file = image;
    } else {
        out.type = CBrushUnifiedTip::kTypeCircle;
        if (tip.hardness < 100) {
            out.softEdge = true;
            // Maps hardness 100 ... 0 onto 1 ... 4: hardness 50 gives 0.5 * 3 + 1 = 2.5.
            out.softEdgeHardness = (100 - tip.hardness) / 100 * 3 + 1;
        }
    }
    out.rotType = angleControl == 6 || angleControl == 7   ? CBrushUnifiedTip::kRotAlong
                  : angleControl == 3 || angleControl == 5 ? CBrushUnifiedTip::kRotAzimuth
                                                           : CBrushUnifiedTip::kRotNone;
    // The direction is reversed and the angle brought into -180 ... 180: 270 becomes -270 and then
    // 90, while -200 becomes 200 and then -160.
    double deg = std::fmod(-tip.angle, 360.0);
    if (deg > 180) deg -= 360;
    if (deg < -180) deg += 360;
    out.rotDeg = deg;
    out.rotRandomPer = std::clamp(angleJitter, 0.0, 100.0);
    out.transformY = int(std::clamp(tip.roundness, 1.0, 100.0));
}

// Returns the brushes that could be built, in file order, and an empty list when the file is too
// large, cannot be opened or cannot be parsed. With an empty outputFolder or baseName no brush
// file is written and the items carry an empty path, but the images are still saved to their
// folders.
std::vector<ABRBrushItem> ImportABR(const nstring& path, const nstring& outputFolder, const nstring& baseName,
                                    const nstring& tipFolder, const nstring& textureFolder, bool suppressDual)
{
    std::vector<ABRBrushItem> items;
    if (GetFileSize(path) > kMaxFileBytes) return items;
    CFileRead data;
    if (!data.Open(path)) return items;
    ABRFile file;
    if (!ABRReadFile(data.Buffer(), size_t(data.Length()), file)) return items;

    std::vector<ABRBrushSettings> settings;
    const ABRValue* list = file.root.Find("Brsh");
    if (file.descriptorOk && list && list->type == "VlLs")
        for (const ABRValue& b : list->list) {
            ABRBrushSettings s;
            if (ABRReadBrush(b, s)) settings.push_back(std::move(s));
        }
    // If the descriptor yields no brush, each sample becomes a plain brush named "Brush 1", "Brush
    // 2" and so on, with the longer side of the sample as its diameter.
    if (settings.empty())
        for (size_t i = 0; i < file.samples.size(); ++i) {
            ABRBrushSettings s;
            s.name = "Brush " + std::to_string(i + 1);
            s.tip.valid = s.tip.sampled = true;
            s.tip.sampleID = file.samples[i].id;
            s.tip.diameter = std::max(file.samples[i].width, file.samples[i].height);
            settings.push_back(std::move(s));
        }

    CImport import(file, tipFolder, textureFolder);
    int n = 0;
    for (ABRBrushSettings& s : settings) {
        std::wstring tipImage, dualImage, textureImage;
        if (s.tip.sampled) {
            tipImage = import.TipImage(s.tip.sampleID, s.tip.flipX, s.tip.flipY);
            // A sampled brush without its image is left out altogether instead of turning into a
            // round one.
            if (tipImage.empty()) continue;
        }
        if (suppressDual) s.dual = false;
        if (s.dual && s.dualTip.sampled) {
            dualImage = import.TipImage(s.dualTip.sampleID, s.dualTip.flipX, s.dualTip.flipY);
            // The brush itself is kept and only loses its second tip.
            if (dualImage.empty()) s.dual = false;
        }
        if (s.texture) textureImage = import.TextureImage(s);

        CBrushInfo b;
        b.Initialize();
        b.SetType(kBrushUnified);
        b.unified.Clear();
        b.name = s.name.empty() ? std::wstring(L"ABR Brush") : utf8_to_unicode(s.name);
        b.SetSize(std::clamp(s.tip.diameter, CBrushInfo::MIN_SIZE, CBrushInfo::MAX_SIZE), true);
        b.minSize = std::clamp(s.minimumDiameter / 100, 0.0, 1.0);
        // Opacity goes to the brush as a whole while flow becomes the opacity of stroke 0 below.
        // Both are kept at 0.01 or more, and both are 1 without tool options.
        b.alpha = s.toolOptions ? std::clamp(s.opacity / 100, 0.01, 1.0) : 1;
        if (s.toolOptions && !s.blend.empty()) b.blend = ABRBlendMode(s.blend);

        CBrushUnifiedStroke& a = b.unified.strokes[0];
        const int pressure = CBrushInputControl::SourcePressure;
        // Control value 2 is the one mapped to pen pressure. The tool options can switch pressure
        // on as well, even when the dynamics are off.
        a.sizeControl.enabled[pressure] =
            (s.tipDynamics && s.sizeControl == 2) || (s.toolOptions && s.pressureSize);
        // Stroke 0 has one pressure switch for opacity, so pressure on either opacity or flow
        // turns it on.
        a.opacityControl.enabled[pressure] =
            (s.paintDynamics && (s.opacityControl == 2 || s.flowControl == 2)) ||
            (s.toolOptions && s.pressureOpacity);
        a.enabled = true;
        // Spacing 25 on a tip with aspect factor 0.25 gives 0.0625; the floor of 0.01 keeps the
        // interval above zero.
        a.SetInterval(std::max(AspectFactor(import, s.tip) * s.tip.spacing / 100, 0.01));
        a.opacity = s.toolOptions ? std::clamp(s.flow / 100, 0.01, 1.0) : 1;
        a.opacityByInterval = false;
        if (s.scatter)
            SetScatter(a, s.count, s.tip.spacing, s.tipDynamics ? s.sizeJitter : 0, s.scatterAmount);
        // Colour jitter goes either to the stroke here or to the tip further down, depending on
        // colorPerTip, and not to both.
        if (s.colorDynamics && !s.colorPerTip) {
            a.colorJitter.hue = Int(std::clamp(s.hueJitter, 0.0, 100.0));
            a.colorJitter.sat = Int(std::clamp(s.saturationJitter, 0.0, 100.0));
            a.colorJitter.light = Int(std::clamp(s.brightnessJitter, 0.0, 100.0));
        }
        a.textureEnabled = !textureImage.empty();
        if (a.textureEnabled) {
            a.textureFile = textureImage;
            // 100 percent is a factor of 1, and the scale is limited to 1 ... 1000 percent.
            a.textureSizeMul = std::clamp(s.textureScale / 100, 0.01, 10.0);
            a.textureEffect = std::clamp(s.textureDepth / 100, 0.0, 1.0);
            a.textureInvert = s.textureInvert;
        }
        CBrushUnifiedTip& tip = *a.TipAlloc(0);
        ABRSetUnifiedTip(s.tip, tipImage, s.tipDynamics ? s.angleControl : 0,
                         s.tipDynamics ? s.angleJitter : 0, tip);
        if (s.paintDynamics)
            tip.colorJitter.alpha = Int(std::clamp(std::max(s.flowJitter, s.opacityJitter), 0.0, 100.0));
        if (s.colorDynamics && s.colorPerTip) {
            tip.colorJitter.hue = Int(std::clamp(s.hueJitter, 0.0, 100.0));
            tip.colorJitter.sat = Int(std::clamp(s.saturationJitter, 0.0, 100.0));
            tip.colorJitter.light = Int(std::clamp(s.brightnessJitter, 0.0, 100.0));
        }

        CBrushUnifiedStroke& d = b.unified.strokes[1];
        d.textureEnabled = false;
        if (s.dual) {
            d.enabled = true;
            d.merge = CBrushUnifiedStroke::kMergeStencil;
            d.SetInterval(std::max(AspectFactor(import, s.dualTip) * s.dualTip.spacing / 100, 0.01));
            d.opacity = 1;
            d.opacityByInterval = true;
            // The second tip is sized relative to the brush, so this has to follow SetSize: a dual
            // diameter of 50 on a size of 100 gives 0.5.
            d.sizeMul = std::clamp(s.dualTip.diameter / std::max(b.size, 1.0), 0.01, 100.0);
            // An amount of 0 with a count of 1 is skipped, because SetScatter would still spread
            // the tips by its floor of 0.1.
            if (s.dualScatter && (s.dualScatterAmount > 0 || s.dualCount > 1))
                SetScatter(d, s.dualCount, s.dualTip.spacing, 0, s.dualScatterAmount);
            // The angle control and jitter belong to the main tip, so the second tip gets neither.
            ABRSetUnifiedTip(s.dualTip, dualImage, 0, 0, *d.TipAlloc(0));
        }

        nstring qvb;
        if (!outputFolder.empty() && !baseName.empty()) {
            qvb = outputFolder + baseName + utf8_to_nstring("-" + std::to_string(n) + ".qvb");
            // A brush that cannot be exported is left out of the result and does not use up its
            // number.
            if (!CDovidFileQVB::Export(qvb, b, tipFolder, textureFolder)) continue;
        }
        items.push_back(ABRBrushItem{b.name, qvb, b});
        // Counts finished brushes only, so the files run from "-0.qvb" upwards without gaps even
        // when entries are skipped.
        ++n;
    }
    return items;
}

} // namespace vesk
