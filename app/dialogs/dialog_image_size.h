// The "Image Size" dialog: a new pixel size (resampling every layer) or, with the size kept, a new
// resolution alone. It also owns the two-decimal text form that the canvas size dialogs show lengths in.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class WidgetCanvas;

class DialogCanvasReso2 : public QDialog
{
public:
    explicit DialogCanvasReso2(QWidget* parent);
    static QString Str(int id);

    // Runs the dialog on the canvas's document and applies the answer.
    static void Execute(WidgetCanvas* canvas);

    // Both sizes positive: the fields show the three numbers and become the base of "%" and of the ratio.
    void initResolution(int width, int height, int dpi);
    // The size in pixels each field gives, 1 to 20000.
    int getWidth() const;
    int getHeight() const;
    // The resolution field as an integer; 0 when it is not one.
    int getDpi() const;
    int getFilter() const;
    void setWidth(int v);
    void setHeight(int v);
    void setDpi(int v);
    void setFilter(int v);

    // Fixed notation with two decimals.
    static QString getFloatStr(double v);

    void onEditWidth(const QString& text);
    void onEditHeight(const QString& text);
    void onComboWidthUnit(int unit);
    void onComboHeightUnit(int unit);
    void applyRatioToWidth();
    void applyRatioToHeight();

    QLineEdit* editWidth;
    QComboBox* comboWidthUnit; // 0 pixel, 1 %, 2 cm, 3 inch
    QLineEdit* editHeight;
    QComboBox* comboHeightUnit;
    QLineEdit* editDpi;
    QCheckBox* checkConstrain;
    QComboBox* comboFilter; // 0 standard, 1 nearest neighbour

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int pixelsOf(const QLineEdit* edit, const QComboBox* unit, int base) const;
    QString textOf(int unit, double px, int base) const;

    int initWidth = 1, initHeight = 1;
    int curWidth = 1, curHeight = 1;
};

// The text of a field read as a decimal integer; 0 when it is not one.
int NFieldInt(const QString& text);
