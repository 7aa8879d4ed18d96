// Where a layer's row stands in the Layer dock's list, for tests that click into the list as a user does.
#pragma once

#include <algorithm>
#include <vector>

#include "app/docks/layer_dock_list.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"

namespace vesk::test {

// A row of the list: its top in the list's content (the list shows the top layer first), the height of a
// row and the indent of the row's columns.
struct TLayerRow
{
    int top = 0;
    int height = 0;
    int indent = 0;
};

// The row of the layer at the table index; false when the layer has no row.
inline bool LayerRow(WidgetLayerList* list, CDovidView* view, int index, TLayerRow& row)
{
    std::vector<CDovidLayer*> layers;
    std::vector<int> indices;
    list->model.LayerList(view, layers, indices);
    const auto at = std::find(indices.begin(), indices.end(), index);
    if (at == indices.end()) return false;
    const int pos = int(at - indices.begin());
    row.height = list->model.RowHeight();
    row.top = (int(indices.size()) - 1 - pos) * row.height;
    row.indent = list->model.IndentOfs(view, pos);
    return true;
}

} // namespace vesk::test
