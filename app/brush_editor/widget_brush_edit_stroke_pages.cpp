/*
 * Builds the five pages of a stroke layer's editor from a small set of row helpers, so that
 * labels, controls and value labels share the same columns. Each constructor stacks its groups
 * from top to bottom and leaves the controls in members, with start values and placeholder
 * captions that stand until a brush is loaded. Input pairs, colour selectors and wheel filters are
 * hooked up here; the other controls' signals are not connected here. The tip page also reads the
 * edited brush, to list the layers of a tip image. Those layer names come from a cache shared by
 * the whole process, so switching between tips does not reopen their files.
 */
#include "app/brush_editor/widget_brush_edit_stroke_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>
#include <tuple>
#include <vector>

#include "app/brush/widget_brush_list.h"
#include "app/brush_editor/dialog_brush_edit.h"
#include "app/brush_editor/widget_brush_edit_pp.h"
#include "app/brush_editor/widget_brush_edit_stroke.h"
#include "app/brush_editor/widget_brush_edit_stroke_internal.h"
#include "app/brush_editor/widget_brush_edit_stroke_widgets.h"
#include "app/colour/colour_swatches.h"
#include "app/strings/layer_texts.h"
#include "app/widgets/slider_row.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/native/qvp_file.h"

using vesk::CDovid;

namespace stroke_pages {

QString Text(int id)
{
    return DialogBrushEdit::Str(id);
}

// The slider has no parent yet. A caller either puts it in a row, whose layout hands it to the
// widget it sits on, or parents it by hand as the tip page does for its transform sliders.
QSliderHD* Slider(int min, int max, int value)
{
    auto* s = new QSliderHD;
    // The range must come before the value, because setValue clamps to the range in force. With
    // Qt's default range of 0 to 99, a start value of 100 would be cut to 99 and -180 would become
    // 0.
    s->setRange(min, max);
    const QSignalBlocker block(s);
    s->setValue(value);
    return s;
}

// Returns the label rather than the row. The control and labels get their parent when the row
// joins a layout that already belongs to a widget, so nothing here needs an explicit parent.
QLabel* Row(QBoxLayout* layout, const QString& label, QWidget* control, QLabel* value)
{
    auto* row = new QHBoxLayout;
    auto* l = new QLabel(label);
    row->addWidget(l, 2);
    row->addWidget(control, 4);
    // Without a value label the stretch still takes the last seventh of the width, so the control
    // ends at the same place as in rows that have one.
    if (value)
        row->addWidget(value, 1);
    else
        row->addStretch(1);
    layout->addLayout(row);
    return l;
}

// The caption is the prefix directly followed by the text, with no separator added; the tip page
// passes three spaces to indent its rows. valueLabel is output only: what it pointed to before is
// overwritten.
QSliderHD* SliderRow(QBoxLayout* layout, int label, int min, int max, int value, QLabel*& valueLabel,
                     const QString& placeholder, const QString& prefix)
{
    QSliderHD* s = Slider(min, max, value);
    auto* row = new QHBoxLayout;
    CSliderRow form;
    form.Build(nullptr, row, prefix + Text(label), s, {2, 4, 1}, placeholder);
    layout->addLayout(row);
    // The form is a local that ends with this call, so the label pointer is copied out here for
    // the page to keep; later caption updates need it.
    valueLabel = form.value;
    return s;
}

QCheckBox* CheckRow(QBoxLayout* layout, const QString& label)
{
    auto* c = new QCheckBox(Text(1521));
    Row(layout, label, c);
    return c;
}

// Items are added in the order of the ids, so an item's index is its place in the list: for {1503,
// 1504}, index 1 is text 1504. Reordering the ids changes what a stored index shows. No wheel
// filter is installed here; callers that want one add it themselves.
QComboBox* ComboRow(QBoxLayout* layout, const QString& label, std::initializer_list<int> items)
{
    auto* c = new QComboBox;
    for (int id : items)
        c->addItem(Text(id));
    Row(layout, label, c);
    return c;
}

// Stretches of 2, 4 and 1 put the button in the control column that Row uses, with the label and
// value columns left empty.
QWidget* ButtonRow(QBoxLayout* layout, QWidget* button)
{
    auto* row = new QHBoxLayout;
    row->addStretch(2);
    row->addWidget(button, 4);
    row->addStretch(1);
    layout->addLayout(row);
    return button;
}

// Creates the group without a parent and hands its layout out through the reference, replacing the
// old pointer. That is why a page can reuse one variable for all its groups: each earlier layout
// still belongs to its own group box. The group joins the page only when AddGroup is called.
QGroupBox* Group(const QString& title, QVBoxLayout*& layout)
{
    auto* g = new QGroupBox(title);
    layout = new QVBoxLayout(g);
    layout->setContentsMargins(CDovid::MagInt(20), CDovid::MagInt(6), 0, CDovid::MagInt(6));
    return g;
}

// Slot 0 is pen pressure and slot 1 is stroke speed. The page is only the first parent: adding the
// pair to a group's layout moves it to that group box. All pairs made here report to the same
// callback, whichever value they drive.
WidgetInputControls* Inputs(QWidget* page, int pressureText, int speedText)
{
    auto* w = new WidgetInputControls(page);
    w->SetLabel(Text(pressureText), 0);
    w->SetLabel(Text(speedText), 1);
    w->SetCallback(OnBrushInputOutputUpdate);
    return w;
}

// The spacing is used as given, so callers scale it with MagInt first. AddGroup differs: it scales
// its own gap.
void Gap(QBoxLayout* layout, int px)
{
    layout->addSpacing(px);
}

} // namespace stroke_pages

