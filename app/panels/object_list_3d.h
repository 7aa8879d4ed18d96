// The model of the object list of the 3D scene editor: one row per object of the scene, the highest index
// on top, each with a visibility cell, a caption of its kind and size, its name and its colour. A click
// makes an object active (and a camera the view camera), the visibility cell shows or hides objects,
// rows are reordered by dragging, and a double click names the object to rename. The host binds the
// scene's object list and view camera. UI thread only.
#pragma once

#include <memory>

#include "vesk/core/base.h"
#include "vesk/image/image32.h"

class QPainter;
class QScrollBar;

namespace vesk {

class CCamera3D;
class CImageView;
class CObject3D;
class CObjects3DList;

class CDovidViewList3D
{
public:
    CDovidViewList3D();
    ~CDovidViewList3D();
    CDovidViewList3D(const CDovidViewList3D&) = delete;
    CDovidViewList3D& operator=(const CDovidViewList3D&) = delete;

    void Initialize(QScrollBar* b, int yOffset);
    void Initialize(int yOffset);
    void OnResize(int width, int height);
    void UpdateView(QPainter* painter);
    int OnMouseDown(int x, int y, int button);
    int OnMouseMove(int x, int y);
    int OnMouseUp(int x, int y, int button);
    // The object to rename, or -1.
    int OnDoubleClick();
    // The object under the last pointer position, or -1.
    int CurrentPos() const;
    // Where a drag would drop, or -1.
    int DragPos() const;
    int BarPos() const;

    // The two lines of a row.
    static nstring Caption(const CObject3D& object);
    static nstring NameLine(const CObject3D& object);

    int RowHeight() const;
    int CellWidth() const;
    const CImageView& Panel() const { return *panel; }

    QScrollBar* bar = nullptr;       // not owned
    CObjects3DList* list = nullptr;  // not owned
    CCamera3D* viewCamera = nullptr; // not owned
    int yOffset = 0, xOffset = 0;
    int hoverX = -1, hoverY = -1;
    int pressX = 0, pressY = 0;
    int dragSource = -1;
    bool swallow = false;
    int hoverIndex = -1;

private:
    int Count() const;
    void MoveObject(int to, int from);
    void DrawTexts(CImage32& row, const CObject3D& object, bool active);

    std::unique_ptr<CImageView> panel;
};

} // namespace vesk
