// A test of previewing a built-in filter at full size through the filter language's preview road: the
// mosaic runs on full-size copies of the layers and each result rebuilds the layer's display mipmaps,
// without changing the layer's pixels. The apply is the ordinary mosaic.
#pragma once

#include <set>

#include "app/dialogs/dialog_filter_frame.h"

class QSpinBox;

class DialogFilterFullSize : public DialogFilterTpl<DialogFilterFullSize>
{
    Q_OBJECT
public:
    explicit DialogFilterFullSize(QWidget* parent);
    void Filter() override;

    QSpinBox* sizeSpin;
    int cellOption = 0;

    static int gPosX, gPosY;
    static bool gPosInit;
    static int gValue;

protected:
    void drawPreview() override;
    void onShown() override;
    void hideEvent(QHideEvent* event) override;

private:
    // The layers whose display was rebuilt from a filtered copy; rebuilt from their own pixels at the end.
    std::set<int> previewed;
};
