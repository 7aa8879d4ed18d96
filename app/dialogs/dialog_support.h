// What the small dialogs share: their OK and Cancel row, the window position each dialog class
// remembers for the rest of the run, and the frame of the option dialogs that keeps it. Their texts come from
// the product-wide table (app/strings/kv_texts.h).
#pragma once

#include <QDialog>
#include <QString>

#include "app/strings/kv_texts.h"

class QDialogButtonBox;
class QVBoxLayout;

// An OK and Cancel row at the foot of box that accepts and rejects the dialog; the button box it made.
QDialogButtonBox* NOkCancel(QDialog* dialog, QVBoxLayout* box);

// From now on every dialog that shows is at least as wide as its title asks: the window system writes the
// title into the bar beside the bar's buttons and cuts in the middle what does not fit, in whatever
// language. Message boxes size themselves for their titles. Once per process, after the application.
void NFitDialogTitles();

// On show: to the remembered place once there is one, otherwise centred on the main window.
void NPlaceDialog(QDialog* dialog, int x, int y, bool init);
// On hide, after OK and Cancel alike.
void NRememberDialog(const QDialog* dialog, int& x, int& y, bool& init);

// The frame of the small option dialogs: no help button, the place the dialog class last had on screen,
// taken on every hide and used on the next show (centred on the main window before the first), and the
// size hint of the design size in UI units, scaled when it is asked (no design size: the layout's hint).
class DialogOptionFrame : public QDialog
{
public:
    // The dialog class's own remembered position.
    struct TPlace
    {
        int* x;
        int* y;
        bool* init;
    };

    QSize sizeHint() const override;

protected:
    DialogOptionFrame(QWidget* parent, TPlace place, QSize design);

    // To the remembered place (what showEvent does before the base handling).
    void placeOnScreen();
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TPlace place;
    QSize design;
};

// The frame with the position in the dialog class's statics gPosX, gPosY and gPosInit.
template <class D> class DialogOptionTpl : public DialogOptionFrame
{
protected:
    explicit DialogOptionTpl(QWidget* parent, QSize design = QSize())
        : DialogOptionFrame(parent, TPlace{&D::gPosX, &D::gPosY, &D::gPosInit}, design)
    {
    }
};
