// The option page of a unified brush: destination, order, eraser and erase-through, a switch per stroke
// layer with one tab per enabled layer holding its stroke editor, and duplicate and swap of neighbouring
// layers.
#pragma once

#include <QString>
#include <QWidget>

#include "engine/unified/unified_settings.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTabWidget;
class WidgetBrushEditStroke;

namespace vesk {
class CBrushInfo;
}

class WidgetBrushEditOption2 : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushEditOption2(QWidget* parent = nullptr);
    ~WidgetBrushEditOption2() override;
    QSize sizeHint() const override;

    static QString Str(int id);
    // "Stroke n", with the suffix "(Dual)" or "(Triple)" for the second and third layer.
    static QString StrokeStr(int i, bool suffix = false);

    void init(vesk::CBrushInfo& brush);
    void enableDisable(const vesk::CBrushInfo& brush);
    void enableDisableDupSwap();
    void updateTab(const vesk::CBrushUnified& unified);
    void activateTab(int i);
    void activateTab(const vesk::CBrushUnified& unified, int i);
    // The stroke layer of the current tab, 0 .. 2; 0 without tabs.
    int StrokeIndex() const;
    WidgetBrushEditStroke* Stroke(int i) const;
    WidgetBrushEditStroke* Stroke() const;

    vesk::CBrushUnified::TDest GetDest() const;
    vesk::CBrushUnified::TOrder GetOrder() const;
    bool GetEraser() const;
    bool GetEraseThrough() const;
    vesk::CBrushUnified::TEraseThroughType GetEraseThroughType() const;
    bool GetEnabled(int i) const;

    QComboBox* comboDest = nullptr;
    QComboBox* comboOrder = nullptr;
    QCheckBox* checkEraser = nullptr;
    QCheckBox* checkEraseThrough = nullptr;
    QComboBox* comboThrough = nullptr;
    QCheckBox* checkStroke[vesk::CBrushUnified::StrokeLayerNum] = {};
    QPushButton* buttonDup = nullptr;
    QPushButton* buttonSwap = nullptr;
    QTabWidget* tabs = nullptr;

public Q_SLOTS:
    void onComboDest(int index);
    void onComboOrder(int index);
    void onComboThrough(int index);
    void onCheck(bool checked);
    void onCheckStroke0(bool checked);
    void onCheckStroke1(bool checked);
    void onCheckStroke2(bool checked);
    void onStrokeDup(bool checked = false);
    void onStrokeSwap(bool checked = false);
    void onTabIndex(int index);

private:
    void checkStrokeChanged(int tab);

    WidgetBrushEditStroke* strokes[vesk::CBrushUnified::StrokeLayerNum] = {};
    bool refilling = false;
};
