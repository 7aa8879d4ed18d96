// Passive picture widgets of dialogs: a picture from the application's resources shown at the UI
// magnification, and a private copy of an engine image shown at its own pixel size.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

namespace vesk {
class CImage32;
}

// A missing resource gives a null picture, a 0 x 0 size hint and nothing painted.
class WidgetResource : public QWidget
{
public:
    WidgetResource(const QString& path, QWidget* parent);

    QSize sizeHint() const override;
    const QImage& Picture() const { return image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image;
    QSize hint;
};

// Shows a copy taken when the image is given: later changes of the engine image do not show until
// updateImage is called again.
class WidgetImage32 : public QWidget
{
public:
    WidgetImage32(const vesk::CImage32* image, QWidget* parent);

    QSize sizeHint() const override;
    // A copy of the image replaces the picture and the widget takes its size; null changes nothing.
    void updateImage(const vesk::CImage32* image);
    const QImage& Picture() const { return image; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage image;
    QSize hint;
};
