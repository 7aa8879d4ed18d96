// The editor of a comic page guide (resolution, paper template, finish and safe lines with their units,
// bleed, spread with its spine, and the panel frame width of the four-panel templates) and the modal dialog
// around it. It sizes the canvas that holds the page with its bleed, exchanges its values with a
// document's guide and keeps them in the settings file. The canvas size is computed from the texts; the
// pixel value beside each size field is only the source of its text when its unit changes.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleValidator;
class QLabel;
class QLineEdit;
class QSettings;
class QSpinBox;

namespace vesk {
class CDovidComicGuide;
}

class WidgetComicGuide : public QWidget
{
    Q_OBJECT
public:
    // Sizes beyond this are no canvas; the new-canvas dialog caps at the same figure.
    static constexpr int kMaxCanvas = 20000;

    explicit WidgetComicGuide(QWidget* parent);

    static QString Str(int id);

    int getDpi() const;
    int getWidthPx() const;
    int getHeightPx() const;

    void Init(const vesk::CDovidComicGuide& guide);
    void GetParams(vesk::CDovidComicGuide& guide) const;

    void updateOuterInner();
    void updateControl();
    void updateCaption();

    void OpenSettings(QSettings* settings);
    void SaveSettings(QSettings* settings) const;

    // The pixel value of a size field: 0 finish width, 1 finish height, 2 safe width, 3 safe height.
    int pixelValue(int field) const { return mPixel[field]; }
    int rememberedUnit(int field) const { return mUnit[field]; }

    QComboBox* dpiCombo = nullptr;
    QComboBox* templateCombo = nullptr;
    QLineEdit* outerWidthEdit = nullptr;
    QLineEdit* outerHeightEdit = nullptr;
    QComboBox* outerWidthUnit = nullptr;
    QComboBox* outerHeightUnit = nullptr;
    QLineEdit* innerWidthEdit = nullptr;
    QLineEdit* innerHeightEdit = nullptr;
    QComboBox* innerWidthUnit = nullptr;
    QComboBox* innerHeightUnit = nullptr;
    QLineEdit* bleedEdit = nullptr;
    QSpinBox* frameWidthSpin = nullptr;
    QLabel* frameCaption = nullptr;
    QCheckBox* spreadCheck = nullptr;
    QLineEdit* spineEdit = nullptr;

public Q_SLOTS:
    void onTemplateSelect(int index);
    void onDpi(const QString& text);
    void onWidthKeyUp();
    void onHeightKeyUp();
    void onUnitXChanged(int unit);
    void onUnitYChanged(int unit);
    void onWidthKeyUp2();
    void onHeightKeyUp2();
    void onUnitXChanged2(int unit);
    void onUnitYChanged2(int unit);
    void onCheckSpread();
    void onKeyUp(const QString& text);
    void onSpin(int value);

private:
    QLineEdit* field(int i) const;
    QComboBox* unitBox(int i) const;
    void unitChosen(int i, int unit);
    // The canvas length of one side from its text and unit box, with the spine when wanted and the bleed.
    int canvasLength(QLineEdit* edit, QComboBox* unit, bool withSpine) const;

    QDoubleValidator* mValidator = nullptr;
    int mUnit[4] = {1, 1, 1, 1};
    int mPixel[4] = {0, 0, 0, 0};
};

class DialogComicGuide : public QDialog
{
    Q_OBJECT
public:
    explicit DialogComicGuide(QWidget* parent);

    static QString Str(int id);
    QSize sizeHint() const override;

    WidgetComicGuide* widget = nullptr;

    static int gPosX;
    static int gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
