/*
 * Builds the reference window: a tool bar above the viewer, wired to each other. A button's slot
 * forwards to the viewer and then updatePanel asks the viewer which buttons may be used, so the
 * enabled states follow from the viewer and not from the slots. The eyedropper and mirror modes
 * are held as the checked state of their buttons. The outer widget creates both parts, connects
 * them and passes its show and hide events on to its saved state.
 */
#include "app/panels/reference/reference_window.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/glue/vormel_clipboard.h"
#include "app/panels/reference/reference_main.h"
#include "app/strings/kv_texts.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "engine/base/dovid_log.h"

using namespace vesk;

namespace {

// Ties a log phase to a block: the destructor ends it on every way out, so Begin and End stay
// paired.
struct CPhase
{
    explicit CPhase(const char* name) { CDovidLog::Begin(name); }
    ~CPhase() { CDovidLog::End(); }
};

// The viewer's buttonEnabled kind of each button; the random button keeps its state.
constexpr int kKinds[WidgetReferencePanel::kButtons] = {0, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9};

} // namespace

// The panel is usable before a viewer is set: commands then do nothing and the buttons keep the
// states given at the end of this constructor.
WidgetReferencePanel::WidgetReferencePanel(QWidget* parent) : QWidget(parent)
{
    setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    {
        CPhase phase("New Bar");
        m_bar = new QToolBar(this);
        m_bar->setIconSize(QSize(CDovid::MagInt(20), CDovid::MagInt(20)));
        layout->addWidget(m_bar);
    }
    // Files the action under its button number, while its place in the bar follows the order of
    // the calls. A null slot leaves the action unconnected.
    const auto make = [this](TButton b, const char* icon, void (WidgetReferencePanel::*slot)()) {
        QAction* a = CreateAction(QString::fromLatin1(icon), QString(), this, true);
        m_buttons[b] = a;
        m_bar->addAction(a);
        if (slot) connect(a, &QAction::triggered, this, slot);
        return a;
    };
    {
        CPhase phase("New 1");
        make(Add, ":/images/icon_file", &WidgetReferencePanel::onAdd);
        // Hidden, and left out of both loops that set enabled states.
        make(AddRandom, ":/images/ref_random", &WidgetReferencePanel::onAddRandom)->setVisible(false);
        make(Remove, ":/images/icon_trash", &WidgetReferencePanel::onRemove);
        m_bar->addSeparator();
    }
    {
        CPhase phase("New 2");
        make(ZoomIn, ":/images/icon_zoomin", &WidgetReferencePanel::onZoomIn);
        make(ZoomOut, ":/images/icon_zoomout", &WidgetReferencePanel::onZoomOut);
        make(ZoomFit, ":/images/icon_zoomfit", &WidgetReferencePanel::onZoomInit);
        m_bar->addSeparator();
    }
    {
        CPhase phase("New Spoit");
        // Has no slot because nothing happens on the click itself; the mode is read through
        // isSpoitMode.
        make(Spoit, ":/images/tool_eyedropper", nullptr)->setCheckable(true);
        m_bar->addSeparator();
    }
    {
        CPhase phase("New 3");
        make(Left, ":/images/icon_rotate_left", &WidgetReferencePanel::onLeft);
        make(Norot, ":/images/icon_reset", &WidgetReferencePanel::onNorot);
        make(Right, ":/images/icon_rotate_right", &WidgetReferencePanel::onRight);
        m_bar->addSeparator();
        // Qt switches the check state before it emits triggered, so isFlipMode already gives the
        // new state when onFlip runs.
        make(Flip, ":/images/icon_inversion", &WidgetReferencePanel::onFlip)->setCheckable(true);
    }
    // These two belong to the panel and not to a menu, so they outlive the temporary menu that
    // onAdd builds each time.
    m_popFile = new QAction(Str(0), this);
    m_popClipboard = new QAction(Str(1), this);
    connect(m_popFile, &QAction::triggered, this, &WidgetReferencePanel::onPopFile);
    connect(m_popClipboard, &QAction::triggered, this, &WidgetReferencePanel::onPopClipboard);
    // Until updatePanel first runs with a viewer, only Add can be used.
    for (int b = 0; b < kButtons; ++b)
        if (b != AddRandom) m_buttons[b]->setEnabled(b == Add);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// The panel's texts start at key 2400, so Str(1) reads 2401.
QString WidgetReferencePanel::Str(int n)
{
    return Trans_StrKV(2400 + n);
}

bool WidgetReferencePanel::isSpoitMode() const
{
    return m_buttons[Spoit]->isChecked();
}

bool WidgetReferencePanel::isFlipMode() const
{
    return m_buttons[Flip]->isChecked();
}

void WidgetReferencePanel::updatePanel()
{
    if (!m_viewer) return;
    for (int b = 0; b < kButtons; ++b)
        if (kKinds[b] >= 0) m_buttons[b]->setEnabled(m_viewer->buttonEnabled(kKinds[b]));
}

// The clipboard can change between two openings, so its entry is enabled or disabled anew each
// time.
void WidgetReferencePanel::onAdd()
{
    m_popClipboard->setEnabled(ClipboardIsImage());
    QMenu menu(this);
    menu.addAction(m_popFile);
    menu.addAction(m_popClipboard);
    // Points to a local object, so it holds only while exec runs its own event loop and must be
    // cleared afterwards.
    m_menu = &menu;
    menu.exec(QCursor::pos());
    m_menu = nullptr;
}

// Defines a slot that runs the viewer's command and then refreshes the buttons, since a command
// may change what is allowed. Without a viewer both steps do nothing.
#define KV_FORWARD(slot, op)                                                                                 \
    void WidgetReferencePanel::slot()                                                                        \
    {                                                                                                        \
        if (m_viewer) m_viewer->op();                                                                        \
        updatePanel();                                                                                       \
    }
// Slot and command usually share a name; the exceptions are this one and the two menu entries at
// the end.
KV_FORWARD(onAddRandom, onAddNetwork)
KV_FORWARD(onRemove, onRemove)
KV_FORWARD(onZoomIn, onZoomIn)
KV_FORWARD(onZoomOut, onZoomOut)
KV_FORWARD(onZoomInit, onZoomInit)
KV_FORWARD(onLeft, onLeft)
KV_FORWARD(onNorot, onNorot)
KV_FORWARD(onRight, onRight)
KV_FORWARD(onFlip, onFlip)
KV_FORWARD(onPopFile, onAddFile)
KV_FORWARD(onPopClipboard, onAddClipboard)
#undef KV_FORWARD

WidgetReference::WidgetReference(QWidget* parent) : QWidget(parent)
{
    // The window starts as closed by the user until the main window reads back what was saved.
    m_state.SetHidden(true);
    setContentsMargins(0, 0, 0, 0);
    {
        CPhase phase("New Panel");
        // Created without a parent; adding it to the layout below makes this widget its parent and
        // owner, as for the viewer.
        referencePanel = new WidgetReferencePanel;
    }
    {
        CPhase phase("New Main");
        referenceMain = new WidgetReferenceMain;
    }
    // Not in a block of its own, so this phase lasts until the constructor ends.
    CPhase phase("Layout");
    // Both directions are needed: the panel sends commands to the viewer, and the viewer refreshes
    // the panel when its list changes.
    referencePanel->setViewer(referenceMain);
    referenceMain->setPanel(referencePanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With stretch 1 against 100, nearly all spare height goes to the viewer.
    layout->addWidget(referencePanel, 1);
    layout->addWidget(referenceMain, 100);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize WidgetReference::sizeHint() const
{
    return QSize(CDovid::MagInt(260), CDovid::MagInt(80));
}

void WidgetReference::enterEvent(QEnterEvent*) {}

void WidgetReference::leaveEvent(QEvent*) {}

// Qt also sends this when a minimised window is restored, so OnShow is not limited to explicit
// show calls; hideEvent likewise runs on minimising.
void WidgetReference::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_state.OnShow();
}

void WidgetReference::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_state.OnHide();
}
