// The page view of the comic project dock: layout, painting and pointer input over the page model, and the
// page documents it makes, opens and numbers.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/docks/project_dock.h"
#include "app/document/project_dialogs.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/kv_texts.h"
#include "app/text/text_dialog.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "vesk/core/numbers.h"
#include "vesk/text/text_balloon.h"

using namespace vesk;

// Passes pointer, wheel and resize events to the page model and paints what it lays out; a double
// click opens an existing page or makes a new one. For page numbers, SetNombre clears the old
// overlays, GetNombreImage renders the number, NNombreOffset places it relative to the page
// centre, and SetNombre adds where that centre lies in the document. A page record holds a bare
// file name, which PagePath joins to the project folder, and the page index plus the model's begin
// value gives the number used in names and overlays. Changed records reach disk through the
// model's Save.
void NNombreOffset(const TNombrePlacement& p, int* x, int* y)
{
    const bool left = p.side == 1;
    // Puts the image's lower edge on the frame's lower edge: a frame 1000 high and an image 40
    // high give 500 - 40 = 460 below the centre, plus dy.
    const double bottom = p.dy + p.outerHeight * 0.5 - p.imageHeight;
    double ox = p.dx, oy = p.dy;
    switch (p.position) {
    case 0:
        ox = p.dx - p.imageWidth / 2;
        oy = bottom;
        break;
    case 1:
        // With a frame 800 wide and an image 60 wide, a left-hand page gives -400 and a right-hand
        // page 340, each flush with its outer edge.
        ox = p.dx + (left ? -p.outerWidth * 0.5 : p.outerWidth * 0.5 - p.imageWidth);
        oy = bottom;
        break;
    case 2:
        // The mirror of the outside case: 340 on a left-hand page and -400 on a right-hand one,
        // flush with the edge at the spine.
        ox = p.dx + (left ? p.outerWidth * 0.5 - p.imageWidth : -p.outerWidth * 0.5);
        oy = bottom;
        break;
    case 3:
        // Hidden in the binding margin at mid-height, without the adjustments.
        ox = left ? p.outerWidth * 0.5 - p.imageWidth : -p.outerWidth * 0.5;
        oy = -(p.imageWidth / 2);
        break;
    default:
        break;
    }
    *x = int(ox);
    *y = int(oy);
}

WidgetProjectView::WidgetProjectView(QWidget* parent)
    : QWidget(parent), m_bar(new QScrollBar(Qt::Vertical, this))
{
    // Keeps the keyboard focus on the view itself, whose key handlers follow the space bar.
    m_bar->setFocusPolicy(Qt::NoFocus);
    m_model.SetH(CDovid::MagInt(150));
    m_model.Initialize(m_bar, 0);
    setMouseTracking(true);
    setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setAcceptDrops(true);
    connect(m_bar, &QScrollBar::valueChanged, this, [this] { update(); });
    updateCursor();
}

QString WidgetProjectView::Str(int n)
{
    return Trans_StrKV(3900 + n);
}