using namespace stroke_pages;

namespace {

// Zero margins keep the page flush with its container; the indent of the rows comes from the
// groups.
QVBoxLayout* PageLayout(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return v;
}

// Pass the gap unscaled, since MagInt is applied here; a value scaled beforehand would be scaled
// twice. Call it once per group, in the order the groups should appear.
void AddGroup(QVBoxLayout* page, QGroupBox* group, int gap = 6)
{
    page->addWidget(group);
    page->addSpacing(CDovid::MagInt(gap));
}

void Caption(QVBoxLayout* layout, int text)
{
    layout->addWidget(new QLabel(Text(text)));
}

} // namespace

QString WidgetBES_Basic::Str(int n)
{
    return Text(n);
}

WidgetBES_Basic::WidgetBES_Basic(QWidget* parent) : QWidget(parent)
{
    QVBoxLayout* page = PageLayout(this);
    comboDraw = ComboRow(page, Str(1100), {1101, 1102});
    IgnoreWheelEventFilter::Install(comboDraw);
    QVBoxLayout* g = nullptr;
    groupMerge = Group(Str(1110), g);
    Gap(g, CDovid::MagInt(6));
    comboMerge = ComboRow(g, Str(1120), {1121, 1122, 1123, 1124});
    IgnoreWheelEventFilter::Install(comboMerge);
    comboBlend = new QComboBox;
    comboBlend->setMaxVisibleItems(40);
    comboBlend->setMaximumWidth(CDovid::MagInt(250));
    {
        int count = 0;
        const vesk::CBrushInfo::TBlendListItem* items = vesk::CBrushInfo::BlendListKV(&count);
        // One entry is added per list item without skipping, so combo index i stands for items[i].
        // Filtering or sorting here would break that match.
        for (int i = 0; i < count; ++i)
            comboBlend->addItem(Trans_StrLayer(items[i].textId));
    }
    Row(g, Str(1130), comboBlend);
    Gap(g, CDovid::MagInt(6));
    AddGroup(page, groupMerge);
    Gap(page, CDovid::MagInt(6));
    sliderInterval = SliderRow(page, 1160, 0, 200, 0, valueInterval, QStringLiteral("100 %"));
    // The points spread the interval unevenly over a scale of 0 to 1: the first 0.4 covers only
    // 0.01 to 0.1, the next 0.4 covers 0.1 to 1.0, and the last 0.2 covers 1.0 to 3.0. Small
    // intervals thus get much finer steps than large ones. Both columns rise from point to point,
    // and new points should keep that order.
    mapperInterval.Add(0, 0.01);
    mapperInterval.Add(0.4, 0.1);
    mapperInterval.Add(0.8, 1.0);
    mapperInterval.Add(1.0, 3.0);
    Gap(page, CDovid::MagInt(6));
    groupAA = Group(Str(1140), g);
    comboAA = ComboRow(g, Str(1141), {1142, 1143, 1144});
    IgnoreWheelEventFilter::Install(comboAA);
    sliderAASoftness = SliderRow(g, 1150, 0, 5, 0, valueAASoftness, QStringLiteral("0"));
    AddGroup(page, groupAA);
    checkDarker = new QCheckBox(Str(1151));
    // The check box carries its own text, so the row label is empty and serves only to push the
    // box into the control column.
    Row(page, QString(), checkDarker);
    // The closing stretch takes up spare height, so the groups stay packed at the top instead of
    // spreading over a tall page.
    page->addStretch();
}

