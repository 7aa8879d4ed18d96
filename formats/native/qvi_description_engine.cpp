/*
 * Copies document and layer state into the plain description records, and copies document settings
 * from a record back into an engine. The has flags steer the way back: a group whose flag is false
 * leaves the engine's current values alone, while rulers and guides are replaced regardless.
 * Layers go one way only here, from the engine's layer into its record.
 */
#include "formats/native/qvi_description_engine.h"

#include <algorithm>
#include <cstdint>

#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_cms.h"
#include "engine/layer/layer.h"
#include "formats/native/qvi_file.h"

namespace vesk {

void QVIThumbnailSize(int width, int height, int32_t& thumbWidth, int32_t& thumbHeight)
{
    constexpr int64_t kBox = 256;
    if (width <= 0 || height <= 0) {
        thumbWidth = thumbHeight = 0;
        return;
    }
    if (width >= height) {
        thumbWidth = int32_t(kBox);
        // The 64-bit box constant widens the product before the division, so a large side cannot
        // overflow. A 1920 x 1080 document gives 256 * 1080 / 1920 = 144, hence 256 x 144.
        thumbHeight = int32_t(kBox * height / width);
    } else {
        thumbHeight = int32_t(kBox);
        thumbWidth = int32_t(kBox * width / height);
    }
}

// Fills the record in place without resetting it, so hasICC and hasAnimation keep their earlier
// values when the engine lacks that part; start from a fresh record. The update time and its flag
// are not set here.
void DescribeDocumentSettings(const CDovidEngine& engine, CQVIDocumentDesc& d)
{
    d.width = engine.Width();
    d.height = engine.Height();
    d.dpi = engine.Dpi();
    d.checkerBG = engine.CheckerBG();
    d.checkerDark = engine.CheckerDark();
    const TBpp32 bg = engine.BackgroundColor();
    d.bgR = bg.r, d.bgG = bg.g, d.bgB = bg.b;
    d.hasBgR = d.hasBgG = d.hasBgB = true;
    d.hasChannel16 = true;
    d.channel16 = engine.LC16();
    d.hasCreateTime = true;
    // Clamped before narrowing: 3000000000 is stored as 2147483647 instead of turning negative.
    d.createTime = int32_t(std::min<uint64_t>(engine.CreateTime(), INT32_MAX));
    d.rev = int32_t(std::min<uint64_t>(engine.Rev(), INT32_MAX));
    d.hasThumb = true;
    QVIThumbnailSize(d.width, d.height, d.thumbWidth, d.thumbHeight);
    d.snaps = engine.snaps;
    d.guides = engine.guides;
    if (const CDovidEngineCMS* cms = engine.CMS()) {
        d.hasICC = true;
        d.iccEnabled = cms->Enabled();
        d.iccCmykView = cms->CMYKSoftProof();
        d.iccBlackPoint = cms->BlackPoint();
        d.iccIntent = cms->Intent();
    }
    d.hasComicGuide = engine.comicGuide.inUse;
    if (const CDovidEngineAnimation* anim = engine.Animation()) {
        d.hasAnimation = true;
        d.animEnabled = anim->Enabled();
        d.animShowNextPrev = anim->ShowOnion();
        d.animShowNextPrevLoop = anim->LoopOnion();
        d.animBaseLayer = anim->FirstFrameAlways();
        d.animFps = anim->Fps();
    }
    d.hasLayers = true;
    d.active = engine.LayerCount() > 0 ? engine.ActiveIndex() : -1;
}

void DescribeLayer(const CDovidLayer& layer, int n, CQVILayerDesc& d)
{
    // The reset keeps a reused record from carrying over another layer's text offsets or vector
    // count.
    d = CQVILayerDesc();
    d.prop = layer.Prop();
    d.width = layer.Width();
    d.height = layer.Height();
    d.binType = CDovidFileQVI::kBinTiles;
    d.bin = CDovidFileQVI::LayerImageEntry(n);
    if (layer.IsVector()) d.vectorCount = layer.Vector().Count();
    if (layer.IsText()) {
        d.textOfsX = layer.Text().OfsX();
        d.textOfsY = layer.Text().OfsY();
    }
}

void ApplyDocumentSettings(const CQVIDocumentDesc& d, CDovidEngine& engine)
{
    engine.SetDpi(d.dpi);
    engine.SetCheckerBG(d.checkerBG);
    engine.SetCheckerDark(d.checkerDark);
    // Starting from the current colour lets an absent channel keep the engine's value.
    TBpp32 bg = engine.BackgroundColor();
    if (d.hasBgR) bg.r = d.bgR;
    if (d.hasBgG) bg.g = d.bgG;
    if (d.hasBgB) bg.b = d.bgB;
    engine.SetBackgroundColor(bg);
    if (d.hasChannel16) engine.SetLC(d.channel16 ? kLayerChannel16 : kLayerChannel8);
    // A negative time would become a huge value in the unsigned cast, so it is raised to 0 first.
    if (d.hasCreateTime) engine.SetCreateTime(uint64_t(std::max<int32_t>(d.createTime, 0)));
    // The revision depends on the update time's flag, having none of its own.
    if (d.hasUpdateTime) engine.SetRev(uint64_t(std::max(d.rev, 0)));
    engine.snaps = d.snaps;
    engine.guides = d.guides;
    if (CDovidEngineCMS* cms = engine.CMS(); cms && d.hasICC) {
        cms->SetEnabled(d.iccEnabled);
        cms->SetCMYKSoftProof(d.iccCmykView);
        cms->SetBlackPoint(d.iccBlackPoint);
        // The range check precedes the enum cast; -1 or 4 leaves the engine's intent unchanged.
        if (d.iccIntent >= 0 && d.iccIntent <= 3) cms->SetIntent(CDovidEngineCMS::IntentType(d.iccIntent));
    }
    // Only ever switches the guide on; a false flag does not clear one already in use.
    if (d.hasComicGuide) engine.comicGuide.inUse = true;
    if (CDovidEngineAnimation* anim = engine.Animation(); anim && d.hasAnimation) {
        anim->SetEnabled(d.animEnabled);
        anim->SetShowOnion(d.animShowNextPrev);
        anim->SetLoopOnion(d.animShowNextPrevLoop);
        anim->SetFirstFrameAlways(d.animBaseLayer);
        anim->SetFps(d.animFps);
    }
}

} // namespace vesk
