// The timeline strip under the document area: an empty track layout (a dark band, a left margin and six
// track rows) drawn at the strip's size. It holds no data and takes no input; its two scroll bars are not
// connected to anything yet.
#pragma once

#include <QString>
#include <QWidget>

#include "vesk/image/image_view.h"

class QScrollBar;

class WidgetTimeline : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetTimeline(QWidget* parent = nullptr);
    static QString Str(int id);

    QSize sizeHint() const override;
    void updateView();

    const vesk::CImageView& View() const { return view; }
    QScrollBar* barH = nullptr;
    QScrollBar* barV = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    vesk::CImageView view;
};
