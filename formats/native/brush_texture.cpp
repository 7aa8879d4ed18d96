/*
 * Reads brush documents for the brush resources, either by loading one into a short-lived engine
 * and copying pixels out of its layers, or, for the display name, by parsing only the document's
 * XML. The reader class in the unnamed namespace holds no state and forwards to the functions
 * below it. It is reached through CDovidBrushResource once RegisterBrushDocumentReader has run.
 * The last two functions supply a default texture folder.
 */
#include "formats/native/brush_texture.h"

#include <tinyxml.h>

#include "engine/base/data_folder.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/native/qvi_description.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvp_file.h"
#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

struct TPrivateDoc
{
    // Declared before engine, because members are initialised in this order and engine is built
    // from param.
    CDovidEngineParam param;
    CDovidEngine engine{param};

    // A texture and an older brush's materials are read flat, at the canvas's size: a canvas the flat
    // readers refuse is refused here on its description, before a layer of it is read.
    bool Open(const nstring& path)
    {
        if (CDovidFileQVP::OversizedCanvas(path, nullptr, nullptr)) return false;
        CQVIOpenInfo info;
        // A document without layers counts as a failure, so callers may use LayerAt(0) without
        // checking the count.
        return CDovidFileQVP::Open(&engine, path, nullptr, &info, nullptr) && engine.LayerCount() > 0;
    }
};

class CNativeBrushDocumentReader : public CBrushDocumentReader
{
public:
    bool OpenInfo(const nstring& path, int* layerCount) override
    {
        TPrivateDoc doc;
        // Skips TPrivateDoc::Open, so neither its canvas check nor its layer check applies: a
        // document with no layers succeeds here with a count of 0.
        if (!CDovidFileQVP::OpenInfo(&doc.engine, path)) return false;
        if (layerCount) *layerCount = doc.engine.LayerCount();
        return true;
    }
    bool OpenLayer(const nstring& path, int layer, CImage32* image, int* layerCount) override
    {
        return CDovidFileQVP::OpenLayer(image, path, layer, layerCount);
    }
    bool OpenMaterial(const nstring& path, TBrushType type, CStrokeMaterialMulti* set) override
    {
        return LoadBrushMaterialQVP(set, path, type);
    }
    bool OpenTexture(const nstring& path, CImage8* texture) override
    {
        return CDovidFileBrushTexture::Open(path, texture);
    }
    bool OversizedCanvas(const nstring& path, int* width, int* height) override
    {
        return CDovidFileQVP::OversizedCanvas(path, width, height);
    }
};

} // namespace

bool CDovidFileBrushTexture::Open(const nstring& path, CImage8* out)
{
    if (out == nullptr) return false;
    TPrivateDoc doc;
    if (!doc.Open(path)) return false;
    const CDovidLayer* layer = doc.engine.LayerAt(0);
    if (!layer->Is8Bpp()) return false;
    const CImageTile8& src = layer->Img8();
    // Filled first and copied to out at the very end, so that an earlier failure leaves the
    // caller's image as it was.
    CImage8 image;
    if (!image.Resize(src.width, src.height)) return false;
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            image.PixelSet(x, y, src.PixelGet(x, y));
    return out->Copy(image);
}

std::wstring CDovidFileBrushTexture::GetName(const nstring& path, const std::wstring& languagePrefix,
                                             const std::wstring& fallbackPrefix)
{
    std::vector<char> text;
    TiXmlDocument xml;
    if (!qvpthumb::OpenQVPPrepareMem(path, text, nullptr, nullptr) ||
        !ParseQVIXml(text.data(), text.size() - 1, xml))
        return std::wstring();
    const TiXmlElement* root = xml.RootElement();
    const TiXmlElement* layers = root ? root->FirstChildElement("Layers") : nullptr;
    if (root == nullptr || std::string(root->Value()) != "Qvidesk" || layers == nullptr)
        return std::wstring();

    std::wstring first, language, fallback;
    bool haveFirst = false;
    // The prefix may stand anywhere in the name, and each later match replaces the candidate. With
    // "en:Paper" and "ja:Kami", the prefix "ja:" gives "Kami". A name that ends at its prefix
    // gives an empty candidate, which is passed over in the choice after the loop.
    auto after = [](const std::wstring& name, const std::wstring& prefix, std::wstring& candidate) {
        if (prefix.empty()) return;
        const size_t at = name.find(prefix);
        if (at != std::wstring::npos) candidate = name.substr(at + prefix.size());
    };
    for (const TiXmlElement* l = layers->FirstChildElement("Layer"); l; l = l->NextSiblingElement("Layer")) {
        const char* utf8 = l->Attribute("name");
        const std::wstring name = utf8_to_unicode(utf8 ? utf8 : "");
        // The flag, not an empty first, marks the first layer as seen, so an unnamed first layer
        // is not replaced by the second one's name.
        if (!haveFirst) first = name;
        haveFirst = true;
        after(name, languagePrefix, language);
        after(name, fallbackPrefix, fallback);
    }
    if (!language.empty()) return language;
    if (!fallback.empty()) return fallback;
    return first;
}

bool LoadBrushMaterialQVP(CStrokeMaterialMulti* material, const nstring& path, int brushType)
{
    if (material == nullptr) return false;
    TPrivateDoc doc;
    if (!doc.Open(path)) return false;
    const bool whole = brushType == kBrushRoller;
    int stored = 0;
    for (int j = 0; j < doc.engine.LayerCount(); ++j) {
        CImage32 image;
        if (!doc.engine.LayerAt(j)->GetMultiBrushImage(image, !whole)) continue;
        // stored moves on only after a successful Set, so slots fill without gaps: if layer 0
        // gives no image, layers 1 and 2 go to slots 0 and 1, with j still passing the layer's own
        // index.
        if (stored < CStrokeMaterialMulti::SlotNum && material->Set(image, path, stored, j)) ++stored;
    }
    return stored > 0;
}

void RegisterBrushDocumentReader()
{
    // Static because its address is handed over and must stay valid after this function returns; a
    // repeated call passes the same object.
    static CNativeBrushDocumentReader reader;
    CDovidBrushResource::SetDocumentReader(&reader);
}

nstring NBuiltinBrushTextureFolder()
{
    const nstring data = NProgramDataFolder();
    // An empty data folder is returned as it is, since appending to it would give a relative path.
    return data.empty() ? data : data + to_nstring("images_brush/");
}

void NInstallBuiltinBrushTextures()
{
    if (CDovidFolder::GetBrushTexture().empty()) CDovidFolder::SetBrushTexture(NBuiltinBrushTextureFolder());
}

} // namespace vesk
