#include "engine/stroke/brush_preview.h"

#include "engine/base/dovid.h"
#include "engine/base/ui_draw.h"
#include "engine/brush/brush_resource.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/unified/material.h"
#include "engine/widget/color_palette.h"
#include "vesk/blend/blt8.h"
#include "vesk/core/tick.h"
#include "vesk/geometry/dirty_rect.h"
#include "vesk/raster/polygon_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace vesk {

namespace {

constexpr double kPi = std::numbers::pi;

bool Usable(const CBrushInfo* brush, const CImage32* out)
{
    return brush && out && out->Width() > 0 && out->Height() > 0;
}

void Composite(CImage32* dst, const CImage32* src, TBltType kernel)
{
    const CBltInfo<TBpp32> bi(kernel);
    dst->Blt(&bi, 0, 0, src);
}

// A unified brush that paints into the layer while mixing colours shows on stripes, where the mixing
// can be seen.
bool MixesOnLayer(const CBrushInfo* brush)
{
    if (!brush->IsUnified() || !brush->unified.DestLayer()) return false;
    for (const CBrushUnifiedStroke& s : brush->unified.strokes)
        if (s.Enabled() && !s.MixColorNone()) return true;
    return false;
}

} // namespace

bool CBrushPreview::IsEraser(const CBrushInfo* brush)
{
    if (!brush) return false;
    if (brush->IsEraser()) return true;
    if (brush->IsUnified()) return brush->unified.Eraser();
    return brush->unified.strokes[0].DrawColorTrans();
}

bool CBrushPreview::CheckerBG(const CBrushInfo* brush)
{
    if (!brush) return false;
    switch (brush->Type()) {
    case kBrushBlur:
    case kBrushFinger:
    case kBrushMix:
    case kBrushScatterMix:
    case kBrushLiquify:
        return true;
    default:
        return false;
    }
}

void CBrushPreview::CreatePreviewStroke(CStroke& stroke, int w, int h)
{
    const double amplitude = std::min(h / 4, w / 4);
    const double azimuth = RightHanded() ? kAzimuthRightHanded : kAzimuthLeftHanded;
    for (int i = -32; i <= 32; ++i) {
        const double t = (i + 32) / 64.0;
        CStylusParam pen(std::sin((1 - std::abs(i) / 32.0) * kPi / 2));
        pen.azimuth = azimuth;
        // The curve rises first on screen.
        CStrokePoint p((0.9 * t + 0.05) * w, h / 2 + std::sin(-2 * kPi * t) * amplitude, pen, 0);
        p.speed = t;
        stroke.Add(p);
    }
}

std::string CBrushPreview::DrawStroke(const CBrushInfo* brush, CStroke& stroke, CImage32* result,
                                      const CImage32* background, bool tip,
                                      std::vector<std::string>* debugLines)
{
    const int w = result->Width(), h = result->Height();
    CBrushInfo record(*brush);
    CBrushStroke drawn;
    drawn.SetInfo(&record);
    drawn.stroke = stroke;

    CDovidEngineParam param;
    CDovidEngine doc(param);
    doc.Initialize(w, h, kLayer32Bpp);
    doc.ResizeWorkBuffer();
    CDovidLayer* layer = doc.ActiveLayer();
    CDovidBrushDensity* density = doc.Density();
    if (!layer || !density || !density->Matches(w, h)) return std::string();
    CImageTile32& image = layer->Img32();
    CImageTile32 copy(w, h);
    if (background) {
        image.Set(*background);
        copy.Set(*background);
    }

    CDovidBrush engine;
    engine.SetCanvas(w, h, 150, 0, 1.0);
    engine.SetType(record.Type());
    engine.Set32(&doc, &image, &copy, nullptr, density);
    engine.SetSeed(NTick());
    if (tip) engine.SetUseDirection(false);
    engine.SetProgramPreview(true);

    CDovidBrushUpdateInfo info(record);
    if (CDovid::DarkMode()) {
        if (!record.TypeEdge()) {
            info.foreColor = CDovidUI::BrushColorFore();
            info.backColor = CDovidUI::BrushColorBG();
        }
        if (MixesOnLayer(&record)) info.foreColor = TBpp32::FromWord(0xFF404040);
    }
    if (!record.IsUnified()) {
        const CBrushUnifiedStroke& s0 = record.unified.strokes[0];
        if (s0.DrawColorTrans()) info.tmpEraser = true;
        if (s0.DrawColorSpec()) info.foreColor = s0.specColor;
    }
    engine.SetTmpEraser(info.tmpEraser);

    NRECT rect;
    CDirtyRect dirty(w, h, 128);
    engine.UpdateAll(&drawn, &info, &rect, &dirty);

    std::string error;
    if (record.IsProgram() && !drawn.stroke.points.empty()) {
        const CStrokePoint& last = drawn.stroke.points.back();
        engine.LastProgram(&drawn, &info, last.x, last.y, last.pressure);
        error = engine.ProgramError();
    }
    engine.SetProgramPreview(false);
    if (debugLines && engine.LuaSize() > 0) *debugLines = engine.Lua(0).debugLines;
    image.CopyTo(*result);
    engine.FreeLua();
    return error;
}

