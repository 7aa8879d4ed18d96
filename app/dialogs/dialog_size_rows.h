// The rows both image-size dialogs share: each side's field in one of four units ("pixel", "%", "cm",
// "inch"), the resolution field and the switch that keeps the proportions. A typed side rewrites the
// other in its own unit while the switch is on.
#pragma once

#include <QDialog>
#include <QString>

class QVBoxLayout;
class QCheckBox;
class QComboBox;
class QLineEdit;

// The pixels a size field's text gives in one of the four units (0 pixel, 1 %, 2 cm, 3 inch; "%" against
// base, lengths at dpi), held within 1 … 20000; text that is not a number gives 1.
int NSizeFieldPixels(const QString& text, int unit, int base, int dpi);
// The text of px pixels in one of the four units: whole numbers for pixels and "%", two decimals for lengths.
QString NSizeFieldText(int unit, double px, int base, int dpi);

class DialogSizeRows : public QDialog
{
    Q_OBJECT
public:
    // Both sizes positive: the fields show the three numbers and become the base of "%" and of the ratio.
    void initResolution(int width, int height, int dpi);
    // The size in pixels each row describes, 1 to 20000.
    int getWidth() const;
    int getHeight() const;
    // The resolution field as a whole number; 0 when it is not one.
    int getDpi() const;
    void setWidth(int v);
    void setHeight(int v);
    void setDpi(int v);
    // Fixed notation with two decimals.
    static QString getFloatStr(double v);

    QLineEdit* editWidth = nullptr;
    QComboBox* comboWidthUnit = nullptr; // 0 pixel, 1 %, 2 cm, 3 inch
    QLineEdit* editHeight = nullptr;
    QComboBox* comboHeightUnit = nullptr;
    QLineEdit* editDpi = nullptr;
    QCheckBox* checkConstrain = nullptr;

public Q_SLOTS:
    void onEditWidth(const QString& text);
    void onEditHeight(const QString& text);
    void onComboWidthUnit(int unit);
    void onComboHeightUnit(int unit);

protected:
    // How a rewritten side counts for its own unit change: trackRewrites makes the rewritten size the
    // row's current size; otherwise the row keeps the size last typed into it.
    DialogSizeRows(QWidget* parent, bool trackRewrites);
    // The layout the rows sit in; the dialogs add their own rows and buttons below.
    QVBoxLayout* rowsLayout() const { return rows; }
    void applyRatioToWidth();
    void applyRatioToHeight();

private:
    int pixelsOf(const QLineEdit* edit, const QComboBox* unit, int base) const;
    // The text of px pixels in a unit, against base for "%".
    QString textOf(int unit, double px, int base) const;

    QVBoxLayout* rows = nullptr;
    bool trackRewrites = false;
    int initWidth = 1, initHeight = 1;
    int curWidth = 1, curHeight = 1;
};
