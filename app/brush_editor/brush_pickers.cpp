/*
 * Shows image files or path shapes as a scrolling grid of thumbnails and lets the user pick one by
 * clicking. The owner fills names or paths; showing a picker sizes entries to match, and a 100 ms
 * timer then calls UpdateView with a building mode for the cells on screen. Painting calls the
 * same method with kPaint, which draws what is ready and builds nothing. A left click copies hover
 * into selected and closes the picker or tells the path editor. The caller reads selected
 * afterwards and must allow for -1.
 */
#include "app/brush_editor/brush_pickers.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/brush/widget_brush_list.h"
#include "app/brush_editor/dialog_brush_edit.h"
#include "app/brush_editor/dialog_path_edit.h"
#include "app/glue/qt_image.h"
#include "app/panels/panel_frame.h"
#include "app/strings/kv_texts.h"
#include "engine/base/dovid.h"
#include "engine/base/ui_draw.h"
#include "formats/native/qvp_file.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/file.h"
#include "vesk/geometry/bezier.h"
#include "vesk/geometry/polygon.h"
#include "vesk/geometry/rect.h"
#include "vesk/raster/line_draw.h"
#include "vesk/raster/polygon_fill.h"
#include "vesk/transform/resample.h"

using vesk::CDovid;
using vesk::CImage32;
using vesk::TBpp32;

// Each picker class keeps its own last place for the run of the program; the constructors pass the
// addresses of these values in a TPlace.
bool DialogBrushMaterial::gPosKnown = false;
int DialogBrushMaterial::gPosX = 0;
int DialogBrushMaterial::gPosY = 0;
bool DialogBrushTexture::gPosKnown = false;
int DialogBrushTexture::gPosX = 0;
int DialogBrushTexture::gPosY = 0;

WidgetThumbList::WidgetThumbList(QWidget* parent) : QWidget(parent)
{
    bar = new QScrollBar(Qt::Vertical, this);
    bar->setFocusPolicy(Qt::NoFocus);
    connect(bar, &QScrollBar::sliderMoved, this, &WidgetThumbList::onScroll);
    connect(bar, &QScrollBar::sliderReleased, this, &WidgetThumbList::onReleased);
    setMouseTracking(true);
    Initialize(64);
}

// Empties the grid and drops both indices, since they would point into the old list. It lays
// nothing out: the caller refills names or paths, sizes entries and calls Resize, as onButtonAdd
// does.
void WidgetThumbList::Initialize(int base)
{
    baseSize = base;
    entries.clear();
    names.clear();
    paths.clear();
    selected = -1;
    hover = -1;
}

// Leaves the old thumbnails allocated, but painting skips an entry that is not ready and the next
// building pass replaces it.
void WidgetThumbList::ClearCache()
{
    for (TEntry& e : entries)
        e.ready = false;
}

int WidgetThumbList::ThumbSize() const
{
    return std::max(1, CDovid::MagInt(baseSize));
}

// MagInt(20) is kept free for the scroll bar. If MagInt leaves its values unchanged, a widget 500
// wide has 480 for cells, which gives 7 columns of 64 and 32 left over. One column is reported
// even when a cell is wider than the space, and leftover is then negative.
void WidgetThumbList::NumWidth(int* c, int* leftover) const
{
    const int t = ThumbSize();
    const int w = std::max(0, width() - CDovid::MagInt(20));
    if (c) *c = std::max(1, w / t);
    if (leftover) *leftover = w - std::max(1, w / t) * t;
}

// Rounds up: 15 entries in 7 columns make 3 rows with remainder 1, and no entries make 0 rows.
void WidgetThumbList::NumHeight(int* r, int* remainder) const
{
    int c = 1;
    NumWidth(&c, nullptr);
    const int n = int(entries.size());
    if (r) *r = (n + c - 1) / c;
    if (remainder) *remainder = n % c;
}

