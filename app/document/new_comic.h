// The comic tab of the new-canvas dialog: a background choice over the comic page guide editor, which
// gives the canvas its size and resolution. Once the canvas exists, afterInit gives the new document its
// guide and, for the two four-panel templates, lays the panel frames out on the first layer.
#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class WidgetComicGuide;

namespace vesk {
class CDovidView;
}

class WidgetNewComic : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetNewComic(QWidget* parent);

    static QString Str(int id);
    QSize sizeHint() const override;

    int getBgIndex() const;
    void setBgIndex(int index);
    void updateControl();
    void updateCaption();
    void afterInit(vesk::CDovidView* view);

    QComboBox* bgCombo = nullptr;
    WidgetComicGuide* guide = nullptr;
};