QString WidgetBES_Stroke::Str(int n)
{
    return Text(n);
}

WidgetBES_Stroke::WidgetBES_Stroke(QWidget* parent) : QWidget(parent)
{
    const QString percent100 = QStringLiteral("100 %"), dashes = QStringLiteral("---");
    QVBoxLayout* page = PageLayout(this);
    QVBoxLayout* g = nullptr;

    groupSize = Group(Str(1170), g);
    sliderSizeMul = SliderRow(g, 1171, 1, 300, 1, valueSizeMul, percent100);
    Gap(g, CDovid::MagInt(6));
    Caption(g, 1180);
    inputSize = Inputs(this);
    g->addWidget(inputSize);
    AddGroup(page, groupSize);

    groupOpacity = Group(Str(1190), g);
    sliderOpacity = SliderRow(g, 1191, 0, 100, 0, valueOpacity, percent100);
    checkOpacityAdjust = new QCheckBox(Str(1192));
    g->addWidget(checkOpacityAdjust);
    Gap(g, CDovid::MagInt(6));
    Caption(g, 1200);
    inputOpacity = Inputs(this);
    g->addWidget(inputOpacity);
    AddGroup(page, groupOpacity, 12);

    groupColor = Group(Str(1210), g);
    comboMix = ComboRow(g, Str(1220), {1221, 1222, 1223});
    IgnoreWheelEventFilter::Install(comboMix);
    {
        // The note takes a stretch of 5, the control and value columns together, so that it starts
        // below the combo but has more room for its text.
        auto* row = new QHBoxLayout;
        labelMixNote = new QLabel(QStringLiteral("* ") + Str(1225) + QStringLiteral(" * "));
        labelMixNote->setToolTip(Str(1226));
        row->addStretch(2);
        row->addWidget(labelMixNote, 5);
        g->addLayout(row);
    }
    comboDrawColor = new QComboBox;
    // Mode 0 includes the gradient entry, which the tip page's combo, filled with mode 1, does not
    // have.
    WidgetBrushEditStroke::InitDrawColor(comboDrawColor, 0);
    Row(g, Str(1230), comboDrawColor);
    {
        // The selector reports through a plain callback with a user value instead of a Qt signal.
        // Its row is split 2 : 1 : 4, again seven parts, so it starts in the control column but
        // stays narrow.
        colorStroke = new WidgetColorSelector(nullptr);
        colorStroke->callback = OnStrokeColorSpec;
        colorStroke->user = 0;
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(Str(1231)), 2);
        row->addWidget(colorStroke, 1);
        row->addStretch(4);
        g->addLayout(row);
    }
    AddGroup(page, groupColor);

    groupGrad = Group(Str(1250), g);
    gradStroke = new WidgetGradStroke;
    g->addWidget(gradStroke);
    Gap(g, CDovid::MagInt(6));
    Caption(g, 1251);
    inputGrad = Inputs(this);
    g->addWidget(inputGrad);
    AddGroup(page, groupGrad);

    groupStrokeColorOfs = Group(Str(1265), g);
    comboStrokeColorOfsCS = ComboRow(g, Str(1502), {1503, 1504});
    // The text ids do not follow the row order: saturation uses 1268 and lightness 1267. The
    // jitter rows below and those on the tip page are out of sequence in the same way, so do not
    // renumber them to look regular.
    sliderStrokeColorOfsHue = SliderRow(g, 1266, -180, 180, 0, valueStrokeColorOfsHue, dashes);
    sliderStrokeColorOfsSat = SliderRow(g, 1268, -100, 100, 0, valueStrokeColorOfsSat, dashes);
    sliderStrokeColorOfsLight = SliderRow(g, 1267, -100, 100, 0, valueStrokeColorOfsLight, dashes);
    buttonStrokeColorOfsReset = new QPushButton(Str(1520));
    ButtonRow(g, buttonStrokeColorOfsReset);
    AddGroup(page, groupStrokeColorOfs);

    groupStrokeColorJitter = Group(Str(1260), g);
    comboStrokeColorJitterCS = ComboRow(g, Str(1502), {1503, 1504});
    // Jitter is an amount and starts at 0, unlike the offsets above, which are signed and centred
    // on 0.
    sliderStrokeColorJitterHue = SliderRow(g, 1261, 0, 100, 0, valueStrokeColorJitterHue, dashes);
    sliderStrokeColorJitterSat = SliderRow(g, 1264, 0, 100, 0, valueStrokeColorJitterSat, dashes);
    sliderStrokeColorJitterLight = SliderRow(g, 1262, 0, 100, 0, valueStrokeColorJitterLight, dashes);
    sliderStrokeColorJitterAlpha = SliderRow(g, 1263, 0, 100, 0, valueStrokeColorJitterAlpha, dashes);
    buttonStrokeColorJitterReset = new QPushButton(Str(1520));
    ButtonRow(g, buttonStrokeColorJitterReset);
    AddGroup(page, groupStrokeColorJitter);

    groupMix = Group(Str(1270), g);
    // Each of the three sliders in this group is followed by its own caption and input pair, so a
    // slider and its pair must be moved together.
    sliderWcMix = SliderRow(g, 1271, 0, 100, 0, valueWcMix, percent100);
    Caption(g, 1274);
    inputWcMix = Inputs(this);
    g->addWidget(inputWcMix);
    Gap(g, CDovid::MagInt(6));
    sliderWcWater = SliderRow(g, 1272, 0, 100, 0, valueWcWater, percent100);
    Caption(g, 1275);
    inputWcWater = Inputs(this);
    g->addWidget(inputWcWater);
    Gap(g, CDovid::MagInt(6));
    sliderWcExt = SliderRow(g, 1273, 0, 100, 0, valueWcExt, percent100);
    Caption(g, 1276);
    inputWcExt = Inputs(this);
    g->addWidget(inputWcExt);
    AddGroup(page, groupMix, 12);

    groupOfs = Group(Str(1290), g);
    sliderOfsX = SliderRow(g, 1291, -300, 300, 0, valueOfsX, QStringLiteral("0 %"));
    sliderOfsY = SliderRow(g, 1292, -300, 300, 0, valueOfsY, QStringLiteral("0 %"));
    buttonStrokeOfsReset = new QPushButton(Str(1520));
    ButtonRow(g, buttonStrokeOfsReset);
    inputOfs = Inputs(this);
    g->addWidget(inputOfs);
    AddGroup(page, groupOfs, 12);
    page->addStretch();
}

