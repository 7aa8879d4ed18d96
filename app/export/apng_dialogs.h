// The dialogs around animated PNG files: the options of turning one into an animated GIF or an MP4 video
// (optionally shortened to a number of seconds), and the choice of what to do with one that is opened or
// that a time-lapse recording just finished. The callers fill the information labels, read the answers
// and run the conversions; only the MP4 bit rate is kept for the run.
#pragma once

#include <QDialog>
#include <QString>

#include "app/dialogs/dialog_support.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QVBoxLayout;

// The rows the two conversion dialogs share: the two information labels, "fit within" and the seconds.
class CApngShortRows
{
public:
    void Build(QDialog* dialog, QVBoxLayout* box, QString (*str)(int));
    // The seconds box's text as a whole number; 0 (no shortening) when it is no number. The box takes digits
    // and one decimal point.
    int seconds() const;
    // Whether OK may close the dialog: not while the animation is to be shortened to a number of seconds
    // that is not whole (the conversions keep whole seconds), which is then said in a message box.
    bool accepts(QWidget* dialog) const;

    QLabel* labelSource = nullptr;
    QLabel* labelLength = nullptr;
    QCheckBox* checkShort = nullptr;
    QComboBox* comboSec = nullptr;
};

class DialogConvertGif : public DialogOptionTpl<DialogConvertGif>
{
    Q_OBJECT
public:
    explicit DialogConvertGif(QWidget* parent = nullptr);
    static QString Str(int n);

    CApngShortRows rows;

    static int gPosX, gPosY;
    static bool gPosInit;

public Q_SLOTS:
    void accept() override;
    // The seconds matter only while the animation is to be shortened.
    void onCheckShort(bool on);
};

class DialogConvertMp4 : public DialogOptionTpl<DialogConvertMp4>
{
    Q_OBJECT
public:
    explicit DialogConvertMp4(QWidget* parent = nullptr);
    static QString Str(int n);
    // Bits per second of the chosen item (1 to 10 Mbit/s); the choice is kept for the run.
    int getBps();

    CApngShortRows rows;
    QComboBox* comboBps = nullptr;

    static int gBps;
    static int gPosX, gPosY;
    static bool gPosInit;

public Q_SLOTS:
    void accept() override;
    void onCheckShort(bool on);
};

// What to do with an animated PNG; the callers read the radio buttons (and hide "load" when only the
// conversions are offered).
class DialogOpenApng : public DialogOptionTpl<DialogOpenApng>
{
    Q_OBJECT
public:
    explicit DialogOpenApng(QWidget* parent = nullptr);
    static QString Str(int n);

    QRadioButton* radioMp4 = nullptr;
    QRadioButton* radioGif = nullptr;
    QRadioButton* radioLoad = nullptr;

    static int gPosX, gPosY;
    static bool gPosInit;
};
