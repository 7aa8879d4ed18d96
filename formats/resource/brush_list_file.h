// The brush and eraser lists of the brush panel as files: every brush of the list in order, the user's
// groups, the selected brush and the scroll position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/brush/brush_list_item.h"
#include "vesk/core/base.h"

namespace vesk {

class CDovidFileBrush
{
public:
    CDovidFileBrush() = delete;

    // Largest list file read; the lists of real users stay far below.
    static constexpr int64_t kMaxListBytes = int64_t(64) << 20;

    // True when the file now holds the list; a failed save leaves the previous file.
    static bool SaveList(const nstring& path, const std::vector<CBrushListItem>& items,
                         const std::vector<CBrushListGroup>& groups, int index, int scrollPos);
    // True when at least one brush of the file was read. A missing, oversized or malformed file changes
    // nothing but the selected index, which becomes 0. Group indices that name no group become -1.
    static bool OpenList(const nstring& path, std::vector<CBrushListItem>& items,
                         std::vector<CBrushListGroup>& groups, int& index, int& scrollPos);

    // The file's content, as SaveList writes it.
    static std::string ListText(const std::vector<CBrushListItem>& items,
                                const std::vector<CBrushListGroup>& groups, int index, int scrollPos);
};

} // namespace vesk
