// The "Add Guide" dialog and its length field. The field keeps the length as whole pixels at the
// document's resolution whatever unit it is typed in; switching units re-converts from those pixels, so
// switching back and forth never drifts the value. The dialog remembers its direction, value and unit for
// the rest of the run, after OK and Cancel alike.
#pragma once

#include <QDialog>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QRadioButton;

class WidgetSizeUnit : public QWidget
{
public:
    enum TUnit { UnitPixel = 0, UnitCm = 1, UnitInch = 2 };
    // The largest length in pixels.
    static constexpr int kMaxPixel = 20000;

    explicit WidgetSizeUnit(QWidget* parent);

    // Resolution and unit stored, text shown and the unit selected, then the length taken from the text.
    void Initialize(const QString& text, int unit, int dpi);
    int Px() const { return px; }
    // The text as a number (C locale), 0 when it is not one.
    double Value() const;
    int Unit() const;

    // Text to pixels. Pixel: an integer; 20001 or more becomes 20000 in the length and the text, smaller
    // values (0 and negatives too) are taken as typed. Centimetre and inch: the length is limited to
    // 1 ... 20000, the text left as typed. Text that is not a number, or another unit, changes nothing.
    static void getPixel(int& px, int dpi, int unit, QLineEdit* edit);
    // Pixels to text: an integer for pixels; centimetres and inches truncated to two decimals, shortest
    // form of 6 significant digits. Another unit leaves the edit alone.
    static void unitChange(int px, int dpi, int unit, QLineEdit* edit);

    void onSizeKeyUp();
    void onUnitChanged(int index);

    QLineEdit* edit;
    QComboBox* unitCombo;

private:
    int unit = UnitPixel;
    int dpi = 600;
    int px = 0;
};

class DialogGuide : public QDialog
{
public:
    explicit DialogGuide(QWidget* parent);
    static QString Str(int id);

    // 1 horizontal, 0 vertical.
    int Dir() const;
    double Px() const;

    QRadioButton* verticalRadio;
    QRadioButton* horizontalRadio;
    WidgetSizeUnit* sizeUnit;

    static int gDir;
    static double gValue;
    static int gUnit;
    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
