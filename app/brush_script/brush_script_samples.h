// The scripts the brush-script editor offers: the default script a first start shows, and eight samples
// that each show one side of the script interface. Every text ends each line with a line feed.
#pragma once

#include <QString>

// The editor's menu lists the samples 0 .. kBrushScriptSampleCount - 1.
inline constexpr int kBrushScriptSampleCount = 8;
// The number setSample takes for the default script.
inline constexpr int kBrushScriptDefault = 999;

// The script of sample k (0 .. 7), or of kBrushScriptDefault; empty for any other number.
QString BrushScriptSample(int k);
// The string id (of the editor's table) of sample k's title; -1 for any other number.
int BrushScriptSampleTitleId(int k);
