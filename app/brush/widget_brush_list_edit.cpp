// The working half of the brush list: pointer, wheel, keys and the timer, the context menus, stepping
// through brushes and their opacity, adding, copying and deleting brushes with the files only they use,
// and the brush editor.
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/brush/brush_editor_port.h"
#include "app/brush/brush_list_dialogs.h"
#include "app/brush/brush_picture_say.h"
#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_control.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_preview.h"
#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/panels/brush_thumb_worker.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/platform_workarounds.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/ui_draw.h"
#include "engine/brush/brush_resource.h"
#include "engine/brush/brush_resource_pictures.h"
#include "engine/document/dovid_control.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "vesk/core/key_state.h"

namespace {

// std::lround rounds halves away from zero, so 10.5 becomes 11 and -0.5 becomes -1. Qt reports
// pointer positions as fractions, while the model takes whole numbers.
int Round(double v)
{
    return int(std::lround(v));
}

} // namespace

// --- Events. ---

void WidgetBrushList::resizeEvent(QResizeEvent*)
{
    OnResize();
}

void WidgetBrushList::paintEvent(QPaintEvent*)
{
    vesk::CDovidUI::ApplyGearColor(iconGear);
    QPainter painter(this);
    model.UpdateView(&painter, false);
}

void WidgetBrushList::mousePressEvent(QMouseEvent* event)
{
    // The model knows two buttons: 2 is the right one, 1 stands for every other, the middle button
    // included.
    mouseState = event->button() == Qt::RightButton ? 2 : 1;
    model.OnMouseDown(Round(event->position().x()), Round(event->position().y()), mouseState);
    update();
    SetCurrentBrush();
    updateCursor();
}

void WidgetBrushList::mouseMoveEvent(QMouseEvent* event)
{
    model.OnMouseMove(Round(event->position().x()), Round(event->position().y()));
    update();
}

void WidgetBrushList::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before OnMouseUp, which gets the chance to change model.handScroll; the answer is
    // needed at the end of this method.
    const bool handScroll = model.handScroll && vesk::IsKeydown(Qt::Key_Space);
    const int button = event->button() == Qt::RightButton ? 2 : 1;
    vesk::TBrushListResult r;
    {
        // A drag moves records: the same guard as every other edit of the lists.
        CListEdit edit(this);
        // The guard ends with this block. The menu and the editor below run code that edits the
        // lists under a CListEdit of its own, and a std::mutex must not be locked twice by one
        // thread.
        r = model.OnMouseUp(Round(event->position().x()), Round(event->position().y()), button);
    }
    update();
    if (r.code == 1) SetCurrentBrush();
    if (button == 2) {
        QMenu menu(this);
        bool isGroup = false;
        // OnIndex takes positions already multiplied by uiMag, unlike OnMouseDown and OnMouseUp,
        // which get widget positions. With uiMag 2, a y of 30.4 is looked up as 61.
        const int hit = model.OnIndex(Round(event->position().x() * model.uiMag),
                                      Round(event->position().y() * model.uiMag), &isGroup);
        // A release on a brush row or on no row at all (hit below 0) gets the brush menu.
        if (isGroup && hit >= 0)
            FillGroupMenu(&menu, hit);
        else
            FillBrushMenu(&menu);
        menu.exec(event->globalPosition().toPoint());
    }
    if (r.code == 2 && button == 1) OpenEditDialog();
    updateCursor();
    OnResize();
    // After a hand scroll the model holds the new position, so the bar is brought to it. This
    // comes after OnResize, so the bar has been through that first.
    if (handScroll) {
        bar->setValue(model.BarPos());
        AddDebug(QStringLiteral("ScrollPos Set: ") + QString::number(model.BarPos()));
    }
}

void WidgetBrushList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // With Shift or Control held, the second click of a quick pair neither opens the editor nor
    // counts as another press.
    if (vesk::IsKeydown(Qt::Key_Shift) || vesk::IsKeydown(Qt::Key_Control)) return;
    bool isGroup = false;
    const int x = Round(event->position().x()), y = Round(event->position().y());
    const int hit = model.OnIndex(Round(x * model.uiMag), Round(y * model.uiMag), &isGroup);
    if (!isGroup && hit >= 0) {
        OpenEditDialog();
        return;
    }
    // Qt delivers the second press of a quick pair as a double click instead of a press. Off the
    // brush rows it is handed on as a left press, so that two quick clicks on a group row count as
    // two.
    model.OnMouseDown(x, y, 1);
    update();
}

