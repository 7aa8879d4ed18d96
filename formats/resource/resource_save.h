// The one way the brush, gradient and palette files are written: the whole content at once, through a
// safe save, so that a failed write leaves the previous file as it was.
#pragma once

#include <atomic>
#include <string>

#include "vesk/core/base.h"

namespace vesk {

// True when path now holds bytes; false, with the old file untouched, otherwise.
bool NSaveResourceFile(const nstring& path, const std::string& bytes);

// The safe-save step that fails on purpose (CSafeSave::TStep; tests only).
extern std::atomic<int> gResourceFailStepForTests;

} // namespace vesk
