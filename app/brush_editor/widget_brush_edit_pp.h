// The editor's post-processing page, and the pen-pressure and stroke-speed pair of input-source switches
// the stroke pages place. Until their controls and curves are built the page keeps the record it was
// shown, so that a write-back stores what the brush had, and each switch only turns its source on or off.
#pragma once

#include <QCheckBox>
#include <QHBoxLayout>
#include <QWidget>

#include "app/brush_editor/dialog_brush_edit.h"
#include "engine/brush/input_control.h"
#include "engine/brush/stroke_post.h"

class WidgetBrushEditPP : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushEditPP(QWidget* parent = nullptr) : QWidget(parent) {}

    void getPP(const vesk::CStrokePP& pp, bool redrawEnabled)
    {
        shown = pp;
        (void)redrawEnabled;
    }
    void setPP(vesk::CStrokePP& pp) const { pp = shown; }

private:
    vesk::CStrokePP shown;
};

// Runs the editor's write-back after an input source changed.
inline void OnBrushInputOutputUpdate()
{
    if (DialogBrushEdit* d = GetBrushEdit()) d->setBrushInfo();
}

// Source 0 (pen pressure) and source 1 (stroke speed) of one input-control record; a click sets the
// source's enable flag in the record directly, then runs the change callback.
class WidgetInputControls : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetInputControls(QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        for (int k = 0; k < 2; ++k) {
            check[k] = new QCheckBox(this);
            row->addWidget(check[k]);
            connect(check[k], &QCheckBox::clicked, this, [this, k](bool on) { onCheck(k, on); });
        }
        row->addStretch();
    }

    // The record is not owned; it must outlive the widget or be replaced before it goes.
    void SetBic(vesk::CBrushInputControl* control)
    {
        bic = control;
        for (int k = 0; k < 2; ++k)
            check[k]->setChecked(bic && bic->enabled[k]);
    }
    vesk::CBrushInputControl* Bic() const { return bic; }
    void SetLabel(const QString& text, int i)
    {
        if (i >= 0 && i < 2) check[i]->setText(text);
    }
    void SetCallback(void (*f)()) { callback = f; }

    QCheckBox* check[2] = {};

private:
    void onCheck(int k, bool on)
    {
        if (!bic) return;
        bic->enabled[k] = on;
        if (callback) callback();
    }

    vesk::CBrushInputControl* bic = nullptr;
    void (*callback)() = nullptr;
};
