/*
 * Builds the gradient editor window and carries out its tool bar commands on the gradient list
 * bound in grad_binding. The add, duplicate, remove and import slots change that list in place and
 * then call afterAddRemove, which refreshes the list, the properties panel and the main window.
 * SetMode must run before the window is shown, because showEvent asks UpdateChild for a preview
 * and that depends on the mode. The free functions at the end manage the one modeless editor and
 * the dialog of the gradient map command. The last window position is shared by all instances
 * through file-level variables.
 */
#include "app/colour/dialog_grad_edit.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMessageBox>
#include <QPointer>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/canvas/widget_canvas.h"
#include "app/colour/colour_refresh.h"
#include "app/colour/grad_binding.h"
#include "app/colour/grad_prop.h"
#include "app/colour/grad_widgets.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_filter.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/platform_workarounds.h"
#include "app/widgets/progress.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "formats/resource/grad_list_file.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

namespace {

// Guarded: the main window that parents it may be destroyed first (tests make several).
QPointer<DialogGradEdit> gDialogGrad;
// Where an editor window was last hidden, for the next one of the run; never stored in the settings.
int g_gradEditPosX = 0;
int g_gradEditPosY = 0;
// False until some editor has been hidden once; until then showEvent leaves the placing to
// InitDialogPos.
bool g_gradEditPosInit = false;

bool HighDensity(const QWidget* widget)
{
    return CDovid::UIMag() * widget->devicePixelRatioF() >= 2.0;
}

// Null without main services as well as without an active canvas, so callers need only one test.
WidgetCanvas* ActiveCanvas()
{
    CMainServices* main = MainServices();
    return main ? main->AC() : nullptr;
}

QString GradFilter()
{
    return DialogGradEdit::Str(37) + QStringLiteral(" (*.qvg)");
}

} // namespace

DialogGradEdit::DialogGradEdit(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout();
    left->setContentsMargins(0, 0, 0, 0);
    // Stretch 2 here against 3 for the properties panel shares the width roughly 40 to 60.
    layout->addLayout(left, 2);
    // The properties panel is made first: the list's refreshes reach it.
    prop = new WidgetGradProp(this, this);
    list = new WidgetGradList(this, this);
    left->addWidget(list, 99);
    toolBar = new QToolBar(this);
    toolBar->setIconSize(QSize(20, 20));
    left->addWidget(toolBar, 1);
    layout->addWidget(prop, 3);

    const bool hd = HighDensity(this);
    auto make = [&](const char* icon, int tip) {
        QAction* action = CreateAction(QString::fromLatin1(icon), QString(), this, hd);
        action->setToolTip(Str(tip));
        toolBar->addAction(action);
        return action;
    };
    addAction = make(":/images/icon_file", 55);
    duplicateAction = make(":/images/icon_copy", 56);
    removeAction = make(":/images/icon_trash", 57);
    toolBar->addSeparator();
    exportAction = make(":/images/grad_export", 58);
    importAction = make(":/images/grad_import", 59);
    connect(addAction, &QAction::triggered, this, &DialogGradEdit::onAdd);
    connect(duplicateAction, &QAction::triggered, this, &DialogGradEdit::onDuplicate);
    connect(removeAction, &QAction::triggered, this, &DialogGradEdit::onRemove);
    connect(exportAction, &QAction::triggered, this, &DialogGradEdit::onExport);
    connect(importAction, &QAction::triggered, this, &DialogGradEdit::onImport);
}

QSize DialogGradEdit::sizeHint() const
{
    // Only the width is a real wish. The height of 1 leaves the height to the minimum that the
    // layout's children demand.
    return QSize(CDovid::MagInt(500), 1);
}

QString DialogGradEdit::Str(int n)
{
    return Trans_StrKV(3000 + n);
}

// Shares its id block with the preset table: Preset(2) reads text 3102, the one the Aurora rows
// use.
QString DialogGradEdit::Preset(int n)
{
    return Trans_StrKV(3100 + n);
}

// Mode 2 touches only the button box, so the title and the state of the type and spread boxes stay
// as the caller left them.
void DialogGradEdit::SetMode(int m)
{
    if (m == 0) {
        SetCaptionEdit();
        prop->ButtonBox()->hide();
    } else if (m == 1) {
        SetCaptionGradmap();
        prop->ButtonBox()->show();
    } else if (m == 2) {
        prop->ButtonBox()->show();
    }
    mode = m;
}