void WidgetBrushList::wheelEvent(QWheelEvent* event)
{
    // Each wheel event moves the bar by one step of model.HL(), however large its delta: 120 and
    // 15 scroll equally far. The bar itself keeps the value within its range.
    const int step = model.HL();
    const int dy = event->angleDelta().y();
    if (dy > 0)
        bar->setValue(bar->value() - step);
    else if (!event->angleDelta().isNull() || !event->pixelDelta().isNull())
        bar->setValue(bar->value() + step);
    else
        return;
    // Reached only when the event carried a delta; one with neither angle nor pixel movement has
    // returned above without a repaint.
    update();
}

void WidgetBrushList::keyPressEvent(QKeyEvent* event)
{
    // The QWidget handler ignores the key, so it still travels on to the parent widgets although
    // this panel looks at it.
    QWidget::keyPressEvent(event);
    // Repeats of a held key change nothing about the cursor and would only fill the log.
    if (event->isAutoRepeat()) return;
    AddDebug(QStringLiteral("WidgetBrushList::keyPressEvent"));
    AddDebug(QStringLiteral("Space Key Down: ") + QString::number(vesk::IsKeydown(Qt::Key_Space) ? 1 : 0));
    updateCursor();
}

void WidgetBrushList::keyReleaseEvent(QKeyEvent* event)
{
    QWidget::keyReleaseEvent(event);
    if (event->isAutoRepeat()) return;
    AddDebug(QStringLiteral("WidgetBrushList::keyReleaseEvent"));
    updateCursor();
}

void WidgetBrushList::enterEvent(QEnterEvent*)
{
    // Space may have been pressed or released while another widget had the keyboard, so the cursor
    // is worked out anew on entry.
    updateCursor();
}

void WidgetBrushList::leaveEvent(QEvent*)
{
    // A point far outside the panel stands for "no pointer", so that no row stays marked as
    // hovered.
    model.OnMouseMove(99999, 99999);
    update();
}

void WidgetBrushList::updateCursor()
{
    // The hand appears only while Space is down: closed during an armed drag, a hand scroll or
    // with any mouse button held, open otherwise. Whatever changes one of these states has to call
    // this method again.
    if (!vesk::IsKeydown(Qt::Key_Space))
        setCursor(Qt::ArrowCursor);
    else
        setCursor(model.dragArmed || model.handScroll || (QApplication::mouseButtons() != Qt::NoButton)
                      ? Qt::ClosedHandCursor
                      : Qt::OpenHandCursor);
}

void WidgetBrushList::onScroll(int value)
{
    // Setting the value the bar already has emits no signal, so a call that comes from the bar's
    // own change does not loop.
    bar->setValue(value);
    // Called without a painter here; the drawing itself follows in paintEvent, which update() asks
    // for.
    model.UpdateView(nullptr, false);
    update();
}

void WidgetBrushList::onSliderReleased()
{
    model.SaveScrollPos();
}

void WidgetBrushList::onRemove()
{
    if (WidgetBrush* dock = NBrushDock()) dock->Bottom()->onRemove();
}

// --- Context menus. ---

void WidgetBrushList::FillGroupMenu(QMenu* menu, int group)
{
    // The group slots take no argument, so the group the menu was opened on is kept here for them.
    menuGroup = group;
    const int n = int(groups[size_t(Slot())].size());
    actGroupName->setEnabled(true);
    // A group can be deleted from the menu only when no brush is left in it.
    actGroupDelete->setEnabled(model.GetGroup(group).empty());
    actGroupRelease->setEnabled(menuGroup != -1);
    // The ends of the list cannot move further. With three groups, group 0 can only go down, group
    // 1 both ways and group 2 only up; a single group has both commands disabled.
    actGroupUpper->setEnabled(n >= 2 && group > 0);
    actGroupLower->setEnabled(n >= 2 && group < n - 1);
    menu->addAction(actGroupName);
    menu->addAction(actGroupDelete);
    menu->addAction(actGroupRelease);
    menu->addSeparator();
    menu->addAction(actGroupUpper);
    menu->addAction(actGroupLower);
}

void WidgetBrushList::FillBrushMenu(QMenu* menu)
{
    // Clears the group a previous group menu left behind, so that the brush commands do not act on
    // it.
    menuGroup = -1;
    // The actions are members shared by all menus, so their state is set anew at every opening.
    // Import is offered only outside the search view and while the tool is not the brush eraser.
    actImport->setEnabled(listType == 0 && !vesk::AM()->Tool()->IsBrushEraser());
    actExport->setEnabled(true);
    menu->addAction(actExport);
    menu->addAction(actImport);
}

