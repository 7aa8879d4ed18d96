// Saving a document as a description and its companion. Both files are written to temporaries beside
// their targets and replace them only when everything was written and forced to storage; the companion
// goes first and is put back when the description then fails, so a save either lands whole or leaves the
// previous pair as it was.
#include <algorithm>
#include <mutex>

#include <tinyxml.h>

#include "engine/base/perf_counter.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/layer/layer.h"
#include "engine/view/view_misc.h"
#include "formats/native/qvi_description_engine.h"
#include "formats/native/qvi_element_hooks.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_options.h"
#include "formats/native/safe_save.h"
#include "vesk/core/path.h"

namespace vesk {

namespace {

// Counter of the pixel-entry writes.
constexpr int kBenchWriteLayer = 42;

bool FailsAt(CDovidFileQVI::TSaveStep step)
{
    return CDovidFileQVI::failSaveAt == step;
}

// The "thumb" entry: the document drawn into the description's thumbnail size.
bool AddThumbnail(CDovidEngine* engine, const CQVIDocumentDesc& desc, CPackerEncode& container)
{
    if (desc.thumbWidth <= 0 || desc.thumbHeight <= 0) return true;
    CImage32 thumb;
    if (!thumb.Resize(desc.thumbWidth, desc.thumbHeight)) return false;
    CDovidViewMisc::DrawThumbnail(engine, thumb);
    CImageLockPixelGuard<CImage32> lock(&thumb);
    const int64_t bytes = int64_t(thumb.Width()) * thumb.Height() * 4;
    return container.AddData(thumb.PixelAddress(0, 0), int32_t(bytes), desc.thumbBin.c_str(), 1);
}

void AddProfiles(CDovidEngine* engine, CQVIDocumentDesc& desc, CPackerEncode& container)
{
    const CDovidEngineCMS* cms = engine->CMS();
    if (cms == nullptr) return;
    auto add = [&](const std::vector<uint8_t>& data, const char* type, const char* bin) {
        if (data.empty() || data.size() > size_t(INT32_MAX)) return;
        if (container.AddData(data.data(), int32_t(data.size()), bin, 1))
            desc.profiles.push_back({type, bin});
    };
    if (cms->HasProfileRGB()) add(cms->ProfileDataRGB(), "rgb", "icc_rgb");
    if (cms->HasProfileCMYK()) add(cms->ProfileDataCMYK(), "cmyk", "icc_cmyk");
}

// A layer's record for the description, with what its kind adds beyond the layer's properties.
void DescribeForSave(const CDovidLayer& layer, int n, CQVILayerDesc& d)
{
    DescribeLayer(layer, n, d);
    if (layer.IsText()) {
        d.prop.Color = layer.Text().TB().color;
        d.textAA = layer.Text().TB().AA;
    }
}

// The raster kinds whose flat tiles collapse before writing.
bool CollapsesTiles(const CDovidLayer& layer)
{
    return layer.Is64Bpp() || layer.Is32Bpp() || layer.Is16Bpp() || layer.Is8Bpp() || layer.Is1Bpp();
}

// Writes the layer's children and entries. False only when its pixel entry failed.
bool SaveLayer(CDovidLayer* layer, int n, TiXmlElement& element, CPackerEncode& container, CQVISaveInfo* info)
{
    const CQVIElementHooks& hooks = QVIElementHooks();
    if (hooks.saveEffect && layer->TypeEffect() && layer->UseEffect()) hooks.saveEffect(layer, element);
    if (hooks.saveOverlay && layer->Overlay().Exists())
        hooks.saveOverlay(layer, element, &container, "layer" + std::to_string(n) + "overlay");
    if (hooks.saveMask && layer->HasMask())
        hooks.saveMask(layer, element, &container, CDovidFileQVI::LayerMaskEntry(n), info);

    bool ok = true;
    const std::string bin = CDovidFileQVI::LayerImageEntry(n);
    if (CollapsesTiles(*layer)) {
        layer->Optimize();
        CDovidBenchBlock timing(kBenchWriteLayer);
        ok = CDovidFileQVI::SaveLayerBinary(container, CDovidFileQVI::kBinTiles, bin, layer, info);
    } else if (layer->IsVector()) {
        if (hooks.saveVector)
            hooks.saveVector(layer, element, &container, CDovidFileQVI::LayerVectorPrefix(n));
    } else if (layer->IsText()) {
        if (hooks.setTextProperty) hooks.setTextProperty(element, layer->Text().TB());
        CDovidBenchBlock timing(kBenchWriteLayer);
        ok = CDovidFileQVI::SaveLayerBinary(container, CDovidFileQVI::kBinTiles, bin, layer, info);
    } else if (layer->IsPen()) {
        TiXmlElement* pen = element.InsertEndChild(TiXmlElement("Pen"))->ToElement();
        if (hooks.savePen) hooks.savePen(layer, *pen);
    }
    return ok;
}

// Writes the printed description into the temporary of save.
bool WriteDescription(const std::string& text, CSafeSave& save)
{
    if (FailsAt(CDovidFileQVI::kSaveStepDescriptionWrite)) return false;
    CFileSeek file;
    bool ok = file.OpenWrite(save.Temp());
    ok = ok && file.Write(text.data(), int64_t(text.size()));
    file.Close();
    return ok && !file.WriteFailed();
}

} // namespace

bool CDovidFileQVI::Save(CDovidEngine* engine, const nstring& path, CQVISaveInfo* info)
{
    return Save(engine, path, ChangeFileExt(path, L".qvibin"), info);
}

bool CDovidFileQVI::WriteEntries(CDovidEngine* engine, CPackerEncode& container, std::string& description,
                                 TSaveStamps& stamps, CQVISaveInfo* info)
{
    // The stamps a successful save leaves in the document.
    const uint64_t now = SaveStampSeconds();
    stamps.createTime = engine->CreateTime() != 0 ? engine->CreateTime() : now;
    stamps.rev = engine->Rev() + 1;

    CQVIDocumentDesc desc;
    DescribeDocumentSettings(*engine, desc);
    desc.createTime = int32_t(std::min<uint64_t>(stamps.createTime, INT32_MAX));
    desc.hasUpdateTime = true;
    desc.updateTime = int32_t(std::min<uint64_t>(now, INT32_MAX));
    desc.rev = int32_t(std::min<uint64_t>(stamps.rev, INT32_MAX));

    // A thumbnail that cannot be drawn or stored leaves the document readable; only pixel entries count.
    AddThumbnail(engine, desc, container);
    AddProfiles(engine, desc, container);

    const int count = engine->LayerCount();
    desc.layers.resize(size_t(count));
    for (int n = 0; n < count; ++n)
        DescribeForSave(*engine->LayerAt(n), n, desc.layers[size_t(n)]);

    TiXmlDocument xml;
    WriteQVIDescription(desc, xml);
    TiXmlElement* root = xml.RootElement();
    const CQVIElementHooks& hooks = QVIElementHooks();
    if (TiXmlElement* guide = root->FirstChildElement("ComicGuide"); guide && hooks.saveComicGuide)
        hooks.saveComicGuide(engine->comicGuide, *guide);

    bool pixelsFailed = false;
    TiXmlElement* element = root->FirstChildElement("Layers")->FirstChildElement("Layer");
    for (int n = 0; n < count && element; ++n, element = element->NextSiblingElement("Layer")) {
        CallbackStep(info->callback, n, count);
        if (!SaveLayer(engine->LayerAt(n), n, *element, container, info)) pixelsFailed = true;
    }
    if (pixelsFailed) {
        info->Fail(CQVISaveInfo::kErrorLayerPixels);
        return false;
    }
    TiXmlPrinter printer;
    xml.Accept(&printer);
    description.assign(printer.CStr(), printer.Size());
    return true;
}

void CDovidFileQVI::ApplySaveStamps(CDovidEngine* engine, const TSaveStamps& stamps)
{
    engine->SetCreateTime(stamps.createTime);
    engine->SetRev(stamps.rev);
    engine->ClearLayerEdited();
    engine->CDovidCore::Save();
}

bool CDovidFileQVI::Save(CDovidEngine* engine, const nstring& path, const nstring& binPath,
                         CQVISaveInfo* info)
{
    if (engine == nullptr || info == nullptr) return false;
    std::lock_guard<CDrawMutex> documentLock(engine->DrawLock());

    // The companion: the caller's open container, or a temporary beside binPath.
    CSafeSave binSave;
    CPackerEncode ownContainer;
    CPackerEncode* container = info->container;
    if (container == nullptr) {
        if (FailsAt(kSaveStepCompanionCreate) || !binSave.Begin(binPath) ||
            !ownContainer.Open(binSave.Temp())) {
            info->Fail(CQVISaveInfo::kErrorContainerCreate);
            return false;
        }
        container = &ownContainer;
    }

    TSaveStamps stamps;
    std::string description;
    if (!WriteEntries(engine, *container, description, stamps, info)) return false;
    if (FailsAt(kSaveStepCompanionWrite)) {
        // The old companion stays; the temporary goes with binSave.
        info->Fail(CQVISaveInfo::kErrorLayerPixels);
        return false;
    }

    CSafeSave xmlSave;
    if (FailsAt(kSaveStepDescriptionCreate) || !xmlSave.Begin(path)) return false;
    const bool xmlWritten = WriteDescription(description, xmlSave);

    if (container == &ownContainer) {
        const bool closed = ownContainer.Save();
        if (!closed || !binSave.Sync(!FailsAt(kSaveStepCompanionSync))) {
            info->Fail(CQVISaveInfo::kErrorContainerWrite);
            return false;
        }
    }
    if (!xmlSave.Sync(xmlWritten && !FailsAt(kSaveStepDescriptionSync))) return false;

    // Both files are complete on storage: the companion replaces the old one first and is put back
    // should the description not follow.
    if (container == &ownContainer) {
        if (FailsAt(kSaveStepCompanionRename) || !binSave.Rename(true)) {
            binSave.Abort();
            info->Fail(CQVISaveInfo::kErrorContainerWrite);
            return false;
        }
    }
    if (FailsAt(kSaveStepDescriptionRename) || !xmlSave.Rename()) {
        xmlSave.Abort();
        binSave.Undo();
        return false;
    }
    binSave.Settle();
    ApplySaveStamps(engine, stamps);
    return true;
}

} // namespace vesk