std::string CBrushPreview::StrokePicture(const CBrushInfo* brush, CImage32* result,
                                         const CImage32* background, int seed,
                                         std::vector<std::string>* debugLines)
{
    srand(unsigned(seed));
    const int w = result->Width(), h = result->Height();
    CBrushInfo record(*brush);
    if (record.Size() > h / 2) record.SetSizeTemp(h / 2);
    CStroke stroke;
    CreatePreviewStroke(stroke, w, h);
    if (record.strokePP.enabled) stroke.ApplyPostProcess(record.strokePP);
    CImage32 base(w, h);
    if (background) {
        base.Copy(*background);
    } else {
        base.Fill(TBpp32());
        DrawBG(&record, &base);
    }
    return DrawStroke(&record, stroke, result, &base, false, debugLines);
}

std::string CBrushPreview::TipPicture(const CBrushInfo* brush, CImage32* result, int seed,
                                      std::vector<std::string>* debugLines)
{
    srand(unsigned(seed));
    const int w = result->Width(), h = result->Height();
    CBrushInfo record(*brush);
    if (record.Size() > 0.85 * h) record.SetSizeTemp(0.85 * h);
    CStroke stroke;
    stroke.Add(CStrokePoint(w / 2.0, h / 2.0, 1.0));
    CImage32 base(w, h);
    base.Fill(TBpp32());
    DrawBG(&record, &base);
    return DrawStroke(&record, stroke, result, &base, true, debugLines);
}

std::string CBrushPreview::Draw(const CBrushInfo* brush, CImage32* out, int seed)
{
    return Draw(brush, out, seed, nullptr);
}

std::string CBrushPreview::Draw(const CBrushInfo* brush, CImage32* out, int seed,
                                std::vector<std::string>* debugLines)
{
    if (!Usable(brush, out)) return std::string();
    CImage32 tile(out->Width(), out->Height());
    const std::string error = StrokePicture(brush, &tile, nullptr, seed, debugLines);
    Merge(brush, out, &tile);
    return error;
}

std::string CBrushPreview::Draw(const CBrushInfo* brush, CImage32* out, const CImage32* background, int seed)
{
    if (!Usable(brush, out) || !background) return std::string();
    CImage32 tile(out->Width(), out->Height());
    const std::string error = StrokePicture(brush, &tile, nullptr, seed, nullptr);
    out->Copy(*background);
    Composite(out, &tile, kBltNormalDA);
    return error;
}

std::string CBrushPreview::DrawStrokeOnly(const CBrushInfo* brush, CImage32* out, int seed)
{
    return DrawStrokeOnly(brush, out, nullptr, seed);
}

std::string CBrushPreview::DrawStrokeOnly(const CBrushInfo* brush, CImage32* out, const CImage32* background,
                                          int seed)
{
    if (!Usable(brush, out)) return std::string();
    CImage32 tile(out->Width(), out->Height());
    const std::string error = StrokePicture(brush, &tile, background, seed, nullptr);
    out->Fill(TBpp32());
    Composite(out, &tile, kBltAddDA);
    return error;
}

std::string CBrushPreview::DrawForList(const CBrushInfo* brush, CImage32* out, int seed)
{
    if (!Usable(brush, out)) return std::string();
    CBrushInfo record(*brush);
    CDovidBrushResource resource;
    const bool loaded = resource.LoadBrushFiles2(&record);
    record.Activate(TBpp32::FromWord(0xFF000000), TBpp32::FromWord(0xFFFFFFFF));
    const std::string error = DrawStrokeOnly(&record, out, seed);
    record.Deactivate();
    if (!loaded) {
        out->Fill(2, 2, 10, 10, TBpp32::FromWord(0xFF000000));
        out->Fill(4, 4, 6, 6, TBpp32::FromWord(0xFFFFFFFF));
    }
    return error;
}

std::string CBrushPreview::DrawForListFast(const CBrushInfo* brush, CImage32* out, int seed)
{
    return DrawStrokeOnly(brush, out, seed);
}

std::string CBrushPreview::DrawTip(const CBrushInfo* brush, CImage32* out, int seed)
{
    return DrawTip(brush, out, seed, nullptr);
}

std::string CBrushPreview::DrawTip(const CBrushInfo* brush, CImage32* out, int seed,
                                   std::vector<std::string>* debugLines)
{
    if (!Usable(brush, out)) return std::string();
    CImage32 tile(out->Width(), out->Height());
    const std::string error = TipPicture(brush, &tile, seed, debugLines);
    Merge(brush, out, &tile);
    return error;
}

std::string CBrushPreview::DrawUnifiedStroke(const CBrushInfo* brush, CImage32* out, int layer, int seed)
{
    if (!Usable(brush, out) || layer < 0 || layer > 2) return std::string();
    CBrushInfo record(*brush);
    for (int k = 0; k < 3; ++k) {
        CBrushUnifiedStroke& s = record.unified.strokes[k];
        s.SetMerge(CBrushUnifiedStroke::kMergeNormal);
        s.SetEnabled(k == layer);
    }
    record.alpha = 1.0;
    return Draw(&record, out, seed);
}