// Must run after the widget's size or the number of entries changes, because UpdateView places
// cells by columns and mouseMoveEvent checks the pointer against both columns and rows.
void WidgetThumbList::layoutSurface()
{
    const int t = ThumbSize();
    const int s = CDovid::MagInt(20);
    const int w = std::max(1, width() - s);
    const int h = std::max(1, height());
    bar->setGeometry(width() - s, 0, s, height());
    surface.Resize(w, h);
    NumWidth(&columns, nullptr);
    NumHeight(&rows, nullptr);
    vesk::FitScrollBar(bar, rows, t, h);
}

void WidgetThumbList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSurface();
}

QString WidgetThumbList::SizeText(uint64_t bytes)
{
    // The last value shown in KB is 1048575 bytes, cut down to 1023 KB; 1048576 bytes give 1.00
    // MB. Anything under 1024 bytes reads 0 KB.
    if (bytes <= 0xFFFFF) return QString::number(bytes / 1024) + QStringLiteral(" KB");
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 2) + QStringLiteral(" MB");
}

QString WidgetThumbList::Describe(const QString& name, int w, int h, uint64_t bytes)
{
    return name + QStringLiteral(" (") + QString::number(w) + QStringLiteral(" * ") + QString::number(h) +
           QStringLiteral(")  ") + SizeText(bytes);
}

bool WidgetThumbList::MakeFileThumb(const QString& path, int cell, CImage32& thumb, int* w, int* h)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    CImage32 source;
    if (suffix == QLatin1String("png")) {
        // The reader refuses images over Qt's allocation limit, so a huge file is an empty cell.
        QImageReader reader(path, "png");
        QImage image;
        if (!reader.read(&image) || image.isNull()) return false;
        // Opaque pictures come as RGB32, whose words already carry full alpha.
        if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
            image = image.convertToFormat(QImage::Format_ARGB32);
        if (!vesk::GetQtImage(image, source)) return false;
    } else if (suffix == QLatin1String("qvp")) {
        if (!vesk::CDovidFileQVP::OpenMerged(&source, path.toStdWString())) return false;
    } else {
        return false;
    }
    if (source.Width() <= 0 || source.Height() <= 0) return false;
    *w = source.Width();
    *h = source.Height();
    // A 200 by 100 image in a cell of 64 becomes 64 by 32. The lower bound of 1 keeps very long
    // images drawable: 1000 by 4 would otherwise shrink to a height of 0.
    const vesk::NRECT r = vesk::FitRect(cell, cell, source.Width(), source.Height());
    if (!thumb.Resize(std::max(1, int(r.width)), std::max(1, int(r.height)))) return false;
    return vesk::Resample(&thumb, &source, 0, 0, thumb.Width(), thumb.Height(), vesk::StretchAverage);
}

void WidgetThumbList::MakePathThumb(const QString& text, int cell, CImage32& thumb)
{
    if (!thumb.Resize(cell, cell)) return;
    thumb.Fill(vesk::CDovidUI::BrushColorBG());
    if (text.isEmpty()) return;
    vesk::CBezierPath path;
    path.SVG_Path(text.toStdString());
    if (path.Num() == 0) return;
    path.Fit(cell / 2.0, cell / 2.0, cell * 0.85, cell * 0.85);
    std::vector<std::vector<vesk::CVector2<double>>> polygons;
    path.ExportVertex(polygons);
    vesk::CPolygonInfo info(true);
    info.rule = 0;
    vesk::FillPolygons(&info, &thumb, polygons, vesk::CDovidUI::BrushColorFore(), 255);
}

