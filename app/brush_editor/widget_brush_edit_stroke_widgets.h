// The widgets of the stroke-layer pages that act on their own: the strip of a stroke layer's tips, the
// bar of its colour gradient and its texture chooser, the colour callbacks of the two colour swatches,
// and the filter that keeps the wheel off combo boxes a page scrolls over. They act on the brush the
// brush editor edits, its current stroke layer and its current tip.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/stroke/brush_preview.h"
#include "engine/unified/unified_tip.h"
#include "vesk/draw/gradient.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/image_view.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QSliderHD;
class WidgetImage32;
class WidgetInputControls;

// Swallows the wheel over the combo box it is installed on, so that scrolling a page never changes it.
class IgnoreWheelEventFilter : public QObject
{
    Q_OBJECT

public:
    explicit IgnoreWheelEventFilter(QObject* parent) : QObject(parent) {}
    // Creates a filter owned by the combo box and installs it there.
    static void Install(QComboBox* combo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class WidgetBrushTipList : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushTipList(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // Places the scroll bar along the bottom edge and fits it to the tips of the current stroke layer.
    void updateScrollBar();
    // The (cell, offset inside the cell) under widget x.
    std::pair<int, int> posIndex(int x) const;
    int ActiveIndex() const;
    static int CellSize();
    QScrollBar* ScrollBar() const { return scrollBar; }
    int DragFrom() const { return dragFrom; }

public Q_SLOTS:
    void onSliderChanged(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int TipCount() const;

    vesk::CImageView view;
    QScrollBar* scrollBar = nullptr;
    vesk::CBrushPreview preview;
    int dragFrom = -1;
    int dragTo = -1;
    int mouseX = 0;
};

class WidgetGradStroke : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetGradStroke(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    vesk::CImage32 gear;
    vesk::CBrushUnifiedStroke* stroke = nullptr; // not owned; set with every load of the stroke editor
    vesk::CGradMapMaker maker;
    vesk::CGradMap<vesk::TBpp32> map32;
    vesk::CGradMap<vesk::TBpp64> map64;

    // What the bar shows, as painted.
    void Draw(vesk::CImage32& image);
    // Takes the chosen gradient for the stroke layer: a copy with pad spread and no import name goes into
    // the bar and the layer, the list entry it came from stays as it was; then the editor writes back.
    void Choose(const vesk::CGradMapMaker& chosen);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class WidgetTexture : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetTexture(QWidget* parent = nullptr);
    static QString Str(int n);

    void SetActiveTexture(const std::wstring& name);
    void SetActiveTexture(int stroke);
    void enableDisable();
    void updateTextureWidget(int stroke);
    void updateTextureWidget(int stroke, const vesk::CImage8* texture, vesk::CImage32* preview,
                             WidgetImage32* view);
    // The side of the box every preview is fitted into.
    static int PreviewBox();

    QGroupBox* groupTexture = nullptr;
    QCheckBox* checkTextureEnabled = nullptr;
    QComboBox* comboTextureFile = nullptr;
    QPushButton* buttonTextureGallery = nullptr;
    QComboBox* comboTextureTarget = nullptr;
    QComboBox* comboTextureOp = nullptr;
    vesk::CImage32 imageSource;
    WidgetImage32* viewSource = nullptr;
    vesk::CImage32 imageProcessed;
    WidgetImage32* viewProcessed = nullptr;
    QSliderHD* sliderTextureBright = nullptr;
    QLabel* valueTextureBright = nullptr;
    QSliderHD* sliderTextureContrast = nullptr;
    QLabel* valueTextureContrast = nullptr;
    QPushButton* buttonTextureBCReset = nullptr;
    QCheckBox* checkTextureInvert = nullptr;
    QCheckBox* checkTextureInvertErasing = nullptr;
    QSliderHD* sliderTextureEffect = nullptr;
    QLabel* valueTextureEffect = nullptr;
    WidgetInputControls* inputTextureEffect = nullptr;
    QSliderHD* sliderTextureSizeMul = nullptr;
    QLabel* valueTextureSizeMul = nullptr;
    QCheckBox* checkTextureRandomOfs = nullptr;
    QPushButton* buttonTextureReset = nullptr;

private:
    // What the previews were last drawn for.
    struct TPreviewKey
    {
        int brush, stroke;
        int64_t edit, edit2;
        bool enabled;
        std::wstring file;
        int w, h, w2, h2;
        bool operator==(const TPreviewKey&) const = default;
    };
    std::optional<TPreviewKey> drawn;
};

// The colour picked in the stroke layer's or the current tip's "Specified" swatch.
void OnStrokeColorSpec(vesk::TBpp32 color, unsigned long user);
void OnTipColorSpec(vesk::TBpp32 color, unsigned long user);