QString WidgetBES_Scatter::Str(int n)
{
    return Text(n);
}

WidgetBES_Scatter::WidgetBES_Scatter(QWidget* parent) : QWidget(parent)
{
    const QString zero = QStringLiteral("0");
    QVBoxLayout* page = PageLayout(this);
    QVBoxLayout* g = nullptr;
    groupScatter = Group(Str(1450), g);
    checkScatterEnabled = CheckRow(g, Str(1451));
    // The start values on this page only hold until a load sets the controls. The minimum of 1
    // here and in the next two rows means those positions cannot reach 0, while the spread can.
    sliderScatterStrong = SliderRow(g, 1452, 1, 300, 50, valueScatterStrong, zero);
    sliderScatterSize = SliderRow(g, 1453, 1, 200, 50, valueScatterSize, zero);
    sliderScatterRandom = SliderRow(g, 1454, 1, 100, 50, valueScatterRandom, zero);
    sliderScatterSpread = SliderRow(g, 1455, 0, 200, 100, valueScatterSpread, zero);
    AddGroup(page, groupScatter);
    groupScatterPoint = Group(Str(1456), g);
    checkScatterPoint = CheckRow(g, Str(1457));
    sliderScatterPointRange = SliderRow(g, 1458, 100, 1000, 150, valueScatterPointRange, zero);
    AddGroup(page, groupScatterPoint);
    page->addStretch();
}

