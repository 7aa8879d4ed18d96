/*
 * Edits one stroke layer of a unified brush, and one tip of that layer, on five tabbed pages. A
 * table ties most controls to their record fields: getBrushUnified runs through it to load the
 * controls, and store runs through it to write them back. Combos and check boxes are applied at
 * once, while slider changes are marked pending and written on release, by the timer, or before an
 * action that changes the tip or its record. Structural changes go straight into the brush and
 * then reload the page. The layer is looked up through the open editor rather than kept as a
 * pointer.
 */
#include "app/brush_editor/widget_brush_edit_stroke.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/brush/brush_picture_say.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush_editor/brush_pickers.h"
#include "app/brush_editor/dialog_brush_edit.h"
#include "app/brush_editor/dialog_path_edit.h"
#include "app/brush_editor/widget_brush_edit_pp.h"
#include "app/brush_editor/widget_brush_edit_stroke_pages.h"
#include "app/brush_editor/widget_brush_edit_stroke_widgets.h"
#include "app/colour/colour_swatches.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/main_services.h"
#include "app/widgets/small_widgets.h"
#include "engine/brush/brush_info.h"
#include "engine/brush/brush_resource.h"
#include "engine/brush/brush_resource_pictures.h"
#include "engine/document/dovid_control.h"
#include "vesk/core/wait_cursor.h"

using vesk::CBrushUnifiedStroke;
using vesk::CBrushUnifiedTip;
using Editor = WidgetBrushEditStroke;

