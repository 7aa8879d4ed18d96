// The five pages of a stroke-layer editor: Basic, Stroke/Color, Tip, Scatter and Texture. The pages only
// build and lay out their controls and keep them as public members; the stroke editor connects, loads,
// reads back, captions and enables them.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

#include "vesk/geometry/curve.h"

// Declares five separate QWidget pages whose child controls are plain pointers that start out
// null, so a pointer is only usable once something has assigned it. Types held by pointer or
// passed by reference are only named here, which keeps their headers out of every file that
// includes this one. Most pages offer just a constructor and a static text lookup by number. The
// tip page does more: it also refills combos from outside data, points to a stroke editor and
// keeps a path string. The texture page is a thin shell around one composite widget.
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEditHint;
class QPushButton;
class QSliderHD;
class WidgetBrushEditStroke;
class WidgetBrushTipList;
class WidgetColorSelector;
class WidgetGradStroke;
class WidgetInputControls;
class WidgetTexture;

namespace vesk {
class CBrushUnifiedTip;
}

// Q_OBJECT makes Qt's moc process this class, so the header has to stay in the moc inputs. A
// slider and the label with the same ending form a pair, such as sliderInterval and valueInterval.
// A QLabel doesn't follow a slider by itself, so code that moves the slider must see that the text
// is refreshed too.
class WidgetBES_Basic : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBES_Basic(QWidget* parent = nullptr);
    // Static, so the text can be looked up before any page or control exists.
    static QString Str(int n);

    QComboBox* comboDraw = nullptr;
    QGroupBox* groupMerge = nullptr;
    QComboBox* comboMerge = nullptr;
    QComboBox* comboBlend = nullptr;
    QSliderHD* sliderInterval = nullptr;
    QLabel* valueInterval = nullptr;
    // Held by value, so its full definition is needed here; that is why curve.h is included rather
    // than the type being forward declared.
    vesk::CLinearMapper mapperInterval;
    QGroupBox* groupAA = nullptr;
    QComboBox* comboAA = nullptr;
    QSliderHD* sliderAASoftness = nullptr;
    QLabel* valueAASoftness = nullptr;
    QCheckBox* checkDarker = nullptr;
};

// Much of this page is repeated sets of slider, value label and, in places, input controls. The
// sets are similar but not equal, so check which members a group has before handling several
// groups in one loop.
class WidgetBES_Stroke : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBES_Stroke(QWidget* parent = nullptr);
    static QString Str(int n);

    QGroupBox* groupSize = nullptr;
    QSliderHD* sliderSizeMul = nullptr;
    QLabel* valueSizeMul = nullptr;
    WidgetInputControls* inputSize = nullptr;
    QGroupBox* groupOpacity = nullptr;
    QSliderHD* sliderOpacity = nullptr;
    QLabel* valueOpacity = nullptr;
    QCheckBox* checkOpacityAdjust = nullptr;
    WidgetInputControls* inputOpacity = nullptr;
    QGroupBox* groupColor = nullptr;
    QComboBox* comboMix = nullptr;
    QLabel* labelMixNote = nullptr;
    QComboBox* comboDrawColor = nullptr;
    WidgetColorSelector* colorStroke = nullptr;
    QGroupBox* groupGrad = nullptr;
    // This widget paints from its own copy of the gradient but writes a new choice into the stroke
    // it points to. Whoever gives it a stroke must therefore hand over that stroke's gradient as
    // well, or the swatch shows the old one.
    WidgetGradStroke* gradStroke = nullptr;
    WidgetInputControls* inputGrad = nullptr;
    // The offset set has three sliders: hue, saturation and light.
    QGroupBox* groupStrokeColorOfs = nullptr;
    QComboBox* comboStrokeColorOfsCS = nullptr;
    QSliderHD* sliderStrokeColorOfsHue = nullptr;
    QLabel* valueStrokeColorOfsHue = nullptr;
    QSliderHD* sliderStrokeColorOfsSat = nullptr;
    QLabel* valueStrokeColorOfsSat = nullptr;
    QSliderHD* sliderStrokeColorOfsLight = nullptr;
    QLabel* valueStrokeColorOfsLight = nullptr;
    QPushButton* buttonStrokeColorOfsReset = nullptr;
    // The jitter set mirrors the offset set but adds a fourth slider for alpha, so code shared by
    // the two must treat alpha separately.
    QGroupBox* groupStrokeColorJitter = nullptr;
    QComboBox* comboStrokeColorJitterCS = nullptr;
    QSliderHD* sliderStrokeColorJitterHue = nullptr;
    QLabel* valueStrokeColorJitterHue = nullptr;
    QSliderHD* sliderStrokeColorJitterSat = nullptr;
    QLabel* valueStrokeColorJitterSat = nullptr;
    QSliderHD* sliderStrokeColorJitterLight = nullptr;
    QLabel* valueStrokeColorJitterLight = nullptr;
    QSliderHD* sliderStrokeColorJitterAlpha = nullptr;
    QLabel* valueStrokeColorJitterAlpha = nullptr;
    QPushButton* buttonStrokeColorJitterReset = nullptr;
    // Each of the three sliders in this set has its own value label and its own input controls.
    QGroupBox* groupMix = nullptr;
    QSliderHD* sliderWcMix = nullptr;
    QLabel* valueWcMix = nullptr;
    WidgetInputControls* inputWcMix = nullptr;
    QSliderHD* sliderWcWater = nullptr;
    QLabel* valueWcWater = nullptr;
    WidgetInputControls* inputWcWater = nullptr;
    QSliderHD* sliderWcExt = nullptr;
    QLabel* valueWcExt = nullptr;
    WidgetInputControls* inputWcExt = nullptr;
    // Here the X and Y sliders share a single inputOfs and a single reset button, unlike the mix
    // set above.
    QGroupBox* groupOfs = nullptr;
    QSliderHD* sliderOfsX = nullptr;
    QLabel* valueOfsX = nullptr;
    QSliderHD* sliderOfsY = nullptr;
    QLabel* valueOfsY = nullptr;
    QPushButton* buttonStrokeOfsReset = nullptr;
    WidgetInputControls* inputOfs = nullptr;
};

