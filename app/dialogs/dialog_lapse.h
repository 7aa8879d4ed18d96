// The options of a time-lapse recording, asked before one starts: whether the mirrored display, the
// selection outline and draft layers go into the frames. The options and the always-record switch are
// process-wide; only GetSettings writes the three options, so Cancel leaves them.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;

class DialogLapse : public QDialog
{
    Q_OBJECT
public:
    explicit DialogLapse(QWidget* parent = nullptr);
    static QString Str(int n);
    void GetSettings();

    QCheckBox* checkMirror = nullptr;
    QCheckBox* checkSelect = nullptr;
    QCheckBox* checkDraft = nullptr;

    static bool gAlways, gMirror, gSelect, gDraft;
};
