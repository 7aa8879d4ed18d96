// The built-in sample scripts of the filter-language editor, in the order of its sample list.
#pragma once

#include <cstddef>

namespace kfl_samples {

extern const char* const g_kfl_script_negaposi_invert;
extern const char* const g_kfl_script_mosaic;
extern const char* const g_kfl_script_motion_blur;
extern const char* const g_kfl_script_lens_blur;
extern const char* const g_kfl_script_sand_storm;
extern const char* const g_kfl_script_salt_and_pepper;
extern const char* const g_kfl_script_median_filter;
extern const char* const g_kfl_script_cross_filter;

constexpr size_t kSampleCount = 8;

// Sample n (0 ... 7), null outside.
const char* Sample(size_t n);

} // namespace kfl_samples
