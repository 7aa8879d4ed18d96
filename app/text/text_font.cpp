/*
 * Draws a scrollable list of font names, each in its own face, narrows it by a search text and
 * reports a click to the text dialog. ApplySearchBox copies the list kept by DialogText into the
 * widget and drops the names that don't match. DrawView then renders the visible rows and the
 * pointer preview into an image that paintEvent only displays, so a change to names, scroll
 * position or hover shows after UpdateView. Scroll values, row heights and hover coordinates are
 * compared directly, all as device pixels. The search text and window position are static and
 * outlive a single picker.
 */
#include "app/text/text_font.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/glue/qt_image.h"
#include "app/panels/panel_frame.h"
#include "app/strings/panel_texts.h"
#include "app/text/text_dialog.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/numbers.h"
#include "vesk/image/image32.h"
#include "vesk/raster/line_draw.h"
#include "vesk/text/text_render.h"

using namespace vesk;

namespace {

DialogTextFont* gTextFontDialog = nullptr;

// Rounds the logical coordinate first and cuts the product afterwards: 10.6 at ratio 1.5 becomes
// 11, then 16.5, then 16.
int DevicePixel(double logical, double ratio)
{
    return int(NRoundHalfAway(logical) * ratio);
}

// The first font-list index of exactly this name, or -1.
int FontIndex(const nstring& name)
{
    int index = -1;
    DialogText::FontExists(name, &index);
    return index;
}

CImage32 Rendered(const nstring& family, int size, const nstring& text)
{
    CTextRender render;
    render.SetFont(family, 0);
    render.SetCharSize(size);
    render.SetAA(true);
    render.SetColor(TBpp32::FromWord(0xFF000000));
    CImage32 image;
    render.DrawString(image, text);
    return image;
}

} // namespace

DialogTextFont* GetTextFontDialog()
{
    return gTextFontDialog;
}

WidgetTextFont::WidgetTextFont(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    scrollBar = new QScrollBar(Qt::Vertical, this);
    ResizeScrollBar();
    DialogText* text = GetTextDialog();
    const int current = text && text->fontCombo ? text->fontCombo->currentIndex() : 0;
    scrollBar->setValue(current * H());
    // sliderMoved comes only while the user drags the handle. Code that calls setValue, such as
    // InitIndex and wheelEvent, therefore has to redraw by itself.
    connect(scrollBar, &QScrollBar::sliderMoved, this, &WidgetTextFont::onScroll);
    connect(scrollBar, &QScrollBar::sliderReleased, this, &WidgetTextFont::onReleased);
}

int WidgetTextFont::H() const
{
    return CDovid::MagInt(28, devicePixelRatioF());
}

int WidgetTextFont::SW() const
{
    return CDovid::MagInt(20, devicePixelRatioF());
}

QSize WidgetTextFont::sizeHint() const
{
    return QSize(CDovid::MagInt(500), CDovid::MagInt(400));
}

void WidgetTextFont::InitIndex(int index)
{
    // The index counts rows of names as currently filtered. QScrollBar clamps the value to its
    // range, so a row near the end doesn't have to land at the top.
    scrollBar->setValue(index * H());
    UpdateView();
}

// There is no upper bound here, so a caller must compare the result with names.size(). With rows
// of 28, a scroll of 56 and y = 30, the result is 86 / 28 = 3.
int WidgetTextFont::HoverIndex(int y) const
{
    if (y < 0) return -1;
    return (y + scrollBar->value()) / H();
}

// The range depends on the number of names and on the view height, so this must run again after
// either changes.
void WidgetTextFont::ResizeScrollBar()
{
    const int sw = SW();
    scrollBar->setGeometry(width() - sw, 0, sw, height());
    FitScrollBar(scrollBar, int(names.size()) * H(), view.Height());
}

void WidgetTextFont::resizeEvent(QResizeEvent*)
{
    const double r = devicePixelRatioF();
    // The size never falls below one pixel, even when the widget is narrower than its scroll bar.
    view.Resize(std::max(1, int((width() - SW()) * r)), std::max(1, int(height() * r)));
    ResizeScrollBar();
    UpdateView();
}

