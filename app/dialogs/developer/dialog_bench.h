// The developer window that times engine work on this machine and prints plain result lines: a header
// about the machine, the canvas buttons, a list of further benchmarks, the theoretical thread speed-up and
// the worker count of the task runner. Every result line goes out through the main window's benchmark
// sinks, which write into this log only while it is shown; nothing is kept while it is hidden.
//
// All runs block the UI thread under the wait cursor; the engine uses its workers inside the calls.
#pragma once

#include <QDialog>

#include <cstdint>

#include "app/widgets/debug_sinks.h"

class QComboBox;
class QPushButton;
class QTextEdit;
class WidgetCanvas;

namespace vesk {
class VormelCanvas;
}

// What the first entry of the thread list shows for a processor count: the count kept within 1 ... 16.
int NBenchThreadEntryCount(int processors);
// The speed-up text of a single-thread and a multi-thread time; empty for a multi-thread time of 0.
QString NBenchImprovement(const QString& prefix, unsigned long stMs, unsigned long mtMs);
// The frame-rate text of a redraw: 1000 / ms (integer division) and " [fps]"; empty for 0 ms.
QString NBenchFps(uint64_t ms);

class DialogBench : public QDialog, public CBenchLogView
{
    Q_OBJECT

public:
    // Sizes the benchmarks work at; the defaults are the dialog's, tests make them small.
    struct TSizes
    {
        int fill = 5000;       // Fill32, Fill64 and PixelSet/Get images are fill x fill
        int rotate = 3000;     // the first Rotate32 size, halved four times
        int brushCount = 1000; // push CBrushInfo records
        int stroke = 5000;     // Stroke (Current) document side
        int strokeView = 2000;
    };

    explicit DialogBench(QWidget* parent);
    ~DialogBench() override;

    QSize sizeHint() const override;

    // CBenchLogView: the log is written only by the main window's benchmark sinks.
    bool IsShown() const override { return isVisible(); }
    void AddEdit(const QString& text) override;

    void initEdit();
    void addTestString(const QString& title);
    void addImprovement(const QString& prefix, unsigned long stMs, unsigned long mtMs);
    void addImprovement(unsigned long stMs, unsigned long mtMs) { addImprovement(QString(), stMs, mtMs); }
    void updateViewDirty(int count);

    // The list entries (index order of the benchmark list).
    void funcFill32();
    void funcFill64();
    void funcRotate();
    void funcBrushInfo();
    void funcPixelSet();
    void funcRasterize();
    void funcCore();
    void funcLayerRect();
    void funcResizeView();
    void funcUpdateAux();
    void funcMergeView();
    void funcTextRenderCache();

    TSizes sizes;

    QTextEdit* edit = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* updateViewButton = nullptr;
    QPushButton* updateViewDirtyButton = nullptr;
    QPushButton* updateViewDirty10Button = nullptr;
    QPushButton* viewCacheButton = nullptr;
    QPushButton* mipmapButton = nullptr;
    QPushButton* vectorButton = nullptr;
    QPushButton* strokeButton = nullptr;
    QPushButton* stroke2Button = nullptr;
    QPushButton* theoButton = nullptr;
    QPushButton* theo2Button = nullptr;
    QComboBox* funcCombo = nullptr;
    QPushButton* executeButton = nullptr;
    QComboBox* threadCombo = nullptr;

public Q_SLOTS:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    void onClear(bool = false);
    void onComboFunc(int index);
    void onFuncExecute(bool = false);
    void onComboMaxThread(int index);
    void onTheo(bool = false);
    void onTheo2(bool = false);
    void onUpdateView(bool = false);
    void onUpdateViewDirty(bool = false);
    void onUpdateViewDirty2(bool = false);
    void onViewCache(bool = false);
    void onOnUpdate(bool = false);
    void onVector(bool = false);
    void onStroke(bool = false);
    void onStroke2(bool = false);

private:
    void theoretical(int mode, const QString& header, const QString& label);
    void fillBench(bool deep);
    void updateAuxOrMerge(bool merge);

    bool logEmpty = true;
};

// The active canvas's controller, or null without an open document.
vesk::VormelCanvas* NBenchActiveCanvas();
// The benchmark sinks of the main window; they do nothing before the main window exists.
void NBenchAdd(const QString& text);
void NBenchBegin();
uint64_t NBenchEnd(const QString& label);