QString WidgetBES_Texture::Str(int n)
{
    return Text(n);
}

WidgetBES_Texture::WidgetBES_Texture(QWidget* parent) : QWidget(parent)
{
    QVBoxLayout* page = PageLayout(this);
    texture = new WidgetTexture(this);
    // The embedded widget brings its own group box, so only the title is replaced here and no
    // further group is wrapped around it.
    texture->groupTexture->setTitle(Str(1131));
    page->addWidget(texture);
    page->addStretch();
}

QString WidgetBES_Tip::Str(int n)
{
    return Text(n);
}

WidgetBES_Tip::WidgetBES_Tip(QWidget* parent) : QWidget(parent)
{
    const QString indent = QStringLiteral("   ");
    QVBoxLayout* page = PageLayout(this);
    QVBoxLayout* g = nullptr;

    groupTipOrder = Group(Str(1300), g);
    comboTipSelectIndex = ComboRow(g, Str(1310), {1311, 1312, 1313, 1314, 1315, 1316});
    comboTipSelectOrder = ComboRow(g, Str(1320), {1321, 1322});
    comboTipDrawCount = new QComboBox;
    // The dashes take index 0, so that from there on the index equals the number shown: index 3
    // reads "3" and index 10 is the last entry.
    comboTipDrawCount->addItem(QStringLiteral("-----"));
    for (int i = 1; i <= 10; ++i)
        comboTipDrawCount->addItem(QString::number(i));
    Row(g, Str(1325), comboTipDrawCount);
    for (QComboBox* c : {comboTipSelectIndex, comboTipSelectOrder, comboTipDrawCount})
        c->setMaxVisibleItems(40);
    // Built by hand rather than through Inputs, because each label joins two texts with a space
    // and Inputs takes one text id per label.
    inputTipIndex = new WidgetInputControls(this);
    inputTipIndex->SetLabel(Str(1323) + QStringLiteral(" ") + Str(1280), 0);
    inputTipIndex->SetLabel(Str(1323) + QStringLiteral(" ") + Str(1281), 1);
    inputTipIndex->SetCallback(OnBrushInputOutputUpdate);
    g->addWidget(inputTipIndex);
    AddGroup(page, groupTipOrder);

    groupTipManage = Group(Str(1340), g);
    // The label takes 3 parts and the controls 12 in total: one control at 12, or three buttons at
    // 4 each. Keep that sum when adding a control, or the columns stop lining up. The lambda
    // captures g by reference and so adds to whichever group is current.
    const auto wideRow = [&](QWidget* label, std::initializer_list<QWidget*> controls, int stretch) {
        auto* row = new QHBoxLayout;
        if (label)
            row->addWidget(label, 3);
        else
            row->addStretch(3);
        for (QWidget* w : controls)
            row->addWidget(w, stretch);
        g->addLayout(row);
    };
    comboTipList = new QComboBox;
    comboTipList->setMaxVisibleItems(40);
    // With this policy the combo's size hint ignores the length of its entries, so a long name
    // cannot widen the whole page. The two image combos below use it for the same reason.
    comboTipList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    wideRow(new QLabel(Str(1341)), {comboTipList}, 12);
    tipList = new WidgetBrushTipList;
    wideRow(nullptr, {tipList}, 12);
    buttonTipAdd = new QPushButton(Str(1350));
    buttonTipDuplicate = new QPushButton(Str(1351));
    buttonTipRemove = new QPushButton(Str(1352));
    wideRow(nullptr, {buttonTipAdd, buttonTipDuplicate, buttonTipRemove}, 4);
    buttonTipExpand = new QPushButton(Str(1353) + QStringLiteral("..."));
    wideRow(nullptr, {buttonTipExpand}, 12);
    AddGroup(page, groupTipManage);

    groupTip = Group(QString(), g);
    comboTipType = ComboRow(g, Str(1360), {1361, 1362, 1363, 1364});
    IgnoreWheelEventFilter::Install(comboTipType);
    // Has the proportions of Row but also hands the row layout to a member, so that the row as a
    // whole can be reached after construction.
    const auto addRow = [&](QHBoxLayout*& row, QLabel* label, QWidget* control) {
        row = new QHBoxLayout;
        row->addWidget(label, 2);
        row->addWidget(control, 4);
        row->addStretch(1);
        g->addLayout(row);
    };
    comboTipMaterial = new QComboBox;
    comboTipMaterial->setMaxVisibleItems(40);
    comboTipMaterial->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    addRow(rowTipMaterial, new QLabel(Str(1370)), comboTipMaterial);
    // Needs comboTipMaterial to exist already. If there is no brush dialog at this point, the
    // combo simply stays empty.
    UpdateComboMaterial();
    buttonTipGallery = new QPushButton(Str(1371));
    addRow(rowTipGallery, new QLabel, buttonTipGallery);
    comboTipMaterialLayer = new QComboBox;
    comboTipMaterialLayer->setMaxVisibleItems(40);
    comboTipMaterialLayer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    addRow(rowTipMaterialLayer, new QLabel(Str(1372)), comboTipMaterialLayer);
    buttonPath = new QPushButton(Str(1381));
    addRow(rowTipPath, new QLabel(Str(1380)), buttonPath);
    AddGroup(page, groupTip);

    groupTipSettings = Group(Str(1390), g);
    Gap(g, CDovid::MagInt(6));
    // Unlike the free function Caption, this keeps the label in a member, so the heading can still
    // be reached later.
    const auto caption = [&](QLabel*& member, int text) {
        member = new QLabel(Str(text));
        g->addWidget(member);
    };
    caption(captionTipColor, 1430);
    checkTipColorStroke = CheckRow(g, indent + Str(1431));
    comboTipColor = new QComboBox;
    WidgetBrushEditStroke::InitDrawColor(comboTipColor, 1);
    Row(g, indent + Str(1432), comboTipColor);
    {
        colorTip = new WidgetColorSelector(nullptr);
        colorTip->callback = OnTipColorSpec;
        colorTip->user = 0;
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(indent + Str(1433)), 2);
        row->addWidget(colorTip, 1);
        row->addStretch(4);
        g->addLayout(row);
    }
    Gap(g, CDovid::MagInt(6));
    caption(captionTipOpacity, 1434);
    sliderTipOpacity = SliderRow(g, 1435, 0, 100, 100, valueTipOpacity, QStringLiteral("---"), indent);
    Gap(g, CDovid::MagInt(6));
    caption(captionTipColorJitter, 1440);
    comboTipJitterCS = ComboRow(g, indent + Str(1502), {1503, 1504});
    sliderTipJitterHue = SliderRow(g, 1441, 0, 100, 0, valueTipJitterHue, QStringLiteral("---"), indent);
    sliderTipJitterSat = SliderRow(g, 1444, 0, 100, 0, valueTipJitterSat, QStringLiteral("---"), indent);
    sliderTipJitterLight = SliderRow(g, 1442, 0, 100, 0, valueTipJitterLight, QStringLiteral("---"), indent);
    sliderTipJitterAlpha =
        SliderRow(g, 1443, 0, 100, 0, valueTipJitterAlpha, QStringLiteral("100 %"), indent);
    Gap(g, CDovid::MagInt(6));
    caption(captionTipRotation, 1391);
    comboTipRotType = new QComboBox(this);
    for (int id : {1401, 1402, 1403})
        comboTipRotType->addItem(Str(id));
    IgnoreWheelEventFilter::Install(comboTipRotType);
    Row(g, indent + Str(1400), comboTipRotType);
    {
        // Slider and edit field show the same angle side by side. The parts 2, 3, 1 and 1 again
        // add up to seven, the control column giving up one part to the field.
        sliderTipRotDeg = Slider(-180, 180, 0);
        editTipRotDeg = new QLineEditHint(20, 20);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(indent + Str(1410)), 2);
        row->addWidget(sliderTipRotDeg, 3);
        row->addWidget(editTipRotDeg, 1);
        row->addWidget(new QLabel(Str(1411)), 1);
        g->addLayout(row);
    }
    sliderTipRotRandom = SliderRow(g, 1412, 0, 100, 0, valueTipRotRandom, QStringLiteral("100 %"), indent);
    Gap(g, CDovid::MagInt(6));
    caption(captionTipStrokeRotation, 1395);
    sliderTipStrokeRotRandom =
        SliderRow(g, 1412, 0, 100, 0, valueTipStrokeRotRandom, QStringLiteral("100 %"), indent);
    Gap(g, CDovid::MagInt(6));
    caption(captionTipSize, 1393);
    sliderTipMul = SliderRow(g, 1420, 1, 500, 100, valueTipMul, QStringLiteral("100 %"), indent);
    Gap(g, CDovid::MagInt(6));
    caption(captionTipOthers, 1394);
    sliderTipWeight = SliderRow(g, 1421, 1, 100, 10, valueTipWeight, QStringLiteral("10"), indent);
    checkTipSoftEdge = CheckRow(g, indent + Str(1422));
    sliderTipSoftEdgeHardness =
        SliderRow(g, 1423, 0, 100, 0, valueTipSoftEdgeHardness, QStringLiteral("100 %"), indent);
    AddGroup(page, groupTipSettings, 12);
    page->addStretch();

    // Never laid out, so never shown; they still carry the tip's transforms through a write-back.
    captionTipProperty = new QLabel(Str(1392), this);
    labelTipTransformX = new QLabel(indent + Str(1424), this);
    sliderTipTransformX = Slider(5, 100, 100);
    // No layout adopts this slider, so the page has to be made its parent by hand; that also lets
    // the page delete it.
    sliderTipTransformX->setParent(this);
    valueTipTransformX = new QLabel(QStringLiteral("100"), this);
    labelTipTransformY = new QLabel(indent + Str(1425), this);
    sliderTipTransformY = Slider(5, 100, 100);
    sliderTipTransformY->setParent(this);
    valueTipTransformY = new QLabel(QStringLiteral("100"), this);
    // Being left out of the layout is not enough: a child widget is shown with its parent unless
    // it was hidden explicitly, and these would then appear in the page's top left corner.
    for (QWidget* w : std::initializer_list<QWidget*>{
             captionTipProperty, labelTipTransformX, sliderTipTransformX, valueTipTransformX,
             labelTipTransformY, sliderTipTransformY, valueTipTransformY})
        w->hide();
}