void WidgetTextFont::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    view.Display(&painter, 0, 0, true);
}

void WidgetTextFont::mouseMoveEvent(QMouseEvent* event)
{
    const double r = devicePixelRatioF();
    hoverX = DevicePixel(event->position().x(), r);
    hoverY = DevicePixel(event->position().y(), r);
    UpdateView();
}

void WidgetTextFont::wheelEvent(QWheelEvent* event)
{
    // One event moves one row, however large its delta. The hover point stays, so the highlight
    // passes to the row that scrolls under it.
    if (event->angleDelta().y() < 0)
        scrollBar->setValue(scrollBar->value() + H());
    else
        scrollBar->setValue(scrollBar->value() - H());
    UpdateView();
}

void WidgetTextFont::mousePressEvent(QMouseEvent* event)
{
    const int y = DevicePixel(event->position().y(), devicePixelRatioF());
    if (y < 0) return;
    const int row = (y + scrollBar->value()) / H();
    if (row < 0 || row >= int(names.size())) return;
    // The row counts the filtered names, while fontSelected takes an index into the full list, so
    // the name is looked up again. After a search, row 1 may well be font 57.
    const int index = FontIndex(names[size_t(row)]);
    if (index < 0) return;
    if (DialogText* text = GetTextDialog()) text->fontSelected(index);
    if (auto* picker = qobject_cast<DialogTextFont*>(window())) picker->close();
}

void WidgetTextFont::onScroll(int)
{
    // Without a hover point DrawView leaves out the highlight and the preview while the bar is
    // dragged.
    ClearHover();
    UpdateView();
}

void WidgetTextFont::onReleased()
{
    UpdateView();
}

void WidgetTextFont::UpdateView()
{
    DrawView();
    // repaint paints at once instead of queuing, so the image has to be drawn before it.
    repaint();
}

void WidgetTextFont::DrawView()
{
    if (view.Width() <= 0 || view.Height() <= 0) return;
    view.Fill(TBpp32::FromWord(0xFFFFFFFF));
    const int h = H(), scroll = scrollBar->value(), w = view.Width();
    const int hoverRow = hoverY >= 0 ? (hoverY + scroll) / h : -1;
    const int rowSize = int(0.85 * h);
    // Starts at the row cut by the top edge: a scroll of 70 with rows of 28 gives row 2 at y =
    // -14. Names are rendered anew on each draw, so the loop stops at the first row below the
    // view.
    const int first = std::max(0, scroll / h);
    for (int i = first; i < int(names.size()); ++i) {
        const int y = i * h - scroll;
        if (y >= view.Height()) break;
        if (y + h <= 0) continue;
        const CImage32 image = Rendered(names[size_t(i)], rowSize, names[size_t(i)]);
        view.Blt(4, y, &image);
        // The parity is that of the list row, not of the screen position, so the stripes travel
        // with the names when scrolling.
        if (i % 2 == 1) view.Fill(0, y, w, h, TBpp32::FromWord(0xFF000000), 12);
        if (i == hoverRow) DrawRectFrame(&view, 0, y, w, h, UIColorHighlight3(), 255, 2);
    }
    if (hoverRow < 0 || hoverRow >= int(names.size())) return;

    DialogText* text = GetTextDialog();
    // Both branches yield at least one entry, since splitting an empty text with KeepEmptyParts
    // gives one empty string. parts.front() below relies on that.
    const QStringList parts = text && text->textEdit
                                  ? text->textEdit->toPlainText().split(QLatin1Char('\n'), Qt::KeepEmptyParts)
                                  : QStringList{QString()};
    const nstring family = names[size_t(hoverRow)];
    const int size = int(1.2 * h);
    const int m = CDovid::MagInt(3);
    const int x0 = hoverX - m + 20;
    // The sample text stands in only when the first line is empty; at most the first two lines are
    // previewed.
    const nstring line1 =
        parts.front().isEmpty() ? nstring(L"Hello, World! 12345") : parts.front().toStdWString();
    const CImage32 first1 = Rendered(family, size, line1);
    const TBpp32 black = TBpp32::FromWord(0xFF000000);
    view.Fill(x0 - m, hoverY - m, first1.Width() + 2 * m, first1.Height() + 2 * m, black, 64);
    view.Blt(x0, hoverY, &first1);
    if (parts.size() >= 2 && !parts[1].isEmpty()) {
        const CImage32 second = Rendered(family, size, parts[1].toStdWString());
        // The second line starts a quarter of the first one's height below it: a height of 40 puts
        // it 50 further down.
        const int y2 = hoverY + first1.Height() + first1.Height() / 4;
        view.Fill(x0 - m, y2 - m, second.Width() + 2 * m, second.Height() + 2 * m, black, 64);
        view.Blt(x0, y2, &second);
    }
}