// --- Timer and thumbnails. ---

void WidgetBrushList::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId) return;
    // A pointer resting outside the panel sends no move events, so the timer scrolls for an armed
    // drag, one step per tick above or below the panel. This stands before the canvas checks,
    // which would otherwise stop it.
    if (model.dragArmed) {
        const QPoint p = mapFromGlobal(QCursor::pos());
        if (p.y() < 0) bar->setValue(bar->value() - model.HL());
        if (p.y() > height()) bar->setValue(bar->value() + model.HL());
    }
    if (CMainServices* main = MainServices())
        if (WidgetCanvas* canvas = main->AC()) {
            vesk::VormelCanvas* c = canvas->Canvas();
            // Thumbnails give way to drawing: none is taken up while the canvas has its mouse
            // button down, nor in the 1000 ms after a release. After a release at 5000, ticks
            // before 6000 return here.
            if (c && c->Event() && c->Event()->Mouse() && c->Event()->Mouse()->MouseDown()) return;
            if (Now() < canvas->ReleaseMs() + 1000) return;
        }
    if (model.OnTimer()) {
        update();
        AddDebug(QStringLiteral("Brush Thumb Updated"));
    }
}

void WidgetBrushList::UpdateCurrentThumbCache()
{
    // The compact rows of the simple display show no stroke thumbnail, so there is nothing to
    // refresh.
    if (model.rowMode == 0) return;
    model.UpdateThumbCache(activeBrush());
    AddDebug(QStringLiteral("UpdateCurrentThumbCache"));
}

// --- Stepping. ---

void WidgetBrushList::NextBrush()
{
    const int n = model.List() ? int(model.List()->size()) : 0;
    const int a = ActiveIndex(Slot());
    // Stops at the last entry instead of wrapping. With five brushes, 1 gives 2, 4 stays 4, and no
    // active brush (-1) gives 0. An empty list gives -1.
    const int i = std::min(a < 0 ? 0 : a + 1, n - 1);
    model.SetActiveIndex(i);
    SetCurrentBrush();
    update();
}

void WidgetBrushList::PrevBrush()
{
    const int n = model.List() ? int(model.List()->size()) : 0;
    const int a = ActiveIndex(Slot());
    // Stops at the first entry: 3 gives 2, while 0 and -1 both give 0. An index past the end is
    // pulled in first, so 9 in a list of five gives 4, and an empty list gives -1.
    const int i = std::min(std::max(a, 1), n) - 1;
    model.SetActiveIndex(i);
    SetCurrentBrush();
    update();
}

void WidgetBrushList::OpacityDown()
{
    vesk::CBrushInfo* b = activeBrush();
    // Steps of 0.05 that end exactly at the limit: 0.03 goes to 0, not below. OpacityUp does the
    // same towards 1.
    b->alpha = std::max(0.0, b->alpha - 0.05);
    AfterOpacity();
}

void WidgetBrushList::OpacityUp()
{
    vesk::CBrushInfo* b = activeBrush();
    b->alpha = std::min(1.0, b->alpha + 0.05);
    AfterOpacity();
}

void WidgetBrushList::AfterOpacity()
{
    // A step in the search view belongs to the brush the copy came from as well.
    if (listType == 1) SyncFiltered();
    MainBenchAdd(QString());
    MainBenchBegin();
    model.UpdateThumbCache(activeBrush());
    update();
    MainBenchEnd(QStringLiteral("AfterOpacity (List): "));
    MainBenchBegin();
    if (WidgetBrushPreview* p = Man()->BrushPreview()) p->UpdateAll();
    MainBenchEnd(QStringLiteral("AfterOpacity (Preview): "));
    MainBenchBegin();
    if (WidgetBrushControl* c = Man()->BrushControl()) c->updateControl();
    MainBenchEnd(QStringLiteral("AfterOpacity (Control): "));
}

// --- Adding. ---

