// The font picker of the text dialog: a searchable list in which every family name is drawn in its own
// face, with the dialog's text previewed in the face under the pointer. A click chooses the font.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <vector>

#include "vesk/core/base.h"
#include "vesk/image/image_view.h"

class QLineEdit;
class QPushButton;
class QScrollBar;
class DialogTextFont;

DialogTextFont* GetTextFontDialog();

class WidgetTextFont : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetTextFont(QWidget* parent);

    // Row height and scroll bar width in device pixels.
    int H() const;
    int SW() const;

    void InitIndex(int index);
    // The row under a device-pixel y; -1 above the list.
    int HoverIndex(int y) const;
    void ResizeScrollBar();
    void UpdateView();
    // Redraws the view image only (the picker's benchmark and UpdateView share it).
    void DrawView();
    void ClearHover() { hoverX = hoverY = -1; }

    std::vector<vesk::nstring> names;
    std::vector<int> charsets;
    int hoverX = -1, hoverY = -1;
    vesk::CImageView view;
    QScrollBar* scrollBar = nullptr;

    QSize sizeHint() const override;

public Q_SLOTS:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void onScroll(int);
    void onReleased();
};

class DialogTextFont : public QDialog
{
    Q_OBJECT
public:
    explicit DialogTextFont(QWidget* parent);
    ~DialogTextFont() override;
    static QString Str(int n);

    void ApplySearchBox();
    void InitIndex(int index);
    void Selected(int index);

    QLineEdit* searchEdit = nullptr;
    QPushButton* clearButton = nullptr;
    WidgetTextFont* list = nullptr;

    static QString gSearchStr;
    static int gPosX, gPosY, gPosWidth, gPosHeight;
    static bool gPosInit;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent*) override {}

public Q_SLOTS:
    void onEditSearch(const QString& text);
    void onButtonClear(bool);
};