QString DialogTextFont::gSearchStr;
int DialogTextFont::gPosX = 0;
int DialogTextFont::gPosY = 0;
int DialogTextFont::gPosWidth = 0;
int DialogTextFont::gPosHeight = 0;
bool DialogTextFont::gPosInit = false;

DialogTextFont::DialogTextFont(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
    gTextFontDialog = this;
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    searchEdit = new QLineEdit(gSearchStr);
    clearButton = new QPushButton(Str(37));
    row->addWidget(new QLabel(Str(36)), 1);
    row->addWidget(searchEdit, 5);
    row->addWidget(clearButton, 1);
    box->addLayout(row, 1);
    list = new WidgetTextFont(this);
    box->addWidget(list, 999);
    connect(searchEdit, &QLineEdit::textEdited, this, &DialogTextFont::onEditSearch);
    connect(clearButton, &QPushButton::clicked, this, &DialogTextFont::onButtonClear);
    setWindowTitle(Str(35));
    // Needs both searchEdit and list, and applies a search text kept from an earlier picker before
    // the first drawing.
    ApplySearchBox();
}

DialogTextFont::~DialogTextFont()
{
    // A deleted picker is never reached through the global.
    if (gTextFontDialog == this) gTextFontDialog = nullptr;
}

QString DialogTextFont::Str(int n)
{
    return Trans_StrText(n);
}

QSize DialogTextFont::sizeHint() const
{
    return QSize(450, 1);
}

void DialogTextFont::ApplySearchBox()
{
    // Filtering restarts from the full list, so shortening the search brings names back. The
    // charsets are brought to the same length because both vectors are erased by the same index.
    list->names = DialogText::g_fontListName;
    list->charsets = DialogText::g_fontListCharset;
    list->charsets.resize(list->names.size(), 0);
    const nstring s = searchEdit->text().toStdWString();
    if (!s.empty())
        for (size_t i = list->names.size(); i-- > 0;)
            if (list->names[i].find(s) == nstring::npos) {
                list->names.erase(list->names.begin() + ptrdiff_t(i));
                list->charsets.erase(list->charsets.begin() + ptrdiff_t(i));
            }
    list->ResizeScrollBar();
}

void DialogTextFont::InitIndex(int index)
{
    list->InitIndex(index);
}

// Takes an index into the full font list, not a row of the filtered one.
void DialogTextFont::Selected(int index)
{
    if (DialogText* text = GetTextDialog()) text->fontSelected(index);
    close();
}

void DialogTextFont::onEditSearch(const QString& text)
{
    ApplySearchBox();
    list->ClearHover();
    list->UpdateView();
    gSearchStr = text;
}

void DialogTextFont::onButtonClear(bool)
{
    // clear() doesn't emit textEdited, so onEditSearch won't run and its steps are repeated here.
    searchEdit->clear();
    ApplySearchBox();
    list->ClearHover();
    list->UpdateView();
    gSearchStr.clear();
}

void DialogTextFont::showEvent(QShowEvent* event)
{
    NRestoreDialogGeometry(this, Main(), gPosX, gPosY, gPosWidth, gPosHeight, gPosInit);
    QDialog::showEvent(event);
}

void DialogTextFont::hideEvent(QHideEvent* event)
{
    NKeepDialogGeometry(this, gPosX, gPosY, gPosWidth, gPosHeight, gPosInit);
    QDialog::hideEvent(event);
}