// The pointer leads into the bound vector: it is null when the index names no entry, and an insert
// or erase makes it invalid, so fetch it anew instead of keeping it.
CGradMapMaker* DialogGradEdit::Maker()
{
    return NCurrentGrad();
}

void DialogGradEdit::SetCaptionEdit()
{
    setWindowTitle(Str(0));
    prop->InitEdit();
}

void DialogGradEdit::SetCaptionGradmap()
{
    setWindowTitle(Str(1));
    prop->InitGradmap();
}

void DialogGradEdit::repaintAll()
{
    // The list is laid out first, since the number of its entries may have changed before the
    // repaint.
    list->doResize();
    update();
    list->update();
    prop->Bar()->update();
    prop->Swatch()->update();
    if (CMainServices* main = MainServices()) main->gradsChanged();
}

void DialogGradEdit::UpdateChild()
{
    // Doing nothing in the other modes lets the properties panel call this after an edit without
    // knowing the mode.
    if (mode != 1) return;
    WidgetCanvas* canvas = ActiveCanvas();
    if (!canvas) return;
    VormelFilter::GradMap_Preview(canvas->Canvas(), Maker());
    canvas->checkRepaint();
}

void DialogGradEdit::Filter()
{
    WidgetCanvas* canvas = ActiveCanvas();
    if (!canvas) return;
    // Taken before the progress display is set up, so the reported time covers that as well as the
    // filter.
    const uint64_t start = NTick();
    BeforeQtProgress();
    VormelFilter::GradMap(canvas->Canvas(), Maker(), QtProgress);
    AfterQtProgress();
    MainBenchAdd(QStringLiteral("Gradient Map: ") + QString::number(NTick() - start) +
                 QStringLiteral(" [ms]"));
    canvas->onUpdateDirty();
}

void DialogGradEdit::afterAddRemove()
{
    // An insert or erase shifts entries to other indices, so the cache is dropped before anything
    // is painted again.
    list->Model().ClearCache();
    prop->updateControl();
    repaintAll();
}

void DialogGradEdit::onAdd()
{
    std::vector<CGradMapMaker>& grads = NGrads();
    CGradMapMaker grad;
    grad.Init(Str(37).toStdWString(), GradLinear, GradPad);
    grad.SetHasDefault(false);
    // Opaque black at 0.0 and opaque white at 1.0: two stops are also the fewest the properties
    // panel lets a gradient shrink to.
    grad.AddAnchor(TBpp32::FromWord(0xFF000000), 1.0, CGradMapMaker::InterpLinear, 0.0);
    grad.AddAnchor(TBpp32::FromWord(0xFFFFFFFF), 1.0, CGradMapMaker::InterpLinear, 1.0);
    // Clamped because an iterator outside the vector is undefined: with 5 entries an index of 7
    // becomes 5, which appends, and -1 becomes 0. A valid index is kept, so the new gradient takes
    // the current place and is the current one without the index changing.
    const int at = std::max(0, std::min(NGradsIndex(), int(grads.size())));
    grads.insert(grads.begin() + at, grad);
    afterAddRemove();
}

void DialogGradEdit::onDuplicate()
{
    std::vector<CGradMapMaker>& grads = NGrads();
    CGradMapMaker* current = NCurrentGrad();
    if (!current) return;
    const int at = NGradsIndex();
    // The pointer leads into the vector that insert is about to shift or reallocate; a separate
    // copy does not depend on that.
    const CGradMapMaker copy = *current;
    grads.insert(grads.begin() + at, copy);
    // The copy now stands at this index and the original one place after it, so the copy is the
    // one being edited.
    list->SetIndex(at);
    afterAddRemove();
}

