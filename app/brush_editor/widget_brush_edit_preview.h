// The brush editor's sample-stroke previews (the whole brush, or one stroke layer of a unified brush, which
// a click selects in the stroke tabs), and the view of a brush path's shape for the path library.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

#include "engine/stroke/brush_preview.h"
#include "vesk/image/image_view.h"

namespace vesk {
class CBrushInfo;
}

class WidgetBrushEditPreview : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushEditPreview(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Redraws the render image from the brush and schedules a repaint.
    void updateBrushPreview(const vesk::CBrushInfo* brush);
    // The caption of a stroke layer's preview: its name and, by its merge method, the merge's name.
    static QString StrokeCaption(const vesk::CBrushInfo& brush, int stroke);
    static QString Str(int id);
    // Whether the frame shows this preview as the selected stroke: the editor's selected stroke tab, of
    // a brush with at least two enabled stroke layers.
    bool Highlighted() const;

    vesk::CImageView render;
    vesk::CImageView display;
    vesk::CBrushPreview drawer;
    int strokeIndex = -1; // -1: the whole brush; 0 ... 2: that stroke layer

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The shape of an SVG path text, filled and fitted into a square.
class WidgetTipView : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetTipView(QWidget* parent = nullptr);
    ~WidgetTipView() override;

    // Draws the path text, remembers it and schedules a repaint.
    void updateView(const std::string& text);
    const std::string& Text() const { return text; }
    // Whether the text last shown parsed as a path.
    bool Parsed() const { return parsed; }
    static QString Str(int id);

    vesk::CImageView image;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::string text;
    bool parsed = false;
};
