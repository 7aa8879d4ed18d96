/*
 * Defines the counter behind the item ids, which start at 0.
 */
#include "engine/brush/brush_list_item.h"

namespace vesk {

int32_t CBrushListItem::gCountID = 0;

} // namespace vesk
