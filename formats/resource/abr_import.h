// Brush sets of other painting programs turned into unified brushes: one settings record per brush of the
// set, the tip and texture images those brushes need written as PNG files, one brush record per brush,
// and on request one brush file each.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/brush/brush_info.h"
#include "formats/resource/abr_read.h"
#include "vesk/core/base.h"
#include "vesk/core/pixel.h"

namespace vesk {

struct ABRTipSettings
{
    bool valid = false;
    bool sampled = false;
    std::string sampleID;
    double diameter = 25;
    double spacing = 25;
    double angle = 0;
    double roundness = 100;
    double hardness = 100;
    bool flipX = false;
    bool flipY = false;
};

struct ABRBrushSettings
{
    std::string name;
    ABRTipSettings tip;
    bool tipDynamics = false;
    int sizeControl = 0;
    double sizeJitter = 0;
    int angleControl = 0;
    double angleJitter = 0;
    double minimumDiameter = 0;
    bool scatter = false;
    double scatterAmount = 0;
    double count = 1;
    bool paintDynamics = false;
    int opacityControl = 0;
    double opacityJitter = 0;
    int flowControl = 0;
    double flowJitter = 0;
    bool dual = false;
    ABRTipSettings dualTip;
    bool dualScatter = false;
    double dualScatterAmount = 0;
    double dualCount = 1;
    bool texture = false;
    std::string patternID;
    std::string patternName;
    double textureScale = 100;
    double textureDepth = 100;
    bool textureInvert = false;
    bool colorDynamics = false;
    double hueJitter = 0;
    double saturationJitter = 0;
    double brightnessJitter = 0;
    bool colorPerTip = false;
    bool toolOptions = false;
    double flow = 100;
    double opacity = 100;
    std::string blend;
    bool pressureSize = false;
    bool pressureOpacity = false;
};

struct ABRBrushItem
{
    std::wstring name;
    nstring qvbPath;
    CBrushInfo brush;
};

// Never fails as a whole: problems give fewer brushes. The folders end with "/"; with an output folder and
// a base name, each brush is also written as <folder><base>-<n>.qvb.
std::vector<ABRBrushItem> ImportABR(const nstring& path, const nstring& outputFolder, const nstring& baseName,
                                    const nstring& tipFolder, const nstring& textureFolder,
                                    bool suppressDual);

// The settings of one brush descriptor; false (the brush is skipped) without a tip descriptor.
bool ABRReadBrush(const ABRValue& brush, ABRBrushSettings& settings);
bool ABRReadTip(const ABRValue* tip, ABRTipSettings& settings);
// Letters, digits and "-" kept, every other byte "_".
std::string ABRSafeName(const std::string& text);
TBlendMode ABRBlendMode(const std::string& text);
void ABRSetUnifiedTip(const ABRTipSettings& tip, const std::wstring& image, int angleControl,
                      double angleJitter, CBrushUnifiedTip& out);
// A straight-alpha image as the bytes of a PNG file; false when it could not be encoded.
bool ABREncodePng(int width, int height, const std::vector<TBpp32>& pixels, std::string& bytes);

} // namespace vesk