void CBrushPreview::DrawUnifiedTip(const CBrushInfo* brush, CImage32* out, int layer, int tip, TBpp32 colour)
{
    if (!Usable(brush, out) || layer < 0 || layer > 2) return;
    const CBrushUnifiedStroke& s = brush->unified.strokes[layer];
    if (tip < 0 || size_t(tip) >= s.tips.size()) return;
    const CBrushUnifiedTip& t = s.tips[size_t(tip)];
    const int w = out->Width(), h = out->Height();
    const double r = std::min(w, h) / 2.0;
    if (t.TypeCircle()) {
        out->FillCircle(w / 2, h / 2, 0.85 * r, colour, 255, true);
    } else if (t.TypeEmpty()) {
        out->FillChecker(TBpp32::FromWord(0xFFD0D0D0), TBpp32::FromWord(0xFFE8E8E8),
                         CDovid::MagShift(8, scale));
    } else if (t.TypeBmp()) {
        const CStrokeMaterialMulti* set = s.Material();
        const CStrokeMaterial* m = set ? set->Slot(tip) : nullptr;
        if (!m) return;
        // The largest reduced level that fits; level 0 (the image itself) is never shown.
        const CImage8* image = nullptr;
        for (int level = 1; level <= CStrokeMaterial::LevelNum && !image; ++level) {
            const CImage8* d = m->DensityLevel(level);
            if (d && d->Width() <= w && d->Height() <= h) image = d;
        }
        if (!image) return;
        CBltInfo<TBpp32> bi(kBltNormal);
        bi.color = colour;
        const int x0 = (w - image->Width()) / 2, y0 = (h - image->Height()) / 2;
        const CPixelLock<CImage32> lock(out);
        for (int y = 0; y < image->Height(); ++y)
            CBlt8::Normal(&bi, out->PixelAddressNC(x0, y0 + y), image->PixelAddress(0, y), image->Width());
    } else if (t.TypePath()) {
        // The outline is centred on 0 in the unit square.
        CBezierPath path = t.path.BezierPath();
        path.Mul(1.7 * r, 1.7 * r);
        path.Move(w / 2, h / 2);
        std::vector<std::vector<CVector2<double>>> lists;
        path.ExportVertex(lists);
        CPolygonInfo info;
        info.rule = t.path.Rule();
        info.aa = 1;
        FillPolygons(&info, out, lists, colour, uint8_t(255));
    }
}

void CBrushPreview::DrawBG(const CBrushInfo* brush, CImage32* image) const
{
    if (!brush || !image) return;
    const TBpp32 bg = BG();
    if (bg.Word() != 0) {
        image->Fill(bg);
    } else {
        if (IsEraser(brush)) image->Fill(TBpp32::FromWord(0xFFB0B0B0));
        if (CheckerBG(brush)) {
            if (brush->IsLiquify())
                image->FillChecker(TBpp32::FromWord(0xFFFFFFFF), TBpp32::FromWord(0xFFA0A0A0),
                                   8 * CDovid::MagShift(4, scale));
            else
                image->FillChecker(TBpp32::FromWord(0xFFFFFFFF), TBpp32::FromWord(0xFF404040),
                                   CDovid::MagShift(4, scale));
        }
    }
    if (MixesOnLayer(brush)) DrawUnifiedChecker(image);
}

void CBrushPreview::DrawUnifiedChecker(CImage32* image)
{
    if (!image) return;
    for (int x = 0; x < image->Width(); x += 2)
        image->Fill(x, 0, 2, image->Height(), TBpp32::FromWord((x / 2) % 2 == 0 ? 0xFF808080 : 0xFFFFFFFF));
}

void CBrushPreview::Merge(const CBrushInfo* brush, CImage32* out, const CImage32* tile) const
{
    if (!out || !tile) return;
    out->FillChecker(CDovidUI::Checker0(), CDovidUI::Checker1(), CDovid::MagShift(8, scale));
    Composite(out, tile, kBltNormalDA);
    DrawDrawColor(brush, out, 0);
}

void CBrushPreview::DrawDrawColor(const CBrushInfo* brush, CImage32* out, int layer) const
{
    if (!brush || !out || brush->IsUnified() || layer < 0 || layer > 2) return;
    const CBrushUnifiedStroke& s = brush->unified.strokes[layer];
    if (!s.DrawColorTrans() && !s.DrawColorSpec()) return;
    const int side = CDovid::MagInt(14, scale), at = CDovid::MagInt(4, scale);
    CImage32 swatch(side, side);
    const CBltInfo<TBpp32> bi(kBltNormalDA);
    if (s.DrawColorTrans()) {
        CColorPalette::DrawChecker(&swatch, scale);
        out->Blt(&bi, at, at, &swatch);
    }
    if (s.DrawColorSpec()) {
        CColorPalette::DrawColor(&swatch, s.specColor, scale);
        out->Blt(&bi, at, at, &swatch);
    }
}

} // namespace vesk