void DialogGradEdit::onRemove()
{
    std::vector<CGradMapMaker>& grads = NGrads();
    CGradMapMaker* current = NCurrentGrad();
    // The last gradient stays, which keeps the rule that the list is never empty while an editor
    // is open.
    if (grads.size() <= 1 || !current) return;
    const QString text = Str(52) + QStringLiteral("\n\n") + QString::fromStdWString(current->GetName());
    if (QMessageBox::question(this, QString(), text, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    const int old = NGradsIndex();
    grads.erase(grads.begin() + old);
    // Selects the entry before the removed one: removing 3 selects 2, removing 1 selects 0.
    // Removing 0 stays at 0, which is then the former second entry.
    list->SetIndex(old <= 1 ? 0 : old - 1);
    afterAddRemove();
}

void DialogGradEdit::onExport()
{
    CGradMapMaker* current = NCurrentGrad();
    if (!current) return;
    // The file dialog runs its own event loop, so the export works on a copy and not on a pointer
    // into a list that could change meanwhile.
    const CGradMapMaker copy = *current;
    const QString proposed =
        GetQtDesktopPath() + QStringLiteral("/") + QString::fromStdWString(copy.ExportFileName());
    const QString path =
        workaroundGetSaveFileName(this, QStringLiteral("Export QVG"), proposed, GradFilter());
    // An empty path means that the user cancelled, which is not reported as a failure.
    if (path.isEmpty()) return;
    if (!CDovidFileGrad::ExportQVG(path.toStdWString(), copy))
        QMessageBox::warning(this, QString(), Trans_StrChild(3) + QStringLiteral("\n\n") + path);
}

void DialogGradEdit::onImport()
{
    const QStringList paths =
        workaroundGetOpenFileNames(this, QStringLiteral("Import QVG"), QString(), GradFilter());
    if (paths.isEmpty()) return;
    std::vector<CGradMapMaker>& grads = NGrads();
    // Each file lands before the current index, so the last one chosen ends up current. A file that holds
    // no gradient adds nothing and is named afterwards, so that the user knows which ones did not come in.
    QStringList failed;
    for (const QString& path : paths)
        if (!CDovidFileGrad::ImportQVG(path.toStdWString(), grads, NGradsIndex()))
            failed << QFileInfo(path).fileName();
    // Refreshed before the warning, so the gradients that did come in are already visible behind
    // the message box.
    afterAddRemove();
    if (!failed.isEmpty())
        QMessageBox::warning(this, QString(),
                             Trans_StrMain(67) + QStringLiteral("\n\n") + failed.join(QStringLiteral(", ")));
}

void DialogGradEdit::onOk()
{
    accept();
}

void DialogGradEdit::onCancel()
{
    // Closing a visible QDialog ends in reject(), so a modal run returns Rejected.
    close();
}

void DialogGradEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The position comes from whichever editor was hidden last, in whatever mode it ran.
    if (g_gradEditPosInit)
        move(g_gradEditPosX, g_gradEditPosY);
    else
        InitDialogPos(this, Main());
    if (CMainServices* main = MainServices()) main->gradsChanged();
    // The list and its index are shared and may have changed while the window was hidden, so the
    // panel is refilled at each show. In mode 1 the call after it puts the first preview on the
    // canvas.
    prop->updateControl();
    UpdateChild();
}

void DialogGradEdit::hideEvent(QHideEvent* event)
{
    // For a window pos() includes the frame and move() expects the same, so the window does not
    // creep by the frame's size from one show to the next.
    g_gradEditPosX = pos().x();
    g_gradEditPosY = pos().y();
    g_gradEditPosInit = true;
    QDialog::hideEvent(event);
}

// With a canvas the dialog has that canvas's window as parent, otherwise none. The caller owns it
// and has to destroy it before that window goes.
std::unique_ptr<QDialog> NMakeGradMapDialog(WidgetCanvas* canvas)
{
    auto dialog = std::make_unique<DialogGradEdit>(canvas ? canvas->window() : nullptr);
    dialog->SetMode(1);
    return dialog;
}

void NApplyGradMapDialog(QDialog* dialog)
{
    // A null pointer or a dialog of another class fails the cast and nothing is applied.
    if (auto* editor = qobject_cast<DialogGradEdit*>(dialog)) editor->Filter();
}

DialogGradEdit* NDialogGrad()
{
    return gDialogGrad;
}

void ShowDialogGrad()
{
    // The guarded pointer turns null when the main window takes the editor down with it, so a new
    // one is made here under the present main window.
    if (!gDialogGrad) gDialogGrad = new DialogGradEdit(Main());
    gDialogGrad->SetMode(0);
    if (CMainServices* main = MainServices()) main->showGradTool();
    // The flag goes on before show: changing window flags hides a shown window.
    SetModelessDialogStayOnTop(gDialogGrad);
    gDialogGrad->show();
}

void HideDialogGrad()
{
    if (gDialogGrad) gDialogGrad->hide();
}

bool DialogGradVisible()
{
    return gDialogGrad && gDialogGrad->isVisible();
}

void UpdateDialogGrad()
{
    // A hidden editor is skipped without loss, because showEvent refills the properties when it
    // comes back.
    if (!DialogGradVisible()) return;
    const int id = BeginWaitCursor();
    gDialogGrad->repaintAll();
    EndWaitCursor(id);
}
