// What a unified tip can draw with besides a plain circle: material images, each kept with a ladder of
// reduced copies and a grey density form so that a dab of any size samples a level close to its own size,
// and tip paths, vector outlines given as SVG path text and fitted into the unit square.
#pragma once

#include "engine/script/word_table.h"
#include "vesk/geometry/bezier.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vesk {

// One material image. Materials are built whole by Set and never edited in place.
class CStrokeMaterial
{
public:
    enum { LevelNum = 10 };

    std::wstring fileName; // empty for images set directly
    int layerIndex = 0;    // layer of the document the image came from
    int64_t editId = 0;    // taken from g_materialEditID by every Set, for caches of rendered tips
    bool hasAlpha = false; // some pixel has alpha below 255
    CImage32 image;
    // Level k (1 .. 10) is ceil(width / 2^k) x ceil(height / 2^k), a side below 2 becoming 1.
    CImage32 imageLevels[LevelNum];
    // 255 - luma of each pixel composited over white: dark or opaque paint gives high density.
    CImage8 density;
    CImage8 densityLevels[LevelNum];

    static std::atomic<int64_t> g_materialEditID;

    // An empty material: a transparent 1 x 1 image and a 0 density, with ten cleared 1 x 1 levels.
    CStrokeMaterial();
    CStrokeMaterial(const CStrokeMaterial&) = delete;
    CStrokeMaterial& operator=(const CStrokeMaterial&) = delete;

    // Copies the image and builds both ladders. On the UI thread the ten image levels are resampled as ten
    // tasks on the CPU pool, elsewhere one after another; the pixels are the same either way. False when
    // memory was refused: the material is then empty (as new, apart from editId and the names).
    bool Set(const CImage32& src, const std::wstring& file, int layer);
    bool Set(const CImage32& src, int layer) { return Set(src, std::wstring(), layer); }

    int Width() const { return image.Width(); }
    int Height() const { return image.Height(); }
    // Level 0 is the image itself; null outside 0 .. 10.
    const CImage32* ImageLevel(int k) const;
    const CImage8* DensityLevel(int k) const;

    // The size of level k of a side (k = 0 the side itself).
    static int LevelSide(int side, int k);

private:
    void MakeEmpty();
};

// Up to 64 materials in slots 0 .. 63; slot 0 always holds one (possibly empty).
class CStrokeMaterialMulti
{
public:
    enum { SlotNum = 64 };

    CStrokeMaterialMulti();
    CStrokeMaterialMulti(const CStrokeMaterialMulti&) = delete;
    CStrokeMaterialMulti& operator=(const CStrokeMaterialMulti&) = delete;
    ~CStrokeMaterialMulti();

    // Replaces the material of a slot 0 .. 63 (other slots are ignored and give false). A Set that fails
    // leaves the slot unoccupied (slot 0: an empty material) and gives false.
    bool Set(const CImage32& src, const std::wstring& file, int slot, int layer);
    bool Set(const CImage32& src, int slot, int layer) { return Set(src, std::wstring(), slot, layer); }
    // Deletes slots 1 .. 63.
    void Clear();
    // Occupied slots, slot 0 included.
    int Num() const;
    // The material of slot i, or null when unoccupied or outside 0 .. 63.
    const CStrokeMaterial* Slot(int i) const;

    // Slot i for 1 <= i <= 63 when occupied, else slot 0.
    const CStrokeMaterial* SM(int i) const;
    // As SM. z (may be null) receives the material's scale: max(width, height) over the largest
    // max(width, height) of all occupied slots.
    const CStrokeMaterial* SafeSM(int i, double* z) const;
    // Slot i mod Num (the cyclic choice of the older brush kinds), then as SafeSM.
    const CStrokeMaterial* SM_Old(int i, double* z) const;
    // Slot i mod n (n the unified layer's tip count), then as SafeSM.
    const CStrokeMaterial* SM_Unified(int i, double* z, int n) const;
    // The scale of slot i; 1 for an unoccupied slot or i outside 0 .. 63.
    double GetZ(int i) const;

private:
    double Scale(const CStrokeMaterial* m) const;

    std::unique_ptr<CStrokeMaterial> slots[SlotNum];
};

// The material set the built-in unified presets fill; used on the UI thread only.
extern CStrokeMaterialMulti gUnifiedMaterial;

// A vector tip outline.
class CStrokePath
{
public:
    enum { kRuleEvenOdd = 0, kRuleNonZero = 1 }; // the fill rules of CPolygonInfo

    bool enabled = false; // a parsed path is ready
    int rule = kRuleEvenOdd;
    std::string svg;
    CBezierPath path; // fitted into the unit square

    // The default arrow, not parsed.
    CStrokePath();

    static const char* PathDefault();
    static const char* PathRect();
    static const char* PathDiamond();
    static const char* PathHeart();
    static const CWordTable& RuleTable();

    // Parses svg (when not empty) and fits it into the unit square; a text that does not parse leaves
    // the path disabled.
    void SetBezier();
    void Set();
    void Set(const std::string& text);
    void SetDefault(bool parse);
    void Clear();

    bool Enabled() const { return enabled; }
    int Rule() const { return rule; }
    void SetRule(int r) { rule = r; }
    std::string RuleString() const { return RuleTable().Word(rule); }
    void SetRule(const std::string& word) { RuleTable().Set(word, rule); }
    std::string SVGPath() const { return svg; }
    CBezierPath& BezierPath() { return path; }
    const CBezierPath& BezierPath() const { return path; }
};

} // namespace vesk
