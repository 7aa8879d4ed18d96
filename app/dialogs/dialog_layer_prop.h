// The layer property dialog: name, layer colour, halftone screen, watercolour edge, display frames, draft
// and emission of one layer that is neither a vector nor a text layer. Colour, halftone and effect show on
// the canvas while it is open; OK records one undo step holding the properties from before it opened,
// Cancel puts the layer back exactly.
#pragma once

#include <QDialog>
#include <QScrollBar>
#include <QWidget>

#include <vector>

#include "app/panels/palette_panel.h"
#include "engine/layer/layer_effect.h"
#include "engine/layer/layer_prop.h"
#include "engine/widget/palette_view.h"
#include "vesk/image/image32.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class WidgetImage32;
class WidgetTrackbarStep;
class WidgetColorLayer;

namespace vesk {
class CDovidLayer;
class CDovidUndo;
class CDovidView;
} // namespace vesk

// The palette strip: the swatches of the palette chosen in the palette panel, copied when it is built.
class WidgetLayerPropPalette : public QWidget
{
public:
    WidgetLayerPropPalette(const std::vector<vesk::CDovidPalette>& entries, QWidget* parent);
    QSize sizeHint() const override;

    vesk::CDovidPaletteView view;
    std::vector<vesk::CDovidPalette> entries;
    QScrollBar* bar;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

class DialogLayerProp : public QDialog
{
public:
    DialogLayerProp(const vesk::CImage32* thumb, vesk::CDovidLayer* layer,
                    const std::vector<vesk::CDovidPalette>& palette, QWidget* parent);
    ~DialogLayerProp() override;
    QSize sizeHint() const override;

    // Runs the dialog on the document's active layer; OK records one undo step, Cancel restores.
    static void Execute(vesk::CDovidView* view, vesk::CDovidUndo* undo, vesk::CDovidLayer* layer);

    void SetEditRGB(vesk::TBpp32 colour);
    void afterEditRGB(vesk::TBpp32 colour);
    void onEditR(const QString& text);
    void onEditG(const QString& text);
    void onEditB(const QString& text);
    void UpdatePaletteLabel(int index);

    void setHalftone(const vesk::CDovidLayerProp& prop);
    void onCheckHalftone(bool checked);
    void onComboHalftone(int index);
    void onCheckHalftoneAA(bool checked);
    void afterHalftoneChanged();

    void onComboEffect(int index);
    void onCheckIgnore(bool checked);
    void afterWcChanged();
    void updateWcPxControl(const vesk::CDovidLayer* layer);

    int HalftoneType() const;
    int HalftoneLine() const;
    bool HalftoneLineAA() const;
    int EffectType() const;
    int EffectWcPixel() const;
    bool EffectWcIgnore() const;
    vesk::TBpp32 ForeColor() const;

    static void gLayerColorCallback();
    static void gEffectPxMove();
    static void gEffectPxRelease();

    WidgetImage32* thumbWidget = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLineEdit* editR = nullptr;
    QLineEdit* editG = nullptr;
    QLineEdit* editB = nullptr;
    WidgetColorLayer* swatch = nullptr;
    WidgetLayerPropPalette* paletteStrip = nullptr;
    QLabel* paletteLabel = nullptr;
    QCheckBox* halftoneCheck = nullptr;
    QComboBox* halftoneCombo = nullptr;
    QComboBox* densityCombo = nullptr;
    QLabel* linesLabel = nullptr;
    QCheckBox* halftoneAACheck = nullptr;
    QComboBox* effectCombo = nullptr;
    WidgetTrackbarStep* effectBar = nullptr;
    QLabel* effectLabel = nullptr;
    QCheckBox* ignoreCheck = nullptr;
    QSpinBox* frameSpin = nullptr;
    QCheckBox* draftCheck = nullptr;
    QCheckBox* emissionCheck = nullptr;

    static int gPosX, gPosY, gPosWidth, gPosHeight;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onEditComponent(const QString& text, int shift);
    void enableHalftoneControls();
};

// The one open layer property dialog; null while none is open.
extern DialogLayerProp* gDialogLayerProp;
