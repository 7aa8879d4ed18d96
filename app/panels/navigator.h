// The model of the navigator: the whole canvas of the current document fitted into the panel, the part the
// canvas view shows outlined on it (turned with the view), and drags that move the view (left button) or
// zoom it (the other buttons, or the left one with Control and Space). Sizes and positions are device
// pixels of the panel. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

class QPainter;

namespace vesk {

class CDovidEvent;
class CDovidView;
class CImage32;
class CImageView;

class CDovidNavigator
{
public:
    // Previews of at most this many pixels are always filled by area averaging.
    static constexpr int64_t kAverageLimit = 102400;

    CDovidNavigator();
    ~CDovidNavigator();
    CDovidNavigator(const CDovidNavigator&) = delete;
    CDovidNavigator& operator=(const CDovidNavigator&) = delete;

    void Initialize(int y) { yOffset = y; }
    // The render image is redrawn only for a new view, preview scale or stamp, or when forced.
    void OnResize(CDovidView* view, int width, int height, bool smooth, uint64_t stamp, bool force);
    void UpdateView(QPainter* painter, CDovidView* view);
    // Paints the panel as last drawn, without reading the document.
    void ShowLast(QPainter* painter) const;
    // Refills the preview from the render: area averaging when smooth or small enough, else the stretch
    // blit. False when the images could not be used.
    static bool Draw(CImage32* preview, const CImage32* render, bool smooth);

    void OnMouseDown(QPainter* painter, CDovidEvent* event, int x, int y, int button);
    void OnMouseMove(QPainter* painter, CDovidEvent* event, int x, int y, int button);
    void OnMouseUp(QPainter* painter, CDovidEvent* event, int x, int y, int button);

    // Where the picture sits in the panel; (0, 0) without a view.
    void NaviImgPos(CDovidView* view, int* x, int* y) const;
    void ClientToImage(CDovidView* view, double x, double y, double* cx, double* cy) const;
    void ImageToClient(CDovidView* view, double a, double b, int* x, int* y) const;

    const CImageView& Panel() const { return *panel; }

    int yOffset = 0;
    int anchor[2] = {0, 0};
    int dragPos[2] = {0, 0};
    int pointer[2] = {0, 0};
    uint8_t pressed = 0;
    CDovidView* lastView = nullptr;
    double lastScale = 0.9;
    uint64_t lastStamp = 0;

private:
    void Scale(CDovidView* view, double* sx, double* sy) const;
    void DrawOutline(CDovidView* view);

    std::unique_ptr<CImageView> panel;
    std::unique_ptr<CImageView> spare;
};

} // namespace vesk
