// A scrolling grid of square thumbnails built lazily, a few per timer tick, for the cells on screen; and
// the two pickers over it: tip images of the brush bitmap folder and textures of the brush texture folder.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/dialogs/dialog_support.h"
#include "vesk/image/image32.h"
#include "vesk/image/image_view.h"

class DialogBrushEdit;
class DialogBrushMaterial;
class DialogPathEdit;
class QLabel;
class QPushButton;
class QScrollBar;

class WidgetThumbList : public QWidget
{
    Q_OBJECT

public:
    // What UpdateView does besides painting: brush bitmaps, brush paths, brush textures.
    enum TMode { kPaint = 0, kBitmaps = 1, kPaths = 2, kTextures = 3 };
    // The most a tick spends building before it stops.
    static constexpr uint64_t kTickBudgetMs = 49;

    struct TEntry
    {
        bool ready = false;
        std::unique_ptr<vesk::CImage32> thumb;
        int32_t width = 0, height = 0;
        uint64_t fileSize = 0;
    };

    explicit WidgetThumbList(QWidget* parent = nullptr);

    void Initialize(int base);
    void ClearCache();
    bool UpdateView(int mode);
    // Columns and the pixels left over; rows and the remainder of the row division.
    void NumWidth(int* columns, int* leftover) const;
    void NumHeight(int* rows, int* remainder) const;
    int ThumbSize() const;
    void Resize() { layoutSurface(); }
    // The material picker's description of a file: "name (w * h)  size".
    static QString Describe(const QString& name, int width, int height, uint64_t bytes);
    static QString SizeText(uint64_t bytes);
    // The thumbnail of an image file (PNG or QVP) whose longer side becomes cell; false, thumb untouched,
    // for any other file and for one that does not read.
    static bool MakeFileThumb(const QString& path, int cell, vesk::CImage32& thumb, int* width, int* height);
    // A cell of the brush colours with the SVG path data filled into 85 % of it (even-odd, anti-aliased);
    // an empty or unreadable text leaves the background.
    static void MakePathThumb(const QString& text, int cell, vesk::CImage32& thumb);

    DialogBrushMaterial* material = nullptr;
    DialogPathEdit* pathEdit = nullptr;
    QWidget* texture = nullptr;
    QScrollBar* bar = nullptr;
    int selected = -1;
    int hover = -1;
    int baseSize = 64;
    vesk::CImageView surface;
    std::vector<TEntry> entries;
    QStringList names;
    QStringList paths;

public Q_SLOTS:
    void onScroll(int) { update(); }
    void onReleased() { update(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutSurface();
    int columns = 1;
    int rows = 0;
};

// What the two pickers share: the information line over the grid, the grid of one folder's thumbnails
// (built a few per 100 ms tick), OK and Cancel at the foot, and the place the picker class last had.
class DialogThumbPicker : public DialogOptionFrame
{
public:
    ~DialogThumbPicker() override;

    QLabel* info = nullptr;
    WidgetThumbList* list = nullptr;
    int timerId = 0;

protected:
    // The title is the table's picker title with the folder after it; a button text puts a button at the
    // left of the foot row (footButton).
    DialogThumbPicker(QWidget* parent, TPlace place, const QString& folder, int cell, int viewMode,
                      const QString& buttonText = QString());
    QPushButton* footButton() const { return button; }

    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int mode;
    QPushButton* button = nullptr;
};

class DialogBrushMaterial : public DialogThumbPicker
{
    Q_OBJECT

public:
    explicit DialogBrushMaterial(QWidget* parent = nullptr);
    static QString Str(int id);

    DialogBrushEdit* brushEdit = nullptr;
    QPushButton* addButton = nullptr;

    static bool gPosKnown;
    static int gPosX, gPosY;

public Q_SLOTS:
    void onButtonAdd(bool checked = false);
};

class DialogBrushTexture : public DialogThumbPicker
{
    Q_OBJECT

public:
    explicit DialogBrushTexture(QWidget* parent = nullptr);
    static QString Str(int id);

    static bool gPosKnown;
    static int gPosX, gPosY;
};