vesk::CBrushInfo* WidgetBrushList::AddBrush(vesk::CBrushInfo& brush, bool joinGroup)
{
    std::vector<vesk::CBrushListItem>* list = model.List();
    if (!list) return nullptr;
    const int n = int(list->size());
    int a = ActiveIndex(Slot());
    // Without an active brush the new one goes to the end.
    if (a < 0 || a >= n) a = n - 1;
    {
        CListEdit edit(this);
        vesk::CBrushListItem item(brush);
        // The new entry takes the group of the brush it is placed after, or -1 in an empty list.
        // Without joinGroup it keeps the group it came with.
        if (joinGroup) item.brush.group = a >= 0 ? (*list)[size_t(a)].brush.group : -1;
        list->insert(list->begin() + (a + 1), item);
    }
    // The index must follow the insertion before SetCurrentBrush runs, or the engine would be
    // given the neighbour instead of the new brush.
    model.SetActiveIndex(a + 1);
    SaveLists();
    OnResize();
    SetCurrentBrush();
    if (a + 1 == int(list->size()) - 1) model.SetEndScrollbar();
    // Points into the list's vector, not at the caller's record, and holds only until the next
    // edit of that list.
    return &(*list)[size_t(a + 1)].brush;
}

void WidgetBrushList::OpenEditorOn(vesk::CBrushInfo* brush)
{
    // AddBrush returns null when no list is shown, and callers pass its result straight on.
    if (!brush) return;
    CBrushEditorPort* editor = GetEditDialog();
    if (!editor) return;
    // The brush is loaded before the dialog is shown, so it does not appear with the previous
    // brush's values.
    editor->EditBrush(brush, true, true);
    if (!editor->Dialog()->isVisible()) editor->Dialog()->show();
}

void WidgetBrushList::AddBrushNormal()
{
    vesk::CBrushInfo b;
    // AddBrush copies this local record, so the editor must be opened on the entry it returns.
    OpenEditorOn(AddBrush(b, true));
}

void WidgetBrushList::AddBrushEraser()
{
    vesk::CBrushInfo b;
    b.SetEraser();
    b.name = Str(3).toStdWString();
    OpenEditorOn(AddBrush(b, true));
}

void WidgetBrushList::AddBrushUnified()
{
    vesk::CBrushInfo b;
    b.SetType(int(vesk::kBrushUnified));
    b.name = Str(13).toStdWString();
    OpenEditorOn(AddBrush(b, true));
}

void WidgetBrushList::AddBrushBitmap(const QString& file, const QString& name, const QString& chosen)
{
    vesk::CBrushInfo b;
    WidgetBrush::InitBitmapBrush(&b, file, name);
    // The tip is read where the brush will draw with it before the brush is added, once: made the current
    // brush as it is added, the new brush keeps the tip read here. A painter's picture that was checked and
    // cannot be read now (the room the check found may have gone since) is said, the copy is removed and no
    // brush that draws nothing joins the list; the current brush's tip, which this read replaced, is read
    // again. A tip the program made (of the canvas) is added whatever it holds, and read again as the
    // current brush, which says why it draws nothing.
    bool loaded = false;
    {
        std::lock_guard<std::mutex> lock(vesk::gBrushThumbMutex);
        // Drops a failure left by an earlier read, so that the one reported below belongs to this
        // file.
        vesk::NTakeBrushPictureFailure(nullptr);
        loaded = vesk::AM()->Control()->BrushResource()->LoadBrushFiles(&b);
    }
    if (!loaded && !chosen.isEmpty()) {
        // When there is no recorded reason to show, a general message names the picture the
        // painter chose.
        if (!NSayBrushPictureFailure(QApplication::activeWindow(), nullptr, chosen))
            QMessageBox::warning(this, QString(), Trans_StrMain(850).arg(QDir::toNativeSeparators(chosen)));
        // Removes the copy in the brush pictures' folder; the painter's own file stays.
        QFile::remove(Folders().bitmap + file);
        // Without this, SetCurrentBrush would take the current brush as already applied and leave
        // the failed tip in place.
        ForgetCurrent();
        SetCurrentBrush();
        return;
    }
    tipsRead = loaded;
    vesk::CBrushInfo* added = AddBrush(b, true);
    // The flag covers only the SetCurrentBrush inside AddBrush; left set, later brush changes
    // would go without reading their tips.
    tipsRead = false;
    OpenEditorOn(added);
}

void WidgetBrushList::AddBrushPreset()
{
    DialogBrushPreset dialog(window());
    if (dialog.exec() == 1) dialog.Add();
}

void WidgetBrushList::AddBrushPresetUnified()
{
    DialogBrushPreset2 dialog(window());
    if (dialog.exec() == 1) dialog.Add();
}

