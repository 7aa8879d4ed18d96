// The gradient presets as one list file ("grad.xml" in the user data folder), and single gradients as
// QVG files the user exports and imports.
#pragma once

#include <vector>

#include "vesk/core/base.h"
#include "vesk/draw/gradient.h"

namespace vesk {

class CDovidFileGrad
{
public:
    CDovidFileGrad() = delete;

    // Largest gradient file read.
    static constexpr int64_t kMaxFileBytes = int64_t(16) << 20;

    // Gradients without a stored default get their current values as the default, in the caller's list.
    // True when the file now holds the list; a failed save leaves the previous file.
    static bool SaveList(const nstring& path, std::vector<CGradMapMaker>& list);
    // A missing file leaves the list. Otherwise the list is replaced by the file's gradients; a gradient
    // holding a malformed number is dropped, the others are kept. A file that is not a gradient list is
    // first copied aside (the path with ".bak", or a free name beside it) so that the next save cannot
    // destroy it, and the list comes back empty. False when the file was missing or unreadable.
    static bool OpenList(const nstring& path, std::vector<CGradMapMaker>& list);
    // One gradient, without its import file name. True when the file landed.
    static bool ExportQVG(const nstring& path, const CGradMapMaker& grad);
    // Inserts the file's gradient before position (clamped into 0 .. size), with its current values as its
    // default and the file's name as its import name. False, with the list unchanged, for a missing,
    // malformed or foreign file.
    static bool ImportQVG(const nstring& path, std::vector<CGradMapMaker>& list, int position);
};

} // namespace vesk