QString WidgetProjectView::PageStr(int n)
{
    if (n < 0) return QStringLiteral("000") + QString::number(n);
    // Four digits is a minimum width, not a limit: 12345 is written in full.
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

QString WidgetProjectView::PageExt(const std::string& ext)
{
    return ext == "qvp" ? QStringLiteral(".qvp") : QStringLiteral(".qvz");
}

QString WidgetProjectView::ProjectFolder() const
{
    return QFileInfo(QDir::fromNativeSeparators(QString::fromStdWString(m_model.projectPath))).absolutePath();
}

QString WidgetProjectView::PagePath(const CDovidPage& page) const
{
    if (m_model.projectPath.empty() || !CDovidProjectView::IsPageFileName(page.fileName)) return QString();
    const QString folder = ProjectFolder();
    // For the folder /p, a name such as sub/0001.qvz would give the path /p/sub, which differs
    // from the folder, so the result would be empty.
    const QFileInfo file(folder + QLatin1Char('/') + QString::fromStdWString(page.fileName));
    // The name must stay a file directly in the project folder, whatever it spells.
    if (file.absolutePath() != folder || file.fileName() != QString::fromStdWString(page.fileName))
        return QString();
    return file.absoluteFilePath();
}

bool WidgetProjectView::Included(const QString& path, int* index) const
{
    // Written before the early return, so the caller's index is -1 for a closed project too.
    if (index) *index = -1;
    if (m_model.IsClosed()) return false;
    const int i = m_model.PageIndex(QDir::fromNativeSeparators(path).toStdWString());
    if (index) *index = i;
    return i >= 0;
}

// Overlays and guides are changed directly in the engine, so the callers ask for the redraw
// themselves. A null canvas is accepted.
void WidgetProjectView::repaintCanvas(WidgetCanvas* canvas)
{
    if (!canvas || !canvas->Canvas()) return;
    canvas->Canvas()->OnUpdateViewDirty();
    canvas->onUpdate();
}

void WidgetProjectView::NewPage(CDovidPage* page, int index)
{
    if (!page) return;
    DialogProjectNewPage dialog(window());
    if (dialog.exec() != QDialog::Accepted) return;
    WidgetCanvas* made = nullptr;
    switch (dialog.RadioIndex()) {
    case 0:
        made = NewPageProject(page, index);
        break;
    case 1:
        made = NewPageDialog(page, index);
        break;
    case 2: {
        // The dialog only starts in the project folder and the user may leave it, hence the folder
        // check on the result.
        const QString path = QFileDialog::getOpenFileName(Main(), QString(), ProjectFolder());
        if (path.isEmpty()) break;
        const QFileInfo file(path);
        if (file.absolutePath() == ProjectFolder() &&
            CDovidProjectView::IsPageFileName(file.fileName().toStdWString()))
            page->fileName = file.fileName().toStdWString();
        else
            QMessageBox::warning(Main(), QString(), Str(60), QMessageBox::Ok);
        break;
    }
    default:
        break;
    }
    // A picked file leaves made null, so its number is stamped later, when OpenPage opens it.
    if (made && made->Canvas()) UpdateNombre(page, made, index);
    m_model.Save();
}

WidgetCanvas* WidgetProjectView::NewPageProject(CDovidPage* page, int index)
{
    CMainServices* main = MainServices();
    if (!page || !main) return nullptr;
    const CDovidComicGuide& guide = m_model.comicGuide;
    const int dpi = guide.dpi;
    WidgetCanvas* canvas = main->newCanvasOf(guide.CanvasWidth(dpi), guide.CanvasHeight(dpi), dpi, 4);
    if (!canvas) return nullptr;
    // The guide, the save and the return value all use the active canvas; the pointer from
    // newCanvasOf only tells whether one was made.
    WidgetCanvas* active = main->AC();
    if (!active || !active->Canvas()) return nullptr;
    // Set before SaveNewPage, so that the guide is in place when the document is saved.
    // GetNombreImage later reads the trim frame from this copy in the engine.
    active->Canvas()->Engine()->comicGuide = guide;
    repaintCanvas(active);
    SaveNewPage(active, page, index);
    return active;
}

WidgetCanvas* WidgetProjectView::NewPageDialog(CDovidPage* page, int index)
{
    CMainServices* main = MainServices();
    if (!page || !main) return nullptr;
    WidgetCanvas* canvas = main->newCanvasDialog();
    if (canvas) SaveNewPage(canvas, page, index);
    return canvas;
}

bool WidgetProjectView::SaveNewPage(WidgetCanvas* canvas, CDovidPage* page, int index)
{
    if (!canvas || !canvas->Canvas() || !page || m_model.projectPath.empty()) return false;
    // Index 0 with begin 1 and the format "qvp" gives 0001.qvp.
    const QString name = PageStr(index + m_model.begin) + PageExt(m_model.ext);
    const QString path = ProjectFolder() + QLatin1Char('/') + name;
    canvas->Canvas()->Engine()->SetFileName(path.toStdWString());
    if (CMainServices* main = MainServices()) main->updateAllChildTitle();
    // The record takes the name only once the file is written, so a failed save leaves the page
    // record as it was.
    if (!canvas->fileSaveTo(path, true, true, false)) return false;
    page->fileName = name.toStdWString();
    return true;
}

WidgetCanvas* WidgetProjectView::OpenPage(CDovidPage* page)
{
    if (!page) return nullptr;
    const QString path = PagePath(*page);
    if (path.isEmpty()) {
        QMessageBox::warning(Main(), QString(), Str(60), QMessageBox::Ok);
        return nullptr;
    }
    const QString native = QDir::toNativeSeparators(path);
    // A document already open is brought to the front and not loaded again; the null result tells
    // the caller that no new canvas was made.
    if (QMdiSubWindow* sub = AQ()->checkAlreadyOpen(native)) {
        if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
        return nullptr;
    }
    WidgetCanvas* canvas = MainMisc::OpenImage(native, false, false);
    if (!canvas || !canvas->Canvas()) return canvas;
    // The number is taken from the model's current page, not from the page passed in, so callers
    // must pass the current page.
    SetNombre(page, canvas->Canvas()->Engine(), m_model.currentPage);
    repaintCanvas(canvas);
    return canvas;
}

void WidgetProjectView::ClearNombre(CDovidEngine* engine)
{
    if (engine && engine->Overlays()) engine->Overlays()->ClearOverlay();
}

bool WidgetProjectView::GetNombreImage(CDovidPage* page, CDovidEngine* engine, CImage32* image, int* x,
                                       int* y, int index)
{
    *x = *y = 0;
    if (!page || !engine || !image) return false;
    // Either is enough: a comic frame on the page with its number not disabled, or a comic guide
    // in use in the document.
    if (!((page->hasComicFrame && !page->nombreDisabled) || engine->comicGuide.inUse)) return false;
    const CDovidNombreInfo& info = m_model.nombreInfo;
    // A page position of -1 means that the project's setting applies; when that is -1 as well, no
    // number is drawn.
    const int position = page->nombrePos != -1 ? page->nombrePos : info.position;
    if (position == -1) return false;

    const int dpi = engine->Dpi();
    CTextBalloon text;
    // The project's font when the font list has it, else the list's first; the program's own before the
    // list is built.
    int found = -1;
    const std::vector<nstring>& fonts = DialogText::g_fontListName;
    const nstring name = DialogText::FontExists(info.font, &found) ? info.font
                         : !fonts.empty()                          ? fonts.front()
                                          : QApplication::font().family().toStdWString();
    text.SetFont(name, uint32_t(DialogText::Fontname2Charset(name)));
    text.cs = info.size;
    text.AA = false;
    // Printed without padding, unlike the file name: index 4 with begin 1 prints 5, while the file
    // is named 0005.
    text.AddLine(std::to_wstring(index + m_model.begin));
    if (info.edgeEnabled && info.edgePixel > 0) {
        text.edgePixel = info.edgePixel;
        text.edgeColor = TBpp32::FromWord(0xFFFFFFFF);
    }
    if (!text.UpdateImage(image, dpi)) return false;

    // The placement needs the image's size, so it can be worked out only after the text has been
    // rendered.
    TNombrePlacement place;
    place.position = position;
    place.side = m_model.Side(index);
    place.imageWidth = image->Width();
    place.imageHeight = image->Height();
    place.outerWidth = engine->comicGuide.OuterWidthPx(dpi);
    place.outerHeight = engine->comicGuide.OuterHeightPx(dpi);
    // Project and page adjustments add up and are scaled by 0.1 to centimetres: 5 and 3 make 0.8
    // cm.
    const double ax = Cm2Pixel((info.adjustX + page->nombreAdjustX) * 0.1, dpi);
    // A positive adjustment moves the number towards the spine on both sides: to the right on a
    // left-hand page, to the left on a right-hand one.
    place.dx = place.side == 1 ? ax : -ax;
    // Negated because y grows downwards, so a positive adjustment moves the number up.
    place.dy = -Cm2Pixel((info.adjustY + page->nombreAdjustY) * 0.1, dpi);
    NNombreOffset(place, x, y);
    return true;
}

void WidgetProjectView::SetNombre(CDovidPage* page, CDovidEngine* engine, int index)
{
    if (!page || !engine) return;
    // Cleared before the test below, so a page whose numbering was switched off loses its old
    // number.
    ClearNombre(engine);
    if (!((page->hasComicFrame && !page->nombreDisabled) || engine->comicGuide.inUse)) return;
    CDovidEngineOverlay* overlays = engine->Overlays();
    if (!overlays) return;
    const int halfW = engine->Width() / 2, halfH = engine->Height() / 2;
    const auto add = [&](const CImage32& image, int x, int y) {
        if (COverlayImage* o = overlays->AddOverlay(&image)) o->SetOfs(x, y);
    };
    CImage32 image;
    int ox = 0, oy = 0;
    // On a single page the page centre is the document centre, so the offsets are added to half
    // its size.
    if (!page->spread) {
        if (GetNombreImage(page, engine, &image, &ox, &oy, index)) add(image, halfW + ox, halfH + oy);
        return;
    }
    const int neighbour = m_model.NeighborIndex(index);
    // A spread without a partner page gets no number at all, not even its own.
    if (neighbour == -1) return;
    const int dpi = engine->Dpi();
    const int spine = int(Cm2Pixel(page->comicGuide.spineWidth, dpi));
    // Half the width of one page, which is the distance from its spine edge to its centre.
    const int paper = int(Cm2Pixel(page->frameTemplate.outerWidth, dpi) * 0.5);
    const bool left = m_model.Side(index) == 1;
    // Each page centre lies half a page plus the spine away from the document centre: halfW 1000,
    // paper 400 and spine 20 give 580 and 1420.
    const int leftX = halfW - (paper + spine), rightX = halfW + paper + spine;
    if (GetNombreImage(page, engine, &image, &ox, &oy, index))
        add(image, (left ? leftX : rightX) + ox, halfH + oy);
    CImage32 other;
    // The neighbour's number is drawn with this page's own position and adjustments; only the
    // index differs, which changes the printed number and the side asked from the model.
    if (GetNombreImage(page, engine, &other, &ox, &oy, neighbour))
        add(other, (left ? rightX : leftX) + ox, halfH + oy);
}

void WidgetProjectView::UpdateNombre(WidgetCanvas* canvas)
{
    if (!canvas || !canvas->Canvas()) return;
    int index = -1;
    // The document is matched by the file name its engine holds; one that is not a page of the
    // project keeps its overlays untouched.
    if (!Included(QString::fromStdWString(canvas->Canvas()->Engine()->FileName()), &index)) return;
    UpdateNombre(m_model.Page(index), canvas, index);
}

void WidgetProjectView::UpdateNombre(CDovidPage* page, WidgetCanvas* canvas, int index)
{
    if (!canvas || !canvas->Canvas()) return;
    SetNombre(page, canvas->Canvas()->Engine(), index);
    repaintCanvas(canvas);
}

void WidgetProjectView::UpdateNombre(CDovidPage* page, VormelCanvas* canvas, int index)
{
    if (!canvas) return;
    SetNombre(page, canvas->Engine(), index);
    // Only marks the view dirty; unlike the WidgetCanvas overload, it has no widget to update.
    canvas->OnUpdateViewDirty();
}

void WidgetProjectView::UpdateNombre(VormelCanvas* canvas, const QString& path)
{
    int index = -1;
    if (!canvas || !Included(path, &index)) return;
    UpdateNombre(m_model.Page(index), canvas, index);
}

// The dock's zoom also sends this event with equal old and new sizes, so the layout must not be
// skipped when the size is unchanged.
void WidgetProjectView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int bar = CDovid::MagInt(20);
    m_bar->setGeometry(width() - bar, 0, bar, height());
    // Outside a paint event a widget cannot be painted on: the model lays out now and draws at the repaint.
    m_model.OnResize(nullptr, width(), height());
    update();
}

void WidgetProjectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_model.UpdateView(&painter);
}

void WidgetProjectView::scrollBy(int pixels)
{
    // QScrollBar clamps the value to its range, so a step past either end stops there.
    m_bar->setValue(m_bar->value() + pixels);
}

void WidgetProjectView::wheelEvent(QWheelEvent* event)
{
    // One magnified row height per event, however far the wheel was turned.
    const int step = CDovid::MagInt(m_model.h);
    if (!event->angleDelta().isNull())
        scrollBy(event->angleDelta().y() > 0 ? -step : step);
    else if (!event->pixelDelta().isNull())
        scrollBy(step);
    else
        event->ignore();
}

void WidgetProjectView::updateCursor()
{
    if (!m_spaceDown)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(m_model.buttonDown ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void WidgetProjectView::mousePressEvent(QMouseEvent* event)
{
    CDovidProjectViewEvent out;
    const QPointF p = event->position();
    m_model.OnMouseDown(nullptr, int(std::lround(p.x())), int(std::lround(p.y())), 0, &out);
    // Runs after the model has taken the press, since the actions depend on its current page. The
    // pointer is null when the view is used without the dock.
    if (gWidgetProject) gWidgetProject->UpdateControl();
    update();
    updateCursor();
}

void WidgetProjectView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    m_model.OnMouseMove(int(std::lround(p.x())), int(std::lround(p.y())));
    update();
}

void WidgetProjectView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    bool changed = false;
    m_model.OnMouseUp(nullptr, int(std::lround(p.x())), int(std::lround(p.y())), 0, &changed);
    // Pages dragged into a new order are saved at once, like every other change of the project.
    if (changed) m_model.Save();
    update();
    updateCursor();
}

