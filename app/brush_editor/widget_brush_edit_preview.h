// The view of a brush path's shape for the path library: the SVG path text filled and fitted into a
// square of the view's smaller side.
#pragma once

#include <QPainter>
#include <QResizeEvent>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "app/strings/brush_edit_texts.h"
#include "engine/base/ui_draw.h"
#include "vesk/geometry/bezier.h"
#include "vesk/geometry/polygon.h"
#include "vesk/image/image_view.h"
#include "vesk/raster/polygon_fill.h"

class WidgetTipView : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetTipView(QWidget* parent = nullptr) : QWidget(parent) {}
    ~WidgetTipView() override = default;

    // Draws the path text, remembers it and schedules a repaint.
    void updateView(const std::string& path)
    {
        image.Fill(vesk::CDovidUI::BrushColorBG());
        vesk::CBezierPath bezier;
        parsed = bezier.SVG_Path(path);
        const int w = image.Width();
        if (w > 0 && bezier.Num() > 0) {
            bezier.Fit(w / 2.0, w / 2.0, w * 0.85, w * 0.85);
            std::vector<std::vector<vesk::CVector2<double>>> polygons;
            bezier.ExportVertex(polygons);
            vesk::CPolygonInfo info(true);
            vesk::FillPolygons(&info, &image, polygons, vesk::CDovidUI::BrushColorFore(), 255);
        }
        update();
        text = path;
    }
    const std::string& Text() const { return text; }
    // Whether the text last shown parsed as a path.
    bool Parsed() const { return parsed; }
    static QString Str(int id) { return Trans_StrBrushEdit(id + 3000); }

    vesk::CImageView image;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        image.Display(&painter, 0, 0, false);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int side = std::max(1, std::min(width(), height()));
        image.Resize(side, side);
        updateView(text);
    }

private:
    std::string text;
    bool parsed = false;
};
