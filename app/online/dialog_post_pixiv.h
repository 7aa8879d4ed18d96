// The settings of a post to the sketch service: the kind of picture, transparency and an optional size
// limit. The type, the limit switch and the position last for the run; the limit's width and height are
// kept in the main window's settings.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

class DialogPostPixivParam : public QDialog
{
    Q_OBJECT
public:
    static int gType;
    static bool gFit;
    static int gPosX, gPosY;
    static bool gPosInit;

    explicit DialogPostPixivParam(QWidget* parent);

    int getType() const;
    bool transBG() const;
    // False when the limit is off or a field is not a whole number (then nothing is stored); else the two
    // values, which are stored under "pixivSketchDialog/width" and "pixivSketchDialog/height".
    bool getResize(int& width, int& height) const;
    void updateControl();

    QSize sizeHint() const override;

    QComboBox* comboType = nullptr;
    QCheckBox* checkTrans = nullptr;
    QCheckBox* checkLimit = nullptr;
    QLineEdit* editWidth = nullptr;
    QLineEdit* editHeight = nullptr;

public Q_SLOTS:
    void onCheckLimit(bool on);
    void onComboType(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