namespace {

// A row of the binding table. field reads the record, put writes it; load turns the field into a control
// position, write turns a position into the value stored; caption is the text beside the control.
struct TBinding
{
    Editor::TBindingInfo info;
    QWidget* (*control)(const Editor&);
    QLabel* (*label)(const Editor&);
    // Both accessors are given the layer and the tip and use one of them. They are null in the
    // texture file row alone, which the loops over the table handle before they would call them.
    double (*field)(const CBrushUnifiedStroke&, const CBrushUnifiedTip&);
    void (*put)(CBrushUnifiedStroke&, CBrushUnifiedTip&, double);
    int (*load)(double, const Editor&);
    double (*write)(int, const Editor&);
    // Null for controls without a text beside them. The caption gets the value as well as the
    // position, because an interval is written from its value.
    QString (*caption)(double, int);
};

int Same(double v, const Editor&)
{
    return int(std::trunc(v));
}
double Index(int pos, const Editor&)
{
    return pos;
}
// The cut is visible with values such as 0.29, whose product with 100 lies just below 29 and gives
// 28. Value makes up for this by returning the loaded number while the slider stays where the load
// put it.
int Hundredths(double v, const Editor&)
{
    return int(std::trunc(v * 100));
}
double Percent(int pos, const Editor&)
{
    return pos / 100.0;
}

QString Plain(double, int pos)
{
    return QString::number(pos);
}
QString Percents(double, int pos)
{
    return QString::number(pos) + QStringLiteral(" %");
}
// Positive numbers get a plus sign: 5 shows as +5, while 0 and -5 stay as they are.
QString Signed(double, int pos)
{
    return pos > 0 ? QStringLiteral("+") + QString::number(pos) : QString::number(pos);
}

// The mapping between value and position depends on the length of the slider, so IntervalWrite has
// to use the same maximum for the two to be inverses.
int IntervalLoad(double v, const Editor& e)
{
    return int(std::trunc(e.basic->mapperInterval.GetPos(v, e.basic->sliderInterval->maximum())));
}
double IntervalWrite(int pos, const Editor& e)
{
    return e.basic->mapperInterval.GetValue(pos, e.basic->sliderInterval->maximum());
}
QString IntervalText(double v, int)
{
    return Editor::IntervalCaption(v);
}

// The combo has its own order of blend modes, so position and enum value are converted in both
// directions, with the same flag each time.
int BlendLoad(double v, const Editor&)
{
    return vesk::CBrushInfo::Blend2IndexKV(vesk::TBlendMode(int(v)), false);
}
double BlendWrite(int pos, const Editor&)
{
    return int(vesk::CBrushInfo::Index2BlendKV(pos, false));
}

// Values other than the four named ones show the first entry.
int DrawColorLoad(double v, const Editor&)
{
    const int c = int(v);
    return c == CBrushUnifiedTip::kColorGrad   ? 4
           : c == CBrushUnifiedTip::kColorMat  ? 3
           : c == CBrushUnifiedTip::kColorSpec ? 2
           : c == CBrushUnifiedTip::kColorBG   ? 1
                                               : 0;
}
// A position outside 1 to 4, including the -1 of a combo without a selection, is stored as 0.
double DrawColorWrite(int pos, const Editor&)
{
    return pos == 1 || pos == 2 || pos == 3 || pos == 4 ? pos : 0;
}

// Tip kinds in combo order: circle, image, path, nothing.
constexpr CBrushUnifiedTip::TType kTipTypes[] = {CBrushUnifiedTip::kTypeCircle, CBrushUnifiedTip::kTypeBmp,
                                                 CBrushUnifiedTip::kTypePath, CBrushUnifiedTip::kTypeEmpty};
// A type that is not in the list shows as the last entry, nothing.
int TipTypeLoad(double v, const Editor&)
{
    for (int i = 0; i < 4; ++i)
        if (kTipTypes[i] == int(v)) return i;
    return 3;
}
double TipTypeWrite(int pos, const Editor&)
{
    // The same fallback in the other direction: no selection is written as the empty type.
    return pos >= 0 && pos < 4 ? kTipTypes[pos] : CBrushUnifiedTip::kTypeEmpty;
}

// Hardness 1 to 4 covers the slider's 0 to 100: 2.5 gives (2.5 - 1) / 3 * 100 = 50, and
// HardnessWrite turns 50 back into 0.5 * 3 + 1 = 2.5. Both sides clamp, so an outlying record
// cannot leave the range.
int HardnessLoad(double h, const Editor&)
{
    return std::clamp(int(std::trunc((h - 1) / 3 * 100)), 0, 100);
}
double HardnessWrite(int pos, const Editor&)
{
    return std::clamp(pos / 100.0 * 3 + 1, 1.0, 4.0);
}

int TargetLoad(double v, const Editor&)
{
    return int(v) == CBrushUnifiedStroke::kTextureTargetStroke ? 1 : 0;
}

// The field of the stroke layer (S) or of its current tip (T) as a double.
#define KV_S(expr)                                                                                           \
    [](const CBrushUnifiedStroke& s, const CBrushUnifiedTip&) -> double { return double(s.expr); },          \
        [](CBrushUnifiedStroke& s, CBrushUnifiedTip&, double v) { s.expr = decltype(s.expr)(v); }
// Like KV_S, this expands to two initialisers, the reader and the writer, so a table row has one
// argument here for two fields. The writer casts to the declared type of the field, which cuts off
// fractions when that type is an integer.
#define KV_T(expr)                                                                                           \
    [](const CBrushUnifiedStroke&, const CBrushUnifiedTip& t) -> double { return double(t.expr); },          \
        [](CBrushUnifiedStroke&, CBrushUnifiedTip& t, double v) { t.expr = decltype(t.expr)(v); }
// The lambda finds the control through the editor passed in, so a single constant table serves
// every editor instance.
#define KV_C(page, member) [](const Editor& e) -> QWidget* { return e.page->member; }
#define KV_L(page, member) [](const Editor& e) -> QLabel* { return e.page->member; }
#define KV_NOLABEL [](const Editor&) -> QLabel* { return nullptr; }
// Fills the first two fields of a row, info and control. The member's own name is turned into text
// for the info, so renaming a control renames its binding too. The kind must match the real class
// of the control, because the code casts by it without a check.
#define KV_ROW(id, page, member, kind, tip)                                                                  \
    {Editor::kBind##id, #member, Editor::kind, tip}, KV_C(page, member)

// The rows must stand in the order of the TBind ids, since Row uses an id directly as an index. A
// new binding needs its row at the same place as its id. The last field of the info tells tip rows
// from layer rows, and store skips tip rows for a layer without tips.
const TBinding kBindings[] = {
    {KV_ROW(Draw, basic, comboDraw, kCombo, false), KV_NOLABEL, KV_S(draw), Same, Index, nullptr},
    {KV_ROW(Merge, basic, comboMerge, kCombo, false), KV_NOLABEL, KV_S(merge), Same, Index, nullptr},
    {KV_ROW(Blend, basic, comboBlend, kCombo, false), KV_NOLABEL, KV_S(blend), BlendLoad, BlendWrite,
     nullptr},
    {KV_ROW(AA, basic, comboAA, kCombo, false), KV_NOLABEL, KV_S(aa), Same, Index, nullptr},
    {KV_ROW(AASoftness, basic, sliderAASoftness, kSlider, false), KV_L(basic, valueAASoftness),
     KV_S(aaSoftness), Same, Index, Plain},
    {KV_ROW(Darker, basic, checkDarker, kCheck, false), KV_NOLABEL, KV_S(prioritizeAA), Same, Index, nullptr},
    {KV_ROW(Interval, basic, sliderInterval, kSlider, false), KV_L(basic, valueInterval), KV_S(interval),
     IntervalLoad, IntervalWrite, IntervalText},
    {KV_ROW(SizeMul, strokePage, sliderSizeMul, kSlider, false), KV_L(strokePage, valueSizeMul),
     KV_S(sizeMul), Hundredths, Percent, Percents},
    {KV_ROW(Opacity, strokePage, sliderOpacity, kSlider, false), KV_L(strokePage, valueOpacity),
     KV_S(opacity), Hundredths, Percent, Percents},
    {KV_ROW(OpacityAdjust, strokePage, checkOpacityAdjust, kCheck, false), KV_NOLABEL,
     KV_S(opacityByInterval), Same, Index, nullptr},
    {KV_ROW(Mix, strokePage, comboMix, kCombo, false), KV_NOLABEL, KV_S(mixColor), Same, Index, nullptr},
    {KV_ROW(DrawColor, strokePage, comboDrawColor, kCombo, false), KV_NOLABEL, KV_S(drawColor), DrawColorLoad,
     DrawColorWrite, nullptr},
    {KV_ROW(StrokeColorOfsCS, strokePage, comboStrokeColorOfsCS, kCombo, false), KV_NOLABEL,
     KV_S(colorOfs.space), Same, Index, nullptr},
    {KV_ROW(StrokeColorOfsHue, strokePage, sliderStrokeColorOfsHue, kSlider, false),
     KV_L(strokePage, valueStrokeColorOfsHue), KV_S(colorOfs.hue), Same, Index, Signed},
    {KV_ROW(StrokeColorOfsSat, strokePage, sliderStrokeColorOfsSat, kSlider, false),
     KV_L(strokePage, valueStrokeColorOfsSat), KV_S(colorOfs.sat), Same, Index, Signed},
    {KV_ROW(StrokeColorOfsLight, strokePage, sliderStrokeColorOfsLight, kSlider, false),
     KV_L(strokePage, valueStrokeColorOfsLight), KV_S(colorOfs.light), Same, Index, Signed},
    {KV_ROW(StrokeColorJitterCS, strokePage, comboStrokeColorJitterCS, kCombo, false), KV_NOLABEL,
     KV_S(colorJitter.space), Same, Index, nullptr},
    {KV_ROW(StrokeColorJitterHue, strokePage, sliderStrokeColorJitterHue, kSlider, false),
     KV_L(strokePage, valueStrokeColorJitterHue), KV_S(colorJitter.hue), Same, Index, Percents},
    {KV_ROW(StrokeColorJitterSat, strokePage, sliderStrokeColorJitterSat, kSlider, false),
     KV_L(strokePage, valueStrokeColorJitterSat), KV_S(colorJitter.sat), Same, Index, Percents},
    {KV_ROW(StrokeColorJitterLight, strokePage, sliderStrokeColorJitterLight, kSlider, false),
     KV_L(strokePage, valueStrokeColorJitterLight), KV_S(colorJitter.light), Same, Index, Percents},
    {KV_ROW(StrokeColorJitterAlpha, strokePage, sliderStrokeColorJitterAlpha, kSlider, false),
     KV_L(strokePage, valueStrokeColorJitterAlpha), KV_S(colorJitter.alpha), Same, Index, Percents},
    {KV_ROW(WcMix, strokePage, sliderWcMix, kSlider, false), KV_L(strokePage, valueWcMix), KV_S(wcMix), Same,
     Index, Plain},
    {KV_ROW(WcWater, strokePage, sliderWcWater, kSlider, false), KV_L(strokePage, valueWcWater),
     KV_S(wcWater), Same, Index, Plain},
    {KV_ROW(WcExt, strokePage, sliderWcExt, kSlider, false), KV_L(strokePage, valueWcExt), KV_S(wcExt), Same,
     Index, Plain},
    {KV_ROW(OfsX, strokePage, sliderOfsX, kSlider, false), KV_L(strokePage, valueOfsX), KV_S(ofsXPer), Same,
     Index, Percents},
    {KV_ROW(OfsY, strokePage, sliderOfsY, kSlider, false), KV_L(strokePage, valueOfsY), KV_S(ofsYPer), Same,
     Index, Percents},
    {KV_ROW(TipSelectIndex, tip, comboTipSelectIndex, kCombo, false), KV_NOLABEL, KV_S(tipIndex), Same, Index,
     nullptr},
    {KV_ROW(TipSelectOrder, tip, comboTipSelectOrder, kCombo, false), KV_NOLABEL, KV_S(tipOrder), Same, Index,
     nullptr},
    {KV_ROW(TipDrawCount, tip, comboTipDrawCount, kCombo, false), KV_NOLABEL, KV_S(tipDrawCount), Same, Index,
     nullptr},
    {KV_ROW(TipType, tip, comboTipType, kCombo, true), KV_NOLABEL, KV_T(type), TipTypeLoad, TipTypeWrite,
     nullptr},
    {KV_ROW(TipColorStroke, tip, checkTipColorStroke, kCheck, true), KV_NOLABEL, KV_T(drawColorStroke), Same,
     Index, nullptr},
    {KV_ROW(TipColor, tip, comboTipColor, kCombo, true), KV_NOLABEL, KV_T(drawColor), Same, Index, nullptr},
    {KV_ROW(TipOpacity, tip, sliderTipOpacity, kSlider, true), KV_L(tip, valueTipOpacity), KV_T(opacity),
     Same, Index, Percents},
    {KV_ROW(TipJitterCS, tip, comboTipJitterCS, kCombo, true), KV_NOLABEL, KV_T(colorJitter.space), Same,
     Index, nullptr},
    {KV_ROW(TipJitterHue, tip, sliderTipJitterHue, kSlider, true), KV_L(tip, valueTipJitterHue),
     KV_T(colorJitter.hue), Same, Index, Percents},
    {KV_ROW(TipJitterSat, tip, sliderTipJitterSat, kSlider, true), KV_L(tip, valueTipJitterSat),
     KV_T(colorJitter.sat), Same, Index, Percents},
    {KV_ROW(TipJitterLight, tip, sliderTipJitterLight, kSlider, true), KV_L(tip, valueTipJitterLight),
     KV_T(colorJitter.light), Same, Index, Percents},
    {KV_ROW(TipJitterAlpha, tip, sliderTipJitterAlpha, kSlider, true), KV_L(tip, valueTipJitterAlpha),
     KV_T(colorJitter.alpha), Same, Index, Percents},
    {KV_ROW(TipRotType, tip, comboTipRotType, kCombo, true), KV_NOLABEL, KV_T(rotType), Same, Index, nullptr},
    {KV_ROW(TipRotDeg, tip, sliderTipRotDeg, kSlider, true), KV_NOLABEL, KV_T(rotDeg), Same, Index, nullptr},
    {KV_ROW(TipRotRandom, tip, sliderTipRotRandom, kSlider, true), KV_L(tip, valueTipRotRandom),
     KV_T(rotRandomPer), Same, Index, Percents},
    {KV_ROW(TipStrokeRotRandom, tip, sliderTipStrokeRotRandom, kSlider, true),
     KV_L(tip, valueTipStrokeRotRandom), KV_T(rotStrokeRandomPer), Same, Index, Percents},
    {KV_ROW(TipMul, tip, sliderTipMul, kSlider, true), KV_L(tip, valueTipMul), KV_T(mul), Same, Index,
     Percents},
    {KV_ROW(TipTransformX, tip, sliderTipTransformX, kSlider, true), KV_L(tip, valueTipTransformX),
     KV_T(transformX), Same, Index, Percents},
    {KV_ROW(TipTransformY, tip, sliderTipTransformY, kSlider, true), KV_L(tip, valueTipTransformY),
     KV_T(transformY), Same, Index, Percents},
    {KV_ROW(TipWeight, tip, sliderTipWeight, kSlider, true), KV_L(tip, valueTipWeight), KV_T(weight), Same,
     Index, Plain},
    {KV_ROW(TipSoftEdge, tip, checkTipSoftEdge, kCheck, true), KV_NOLABEL, KV_T(softEdge), Same, Index,
     nullptr},
    {KV_ROW(TipSoftEdgeHardness, tip, sliderTipSoftEdgeHardness, kSlider, true),
     KV_L(tip, valueTipSoftEdgeHardness), KV_T(softEdgeHardness), HardnessLoad, HardnessWrite, Percents},
    {KV_ROW(ScatterEnabled, scatter, checkScatterEnabled, kCheck, false), KV_NOLABEL, KV_S(scatter), Same,
     Index, nullptr},
    {KV_ROW(ScatterStrong, scatter, sliderScatterStrong, kSlider, false), KV_L(scatter, valueScatterStrong),
     KV_S(scatterTimes), Same, Index, Plain},
    {KV_ROW(ScatterSize, scatter, sliderScatterSize, kSlider, false), KV_L(scatter, valueScatterSize),
     KV_S(scatterSizePer), Same, Index, Percents},
    {KV_ROW(ScatterRandom, scatter, sliderScatterRandom, kSlider, false), KV_L(scatter, valueScatterRandom),
     KV_S(scatterRandomPer), Same, Index, Plain},
    {KV_ROW(ScatterSpread, scatter, sliderScatterSpread, kSlider, false), KV_L(scatter, valueScatterSpread),
     KV_S(scatterSpread), Hundredths, Percent, Percents},
    {KV_ROW(ScatterPoint, scatter, checkScatterPoint, kCheck, false), KV_NOLABEL, KV_S(scatterPoint), Same,
     Index, nullptr},
    {KV_ROW(ScatterPointRange, scatter, sliderScatterPointRange, kSlider, false),
     KV_L(scatter, valueScatterPointRange), KV_S(scatterPointDensityPer), Same, Index, Percents},
    {KV_ROW(TextureEnabled, texturePage, texture->checkTextureEnabled, kCheck, false), KV_NOLABEL,
     KV_S(textureEnabled), Same, Index, nullptr},
    // The file name is text: the load and write of this row are the editor's own (see getBrushUnified).
    {KV_ROW(TextureFile, texturePage, texture->comboTextureFile, kCombo, false), KV_NOLABEL, nullptr, nullptr,
     nullptr, nullptr, nullptr},
    {KV_ROW(TextureTarget, texturePage, texture->comboTextureTarget, kCombo, false), KV_NOLABEL,
     KV_S(textureTarget), TargetLoad, Index, nullptr},
    {KV_ROW(TextureOp, texturePage, texture->comboTextureOp, kCombo, false), KV_NOLABEL, KV_S(textureOp),
     Same, Index, nullptr},
    {KV_ROW(TextureEffect, texturePage, texture->sliderTextureEffect, kSlider, false),
     KV_L(texturePage, texture->valueTextureEffect), KV_S(textureEffect), Hundredths, Percent, Percents},
    {KV_ROW(TextureSizeMul, texturePage, texture->sliderTextureSizeMul, kSlider, false),
     KV_L(texturePage, texture->valueTextureSizeMul), KV_S(textureSizeMul), Hundredths, Percent, Percents},
    {KV_ROW(TextureBright, texturePage, texture->sliderTextureBright, kSlider, false),
     KV_L(texturePage, texture->valueTextureBright), KV_S(textureBrightness), Same, Index, Signed},
    {KV_ROW(TextureContrast, texturePage, texture->sliderTextureContrast, kSlider, false),
     KV_L(texturePage, texture->valueTextureContrast), KV_S(textureContrast), Same, Index, Signed},
    {KV_ROW(TextureInvert, texturePage, texture->checkTextureInvert, kCheck, false), KV_NOLABEL,
     KV_S(textureInvert), Same, Index, nullptr},
    {KV_ROW(TextureInvertErasing, texturePage, texture->checkTextureInvertErasing, kCheck, false), KV_NOLABEL,
     KV_S(textureInvertErasing), Same, Index, nullptr},
    {KV_ROW(TextureRandomOfs, texturePage, texture->checkTextureRandomOfs, kCheck, false), KV_NOLABEL,
     KV_S(textureRandomOfs), Same, Index, nullptr},
};
// This catches a missing or surplus row at compile time; two rows that have changed places are
// caught by Bindings at run time.
static_assert(std::size(kBindings) == Editor::kBindCount);

#undef KV_S
#undef KV_T
#undef KV_C
#undef KV_L
#undef KV_NOLABEL
#undef KV_ROW

// No range check here; the functions that accept an id from outside test it first.
const TBinding& Row(Editor::TBind id)
{
    return kBindings[id];
}

// Looked up anew at each use, because the editor may be gone or hold a different brush. Null means
// there is nothing to edit.
vesk::CBrushInfo* EditedBrush()
{
    DialogBrushEdit* d = GetBrushEdit();
    return d ? d->BrushInfo() : nullptr;
}

} // namespace

const std::vector<Editor::TBindingInfo>& WidgetBrushEditStroke::Bindings()
{
    // Built on the first call and then shared; a table out of order ends the program there.
    static const std::vector<TBindingInfo> rows = [] {
        std::vector<TBindingInfo> out;
        for (size_t i = 0; i < std::size(kBindings); ++i) {
            // The table is indexed by its ids.
            if (kBindings[i].info.id != TBind(i)) std::abort();
            out.push_back(kBindings[i].info);
        }
        return out;
    }();
    return rows;
}

// Null for an id out of range.
QWidget* WidgetBrushEditStroke::BindingControl(TBind id) const
{
    return id >= 0 && id < kBindCount ? Row(id).control(*this) : nullptr;
}

QLabel* WidgetBrushEditStroke::BindingCaption(TBind id) const
{
    return id >= 0 && id < kBindCount ? Row(id).label(*this) : nullptr;
}

QString WidgetBrushEditStroke::Str(int id)
{
    return DialogBrushEdit::Str(id);
}

QString WidgetBrushEditStroke::IntervalCaption(double interval)
{
    // From 10 percent up whole percents are shown, so 0.256 reads 25 %. Smaller intervals keep one
    // decimal: 0.0256 gives 25.6, cut to 25, and reads 2.5 %.
    if (interval >= 0.1) return QString::number(int(std::trunc(interval * 100))) + QStringLiteral(" %");
    return QString::number(std::trunc(interval * 1000) / 10, 'g', 6) + QStringLiteral(" %");
}

void WidgetBrushEditStroke::InitDrawColor(QComboBox* combo, int mode)
{
    combo->clear();
    for (int id : {1240, 1241, 1242, 1243})
        combo->addItem(Str(id));
    // Mode 0 gets a fifth entry, which makes positions 0 to 4 match those that DrawColorLoad
    // returns. Other modes stop at position 3.
    if (mode == 0) combo->addItem(Str(1244));
    IgnoreWheelEventFilter::Install(combo);
}

WidgetBrushEditStroke::WidgetBrushEditStroke(QWidget* parent) : QWidget(parent)
{
    const uint64_t t0 = WidgetBrushList::Now();
    basic = new WidgetBES_Basic;
    strokePage = new WidgetBES_Stroke;
    tip = new WidgetBES_Tip;
    tip->owner = this;
    scatter = new WidgetBES_Scatter;
    texturePage = new WidgetBES_Texture;
    const uint64_t t1 = WidgetBrushList::Now();
    WidgetBrushList::AddDebug(QStringLiteral("WBES Opt: ") + QString::number(t1 - t0) +
                              QStringLiteral(" [ms]"));

    layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget(this);
    layout->addWidget(tabs);
    // The order of the pages is the order of the tabs and of their titles, 1050 to 1054.
    QWidget* pages[5] = {basic, strokePage, tip, scatter, texturePage};
    for (int i = 0; i < 5; ++i) {
        areas[i] = new QScrollArea;
        areas[i]->setWidgetResizable(true);
        areas[i]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        areas[i]->setFrameShape(QFrame::NoFrame);
        areas[i]->setContentsMargins(0, 0, 0, 0);
        // The scroll area takes ownership of the page, and the tab widget that of the scroll area,
        // so the destructor has no pages to delete.
        areas[i]->setWidget(pages[i]);
        tabs->addTab(areas[i], Str(1050 + i));
    }
    WidgetBrushList::AddDebug(QStringLiteral("WBES ScrollArea: ") +
                              QString::number(WidgetBrushList::Now() - t1) + QStringLiteral(" [ms]"));

    // The pages must exist by now, because each row reaches its control through them.
    for (const TBinding& row : kBindings) {
        QWidget* w = row.control(*this);
        // These rows act beyond a write-back; their own slots are connected below.
        const TBind id = row.info.id;
        if (id == kBindTipType || id == kBindTextureEnabled || id == kBindTextureTarget ||
            id == kBindTextureFile)
            continue;
        // activated and clicked are sent for user actions only. Loading the controls from code
        // therefore cannot start a write-back through these two kinds.
        if (row.info.kind == kCombo)
            connect(static_cast<QComboBox*>(w), &QComboBox::activated, this, &WidgetBrushEditStroke::onCombo);
        else if (row.info.kind == kCheck)
            connect(static_cast<QCheckBox*>(w), &QCheckBox::clicked, this, &WidgetBrushEditStroke::onCheck);
        else
            connectSlider(static_cast<QSliderHD*>(w));
    }
    connect(tip->comboTipList, &QComboBox::activated, this, &WidgetBrushEditStroke::onComboTipList);
    // textEdited reports typing but not setText, so updateCaption can refresh this field without
    // coming back to the slot.
    connect(tip->editTipRotDeg, &QLineEdit::textEdited, this, &WidgetBrushEditStroke::onTipRotEdit);
    connect(tip->comboTipType, &QComboBox::activated, this, &WidgetBrushEditStroke::onComboTipType);
    connect(tip->comboTipMaterial, &QComboBox::activated, this, &WidgetBrushEditStroke::onComboTipMaterial);
    connect(tip->comboTipMaterialLayer, &QComboBox::activated, this,
            &WidgetBrushEditStroke::onComboTipMaterialLayer);
    connect(tip->buttonTipGallery, &QPushButton::clicked, this, &WidgetBrushEditStroke::onButtonTipGallery);
    connect(tip->buttonPath, &QPushButton::clicked, this, &WidgetBrushEditStroke::onButtonPath);
    connect(tip->buttonTipAdd, &QPushButton::clicked, this, &WidgetBrushEditStroke::onButtonTipAdd);
    connect(tip->buttonTipDuplicate, &QPushButton::clicked, this,
            &WidgetBrushEditStroke::onButtonTipDuplicate);
    connect(tip->buttonTipRemove, &QPushButton::clicked, this, &WidgetBrushEditStroke::onButtonTipRemove);
    connect(tip->buttonTipExpand, &QPushButton::clicked, this, &WidgetBrushEditStroke::onButtonTipExpand);
    WidgetTexture* tx = texturePage->texture;
    connect(tx->checkTextureEnabled, &QCheckBox::clicked, this, &WidgetBrushEditStroke::onTextureEnable);
    connect(tx->comboTextureTarget, &QComboBox::activated, this,
            &WidgetBrushEditStroke::onComboTextureTarget);
    connect(tx->comboTextureFile, &QComboBox::activated, this, &WidgetBrushEditStroke::onComboTexture);
    connect(tx->buttonTextureGallery, &QPushButton::clicked, this,
            &WidgetBrushEditStroke::onButtonTextureGallery);
    connect(tx->buttonTextureReset, &QPushButton::clicked, this,
            &WidgetBrushEditStroke::onButtonTextureReset);
    connect(tx->buttonTextureBCReset, &QPushButton::clicked, this,
            &WidgetBrushEditStroke::onButtonTextureBCReset);
    connect(strokePage->buttonStrokeColorOfsReset, &QPushButton::clicked, this,
            &WidgetBrushEditStroke::onButtonStrokeColorOfsReset);
    connect(strokePage->buttonStrokeColorJitterReset, &QPushButton::clicked, this,
            &WidgetBrushEditStroke::onButtonStrokeColorJitterReset);
    connect(strokePage->buttonStrokeOfsReset, &QPushButton::clicked, this,
            &WidgetBrushEditStroke::onButtonStrokeOfsReset);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The tick finds slider changes that have rested for a while; see timerEvent.
    timerId = startTimer(100, Qt::CoarseTimer);
    WidgetBrushList::AddDebug(QStringLiteral("WidgetBrushEditStroke Init: ") +
                              QString::number(WidgetBrushList::Now() - t0) + QStringLiteral(" [ms]"));
}

WidgetBrushEditStroke::~WidgetBrushEditStroke()
{
    if (timerId) killTimer(timerId);
}

void WidgetBrushEditStroke::connectSlider(QSliderHD* slider)
{
    // A drag sends both signals, and keys, the wheel and setValue send the second. Repeated calls
    // do no harm, as the slot just refreshes captions and restarts the waiting time.
    connect(slider, &QSlider::sliderMoved, this, &WidgetBrushEditStroke::onSliderMove);
    connect(slider, &QSlider::valueChanged, this, &WidgetBrushEditStroke::onSliderMove);
    connect(slider, &QSlider::sliderReleased, this, &WidgetBrushEditStroke::onSliderReleased);
    connect(slider, &QSliderHD::myKeyReleased, this, &WidgetBrushEditStroke::onSliderKeyRelease);
    connect(slider, &QSliderHD::myMousePress, this, &WidgetBrushEditStroke::onSliderMousePress);
}

// Points into the edited brush, so fetch it again after anything that may replace the brush or run
// the event loop. Null without an editor, a brush or a valid layer index.
vesk::CBrushUnifiedStroke* WidgetBrushEditStroke::Stroke() const
{
    vesk::CBrushInfo* b = EditedBrush();
    return b && s >= 0 && s < vesk::CBrushUnified::StrokeLayerNum ? &b->unified.strokes[s] : nullptr;
}

// This is the tip last loaded into the controls, by tipIndex. CurrentTip goes by the selection of
// the combo instead, and the two differ between a user's choice and the reload that follows it.
vesk::CBrushUnifiedTip* WidgetBrushEditStroke::Tip() const
{
    vesk::CBrushUnifiedStroke* stroke = Stroke();
    return stroke ? stroke->Tip(tipIndex) : nullptr;
}

// A combo without a selection yields -1, which is a valid position to remember and compare.
int WidgetBrushEditStroke::Position(TBind id) const
{
    QWidget* w = Row(id).control(*this);
    switch (Row(id).info.kind) {
    case kCombo:
        return static_cast<QComboBox*>(w)->currentIndex();
    case kCheck:
        return static_cast<QCheckBox*>(w)->isChecked() ? 1 : 0;
    default:
        return static_cast<QSliderHD*>(w)->value();
    }
}

void WidgetBrushEditStroke::SetPosition(TBind id, int pos)
{
    QWidget* w = Row(id).control(*this);
    // Without the block a slider would report its new value and mark the load itself as a pending
    // change.
    const QSignalBlocker block(w);
    switch (Row(id).info.kind) {
    case kCombo: {
        auto* c = static_cast<QComboBox*>(w);
        // A value the combo has no entry for leaves it without a selection.
        c->setCurrentIndex(pos >= 0 && pos < c->count() ? pos : -1);
        break;
    }
    case kCheck:
        static_cast<QCheckBox*>(w)->setChecked(pos != 0);
        break;
    default:
        // The slider clamps the value to its range, so the position reached may not be the one
        // asked for.
        static_cast<QSliderHD*>(w)->setValue(pos);
        break;
    }
}

double WidgetBrushEditStroke::Value(TBind id) const
{
    if (id < 0 || id >= kBindCount || id == kBindTextureFile) return 0;
    const int pos = Position(id);
    // A control left where the load put it gives back the exact number it was loaded with, so a
    // store does not round fields the user did not touch. An opacity of 0.29 loads as position 28:
    // unmoved it is stored as 0.29, moved to 30 it becomes 0.3. The same rule keeps a value for
    // which a combo has no entry.
    if (pos == loadedPos[id]) return loadedValue[id];
    return Row(id).write(pos, *this);
}

namespace {

template <class T> T Cast(const Editor& e, Editor::TBind id)
{
    return T(e.Value(id));
}
// The texture file is text and Value returns 0 for it, so this getter goes to the file name
// instead.
template <> std::wstring Cast<std::wstring>(const Editor& e, Editor::TBind)
{
    return e.TextureFileName();
}

} // namespace

// Each getter answers from the controls rather than the brush, so it already includes a slider
// change that has not been written.
#define KV_BIND_GETTER(name, type)                                                                           \
    type WidgetBrushEditStroke::Get##name() const                                                            \
    {                                                                                                        \
        return Cast<type>(*this, kBind##name);                                                               \
    }
KV_STROKE_BINDINGS(KV_BIND_GETTER)
#undef KV_BIND_GETTER

void WidgetBrushEditStroke::getBrushUnified(vesk::CBrushUnified& u, int stroke, int t)
{
    // An invalid layer leaves the page on the one it showed.
    if (stroke < 0 || stroke >= vesk::CBrushUnified::StrokeLayerNum) return;
    const uint64_t t0 = WidgetBrushList::Now();
    CBrushUnifiedStroke& st = u.strokes[stroke];
    s = stroke;
    // With three tips, -1 becomes 0 and 7 becomes 2; a layer without tips gets index 0.
    tipIndex = std::clamp(t, 0, std::max(0, st.TipNum() - 1));
    WidgetBrushList::AddDebug(QStringLiteral("getBrushUnified: si %1 ti %2 ->").arg(s).arg(tipIndex));
    // Loading drops a slider change not yet written, since the controls are about to be
    // overwritten. Callers that want to keep it call afterSliderReleased first.
    pending = false;
    // A layer without tips loads its tip controls from this default record. It is static because a
    // reference to it is used throughout the load.
    static const CBrushUnifiedTip kNoTip;
    const CBrushUnifiedTip& tp = st.Tip(tipIndex) ? *st.Tip(tipIndex) : kNoTip;

    // The texture list comes first: its combo is refilled before the table loads its position.
    texturePage->texture->SetActiveTexture(s);
    for (const TBinding& row : kBindings) {
        const TBind id = row.info.id;
        if (id == kBindTextureFile) {
            // The name is kept next to the position, so a file that is not in the list is still
            // there at the next store.
            loadedTextureFile = st.textureFile;
            loadedPos[id] = Position(id);
            continue;
        }
        loadedValue[id] = row.field(st, tp);
        SetPosition(id, row.load(loadedValue[id], *this));
        // Read back from the control instead of taken from the conversion. If 120 goes into a
        // slider that ends at 100, the remembered position is 100, and the unmoved slider still
        // stores 120.
        loadedPos[id] = Position(id);
    }

    // The input editors work directly on the controls inside this layer, without the table or the
    // pending flag. They have to be pointed at the new layer at each load, or they would go on
    // changing the old one.
    strokePage->inputSize->SetBic(&st.sizeControl);
    strokePage->inputOpacity->SetBic(&st.opacityControl);
    strokePage->inputGrad->SetBic(&st.gradControl);
    strokePage->inputWcMix->SetBic(&st.wcMixControl);
    strokePage->inputWcWater->SetBic(&st.wcWaterControl);
    strokePage->inputWcExt->SetBic(&st.wcExtControl);
    strokePage->inputOfs->SetBic(&st.ofsControl);
    tip->inputTipIndex->SetBic(&st.tipIndexControl);
    texturePage->texture->inputTextureEffect->SetBic(&st.textureEffectControl);

    strokePage->colorStroke->color = st.specColor;
    strokePage->colorStroke->enabled = u.StrokeSpecColorEnabled(s);
    strokePage->gradStroke->stroke = &st;
    strokePage->gradStroke->maker = st.grad;
    strokePage->gradStroke->update();

    // Refilling the list keeps the old selection as far as it can, so the tip being loaded is
    // selected after it. A layer without tips selects nothing.
    updateTipListCombo(u, s);
    {
        const QSignalBlocker block(tip->comboTipList);
        tip->comboTipList->setCurrentIndex(st.TipNum() > 0 ? tipIndex : -1);
    }
    ReloadTipMaterialCombo(tp);
    tip->updateTipMaterialLayerIndex(tp);
    tip->svgPath = tp.path.SVGPath();
    // The path as loaded; store compares with it and sets the tip's path only after an edit.
    loadedSvg = tip->svgPath;
    tip->colorTip->color = tp.colorSpec;
    tip->colorTip->enabled = tp.DrawColorSpec();
    updateTipGroupCaption();

    // Captions come after the table loop, because they are made from the remembered values and
    // positions.
    updateCaption();
    enableDisable(u, s, tipIndex);
    repaintTipList();
    WidgetBrushList::AddDebug(QStringLiteral("<- getBrushUnified: ") +
                              QString::number(WidgetBrushList::Now() - t0) + QStringLiteral(" [ms]"));
}

// Reloads the layer shown, with the tip that is selected in the list at the moment.
void WidgetBrushEditStroke::getBrushUnified()
{
    if (vesk::CBrushInfo* b = EditedBrush())
        getBrushUnified(b->unified, s, tip->comboTipList->currentIndex());
}

std::wstring WidgetBrushEditStroke::TextureFileName() const
{
    const int pos = Position(kBindTextureFile);
    // An unmoved combo answers with the loaded name even if the list lacks that file. A moved one
    // looks its position up in the shared file list, so that list and the combo must have the same
    // order. A position outside the list gives an empty name.
    if (pos == loadedPos[kBindTextureFile]) return loadedTextureFile;
    const QStringList& files = DialogBrushEdit::gTextureFiles;
    return pos >= 0 && pos < files.size() ? files[pos].toStdWString() : std::wstring();
}

void WidgetBrushEditStroke::store(vesk::CBrushUnifiedStroke& st) const
{
    // A negative index means that no layer has been loaded and the controls have nothing to say.
    // The layer passed in should be the one last loaded, because unmoved controls write their
    // remembered values into it.
    if (s < 0) return;
    CBrushUnifiedTip* tp = st.Tip(tipIndex);
    // Layer rows ignore the tip but still need a reference to one; this throwaway record serves
    // when the layer has no tips.
    CBrushUnifiedTip scratch;
    for (const TBinding& row : kBindings) {
        const TBind id = row.info.id;
        if (id == kBindTextureFile) {
            st.textureFile = TextureFileName();
            continue;
        }
        if (row.info.tip && !tp) continue;
        // Disabled controls are stored as well: switching a control off does not change its value
        // in the brush.
        row.put(st, tp ? *tp : scratch, Value(id));
    }
    if (tp && tip->svgPath != loadedSvg) tp->path.Set(tip->svgPath);
    vesk::CDovidControl* c = vesk::AM()->Control();
    // Runs after the fields are in place and is given the document's two current colours.
    st.Activate(c->Color(), c->ColorBG());
}

void WidgetBrushEditStroke::updateCaption()
{
    for (const TBinding& row : kBindings) {
        if (!row.caption) continue;
        // Value and position both come from the controls, so captions follow a drag before the
        // brush does. An interval slider that was not moved shows the loaded interval, not that of
        // its step.
        if (QLabel* l = row.label(*this)) l->setText(row.caption(Value(row.info.id), Position(row.info.id)));
    }
    tip->editTipRotDeg->setText(QString::number(tip->sliderTipRotDeg->value()));
}

namespace {

QString TipKind(const CBrushUnifiedTip& t)
{
    switch (t.Type()) {
    case CBrushUnifiedTip::kTypeCircle:
        return Editor::Str(1361);
    case CBrushUnifiedTip::kTypeBmp:
        return Editor::Str(1362) + QStringLiteral(" (") + QString::fromStdWString(t.File()) +
               QStringLiteral(")");
    case CBrushUnifiedTip::kTypePath:
        return Editor::Str(1363);
    default:
        return Editor::Str(1364);
    }
}

} // namespace

// Rebuilds the numbered list with signals blocked, so the selection that jumps during the refill
// does not load another tip.
void WidgetBrushEditStroke::updateTipListCombo(const vesk::CBrushUnified& u, int stroke)
{
    if (stroke < 0 || stroke >= vesk::CBrushUnified::StrokeLayerNum) return;
    const uint64_t t0 = WidgetBrushList::Now();
    QComboBox* combo = tip->comboTipList;
    const QSignalBlocker block(combo);
    const int keep = combo->currentIndex();
    combo->clear();
    const CBrushUnifiedStroke& st = u.strokes[stroke];
    for (int k = 0; k < st.TipNum(); ++k)
        combo->addItem(QStringLiteral("[%1] ").arg(k + 1) + TipKind(*st.Tip(k)));
    // If the old index is past the end, the last tip is selected: index 3 with two tips left
    // becomes 1. An empty list gives 0 - 1 = -1, no selection.
    combo->setCurrentIndex(keep < combo->count() ? keep : combo->count() - 1);
    updateTipGroupCaption();
    WidgetBrushList::AddDebug(QStringLiteral("updateTipListCombo si: %1 : ").arg(stroke) +
                              QString::number(WidgetBrushList::Now() - t0));
}

void WidgetBrushEditStroke::updateTipListCombo()
{
    if (vesk::CBrushInfo* b = EditedBrush()) updateTipListCombo(b->unified, s);
}

void WidgetBrushEditStroke::updateTipGroupCaption()
{
    // Tips are numbered from 1 on screen and from 0 in the code.
    const QString n = QStringLiteral(" [%1]").arg(tipIndex + 1);
    tip->groupTip->setTitle(Str(1342) + n);
    tip->groupTipSettings->setTitle(Str(1392) + n);
}

void WidgetBrushEditStroke::ReloadTipMaterialCombo(const vesk::CBrushUnifiedTip& t)
{
    const uint64_t t0 = WidgetBrushList::Now();
    // The entries must be refilled before the file can be looked up among them.
    tip->UpdateComboMaterial();
    SetActiveMaterialCombo(t.File());
    WidgetBrushList::AddDebug(QStringLiteral("ReloadTipMaterialCombo: ") +
                              QString::number(WidgetBrushList::Now() - t0));
}

void WidgetBrushEditStroke::ReloadTipMaterialCombo()
{
    if (!EditedBrush()) return;
    if (const CBrushUnifiedTip* t = Tip()) ReloadTipMaterialCombo(*t);
}

// Relies on the entries and the combo having the same order. A file that is not found selects the
// first entry, so the combo alone cannot tell whether the tip's file is in the list. The first
// match wins.
void WidgetBrushEditStroke::SetActiveMaterialCombo(QComboBox* combo, const std::vector<QString>& entries,
                                                   const QString& file)
{
    if (!combo) return;
    int found = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == file) {
            found = int(i);
            break;
        }
    combo->setCurrentIndex(found < combo->count() ? found : 0);
}

void WidgetBrushEditStroke::SetActiveMaterialCombo(const std::wstring& file)
{
    DialogBrushEdit* d = GetBrushEdit();
    if (!d) return;
    // The choice shown here is already in the tip, so it should not be reported as a new one.
    const QSignalBlocker block(tip->comboTipMaterial);
    SetActiveMaterialCombo(tip->comboTipMaterial, d->imageEntries, QString::fromStdWString(file));
}

void WidgetBrushEditStroke::enableDisable(const vesk::CBrushUnified& u, int stroke, int t)
{
    if (stroke < 0 || stroke >= vesk::CBrushUnified::StrokeLayerNum) return;
    const CBrushUnifiedStroke& st = u.strokes[stroke];
    // The same clamping as in a load, because the list passes -1 when nothing is selected.
    t = std::clamp(t, 0, std::max(0, st.TipNum() - 1));
    WidgetBrushList::AddDebug(QStringLiteral("enableDisable: si %1 ti %2").arg(stroke).arg(t));
    static const CBrushUnifiedTip kNoTip;
    const CBrushUnifiedTip& tp = st.Tip(t) ? *st.Tip(t) : kNoTip;
    const bool mono = u.DestMono();
    // The existence test comes first, since for a layer without tips tp is the default record and
    // its type says nothing about the layer.
    const bool tipNotEmpty = st.Tip(t) && !tp.TypeEmpty();
    const bool wcMix = u.WcMixEnabled(stroke), wcWater = u.WcWaterEnabled(stroke),
               wcExt = u.WcExtEnabled(stroke);
    const bool rotate = u.TipRotateEnabled(stroke, t);
    const bool gradient = st.DrawColorGrad();
    WidgetBES_Basic* b = basic;
    WidgetBES_Stroke* p = strokePage;
    WidgetBES_Tip* q = tip;
    WidgetBES_Scatter* c = scatter;
    // Each widget stands in one rule, so the order of the rules does not matter. The conditions
    // are worked out from the brush, not from the controls, so a change has to be applied before
    // this is called. Remove needs a second tip, and expand needs a picture with at least two
    // layers that is set to layer index 0.
    const struct
    {
        std::initializer_list<QWidget*> controls;
        bool on;
    } rules[] = {
        {{b->comboDraw, b->checkDarker}, true},
        {{b->comboMerge}, u.MergeEnabled(stroke)},
        {{b->comboBlend}, u.BlendEnabled(stroke)},
        {{b->sliderAASoftness}, u.AASoftnessEnabled(stroke)},
        {{b->sliderInterval, b->valueInterval}, u.IntervalEnabled(stroke)},
        {{p->checkOpacityAdjust}, u.AutoOpacityEnabled(stroke)},
        {{p->comboDrawColor}, u.StrokeDrawColorEnabled(stroke)},
        {{p->gradStroke, p->inputGrad}, gradient},
        {{p->sliderStrokeColorOfsHue, p->sliderStrokeColorOfsSat, p->sliderStrokeColorOfsLight,
          p->sliderStrokeColorJitterHue, p->sliderStrokeColorJitterSat, p->sliderStrokeColorJitterLight},
         !mono},
        {{p->sliderStrokeColorJitterAlpha}, true},
        {{p->comboMix}, u.MixEnabled()},
        {{p->sliderWcMix, p->valueWcMix, p->inputWcMix}, wcMix},
        {{p->sliderWcWater, p->valueWcWater, p->inputWcWater}, wcWater},
        {{p->sliderWcExt, p->valueWcExt, p->inputWcExt}, wcExt},
        {{p->sliderOfsX, p->sliderOfsY, p->inputOfs}, u.OfsEnabled(stroke)},
        {{p->buttonStrokeOfsReset}, true},
        {{q->buttonTipAdd, q->buttonTipDuplicate}, true},
        {{q->buttonTipRemove}, st.TipNum() >= 2},
        {{q->buttonTipExpand}, st.Tip(t) && tp.TypeBmp() && tp.layerCount >= 2 && tp.layerIndex == 0},
        {{q->comboTipSelectIndex, q->comboTipSelectOrder, q->comboTipDrawCount},
         u.TipIndexOrderEnabled(stroke)},
        {{q->inputTipIndex}, st.tipIndex == CBrushUnifiedStroke::kIndexInput},
        {{q->comboTipMaterial, q->buttonTipGallery}, u.TipMaterialEnabled(stroke, t)},
        {{q->buttonPath}, u.TipPathEnabled(stroke, t)},
        {{q->comboTipRotType, q->sliderTipRotDeg, q->editTipRotDeg, q->sliderTipRotRandom,
          q->valueTipRotRandom, q->sliderTipStrokeRotRandom, q->valueTipStrokeRotRandom},
         rotate},
        {{q->sliderTipMul, q->valueTipMul, q->sliderTipTransformX, q->sliderTipTransformY,
          q->checkTipColorStroke, q->sliderTipOpacity, q->sliderTipJitterAlpha},
         tipNotEmpty},
        {{q->sliderTipWeight}, u.TipRandWeightEnabled(stroke)},
        {{q->comboTipColor}, u.TipColorEnabled(stroke, t)},
        {{q->checkTipSoftEdge, q->sliderTipSoftEdgeHardness}, u.TipSoftEdgeEnabled(stroke, t)},
        {{q->sliderTipJitterHue, q->sliderTipJitterSat, q->sliderTipJitterLight}, tipNotEmpty && !mono},
        {{c->checkScatterEnabled}, u.ScatterEnabled(stroke)},
        {{c->sliderScatterStrong, c->sliderScatterSize, c->sliderScatterRandom, c->sliderScatterSpread,
          c->sliderScatterPointRange, c->checkScatterPoint},
         u.ScatterParamEnabled(stroke)},
    };
    for (const auto& rule : rules)
        for (QWidget* w : rule.controls)
            w->setEnabled(rule.on);
    // A load sets these flags too, but calls this function afterwards, so what is decided here
    // stands.
    p->colorStroke->enabled = u.StrokeColorSpecEnabled(stroke);
    p->colorStroke->update();
    q->colorTip->enabled = u.TipColorSpecEnabled(stroke, t);
    q->colorTip->update();

    WidgetTexture* tx = texturePage->texture;
    tx->enableDisable();
    tx->updateTextureWidget(stroke);

    // These groups are hidden rather than greyed out, because they have a meaning only with
    // certain colour modes.
    p->groupStrokeColorJitter->setVisible(st.MixColorNone() || st.MixColorWC());
    p->groupGrad->setVisible(gradient);
    p->groupMix->setVisible(st.MixColorWC());
    p->labelMixNote->setVisible(!u.DestLayer());
}

// Uses the tip selected in the list; the overload below adds the edited brush and the layer shown.
void WidgetBrushEditStroke::enableDisable(const vesk::CBrushUnified& u, int stroke)
{
    enableDisable(u, stroke, tip->comboTipList->currentIndex());
}

void WidgetBrushEditStroke::enableDisable()
{
    if (vesk::CBrushInfo* b = EditedBrush()) enableDisable(b->unified, s);
}

void WidgetBrushEditStroke::SetActiveTipIndex(int i)
{
    vesk::CBrushInfo* b = EditedBrush();
    if (!b || s < 0) return;
    // A slider change not yet written belongs to the tip shown so far.
    afterSliderReleased();
    {
        const QSignalBlocker block(tip->comboTipList);
        tip->comboTipList->setCurrentIndex(i);
    }
    getBrushUnified(b->unified, s, i);
    updateTipGroupCaption();
    repaintTipList();
}

void WidgetBrushEditStroke::repaintTipList()
{
    // The number of tips may have changed, so the scroll range is brought up to date before the
    // repaint.
    tip->tipList->updateScrollBar();
    tip->tipList->update();
}

void WidgetBrushEditStroke::updateBrushPreview()
{
    apply();
    if (DialogBrushEdit* d = GetBrushEdit()) d->update();
}

// The write-back goes by way of the editor, which is told which layer has changed.
void WidgetBrushEditStroke::apply()
{
    if (DialogBrushEdit* d = GetBrushEdit()) d->setBrushInfoStroke(s);
}

void WidgetBrushEditStroke::repaintDialog()
{
    if (DialogBrushEdit* d = GetBrushEdit()) d->update();
}

// Gives -1 unless the selection names an existing tip. A result of 0 or more also proves that
// Stroke() is not null, and the slots below rely on that when they use Stroke() without a test.
int WidgetBrushEditStroke::CurrentTip() const
{
    const CBrushUnifiedStroke* st = Stroke();
    const int i = tip->comboTipList->currentIndex();
    return st && i >= 0 && i < st->TipNum() ? i : -1;
}

namespace {

// False without a brush as well as when loading fails.
bool LoadTips(int stroke)
{
    vesk::CBrushInfo* b = EditedBrush();
    return b && vesk::AM()->Control()->BrushResource()->LoadBrushTipUnified(b, stroke);
}

} // namespace

// Moves a tip so that it ends up at index target. With tips A B C D, source 0 and target 2,
// erasing leaves B C D and inserting gives B C A D; source 3 and target 1 give A D B C. Equal or
// invalid indices change nothing.
void WidgetBrushEditStroke::InsertTip(int target, int source)
{
    CBrushUnifiedStroke* st = Stroke();
    if (!st || target == source) return;
    const int n = st->TipNum();
    if (target < 0 || target >= n || source < 0 || source >= n) return;
    // A slider change not yet written belongs to the tip as it was shown.
    afterSliderReleased();
    // Taken out before the erase, which destroys the element and shifts those behind it.
    CBrushUnifiedTip moved = std::move(st->tips[size_t(source)]);
    st->tips.erase(st->tips.begin() + source);
    st->tips.insert(st->tips.begin() + target, std::move(moved));
    {
        const QSignalBlocker block(tip->comboTipList);
        tip->comboTipList->setCurrentIndex(target);
    }
    // The controls are reloaded before the write-back in afterSetTipMaterial. Otherwise the values
    // remembered for another tip would be written into the moved one.
    getBrushUnified(EditedBrush()->unified, s, target);
    afterSetTipMaterial();
}

void WidgetBrushEditStroke::setTipMaterial(int i)
{
    DialogBrushEdit* d = GetBrushEdit();
    CBrushUnifiedTip* t = CurrentTip() >= 0 ? Stroke()->Tip(CurrentTip()) : nullptr;
    if (!d || !t || i < 0 || i >= int(d->imageEntries.size())) return;
    // A full copy, so that the file, the layer index and the layer count can be put back together.
    const CBrushUnifiedTip before = *t;
    t->ClearFile();
    t->SetFile(d->imageEntries[size_t(i)].toStdWString());
    t->layerIndex = 0;
    // The layer count belongs to the old file; loading a layered file counts its own.
    t->layerCount = 0;
    vesk::CDovidBrushResource* resource = vesk::AM()->Control()->BrushResource();
    // Clears a failure noted earlier, so that the one asked about below comes from this load.
    vesk::NTakeBrushPictureFailure(nullptr);
    vesk::CBrushInfo* b = EditedBrush();
    // A picture that cannot be the tip (damaged, too large, past the free memory) is said, and the tip
    // keeps the image it had rather than drawing nothing.
    std::wstring failed;
    // The tips of the layer are loaded together, so the failure may belong to another one. The
    // choice is undone only if the failed file is the one just picked.
    if (b && !resource->LoadBrushTipUnified(b, s) && NSayBrushPictureFailure(this, &failed) &&
        failed == t->File()) {
        *t = before;
        SetActiveMaterialCombo(t->File());
    }
    // What the reload below makes of the other tips was said already, or reads as before.
    vesk::NTakeBrushPictureFailure(nullptr);
    afterSetTipMaterial();
}

// The pictures are loaded first, because the layer combo and the expand button depend on the layer
// count found in the file. The controls are written back next, and the enabling then reads the
// updated brush.
void WidgetBrushEditStroke::afterSetTipMaterial()
{
    if (!Stroke()) return;
    LoadTips(s);
    tip->updateTipMaterialLayerIndex();
    apply();
    enableDisable();
    repaintDialog();
    repaintTipList();
}

void WidgetBrushEditStroke::afterTipEvent(int t)
{
    vesk::CBrushInfo* b = EditedBrush();
    if (!b || !Stroke()) return;
    const vesk::CWaitCursorScope wait;
    LoadTips(s);
    // Must come before apply: the list of tips has changed, and the controls still hold the values
    // of the tip shown before. Applied first, they would overwrite the tip that now has this
    // index.
    getBrushUnified(b->unified, s, t);
    apply();
    repaintDialog();
    repaintTipList();
}

void WidgetBrushEditStroke::afterTipEvent()
{
    afterTipEvent(tip->comboTipList->currentIndex());
}

void WidgetBrushEditStroke::afterChangeTexture()
{
    DialogBrushEdit* d = GetBrushEdit();
    if (!d || !d->BrushInfo() || !Stroke()) return;
    const vesk::CWaitCursorScope wait;
    // The first pass brings the file picked in the combo into the brush, where LoadBrushTexture
    // looks for it; the second follows when the picture has been loaded.
    d->setBrushInfo(true, s);
    // Drops an older failure, so the message at the end is about this texture.
    vesk::NTakeBrushPictureFailure(nullptr);
    WidgetBrushList::LoadBrushTexture(d->BrushInfo(), vesk::AM()->Control()->BrushResource());
    d->setBrushInfo(false, s);
    enableDisable();
    // A texture that could not be read is said with its file; the layer draws without one.
    NSayBrushPictureFailure(this);
}

void WidgetBrushEditStroke::resetSliders(std::initializer_list<std::pair<QSliderHD*, int>> sliders)
{
    for (const auto& [slider, value] : sliders)
        slider->setValue(value);
    // A slider already at its target sends no signal, so the flag is set here and the reset is
    // written in any case.
    pending = true;
    afterSliderReleased();
}

// Each change restarts the waiting time that timerEvent measures, so a steady drag is not written
// at every step.
void WidgetBrushEditStroke::markPending()
{
    updateCaption();
    pending = true;
    lastChange = WidgetBrushList::Now();
}

void WidgetBrushEditStroke::afterSliderReleased()
{
    // With nothing pending this returns at once, so other actions can call it freely as a flush
    // before they touch the tip or the layer.
    if (!pending) return;
    const vesk::CWaitCursorScope wait;
    apply();
    texturePage->texture->updateTextureWidget(s);
    updateCaption();
    pending = false;
}

// Writes the controls even if no slider has reported a change.
void WidgetBrushEditStroke::afterSliderReleasedForce()
{
    pending = true;
    afterSliderReleased();
}

void WidgetBrushEditStroke::onCombo(int)
{
    const vesk::CWaitCursorScope wait;
    // Applied before the enabling is worked out, because those rules read the brush and would
    // otherwise see the old choice.
    apply();
    enableDisable();
}

void WidgetBrushEditStroke::onCheck(bool)
{
    const vesk::CWaitCursorScope wait;
    apply();
    // The invert and random offset boxes of the texture page arrive here as well, so the texture
    // is updated after each check.
    if (CBrushUnifiedStroke* st = Stroke()) st->UpdateTexture();
    enableDisable();
}

void WidgetBrushEditStroke::onSliderMove(int)
{
    markPending();
}

void WidgetBrushEditStroke::onSliderKeyRelease(QKeyEvent*)
{
    markPending();
}

void WidgetBrushEditStroke::onSliderMousePress(QMouseEvent*)
{
    // A press without a move counts as a change too, so the release that follows has something to
    // write.
    markPending();
}

void WidgetBrushEditStroke::onSliderReleased()
{
    afterSliderReleased();
}

void WidgetBrushEditStroke::onComboTipList(int index)
{
    SetActiveTipIndex(index);
}

void WidgetBrushEditStroke::onTipRotEdit(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    // Text that is not a whole number, such as an empty field or a lone minus sign, changes
    // nothing, and typing can go on.
    if (!ok) return;
    // The slider limits the number to its range. If its value changes, its signal refreshes the
    // captions, and this field then shows the value the slider accepted.
    tip->sliderTipRotDeg->setValue(v);
    apply();
    // The change has just been written, so the timer need not write it again.
    pending = false;
    enableDisable();
}

void WidgetBrushEditStroke::onComboTipType(int index)
{
    CBrushUnifiedTip* t = CurrentTip() >= 0 ? Stroke()->Tip(CurrentTip()) : nullptr;
    if (!t) return;
    // Flushed before the type changes, so that pending values reach the tip in its old state.
    afterSliderReleased();
    t->SetType(CBrushUnifiedTip::TType(int(TipTypeWrite(index, *this))));
    // A change of type can call for a picture and alters the entry in the tip list, so the whole
    // page is reloaded and not just the enabling.
    afterTipEvent();
}

void WidgetBrushEditStroke::onComboTipMaterial(int index)
{
    if (CurrentTip() < 0) return;
    afterSliderReleased();
    setTipMaterial(index);
    // Entries of picture tips contain the file name, so the list is refilled after a new choice.
    updateTipListCombo();
}

void WidgetBrushEditStroke::onComboTipMaterialLayer(int index)
{
    CBrushUnifiedTip* t = CurrentTip() >= 0 ? Stroke()->Tip(CurrentTip()) : nullptr;
    if (!t || index < 0) return;
    afterSliderReleased();
    // Set directly in the tip, because this combo has no row in the table. The tips are then
    // loaded again for the newly chosen layer of the picture.
    t->layerIndex = index;
    LoadTips(s);
    apply();
    enableDisable();
    repaintDialog();
    repaintTipList();
}

void WidgetBrushEditStroke::onButtonTipGallery(bool)
{
    DialogBrushEdit* d = GetBrushEdit();
    if (!d || CurrentTip() < 0) return;
    afterSliderReleased();
    auto* gallery = new DialogBrushMaterial(this);
    gallery->brushEdit = d;
    gallery->list->names.clear();
    for (const QString& name : d->imageEntries)
        gallery->list->names << name;
    // The gallery has the same order as the combo, so positions can be handed over unchanged in
    // both directions.
    gallery->list->selected = tip->comboTipMaterial->currentIndex();
    gallery->list->hover = -1;
    // The dialog ran an event loop, so the current tip is checked again before the choice goes
    // into it.
    if (gallery->exec() == QDialog::Accepted && gallery->list->selected != -1 && CurrentTip() >= 0) {
        const int chosen = gallery->list->selected;
        {
            const QSignalBlocker block(tip->comboTipMaterial);
            tip->comboTipMaterial->setCurrentIndex(chosen);
        }
        setTipMaterial(chosen);
        updateTipListCombo();
        afterTipEvent();
    }
    delete gallery;
}

void WidgetBrushEditStroke::onButtonPath(bool)
{
    if (CurrentTip() < 0) return;
    afterSliderReleased();
    auto* dialog = new DialogPathEdit(window());
    dialog->edit->clear();
    dialog->edit->setPlainText(QString::fromUtf8(tip->svgPath.c_str()));
    // Only the page's copy changes here. The apply below gets it into the tip, since store finds
    // it different from the loaded path; after a cancel it is the same and the path is left alone.
    if (dialog->exec() == QDialog::Accepted) tip->svgPath = dialog->getPathString().toUtf8().toStdString();
    delete dialog;
    apply();
    repaintDialog();
    repaintTipList();
}

void WidgetBrushEditStroke::onButtonTipAdd(bool)
{
    CBrushUnifiedStroke* st = Stroke();
    if (!st) return;
    afterSliderReleased();
    const int i = CurrentTip();
    {
        const vesk::CWaitCursorScope wait;
        // Without a current tip i is -1, so this works out to position 0, which is also the tip
        // selected afterwards.
        st->TipAdd(i + 1);
    }
    afterTipEvent(i + 1);
}

void WidgetBrushEditStroke::onButtonTipDuplicate(bool)
{
    const int i = CurrentTip();
    if (i < 0) return;
    afterSliderReleased();
    {
        const vesk::CWaitCursorScope wait;
        Stroke()->TipDuplicate(i);
    }
    // Selects the position after the original.
    afterTipEvent(i + 1);
}

void WidgetBrushEditStroke::onButtonTipRemove(bool)
{
    const int i = CurrentTip();
    // The last tip stays, and so does the current one.
    if (i < 0 || Stroke()->TipNum() < 2) return;
    afterSliderReleased();
    {
        const vesk::CWaitCursorScope wait;
        Stroke()->TipRemove(i);
    }
    // Moves the selection to the tip before the removed one: removing index 3 selects 2, while
    // removing 0 or 1 selects 0.
    afterTipEvent(i <= 1 ? 0 : i - 1);
}

void WidgetBrushEditStroke::onButtonTipExpand(bool)
{
    const int i = CurrentTip();
    if (i < 0) return;
    const int n = Stroke()->Tip(i)->layerCount;
    // A picture with a single layer has nothing to expand, so the question is not asked.
    if (n < 2) return;
    afterSliderReleased();
    const QString text =
        Str(1600) + QStringLiteral("\n\n") + Str(1601) + QStringLiteral(": ") + QString::number(n);
    if (QMessageBox::information(this, QString(), text, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    // The question ran the event loop: the tip may be gone.
    CBrushUnifiedStroke* st = Stroke();
    if (!st || !st->Tip(i)) return;
    {
        const vesk::CWaitCursorScope wait;
        // The count is the one the user agreed to, read before the question. The selection stays
        // at the position of the expanded tip.
        st->TipExpand(i, n);
    }
    afterTipEvent(i);
}

// This slot and the two below skip the plain write-back of onCheck and onCombo, because their
// change can need a texture picture that is not loaded yet.
void WidgetBrushEditStroke::onTextureEnable(bool)
{
    afterChangeTexture();
}

void WidgetBrushEditStroke::onComboTextureTarget(int)
{
    afterChangeTexture();
}

void WidgetBrushEditStroke::onComboTexture(int)
{
    afterChangeTexture();
}

void WidgetBrushEditStroke::onButtonTextureGallery(bool)
{
    if (!Stroke()) return;
    afterSliderReleased();
    WidgetTexture* tx = texturePage->texture;
    {
        const vesk::CWaitCursorScope wait;
        MainBenchBegin();
        // The folder is read again before the gallery opens, so files added meanwhile can be
        // picked.
        DialogBrushEdit::EnumTextureFiles();
        tx->SetActiveTexture(s);
        // The list may have shifted under the combo: what it shows now is the stroke's file, as after a load.
        loadedTextureFile = Stroke()->textureFile;
        loadedPos[kBindTextureFile] = Position(kBindTextureFile);
        MainBenchEnd(QStringLiteral("EnumTextureFiles: "));
    }
    auto* gallery = new DialogBrushTexture(this);
    gallery->list->names = DialogBrushEdit::gTextureFiles;
    gallery->list->selected = tx->comboTextureFile->currentIndex();
    gallery->list->hover = -1;
    // The choice is used as a position in the combo, so it must lie within its entries. A
    // cancelled dialog leaves the stroke's file as it was.
    if (gallery->exec() == QDialog::Accepted && gallery->list->selected != -1 &&
        gallery->list->selected < tx->comboTextureFile->count()) {
        {
            const QSignalBlocker block(tx->comboTextureFile);
            tx->comboTextureFile->setCurrentIndex(gallery->list->selected);
        }
        afterChangeTexture();
    }
    delete gallery;
}

void WidgetBrushEditStroke::onButtonTextureReset(bool)
{
    vesk::CBrushInfo* b = EditedBrush();
    CBrushUnifiedStroke* st = Stroke();
    if (!b || !st) return;
    afterSliderReleased();
    const vesk::CWaitCursorScope wait;
    st->ResetTexture(false);
    st->UpdateTexture();
    // The reset changed the record behind the controls. Reloading them keeps the next store from
    // writing the old texture values back.
    getBrushUnified(b->unified, s, tipIndex);
    texturePage->texture->updateTextureWidget(s);
    if (DialogBrushEdit* d = GetBrushEdit()) {
        d->updatePreviewAll();
        d->OnValueChanged();
    }
}

// Resets the three offsets and leaves the colour space as chosen; the jitter reset below treats
// its own colour space the same way.
void WidgetBrushEditStroke::onButtonStrokeColorOfsReset(bool)
{
    resetSliders({{strokePage->sliderStrokeColorOfsHue, 0},
                  {strokePage->sliderStrokeColorOfsSat, 0},
                  {strokePage->sliderStrokeColorOfsLight, 0}});
}

void WidgetBrushEditStroke::onButtonStrokeColorJitterReset(bool)
{
    resetSliders({{strokePage->sliderStrokeColorJitterHue, 0},
                  {strokePage->sliderStrokeColorJitterSat, 0},
                  {strokePage->sliderStrokeColorJitterLight, 0},
                  {strokePage->sliderStrokeColorJitterAlpha, 0}});
}

void WidgetBrushEditStroke::onButtonStrokeOfsReset(bool)
{
    resetSliders({{strokePage->sliderOfsX, 0}, {strokePage->sliderOfsY, 0}});
}

void WidgetBrushEditStroke::onButtonTextureBCReset(bool)
{
    WidgetTexture* tx = texturePage->texture;
    resetSliders({{tx->sliderTextureBright, 0}, {tx->sliderTextureContrast, 0}});
}

void WidgetBrushEditStroke::timerEvent(QTimerEvent* event)
{
    // Writes a change that has rested for 301 ms, which also covers keys and the wheel, where no
    // release signal comes. With a tick each 100 ms, a change just after a tick is written about
    // 400 ms later.
    if (event->timerId() == timerId && pending && WidgetBrushList::Now() - lastChange >= 301)
        afterSliderReleased();
    QWidget::timerEvent(event);
}
