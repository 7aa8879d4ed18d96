// The brush dock: the search box above the brush list and the button bar below it. Files dropped on the
// dock become brushes: tip images and brush documents as bitmap brushes, brush set files as imported
// brushes, brush scripts as script brushes once they pass a trial run.
//
// Threads: the UI thread.
#pragma once

#include <QString>
#include <QWidget>

#include "app/widgets/dock_panel_state.h"
#include "engine/stroke/brush_preview.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSettings;
class QToolBar;
class WidgetBrushList;

namespace vesk {
class CBrushInfo;
}

// The search box: the filter switch, the search text and its clear button.
class WidgetBrushTop : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushTop(QWidget* parent = nullptr);

    void updateList();
    void updateControl();
    void openSettings(QSettings* settings);
    void saveSettings(QSettings* settings);
    QString SearchText() const;
    static QString Str(int id);

    QCheckBox* check = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton* button = nullptr;

public Q_SLOTS:
    void onCheck(bool checked);
    void onEdit(const QString& text);
    void onButton(bool checked);
};

// The button bar and its add menu.
class WidgetBrushBottom : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushBottom(QWidget* parent = nullptr);

    void updatePanel();
    static QString Str(int id);

    QToolBar* toolBar = nullptr;
    QAction* actStore = nullptr;
    QAction* actAdd = nullptr;
    QAction* actFolder = nullptr;
    QAction* actDuplicate = nullptr;
    QAction* actRemove = nullptr;
    // The add menu's entries, in menu order.
    QAction* menuImportQVB = nullptr;
    QAction* menuAddScript = nullptr;
    QAction* menuAddNormal = nullptr;
    QAction* menuAddBitmap = nullptr;
    QAction* menuAddCanvasMerged = nullptr;
    QAction* menuAddCanvasLayer = nullptr;
    QAction* menuAddPreset = nullptr;

public Q_SLOTS:
    void onAddStore();
    void onFolder();
    void onDuplicate();
    void onAddEraser();
    void onAddNormal();
    void onAddUnified();
    void onAddPreset();
    void onAddUnifiedPreset();
    void onAddScript();
    void onAddBitmap();
    void onAddCanvasMerged();
    void onAddCanvasLayer();
    void onExportQVB();
    void onImportQVB();
    void updateAll();
    void onAdd();
    void onRemove();

private:
    WidgetBrushList* List() const;
};

class WidgetBrush : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrush(QWidget* parent = nullptr);

    WidgetBrushTop* Top() const { return top; }
    WidgetBrushList* List() const { return list; }
    WidgetBrushBottom* Bottom() const { return bottom; }
    CDockPanelState& PanelState() { return panelState; }

    static void InitBitmapBrush(vesk::CBrushInfo* brush, const QString& file, const QString& name);
    static void InitProgramBrush(vesk::CBrushInfo* brush, const QString& file, const QString& name);
    static QString CopyBrush(const QString& source, QString& baseName);
    static QString CopyBrushBS(const QString& source, QString& baseName);
    bool AddBrushScriptFile(const QString& path);
    bool AddAbrFile(const QString& path);
    // The files of one drop, in order (what dropEvent hands on).
    void DropFiles(const QStringList& paths);

    // The width the dock asks for, before the UI magnification: the search row lays itself out in it.
    static constexpr int kHintWidth = 240;
    QSize sizeHint() const override;

    // A trial taking this long or longer refuses the script.
    static constexpr uint64_t kHighLoadMs = 1001;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    WidgetBrushTop* top = nullptr;
    WidgetBrushList* list = nullptr;
    WidgetBrushBottom* bottom = nullptr;
    vesk::CBrushPreview preview{1.0};
    CDockPanelState panelState;
};

// The brush dock's panel in the registry, or null.
WidgetBrush* NBrushDock();