// Serves two callers. With kPaint it composes checkerboard, thumbnail and frames for the visible
// cells and returns false. With another mode it builds missing thumbnails, draws no cells and
// returns true if it built any, so that the timer asks for a repaint. Both fill the surface with
// grey first; a building pass does not put that grey on screen, because paintEvent composes again
// before it displays.
bool WidgetThumbList::UpdateView(int mode)
{
    const int t = ThumbSize();
    if (surface.Width() <= 0 || surface.Height() <= 0) return false;
    surface.Fill(TBpp32(64, 64, 64, 255));
    const uint64_t start = WidgetBrushList::Now();
    const int scroll = bar->value();
    bool made = false;
    CImage32 cellImage(t, t);
    const QString folder = mode == kBitmaps    ? WidgetBrushList::Folders().bitmap
                           : mode == kTextures ? WidgetBrushList::Folders().texture
                                               : QString();
    for (int i = 0; i < int(entries.size()); ++i) {
        const int x = t * (i % columns);
        const int y = t * (i / columns) - scroll;
        if (x >= surface.Width() || y >= surface.Height() || x + t <= 0 || y + t <= 0) continue;
        TEntry& e = entries[size_t(i)];
        if (mode != kPaint) {
            // Ready entries cost nothing, so the budget is read only before one that needs building.
            if (e.ready) continue;
            // The time is checked between thumbnails, so one slow file can overrun the budget; the
            // cells left over wait for the next tick.
            if (WidgetBrushList::Now() - start > kTickBudgetMs) break;
            // A transparent pixel stands in until the build succeeds. Since ready is set either
            // way, an unreadable file stays an empty cell instead of being tried again on every
            // tick.
            e.thumb = std::make_unique<CImage32>(1, 1);
            e.thumb->Fill(TBpp32(0, 0, 0, 0));
            if (mode == kPaths) {
                MakePathThumb(i < paths.size() ? paths[i] : QString(), t, *e.thumb);
            } else if ((mode == kBitmaps || mode == kTextures) && i < names.size()) {
                // Names come from the folder listing; a name that is not plain gives an empty cell.
                const QString name = names[i];
                if (!name.contains(QLatin1Char('/')) && name != QLatin1String("..")) {
                    const QString path = folder + name;
                    int w = 0, h = 0;
                    if (MakeFileThumb(path, t, *e.thumb, &w, &h)) {
                        e.width = w;
                        e.height = h;
                        // A negative result is raised to 0 first, because as an unsigned number it
                        // would become an enormous size.
                        e.fileSize = uint64_t(std::max<int64_t>(0, vesk::GetFileSize(path.toStdWString())));
                    }
                }
            }
            e.ready = true;
            made = true;
            continue;
        }
        cellImage.FillChecker(TBpp32(255, 255, 255, 255), TBpp32(224, 224, 224, 255), 8);
        const TBpp32 black(0, 0, 0, 255);
        cellImage.DrawXLine(0, t - 1, 0, black, 64);
        cellImage.DrawXLine(0, t - 1, t - 1, black, 64);
        // The side lines leave out the top and bottom pixel, which the horizontal lines already
        // cover; blending translucent black there twice would darken the corners.
        if (t > 2) {
            cellImage.DrawYLine(0, 1, t - 2, black, 64);
            cellImage.DrawYLine(t - 1, 1, t - 2, black, 64);
        }
        if (e.ready && e.thumb) {
            vesk::CBltInfo<TBpp32> info(vesk::kBltNormal);
            cellImage.Blt(&info, (t - e.thumb->Width()) / 2, (t - e.thumb->Height()) / 2, e.thumb.get());
        }
        surface.Blt(x, y, &cellImage);
        if (i == hover) vesk::DrawRectFrame(&surface, x, y, t, t, TBpp32(0, 0, 255, 255), 128, 2);
        if (i == selected) vesk::DrawRectFrame(&surface, x, y, t, t, vesk::UIColorHighlight(), 255, 2);
    }
    return made;
}

void WidgetThumbList::paintEvent(QPaintEvent*)
{
    UpdateView(kPaint);
    QPainter painter(this);
    surface.Display(&painter, 0, 0, false);
}

void WidgetThumbList::mouseMoveEvent(QMouseEvent* event)
{
    const int t = ThumbSize();
    const long x = std::lround(event->position().x());
    const long y = std::lround(event->position().y());
    // Integer division rounds toward zero, so -5 / 64 would land in column 0; negative positions
    // become -1 instead. With 7 columns of 64 and no scrolling, the point 130, 70 is column 2, row
    // 1 and index 9. The column test below also rejects the strip to the right of the last column,
    // which would otherwise count as the first cell of the next row.
    const long column = x >= 0 ? x / t : -1;
    const long row = y + bar->value() >= 0 ? (y + bar->value()) / t : -1;
    const long index = column + row * columns;
    hover = column >= 0 && column < columns && row >= 0 && row < rows && index < long(entries.size())
                ? int(index)
                : -1;
    if (material) {
        if (hover != -1) {
            const TEntry& e = entries[size_t(hover)];
            material->info->setText(
                Describe(hover < names.size() ? names[hover] : QString(), e.width, e.height, e.fileSize));
        } else {
            material->info->setText(QStringLiteral("-----"));
        }
    }
    update();
}

