// The panel models of the gradient editor dialog: the list of gradient presets with a preview strip per
// row (kept in a small least-recently-used cache whose keys are list positions) that selects on a click
// and reorders by dragging; the strip of the gradient being edited with its draggable colour anchors; and
// the curve area, which only shows the background colour. The host owns the gradients. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/draw/gradient.h"
#include "vesk/image/image32.h"
#include "vesk/image/image_view.h"

class QPainter;
class QScrollBar;

namespace vesk {

class CDovidControl;

class CDovidGradList
{
public:
    CDovidGradList();
    CDovidGradList(const CDovidGradList&) = delete;
    CDovidGradList& operator=(const CDovidGradList&) = delete;

    void Init(std::vector<CGradMapMaker>* list, QScrollBar* b);
    void OnResize(int w, int h);
    void UpdateView(const CDovidControl& control);
    void Display(QPainter* painter, int x, int y) const;
    // The selected gradient, or gradient i; null for an empty list or an index out of range.
    CGradMapMaker* Maker();
    CGradMapMaker* Maker(int i);
    void SetIndex(int i);
    int GetIndex() const { return index; }
    int InsertIndex() const;
    void ClearCache();
    void ClearCache(int gradient);
    void OnMouseDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnMouseUp(int x, int y);

    int RH() const;
    size_t CacheSlots() const { return slots; }
    // The slot holding gradient i's preview, or -1.
    int CacheSlotOf(int i) const;
    const CImageView& Panel() const { return panel; }

    QScrollBar* bar = nullptr; // not owned
    int index = 0;
    bool moved = false;
    int dragItem = -1;
    int pointerX = 0, pointerY = 0;
    int pressX = 0, pressY = 0;
    double uiMag = 1.0; // the host's device pixel ratio

private:
    int Count() const { return gradients ? int(gradients->size()) : 0; }
    int BarPos() const;
    void ResetCache();
    void Store(uint64_t key, const CImage32& image);

    std::vector<CGradMapMaker>* gradients = nullptr;
    CImageView panel;
    CImage32 dragImage;
    size_t slots = 1;
    uint64_t clock = 0;
    std::vector<uint8_t> valid;
    std::vector<uint64_t> keys;
    std::vector<CImage32> images;
    std::vector<uint64_t> stamps;
};

class CDovidGradEdit
{
public:
    CDovidGradEdit() = default;
    CDovidGradEdit(const CDovidGradEdit&) = delete;
    CDovidGradEdit& operator=(const CDovidGradEdit&) = delete;

    void OnResize(int w, int h);
    void UpdateView(QPainter* painter, const CDovidControl& control, CGradMapMaker& gradient,
                    TBpp32 background, int x, int y);
    void Display(QPainter* painter, int x, int y) const;
    int NearestIndex(const CGradMapMaker& gradient, int x, int y) const;
    bool UponAnchor(const CGradMapMaker& gradient, int x, int y, int* out) const;
    void OnMouseDown(const CGradMapMaker& gradient, int x, int y);
    // The new position of the dragged anchor, or -1 without a drag.
    double OnMouseMove(CGradMapMaker& gradient, int x, int y);
    void OnMouseUp(const CGradMapMaker& gradient, int x, int y);

    const CImageView& Panel() const { return panel; }
    const CImage32& Strip() const { return strip; }

    int activeAnchor = 0;
    int dragAnchor = -1;
    double uiMag = 1.0;

private:
    CImageView panel;
    CImage32 strip;
};

class CDovidGradCurve
{
public:
    void OnResize(int w, int h);
    void UpdateView(QPainter* painter, const CDovidControl& control, const CGradMapMaker& gradient,
                    TBpp32 colour, int x, int y);
    void Display(QPainter* painter, int x, int y) const;
    const CImageView& Panel() const { return panel; }

private:
    CImageView panel;
};

} // namespace vesk