void WidgetProjectView::mouseDoubleClickEvent(QMouseEvent*)
{
    // The model says which page was hit; the event's own position is not used. An index without a
    // page ends the handler below.
    const int index = m_model.OnDoubleClick(nullptr);
    CDovidPage* page = m_model.Page(index);
    if (!page) return;
    if (page->Exists())
        OpenPage(page);
    else
        NewPage(page, index);
    // The page may just have gained a file, so its thumbnail is refreshed before the actions and
    // the view are updated.
    m_model.UpdateThumbnail(index, nullptr);
    if (gWidgetProject) gWidgetProject->UpdateControl();
    update();
}

void WidgetProjectView::keyPressEvent(QKeyEvent* event)
{
    // A held key repeats its press; only the first one matters.
    if (event->isAutoRepeat()) return;
    NAddDebug(QStringLiteral("WidgetProjectView::keyPressEvent"));
    if (event->key() == Qt::Key_Space) m_spaceDown = true;
    NAddDebug(QStringLiteral("Space Key Down: %1").arg(m_spaceDown ? 1 : 0));
    updateCursor();
}

void WidgetProjectView::keyReleaseEvent(QKeyEvent* event)
{
    // Qt can also send releases while a key repeats; letting them through would clear the flag
    // with the space bar still held and make the cursor flicker.
    if (event->isAutoRepeat()) return;
    NAddDebug(QStringLiteral("WidgetProjectView::keyReleaseEvent"));
    if (event->key() == Qt::Key_Space) m_spaceDown = false;
    updateCursor();
}

void WidgetProjectView::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void WidgetProjectView::dropEvent(QDropEvent*) {}