// The dialog's own entries list goes along with the combo, so that an index in the combo can be
// looked up in that list. Without a dialog the combo is left as it is.
void WidgetBES_Tip::UpdateComboMaterial()
{
    DialogBrushEdit* d = GetBrushEdit();
    if (d) DialogBrushEdit::UpdateComboMaterial(comboTipMaterial, d->imageEntries);
}

namespace {

// Layer names of tip documents, by path, size and modification time: one open per change of the file.
using TLayerKey = std::tuple<QString, qint64, qint64>;
// The map is created on first use and shared by all tip pages. A changed file gets a new key, and
// its old entry stays until the whole map is cleared.
std::map<TLayerKey, QStringList>& LayerNames()
{
    static std::map<TLayerKey, QStringList> cache;
    return cache;
}

} // namespace

// Only drops the names: a combo already filled keeps its entries, and the next update opens the
// file again.
void WidgetBES_Tip::ClearLayerNameCache()
{
    LayerNames().clear();
}

// Refills the layer combo for the given tip without changing the tip. An image that is not a qvp
// document, whatever the case of its suffix, leaves the combo empty and disabled.
void WidgetBES_Tip::updateTipMaterialLayerIndex(const vesk::CBrushUnifiedTip& tip)
{
    const QString file = QString::fromStdWString(tip.File());
    const bool layered = QFileInfo(file).suffix().compare(QLatin1String("qvp"), Qt::CaseInsensitive) == 0;
    comboTipMaterialLayer->setEnabled(layered);
    // Clearing, filling and selecting all change the current index. The signals stay blocked until
    // the function returns, so that a refill is not taken for a choice by the user.
    const QSignalBlocker block(comboTipMaterialLayer);
    comboTipMaterialLayer->clear();
    if (!layered) return;
    const uint64_t t0 = WidgetBrushList::Now();
    // A tip names a file inside the bitmap folder; any folder part of the stored name is dropped.
    const QString name = QFileInfo(file).fileName();
    QString folder = WidgetBrushList::Folders().bitmap;
    // An empty folder gets no slash, which would turn the bare name into a path at the file system
    // root.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const QFileInfo info(folder + name);
    // For a missing file or a directory the list stays empty, and the selection below then falls
    // to -1, though the combo remains enabled.
    if (!name.isEmpty() && name != QLatin1String("..") && info.isFile()) {
        const TLayerKey key{info.absoluteFilePath(), info.size(), info.lastModified().toMSecsSinceEpoch()};
        auto found = LayerNames().find(key);
        if (found == LayerNames().end()) {
            // At 256 entries the cache starts over instead of evicting single ones. Clearing
            // invalidates the iterators into the map, so found must not be used again before it is
            // reassigned below.
            if (LayerNames().size() >= 256) LayerNames().clear();
            QStringList names;
            vesk::CDovidEngineParam param;
            vesk::CDovidEngine engine(param);
            // When the file cannot be opened, the empty list is cached as well, so a broken
            // document is not retried on every update, only once its size or time changes.
            if (vesk::CDovidFileQVP::OpenInfo(&engine, info.absoluteFilePath().toStdWString()))
                for (int i = 0; i < engine.LayerCount(); ++i)
                    if (const vesk::CDovidLayer* layer = engine.LayerAt(i))
                        names << QString::fromStdWString(layer->Name());
            found = LayerNames().emplace(key, names).first;
        }
        comboTipMaterialLayer->addItems(found->second);
    }
    // An index beyond the list selects nothing rather than a wrong layer: with three names, a
    // stored index of 5 gives -1. The stored index itself is kept.
    comboTipMaterialLayer->setCurrentIndex(
        tip.layerIndex >= 0 && tip.layerIndex < comboTipMaterialLayer->count() ? tip.layerIndex : -1);
    WidgetBrushList::AddDebug(QStringLiteral("Tip Layer List (QVP): ") +
                              QString::number(WidgetBrushList::Now() - t0) + QStringLiteral(" [ms]"));
}

// Finds the tip through the dialog's brush, the owner's stroke index and the position in the tip
// list, then calls the overload above. If any of these is missing, such as before the first load
// when the stroke index is -1, the layer combo keeps what it shows.
void WidgetBES_Tip::updateTipMaterialLayerIndex()
{
    DialogBrushEdit* d = GetBrushEdit();
    const vesk::CBrushInfo* b = d ? d->BrushInfo() : nullptr;
    if (!b || !owner) return;
    const int s = owner->Index();
    if (s < 0 || s >= vesk::CBrushUnified::StrokeLayerNum) return;
    if (const vesk::CBrushUnifiedTip* tip = b->unified.strokes[s].Tip(comboTipList->currentIndex()))
        updateTipMaterialLayerIndex(*tip);
}
