// The plain tab of the new-canvas dialog: the canvas size in pixels, centimetres or inches, the paper and
// card presets, the resolution, the background with its swatch, the first layer's kind and channel depth,
// and the list of recently used sizes kept in its own settings file. The size is always held in whole
// pixels; the units only decide how the two fields show it. The unit helpers are shared with the comic page
// guide editor.
#pragma once

#include <QString>
#include <QWidget>

#include <vector>

#include "engine/document/engine.h"
#include "vesk/core/pixel.h"
#include "vesk/image/image_view.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QStringListModel;

// The background swatch: a checkerboard for transparent, the colour otherwise, in the left half of the
// widget with a dark border. A click asks for a colour.
class WidgetBG : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetBG(QWidget* parent);
    ~WidgetBG() override;

    void init(int index, vesk::TBpp32 color);
    void updateView();

    int bgIndex = 0; // 0 transparent, 1 colour
    vesk::TBpp32 color = vesk::TBpp32::FromWord(0xFFFFFFFF);
    vesk::CImageView image;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// One remembered size, as typed, in its own units and resolution.
struct TNewHistory
{
    double width = 0;
    double height = 0;
    int widthUnit = 0;
    int heightUnit = 0;
    int dpi = 0;

    bool operator==(const TNewHistory&) const = default;
};

class WidgetNewStandard : public QWidget
{
    Q_OBJECT
public:
    // The number of entries of the preset box (the empty one first).
    static constexpr int kPresetCount = 21;
    static constexpr int kMaxHistory = 20;
    static constexpr int kMaxSize = 20000;

    explicit WidgetNewStandard(QWidget* parent);
    ~WidgetNewStandard() override;

    static QString Str(int id);
    QSize sizeHint() const override;

    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    int getWidthUnit() const;
    int getHeightUnit() const;
    int getDpi() const;
    int getInitialLayer() const;
    int getBgIndex() const;
    vesk::TBpp32 BgColor() const { return mBG->color; }
    vesk::TLayerChannel getLC() const;

    void setWidth(int px);
    void setHeight(int px);
    void setWidthUnit(int unit);
    void setHeightUnit(int unit);
    void setDpi(int dpi);
    void setInitialLayer(int index);
    // Acts on the tab made last; the swatch is not redrawn.
    static void setBgIndex(int index);
    void setLC(vesk::TLayerChannel lc);
    void updateControl();

    // The unit rules of every size field of the new-canvas dialogs: 0 pixel, 1 cm, 2 inch.
    static void initUnit(QComboBox* combo);
    static void getPixel(int& px, int dpi, int unit, QLineEdit* edit);
    static void unitChange(int px, int dpi, int unit, QLineEdit* edit);

    void openHistory(const QString& path);
    void saveHistory(const QString& path);
    void addHistory();
    void refreshHistory();
    const std::vector<TNewHistory>& history() const { return mHistory; }

    QLineEdit* widthEdit = nullptr;
    QLineEdit* heightEdit = nullptr;
    QComboBox* widthUnitCombo = nullptr;
    QComboBox* heightUnitCombo = nullptr;
    QComboBox* presetCombo = nullptr;
    QComboBox* dpiCombo = nullptr;
    QComboBox* bgCombo = nullptr;
    WidgetBG* mBG = nullptr;
    QComboBox* layerCombo = nullptr;
    QComboBox* depthCombo = nullptr;
    QPushButton* exchangeButton = nullptr;
    QListView* historyView = nullptr;
    QStringListModel* historyModel = nullptr;
    QPushButton* deleteButton = nullptr;

public Q_SLOTS:
    void onWidthKeyUp();
    void onHeightKeyUp();
    void onUnitXChanged(int index);
    void onUnitYChanged(int index);
    void onDpiChanged(const QString& text);
    void onDpiChanged2(int index);
    void onTemplateSelect(int index);
    void onExchange();
    void onComboBG(int index);
    void onComboLayer(int index);
    void onHistoryClick(const QModelIndex& index);
    void onHistoryDelete();

private:
    void updateDelete();
    void resetPreset();

    int mWidth = 1600;
    int mHeight = 1200;
    int mWidthUnit = 0;
    int mHeightUnit = 0;
    std::vector<TNewHistory> mHistory;

    static WidgetNewStandard* gLast;
};
