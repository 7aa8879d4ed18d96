// The developer's debug log: nine status labels that code all over the program fills, a log of numbered
// lines with a filter word, and four diagnostics (device information, the active document's memory
// report, a dump of the view's cached tiles, and a reclaim of unused tile memory). The diagnostics sinks
// write to it through the narrow view it implements; the timing counters record while it is shown.
//
// Threads: the UI thread.
#pragma once

#include <QDialog>

#include "app/widgets/debug_sinks.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

class DialogDebug : public QDialog, public CDebugLogView
{
    Q_OBJECT

public:
    static constexpr int kLabelCount = 9;

    explicit DialogDebug(QWidget* parent);
    ~DialogDebug() override;

    QSize sizeHint() const override;

    bool IsShown() const override { return isVisible(); }
    bool AddLogChecked() const override;
    bool AddWMLogChecked() const override;
    QString FilterText() const override;
    void AddEdit(const QString& text) override;
    void SetLabel(int index, const QString& text) override;
    // name + ": " + ms + " ms -> " + fps + " fps" on label index.
    void SetLabelFps(int index, const QString& name, unsigned long ms);
    void AddEditMs(const QString& name, unsigned long ms);

    QLabel* labels[kLabelCount] = {};
    QLineEdit* filter = nullptr;
    QTextEdit* log = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* infoButton = nullptr;
    QPushButton* memoryButton = nullptr;
    QPushButton* exportMipButton = nullptr;
    QPushButton* reclaimButton = nullptr;
    QCheckBox* addLog = nullptr;
    QCheckBox* addWMLog = nullptr;

public Q_SLOTS:
    void onClear(bool);
    void onInfo(bool);
    void onMemory(bool);
    void onExportMipTiles(bool);
    void onReclaimTile(bool);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
