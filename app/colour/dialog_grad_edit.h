// The gradient editor: the gradient list with its tool bar on the left and the properties of the current
// gradient on the right. One class serves three uses: mode 0 the single modeless editor of the gradient
// tool, mode 1 a modal gradient map with live preview on the active canvas, mode 2 a modal choice of a
// brush stroke gradient. Every instance edits the same bound list (grad_binding.h) in place, so Cancel
// reverts nothing; "Restore Settings" is the way back. UI thread only.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/draw/gradient.h"

class QAction;
class QToolBar;
class WidgetGradList;
class WidgetGradProp;
class WidgetCanvas;

class DialogGradEdit : public QDialog
{
    Q_OBJECT
public:
    explicit DialogGradEdit(QWidget* parent);

    QSize sizeHint() const override;
    static QString Str(int n);
    static QString Preset(int n);

    void SetMode(int mode);
    int Mode() const { return mode; }
    vesk::CGradMapMaker* Maker();
    void SetCaptionEdit();
    void SetCaptionGradmap();

    // The list laid out and repainted from the current colours, and the tool bar's preview.
    void repaintAll();
    // Mode 1: the active layer mapped through the current gradient into the canvas's work image.
    void UpdateChild();
    // Mode 1 after acceptance: the gradient map applied to the active canvas, one undo step.
    void Filter();

    // Appends the built-in gradients to the list; the list is never cleared.
    static void initGrads(std::vector<vesk::CGradMapMaker>& list);
    // Appends one gradient of the compiled-in resources under the display name; nothing when the resource
    // is missing or does not import.
    static void addPreset(const vesk::nstring& resource, const QString& name,
                          std::vector<vesk::CGradMapMaker>& list);

    WidgetGradList* List() const { return list; }
    WidgetGradProp* Prop() const { return prop; }
    QToolBar* ToolBar() const { return toolBar; }

    QAction* addAction = nullptr;
    QAction* duplicateAction = nullptr;
    QAction* removeAction = nullptr;
    QAction* exportAction = nullptr;
    QAction* importAction = nullptr;

public Q_SLOTS:
    void onAdd();
    void onDuplicate();
    void onRemove();
    void onExport();
    void onImport();
    void onOk();
    void onCancel();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void afterAddRemove();

    int mode = 0;
    WidgetGradList* list = nullptr;
    WidgetGradProp* prop = nullptr;
    QToolBar* toolBar = nullptr;
};

// The single modeless editor: created on first use with the main window as parent and kept for the run.
void ShowDialogGrad();
void HideDialogGrad();
bool DialogGradVisible();
// The modeless editor, or null before the first ShowDialogGrad.
DialogGradEdit* NDialogGrad();
// The gradient map command's dialog: a mode 1 editor without parent; and its apply after OK.
std::unique_ptr<QDialog> NMakeGradMapDialog(WidgetCanvas* canvas);
void NApplyGradMapDialog(QDialog* dialog);
