// The brush-script editor: a modeless window in which the user writes a Lua brush script, runs it on a
// preview stroke, tunes the parameters the script declares, loads samples, imports the current brush's
// script or a file, and saves the last script that ran. It works on a brush record and a working file of
// its own ("_bs_editor.tmp" in the brush-script folder) and never changes the user's brushes.
//
// Scripts run only through the brush-script host of the engine, inside the preview call: its sandbox,
// instruction budget and memory cap hold here as on the canvas, so a runaway script ends with the host's
// error text and the window answers again.
//
// Threads: the UI thread.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <QWidget>

#include <string>

#include "engine/brush/brush_info.h"
#include "engine/stroke/brush_preview.h"
#include "vesk/image/image_view.h"

class DialogBS;
class HighlighterBS;
class QAction;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class WidgetCodeEditor;

// The preview: one image of the widget's size in device pixels, shown at the origin.
class WidgetBS : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBS(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The image becomes the widget's size times its device pixel ratio.
    void OnResize();
    void UpdateView() { update(); }

    vesk::CImageView image;

protected:
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseMoveEvent(QMouseEvent*) override {}
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The width and the ten script parameters of the editor's brush, and the script's debug log. Only
// pressing, dragging and releasing a slider and clicking a check box are heard: dragging rewrites the value
// labels, the others also write the panel into the brush and redraw the preview.
class WidgetBSParam : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRows = 10;

    explicit WidgetBSParam(QWidget* parent = nullptr);

    // Shows a record's size and parameters: a check box for a 0-1 parameter, a slider for any other; rows
    // past the record's count are hidden.
    void updateControl(vesk::CBrushInfo* brush);
    void updateValueLabel();
    // The panel into a record: the Width slider into its current size, every row into its slot's value.
    void setParam(vesk::CBrushInfo* brush);
    // The width and parameter rows; the language line and the debug log stay as they are.
    void enableControl(bool on);

    struct TRow
    {
        QLabel* name = nullptr;
        QSlider* slider = nullptr;
        QCheckBox* check = nullptr;
        QLabel* value = nullptr;
    };

    // The editor that redraws after a change (the dialog sets itself).
    DialogBS* owner = nullptr;
    QLabel* langLabel = nullptr;
    QLabel* widthLabel = nullptr;
    QSlider* widthSlider = nullptr;
    QLabel* widthValue = nullptr;
    TRow rows[kRows];
    QLabel* logCaption = nullptr;
    QPlainTextEdit* log = nullptr;

public Q_SLOTS:
    void onControlChanging();
    void onControlChanged();
};

class DialogBS : public QDialog
{
    Q_OBJECT

public:
    explicit DialogBS(QWidget* parent = nullptr);
    ~DialogBS() override;

    QSize sizeHint() const override;
    static QString Str(int id);

    // "Import current brush" is enabled exactly while the current brush is a script brush.
    void updateControl();
    // A run of the working script on the preview stroke; full reads the script's declarations again (so
    // every parameter returns to its default) before drawing.
    void updatePreview(bool full);
    // The working file's name, and its path in the brush-script folder.
    static std::wstring fn();
    static QString TmpPath();
    // Loads a script file into the editor; one that cannot be read leaves the editor as it is.
    void setEditor(const std::wstring& path);
    // Sample 0 .. 7 after the user agreed, or the default script (999) without asking; then it runs.
    void setSample(int k);
    // The editor text into the working file, the old file removed first. True when a script is on disk
    // afterwards; an empty editor leaves none, and a file that cannot be written is reported.
    bool saveTmpScript();
    void removeTmpScript();
    static void addLine(QString& text, const QString& line);
    // Loads source into the editor, copies it to the working file and runs it.
    void doImport(const std::wstring& source, const std::wstring& tmp);
    // The panel into the editor's brush, and a redraw with its values.
    void afterParamChanged();

    vesk::CBrushInfo* BrushInfo() { return &brush; }

    WidgetBS* view = nullptr;
    WidgetCodeEditor* editor = nullptr;
    HighlighterBS* highlighter = nullptr;
    QLabel* status = nullptr;
    WidgetBSParam* param = nullptr;
    QPushButton* sampleButton = nullptr;
    QPushButton* importButton = nullptr;
    QPushButton* importFileButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* execButton = nullptr;
    QAction* sampleActions[8] = {};

    // Where the window was last hidden, for the rest of the run.
    static int gPosX, gPosY, gPosWidth, gPosHeight;
    static bool gPosInit;

public Q_SLOTS:
    void onEditChanged();
    void onSample();
    void onImport();
    void onImport2();
    void onSaveAs();
    void onExec();
    void onSample1() { setSample(0); }
    void onSample2() { setSample(1); }
    void onSample3() { setSample(2); }
    void onSample4() { setSample(3); }
    void onSample5() { setSample(4); }
    void onSample6() { setSample(5); }
    void onSample7() { setSample(6); }
    void onSample8() { setSample(7); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The working file could not be written: the user is told.
    void reportSaveFailure();
    // A copy of source into the working file; a failed write (of a source that is there) is reported.
    bool copyToTmp(const QString& source);

    vesk::CBrushInfo brush;
    vesk::CBrushPreview preview{1.0};
    bool firstShow = true;
};
