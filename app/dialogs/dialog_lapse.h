// The options of a time-lapse recording, asked before one starts: whether the mirrored display, the
// selection outline and draft layers go into the frames. The options and the always-record switch are
// process-wide; only GetSettings writes the three options, so Cancel leaves them.
//
// Also the window of the time-lapse management command (for now only its OK and Cancel buttons) and the two
// panels a recordings list and its preview will live in, which no window places yet.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

class QCheckBox;

class DialogLapse : public QDialog
{
    Q_OBJECT
public:
    explicit DialogLapse(QWidget* parent = nullptr);
    static QString Str(int n);
    void GetSettings();
    QSize sizeHint() const override;

    QCheckBox* checkMirror = nullptr;
    QCheckBox* checkSelect = nullptr;
    QCheckBox* checkDraft = nullptr;

    static bool gAlways, gMirror, gSelect, gDraft;
    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class DialogLapseManager : public QDialog
{
    Q_OBJECT
public:
    explicit DialogLapseManager(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class WidgetLapseFiles : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetLapseFiles(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class WidgetLapsePreview : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetLapsePreview(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
