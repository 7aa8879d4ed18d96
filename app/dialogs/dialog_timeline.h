// The "Image Size" dialog of the animation's timeline settings: the document's pixel size in one of four
// units for each side, its resolution, and a switch that keeps the proportions. OK resamples the whole
// document (one undo step) or, with the size kept, sets the new resolution (a resolution step).
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class WidgetCanvas;

class DialogTimeline : public QDialog
{
    Q_OBJECT
public:
    explicit DialogTimeline(QWidget* parent);
    static QString Str(int id);

    // Runs the dialog on the canvas's document and applies the answer.
    static void Execute(WidgetCanvas* canvas);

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

    static int gPosX, gPosY;
    static bool gPosInit;

public Q_SLOTS:
    void onEditWidth(const QString& text);
    void onEditHeight(const QString& text);
    void onComboWidthUnit(int unit);
    void onComboHeightUnit(int unit);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyRatioToWidth();
    void applyRatioToHeight();
    int pixelsOf(const QLineEdit* edit, const QComboBox* unit, int base) const;
    QString textOf(int unit, double px, int base) const;

    int initWidth = 1, initHeight = 1;
    int curWidth = 1, curHeight = 1;
};