// The tip page is the only one here with state besides its controls: owner, svgPath and the layer
// names that its static method clears. Those names are shared by every instance, so clearing them
// affects all open tip pages.
class WidgetBES_Tip : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBES_Tip(QWidget* parent = nullptr);
    static QString Str(int n);

    // Refills the tip-image combo from the editor's material list.
    void UpdateComboMaterial();
    // The layer names of a tip taken from a layered document, read from its file in a scratch document.
    void updateTipMaterialLayerIndex(const vesk::CBrushUnifiedTip& tip);
    void updateTipMaterialLayerIndex();
    // Forgets the layer names read so far.
    static void ClearLayerNameCache();

    // The constructor takes no argument of this type, so this stays null until it is assigned;
    // code that goes through it has to run after that.
    WidgetBrushEditStroke* owner = nullptr;

    QGroupBox* groupTipOrder = nullptr;
    QComboBox* comboTipSelectIndex = nullptr;
    QComboBox* comboTipSelectOrder = nullptr;
    QComboBox* comboTipDrawCount = nullptr;
    WidgetInputControls* inputTipIndex = nullptr;
    QGroupBox* groupTipManage = nullptr;
    QComboBox* comboTipList = nullptr;
    WidgetBrushTipList* tipList = nullptr;
    QPushButton* buttonTipAdd = nullptr;
    QPushButton* buttonTipDuplicate = nullptr;
    QPushButton* buttonTipRemove = nullptr;
    QPushButton* buttonTipExpand = nullptr;
    QGroupBox* groupTip = nullptr;
    QComboBox* comboTipType = nullptr;
    // A QHBoxLayout is not a widget and has no setVisible, so hiding a row means going through the
    // items in it. The row pointers kept here make that possible without searching the page.
    QHBoxLayout* rowTipMaterial = nullptr;
    QComboBox* comboTipMaterial = nullptr;
    QHBoxLayout* rowTipGallery = nullptr;
    QPushButton* buttonTipGallery = nullptr;
    QHBoxLayout* rowTipMaterialLayer = nullptr;
    QComboBox* comboTipMaterialLayer = nullptr;
    QHBoxLayout* rowTipPath = nullptr;
    QPushButton* buttonPath = nullptr;
    QGroupBox* groupTipSettings = nullptr;
    QLabel* captionTipColor = nullptr;
    QCheckBox* checkTipColorStroke = nullptr;
    QComboBox* comboTipColor = nullptr;
    WidgetColorSelector* colorTip = nullptr;
    QLabel* captionTipOpacity = nullptr;
    QSliderHD* sliderTipOpacity = nullptr;
    QLabel* valueTipOpacity = nullptr;
    QLabel* captionTipColorJitter = nullptr;
    QComboBox* comboTipJitterCS = nullptr;
    QSliderHD* sliderTipJitterHue = nullptr;
    QLabel* valueTipJitterHue = nullptr;
    QSliderHD* sliderTipJitterSat = nullptr;
    QLabel* valueTipJitterSat = nullptr;
    QSliderHD* sliderTipJitterLight = nullptr;
    QLabel* valueTipJitterLight = nullptr;
    QSliderHD* sliderTipJitterAlpha = nullptr;
    QLabel* valueTipJitterAlpha = nullptr;
    QLabel* captionTipRotation = nullptr;
    QComboBox* comboTipRotType = nullptr;
    QSliderHD* sliderTipRotDeg = nullptr;
    // The only slider on this page paired with a QLineEditHint instead of a QLabel, so it can't
    // join a loop over slider and label pairs.
    QLineEditHint* editTipRotDeg = nullptr;
    QSliderHD* sliderTipRotRandom = nullptr;
    QLabel* valueTipRotRandom = nullptr;
    QLabel* captionTipStrokeRotation = nullptr;
    QSliderHD* sliderTipStrokeRotRandom = nullptr;
    QLabel* valueTipStrokeRotRandom = nullptr;
    QLabel* captionTipSize = nullptr;
    QSliderHD* sliderTipMul = nullptr;
    QLabel* valueTipMul = nullptr;
    QLabel* captionTipOthers = nullptr;
    QSliderHD* sliderTipWeight = nullptr;
    QLabel* valueTipWeight = nullptr;
    QCheckBox* checkTipSoftEdge = nullptr;
    QSliderHD* sliderTipSoftEdgeHardness = nullptr;
    QLabel* valueTipSoftEdgeHardness = nullptr;
    // Built but placed on no layout: the transforms pass through the editor unchanged.
    QLabel* captionTipProperty = nullptr;
    // A widget that no layout holds gets no position. Making one of these visible would put it in
    // the page's top left corner or, if it has no parent, open it as a window of its own.
    QLabel* labelTipTransformX = nullptr;
    QSliderHD* sliderTipTransformX = nullptr;
    QLabel* valueTipTransformX = nullptr;
    QLabel* labelTipTransformY = nullptr;
    QSliderHD* sliderTipTransformY = nullptr;
    QLabel* valueTipTransformY = nullptr;

    // A std::string carries no encoding, so every conversion to and from QString must use the same
    // one, or paths with non-ASCII letters break.
    std::string svgPath;
};

// Two groups, each with its own check box, so the two switches are set and read separately.
class WidgetBES_Scatter : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBES_Scatter(QWidget* parent = nullptr);
    static QString Str(int n);

    QGroupBox* groupScatter = nullptr;
    QCheckBox* checkScatterEnabled = nullptr;
    QSliderHD* sliderScatterStrong = nullptr;
    QLabel* valueScatterStrong = nullptr;
    QSliderHD* sliderScatterSize = nullptr;
    QLabel* valueScatterSize = nullptr;
    QSliderHD* sliderScatterRandom = nullptr;
    QLabel* valueScatterRandom = nullptr;
    QSliderHD* sliderScatterSpread = nullptr;
    QLabel* valueScatterSpread = nullptr;
    QGroupBox* groupScatterPoint = nullptr;
    QCheckBox* checkScatterPoint = nullptr;
    QSliderHD* sliderScatterPointRange = nullptr;
    QLabel* valueScatterPointRange = nullptr;
};

// Holds no controls of its own beyond the one widget, which builds its whole group in its
// constructor; the check boxes, combos and sliders are reached through texture.
class WidgetBES_Texture : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBES_Texture(QWidget* parent = nullptr);
    static QString Str(int n);

    WidgetTexture* texture = nullptr;
};