void WidgetThumbList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A click beside the cells stores -1 and still closes the picker, so acceptance alone does
        // not mean that something was chosen. The owner pointers are tried in turn and the first
        // usable one is told.
        selected = hover;
        if (material)
            material->accept();
        else if (auto* dialog = qobject_cast<QDialog*>(texture))
            dialog->accept();
        else if (pathEdit)
            pathEdit->onCombo(hover);
    }
    update();
}

DialogThumbPicker::DialogThumbPicker(QWidget* parent, TPlace place, const QString& folder, int cell,
                                     int viewMode, const QString& buttonText)
    : DialogOptionFrame(parent, place, QSize(500, 400)), mode(viewMode)
{
    setWindowTitle(Trans_StrKV(3700) + QStringLiteral(" (") + folder + QLatin1Char(')'));
    auto* layout = new QVBoxLayout(this);
    info = new QLabel(QStringLiteral("-----"), this);
    layout->addWidget(info, 1);
    list = new WidgetThumbList(this);
    list->Initialize(cell);
    layout->addWidget(list, 98);
    auto* row = new QHBoxLayout;
    if (!buttonText.isEmpty()) {
        button = new QPushButton(buttonText, this);
        row->addWidget(button);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    row->addStretch();
    row->addWidget(box);
    layout->addLayout(row, 1);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    timerId = startTimer(100);
}

DialogThumbPicker::~DialogThumbPicker()
{
    killTimer(timerId);
}

void DialogThumbPicker::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId && list->UpdateView(mode)) list->update();
    QDialog::timerEvent(event);
}

void DialogThumbPicker::showEvent(QShowEvent* event)
{
    // Names are filled in between construction and showing, so entries gets its length here; this
    // precedes Resize, which counts rows from entries.
    list->entries.resize(size_t(list->names.size()));
    list->Resize();
    DialogOptionFrame::showEvent(event);
}

DialogBrushMaterial::DialogBrushMaterial(QWidget* parent)
    : DialogThumbPicker(parent, TPlace{&gPosX, &gPosY, &gPosKnown}, QStringLiteral("/brush_bitmap"), 64,
                        WidgetThumbList::kBitmaps, Str(1) + QStringLiteral("..."))
{
    list->material = this;
    addButton = footButton();
    connect(addButton, &QPushButton::clicked, this, &DialogBrushMaterial::onButtonAdd);
}

QString DialogBrushMaterial::Str(int id)
{
    return Trans_StrKV(3700 + id);
}

void DialogBrushMaterial::onButtonAdd(bool)
{
    QString name, file;
    if (!WidgetBrushList::ImportBrushGallery(this, name, file)) return;
    if (!brushEdit) return;
    // UpdateMaterial goes first because the names are then copied from the editor's imageEntries.
    // Both lists must keep the same order: onBmpGallery uses the selected index directly in the
    // editor's combo.
    brushEdit->UpdateMaterial();
    list->Initialize(64);
    for (const QString& entry : brushEdit->imageEntries)
        list->names << entry;
    list->entries.resize(size_t(list->names.size()));
    list->Resize();
    list->update();
}

DialogBrushTexture::DialogBrushTexture(QWidget* parent)
    : DialogThumbPicker(parent, TPlace{&gPosX, &gPosY, &gPosKnown}, QStringLiteral("/brush_texture"), 128,
                        WidgetThumbList::kTextures)
{
    list->texture = this;
}

QString DialogBrushTexture::Str(int id)
{
    return Trans_StrKV(3700 + id);
}
