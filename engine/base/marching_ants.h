// The marching-ants outline of a pixel selection: the unit pixel edges between selected (non-zero) and
// unselected pixels, drawn as a dashed line of two alternating colours whose phase the caller advances.
//
// Edges are found once per zoom level and cached until the selection changes: views above zoom 0.5 read
// the selection image itself, smaller zooms a reduced mipmap level (level L reads mipmap level L - 1), so a
// zoomed-out view builds from far fewer pixels. Drawing transforms the cached edges to view pixels.
//
// Threads: no lock; the selection's owner uses it from one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vesk/core/pixel.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk {

class CDovidAnts
{
public:
    static constexpr int kLevels = 10;

    // Kind 1 is the vertical edge on the left side of pixel (x, y), between (x - 1, y) and (x, y); kind 0
    // the horizontal edge on its top side, between (x, y - 1) and (x, y). x may equal the level width and
    // y the level height: the right and bottom image borders.
    struct TSegment
    {
        int32_t x = 0;
        int32_t y = 0;
        uint8_t kind = 0;
        bool operator==(const TSegment&) const = default;
    };

    // The outline of one zoom level and how it was last placed on screen.
    struct TLevel
    {
        std::vector<TSegment> segments;
        int clipX = 0, clipY = 0, clipWidth = 99999, clipHeight = 99999; // target pixels
        int levelWidth = 0, levelHeight = 0;
        int posX = 0, posY = 0;
        double angle = 0.0; // radians
        double scale = 1.0; // view zoom over the level's reduction
        uint8_t mirror = 0;
    };

    CDovidAnts() = default;
    CDovidAnts(const CDovidAnts&) = delete;
    CDovidAnts& operator=(const CDovidAnts&) = delete;

    // The ten segment lists only.
    void Copy(const CDovidAnts& other);
    std::vector<TSegment>& Ants(int level) { return levels[size_t(level)].segments; }
    const std::vector<TSegment>& Ants(int level) const { return levels[size_t(level)].segments; }
    const TLevel& Level(int level) const { return levels[size_t(level)]; }

    // Not owned; the selection binds its own mipmap.
    void Set(const CMipmapTile8* m) { mipmap = m; }
    // Whether a bound mipmap's source has a present tile or a non-zero uniform one: a selection exists.
    bool Enabled() const;

    // The selection changed: every level must be rebuilt at its next SetPosition. The arguments are
    // accepted for the callers' convenience; the whole outline is invalidated either way.
    void GetRegion(const CImageTile8* image);
    void GetRegionRect(const CImageTile8* image, int x, int y, int w, int h);
    void GetRegionAll(const CImageTile8* image);
    // Empties every list and drops the current level; the built marks stay, so a cleared outline draws
    // nothing until the next GetRegion.
    void Clear();
    // Clear, and every level unbuilt: for a selection that was resized.
    void Reset();

    // Chooses the zoom's level and makes it current; true when that level still has to be built (the
    // caller shows a wait cursor). False for zooms too small to draw.
    bool NeedWaitCursor(double zoom);
    // Places the zoom's level on screen and builds its outline when it is not built yet.
    void SetPosition(int x, int y, double angle, double zoom, bool mirror);
    void SetClip(int width, int height);
    void SetClip(int x, int y, int width, int height);
    // Draws the current level's outline into the target, dashes of four pixels per colour shifted by the
    // phase; (x, y) is where document point (0, 0) lies in the target. Nothing without a built level.
    void PutRegionFast(CImage32* target, unsigned phase, TBpp32 first, TBpp32 second, int x, int y);

    // The level for a view zoom and the scale within it; -1 for zooms at or below 1/1024.
    static int LevelForZoom(double zoom, double* scale = nullptr);
    int CurrentLevel() const { return current; }
    double Zoom() const { return zoom; }
    bool Built(int level) const { return built[size_t(level)] != 0; }

private:
    // The image level L's outline is built from: the selection image or a mipmap level; null when none.
    const CImageTile8* LevelImage(int level) const;
    void Build(int level, const CImageTile8& image);

    const CMipmapTile8* mipmap = nullptr; // not owned
    std::array<TLevel, kLevels> levels;
    std::array<uint8_t, kLevels> built{};
    double zoom = 1.0;
    int current = -1;
};

} // namespace vesk