void WidgetBrushList::AddBrushStore()
{
    // The store lives with the online services, above this folder: the main window opens it.
    if (CMainServices* m = MainServices()) m->openBrushStore(this);
}

void WidgetBrushList::AddBrushScript()
{
    const QString path = workaroundGetOpenFileName(this, QString(), vesk::GetQtDesktopPath(),
                                                   QStringLiteral("Brush Script (*.bs)"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty()) return;
    if (WidgetBrush* dock = NBrushDock()) dock->AddBrushScriptFile(path);
}

// --- Duplicating. ---

void WidgetBrushList::DuplicateActiveBrush()
{
    std::vector<vesk::CBrushListItem>* list = model.List();
    if (!list || list->empty()) return;
    const int n = int(list->size());
    const int a = ActiveIndex(Slot());
    if (a < 0 || a >= n) return;
    {
        CListEdit edit(this);
        vesk::CBrushListItem copy((*list)[size_t(a)].brush);
        // The copy carries the original's ID until it gets its own here.
        copy.brush.UpdateUniqueID();
        // The copy goes in front: it takes index a and the original moves to a + 1. The active
        // index keeps its number but now names the copy.
        list->insert(list->begin() + a, copy);
    }
    model.SetActiveIndex(a);
    OnResize();
    SetCurrentBrush();
    // n is the count before the insertion. With five brushes and the last one copied, a is 4, the
    // original is now at 5, and the list scrolls to its end.
    if (a == n - 1) model.SetEndScrollbar();
    SaveLists();
}

// --- Deleting. ---

std::vector<vesk::CBrushInfo*> WidgetBrushList::ListAll()
{
    // Only the saved lists count, since the search lists hold copies of the same brushes. The
    // pointers lead into the vectors and end with the next insertion or removal.
    std::vector<vesk::CBrushInfo*> all;
    for (int slot : {0, 2})
        for (vesk::CBrushListItem& item : lists[size_t(slot)])
            all.push_back(&item.brush);
    return all;
}

void WidgetBrushList::DeleteActiveBrush()
{
    // Gives up at once while a thumbnail is rendering, rather than letting the edit guard wait for
    // it.
    if (vesk::BrushThumbAsyncCount() != 0) return;
    if (!model.List() || model.List()->empty()) return;
    DeleteBrush();
}

void WidgetBrushList::DeleteBrush()
{
    std::vector<vesk::CBrushListItem>* list = model.List();
    if (!list) return;
    const std::vector<int> doomed = model.SelectedIndex();
    // A selection that covers the whole list is refused, so at least one brush remains.
    if (doomed.empty() || doomed.size() >= list->size()) return;
    int m = ActiveIndex(Slot());
    for (int i : doomed)
        m = std::min(m, i);
    // Goes from the highest index down, as each removal shifts the entries behind it. For 1 and 3,
    // removing 1 first would turn 3 into 2. This relies on SelectedIndex being in ascending order.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        DeleteBrush(*it);
    const int n = int(list->size());
    // The entry before the first gap becomes active. With six brushes, 3 active and 3 and 4
    // deleted, m is 3 and next is 2; when the first brush goes, next is -1 and becomes 0.
    int next = m - 1;
    if (next < 0 || next >= n) next = 0;
    next = std::min(next, n - 1);
    model.SetActiveIndex(next);
    SetCurrentBrush();
    OnResize();
    SetCurrentBrush();
    SaveLists();
}

bool WidgetBrushList::RemoveIfUnused(const QString& folder, const std::wstring& file, int users,
                                     const char* removed, const char* failed, const char* using_)
{
    const QString name = QString::fromStdWString(file);
    // The brush being deleted is still in the list and counts itself, so 1 means nobody else uses
    // the file. With 2 the file stays.
    if (users != 1) {
        AddDebug(QString::number(users) + QLatin1String(using_) + name);
        return false;
    }
    // Only a plain name inside the folder: a record naming "../x" must not reach outside it.
    const QString plain = QString::fromStdWString(vesk::CDovidBrushResource::PlainName(file));
    if (plain.isEmpty() || plain != name || folder.isEmpty()) {
        AddDebug(QLatin1String(failed) + name);
        return false;
    }
    const bool ok = QFile::remove(folder + plain);
    AddDebug(QLatin1String(ok ? removed : failed) + name);
    return ok;
}

void WidgetBrushList::DeleteBrush(int index)
{
    std::vector<vesk::CBrushListItem>* list = model.List();
    if (!list || index < 0 || index >= int(list->size())) return;
    // A reference into the vector, valid only until the erase at the end, so all work on the
    // brush's files comes before that.
    const vesk::CBrushInfo& b = (*list)[size_t(index)].brush;
    AddDebug(QStringLiteral("DeleteBrush: ") + QString::number(index));
    const std::vector<vesk::CBrushInfo*> all = ListAll();
    const TBrushFolders f = Folders();
    auto count = [&](auto uses) {
        int n = 0;
        for (const vesk::CBrushInfo* other : all)
            if (uses(other)) ++n;
        // A brush of the search view is a copy beside the brush it was copied from, which keeps its files.
        return listType == 1 ? n + 1 : n;
    };
    if (b.UseBitmapFile()) {
        std::vector<std::wstring> files = b.MaterialFiles();
        std::sort(files.begin(), files.end());
        // A file named twice by one brush is handled once; a second attempt would find it gone and
        // log a failure.
        files.erase(std::unique(files.begin(), files.end()), files.end());
        for (const std::wstring& file : files) {
            if (file.empty()) continue;
            RemoveIfUnused(f.bitmap, file,
                           count([&](const vesk::CBrushInfo* o) { return o->MaterialUsing(file); }),
                           "Material Removed: ", "Remove Material Failed: ", " Brushes Using: ");
        }
    }
    std::vector<std::wstring> textures = b.TextureFiles();
    textures.erase(std::remove(textures.begin(), textures.end(), std::wstring()), textures.end());
    std::sort(textures.begin(), textures.end());
    textures.erase(std::unique(textures.begin(), textures.end()), textures.end());
    if (textures.empty()) AddDebug(QStringLiteral("No Texture"));
    for (const std::wstring& file : textures)
        RemoveIfUnused(f.texture, file,
                       count([&](const vesk::CBrushInfo* o) { return o->TextureUsing(file); }),
                       "Texture Removed: ", "Remove Texture Failed: ", " Texture Using: ");
    if (b.type == vesk::kBrushProgram && !b.property.script.empty()) {
        const std::wstring file = b.property.script;
        RemoveIfUnused(f.script, file, count([&](const vesk::CBrushInfo* o) { return o->ScriptUsing(file); }),
                       "BS Removed: ", "Remove BS Failed: ", " Brushes Using: ");
    }
    // Taken only now, so that counting and removing files does not hold the stroke lock; it then
    // lasts until the record is gone.
    CListEdit edit(this);
    // The engine must not keep pointing at the record about to go.
    vesk::CDovidControl* control = vesk::AM()->Control();
    if (control->BrushInfo() == &(*list)[size_t(index)].brush) control->SetBrushInfo(nullptr);
    // Later entries move down by one. The active index, the current brush and the saved files are
    // left to the caller, as DeleteBrush() does after its loop.
    list->erase(list->begin() + index);
}

// --- The brush editor. ---

CBrushEditorPort* WidgetBrushList::GetEditDialog()
{
    // The editor is made once and reused. While no maker is installed the result stays null, and a
    // later call tries again.
    if (!editDialog && NBrushEditorMaker()) {
        const uint64_t t0 = Now();
        editDialog = NBrushEditorMaker()(this);
        SetModelessDialogStayOnTop(editDialog->Dialog());
        MainBenchAdd(QStringLiteral("GetEditDialog: ") + QString::number(Now() - t0) +
                     QStringLiteral(" [ms]"));
        MainBenchAdd(QString());
    }
    return editDialog;
}

bool WidgetBrushList::EditDialogVisible() const
{
    return editDialog && editDialog->Dialog()->isVisible();
}

void WidgetBrushList::OpenEditDialog()
{
    std::vector<vesk::CBrushListItem>* list = model.List();
    // With the pointer on a group row nothing opens, even though some brush is active.
    if (!list || list->empty() || model.hoverIsGroup) return;
    const int a = ActiveIndex(Slot());
    if (a < 0 || a >= int(list->size())) return;
    OpenEditorOn(&(*list)[size_t(a)].brush);
}

void WidgetBrushList::ShowEditDialog(vesk::CBrushInfo* brush)
{
    OpenEditorOn(brush);
}

void WidgetBrushList::ToggleEditDialog()
{
    // Hiding keeps the dialog for reuse; showing it again goes through OpenEditDialog, which loads
    // the brush active at that moment.
    if (EditDialogVisible())
        editDialog->Dialog()->hide();
    else
        OpenEditDialog();
}
