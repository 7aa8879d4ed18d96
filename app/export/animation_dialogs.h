// The option dialogs of the animation exports: animated GIF, animated PNG and MP4. Each asks the frame
// rate (preset from the document every time) and its format's options; the check boxes, loop count and
// bit rate are kept for the run once an export was accepted. The export commands composite and write.
#pragma once

#include <QDialog>
#include <QString>

#include "app/dialogs/dialog_support.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QVBoxLayout;

// The frame-rate row the three share: an editable list of common rates and "fps".
class CFpsRow
{
public:
    void Build(QDialog* dialog, QVBoxLayout* box);
    void setFps(int fps);
    // The typed rate: 8 when it is no whole number, otherwise limited to 1..120.
    int getFps() const;

    QComboBox* combo = nullptr;
};

class DialogAGIF : public DialogOptionTpl<DialogAGIF>
{
    Q_OBJECT
public:
    explicit DialogAGIF(QWidget* parent = nullptr);
    static QString Str(int n);
    void setFps(int fps) { fps_.setFps(fps); }
    int getFps() const { return fps_.getFps(); }

    QCheckBox* checkInfinite = nullptr;
    QCheckBox* checkTrans = nullptr;

    static bool gInfiniteLoop, gTrans;
    static int gPosX, gPosY;
    static bool gPosInit;

private:
    CFpsRow fps_;
};

class DialogAPNG : public DialogOptionTpl<DialogAPNG>
{
    Q_OBJECT
public:
    explicit DialogAPNG(QWidget* parent = nullptr);
    static QString Str(int n);
    void setFps(int fps) { fps_.setFps(fps); }
    int getFps() const { return fps_.getFps(); }
    bool getTransparent() const;

    QCheckBox* checkTrans = nullptr;
    QCheckBox* checkInfinite = nullptr;
    QLabel* labelLoop = nullptr;
    QSpinBox* spinLoop = nullptr;

    static bool gTrans, gInfiniteLoop;
    static int gLoopCount;
    static int gPosX, gPosY;
    static bool gPosInit;

public Q_SLOTS:
    // The loop count matters only when the animation does not loop for ever.
    void onInfinite(bool infinite);

private:
    CFpsRow fps_;
};

class DialogMP4 : public DialogOptionTpl<DialogMP4>
{
    Q_OBJECT
public:
    explicit DialogMP4(QWidget* parent = nullptr);
    static QString Str(int n);
    void setFps(int fps) { fps_.setFps(fps); }
    int getFps() const { return fps_.getFps(); }
    // Bits per second of the chosen item (1 to 10 Mbit/s); the choice is kept for the run.
    int getBps();

    QComboBox* comboBps = nullptr;

    static int gBps;
    static int gPosX, gPosY;
    static bool gPosInit;

private:
    CFpsRow fps_;
};
