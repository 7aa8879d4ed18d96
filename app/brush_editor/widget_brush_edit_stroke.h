// The editor of one stroke layer of a unified brush: its Basic, Stroke/Color, Tip, Scatter and Texture
// pages. Until those pages are built the editor keeps no values and its write-back leaves the layer alone.
#pragma once

#include <QString>
#include <QWidget>

#include <vector>

#include "engine/unified/unified_tip.h"

class QComboBox;

class WidgetBrushEditStroke : public QWidget
{
    Q_OBJECT

public:
    WidgetBrushEditStroke(int index, QWidget* parent = nullptr);

    void init(const vesk::CBrushUnifiedStroke& stroke);
    // Writes the editor's values into the layer.
    void store(vesk::CBrushUnifiedStroke& stroke) const;
    int Index() const { return index; }
    int TipIndex() const { return tipIndex; }
    void SetActiveTipIndex(int i);
    void InsertTip(int a, int b);
    void ReloadTipMaterialCombo();
    // Selects the entry of the file in a tip-image combo filled with its entries list; entry 0 when the
    // file is not there.
    static void SetActiveMaterialCombo(QComboBox* combo, const std::vector<QString>& entries,
                                       const QString& file);

private:
    int index;
    int tipIndex = 0;
};
