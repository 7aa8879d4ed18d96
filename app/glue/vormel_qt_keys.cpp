#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_host.h"
#include "app/glue/vormel_qt.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_floating.h"
#include "platform/keystate/keystate.h"
#include "vesk/core/key_state.h"
#include "vesk/core/wait_cursor.h"

namespace vesk {

namespace {

// The active canvas and its controller; both null when there is none.
struct TActive
{
    QWidget* widget = nullptr;
    VormelCanvas* canvas = nullptr;
    CDovidViewFloating* floating = nullptr;
};

TActive Active(CVormelHost* host)
{
    TActive a;
    if (host == nullptr) return a;
    a.widget = host->ActiveCanvas();
    if (a.widget == nullptr) return a;
    a.canvas = host->Controller(a.widget);
    if (a.canvas == nullptr || a.canvas->View() == nullptr) return TActive();
    a.floating = a.canvas->View()->Floating();
    if (a.floating == nullptr) return TActive();
    return a;
}

bool Transforming(const TActive& a)
{
    return a.floating != nullptr && a.floating->TransformMode() != 0;
}

// Only these layer kinds are resampled smoothly; the others (1-bit, 16-bit grey, vector, text, pen)
// keep their pixels hard.
bool SmoothKind(const CDovidLayer* layer)
{
    return layer != nullptr && (layer->Is64Bpp() || layer->Is32Bpp() || layer->Is8Bpp() || layer->IsFolder());
}

// Key releases anywhere in the application: the main window's hook sees only those that reach it, and the
// status bar's key marks are rebuilt only when asked.
class CKeyReleaseWatcher : public QObject
{
public:
    explicit CKeyReleaseWatcher(VormelQt* owner) : QObject(qApp), owner(owner) {}

    // The object is not looked at: a view being destroyed releases its keys from its destructor, when it
    // is no longer a whole object. A release seen on the window and again on its widget marks the key up
    // twice, which changes nothing.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (!key->isAutoRepeat()) {
                KeyEventUp(uint64_t(uint32_t(key->key())));
                owner->updateStatusTitle();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    VormelQt* owner;
};

} // namespace

void VormelQt::watchKeyReleases()
{
    static CKeyReleaseWatcher* watcher = nullptr;
    if (watcher || !qApp) return;
    watcher = new CKeyReleaseWatcher(this);
    qApp->installEventFilter(watcher);
}

void VormelQt::onMainWindowEvent(bool& refreshMenus, bool& swallow, QEvent* event)
{
    refreshMenus = false;
    swallow = false;
    if (event == nullptr) return;
    const QEvent::Type type = event->type();

    if (type == QEvent::ActivationChange) {
        KeyEventClear();
        const TActive a = Active(host);
        if (a.canvas != nullptr && a.canvas->Event() != nullptr) a.canvas->Event()->ClearKeyState();
        // The status bar shows the held keys: it must not keep the cleared ones.
        updateStatusTitle();
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) return;

    const auto* key = static_cast<const QKeyEvent*>(event);
    const int code = key->key();
    const char* label = type == QEvent::ShortcutOverride ? "QEvent::ShortcutOverride: "
                        : type == QEvent::KeyPress       ? "QEvent::KeyPress: "
                                                         : "QEvent::KeyRelease: ";
    if (host != nullptr) host->SetDebugLine(7, QString::fromLatin1(label) + QString::number(code));
    if (key->isAutoRepeat()) {
        swallow = true;
        return;
    }

    switch (type) {
    case QEvent::ShortcutOverride:
        // Space is the hand tool's key: holding it must not refresh every menu.
        refreshMenus = code != Qt::Key_Space;
        break;
    case QEvent::KeyPress:
        refreshMenus = true;
        KeyEventDown(uint64_t(uint32_t(code)));
        break;
    default:
        KeyEventUp(uint64_t(uint32_t(code)));
        // Under Mac key semantics, keys released while Command is held send no release: Command's release
        // clears them all. Elsewhere every key reports its own release.
        if (code == Qt::Key_Control && kv::NMacKeyNames()) {
            KeyEventClear();
            if (host != nullptr) host->AppendDebugLog(QStringLiteral("QEvent -> ClearKeyState"));
        }
        break;
    }
}

QString VormelQt::removeMenuShortcut(const QString& text)
{
    const qsizetype i = text.lastIndexOf(QLatin1String("(&"));
    const qsizetype j = text.lastIndexOf(QLatin1Char(')'));
    if (i < 0 || j < 0 || j != i + 3) return text;
    QString out = text;
    out.remove(i, 4);
    return out;
}

QString VormelQt::r4s(const QString& text)
{
    QString out = removeMenuShortcut(text);
    const qsizetype k = out.lastIndexOf(QLatin1String("..."));
    if (k >= 0) out.remove(k, 3);
    return out;
}

void VormelQt::rMenu(QMenu* menu)
{
    if (menu == nullptr) return;
    const QString title = menu->title();
    const QString clean = removeMenuShortcut(title);
    if (clean != title) menu->setTitle(clean);
}

void VormelQt::rAction(QAction* action)
{
    if (action == nullptr) return;
    const QString text = action->text();
    const QString clean = removeMenuShortcut(text);
    if (clean != text) action->setText(clean);
}

void VormelQt::TransformMenu(int kind)
{
    TActive a = Active(host);
    if (a.canvas == nullptr) return;
    if (Transforming(a)) {
        CWaitCursorScope wait;
        a = Active(host);
        if (!Transforming(a)) return;
        if (a.floating->Transformed())
            host->ApplyTransform(a.widget);
        else
            host->CancelTransform(a.widget);
        return;
    }
    if (!a.canvas->CanBeginTransformLayer()) return;
    CWaitCursorScope wait;
    BeginTransform(kind);
}

bool VormelQt::BeginTransform(int kind)
{
    const TActive a = Active(host);
    if (a.canvas == nullptr) return false;
    CWaitCursorScope wait;
    CDovidEngine* engine = a.canvas->Engine();
    bool smooth = false;
    {
        auto lock = LockDrawing(engine);
        smooth = engine != nullptr && SmoothKind(engine->ActiveLayer());
    }
    CDovidViewFloating* f = a.floating;
    CDovidView* view = a.canvas->View();

    if (kind == 1) {
        int first = 0, second = 0;
        host->MeshDivisions(first, second);
        TMeshPanelSetup setup;
        {
            auto lock = LockDrawing(engine);
            f->MeshResize(first + 2, second + 2);
            f->BeginTransformMesh();
            setup.interpolationEnabled = smooth;
            setup.interpolation = meshFilter;
            setup.lock = f->meshLock;
            setup.symmetryX = f->MeshSymmX();
            setup.symmetryY = f->MeshSymmY();
        }
        const int interpolation = host->ShowMeshPanel(setup);
        {
            auto lock = LockDrawing(engine);
            if (view->Draw() != nullptr) view->Draw()->interpolation = interpolation;
        }
        host->ResizeCanvasView(a.widget);
        return true;
    }
    if (kind == 0 || kind == 2) {
        TTransformPanelSetup setup;
        {
            auto lock = LockDrawing(engine);
            if (kind == 0)
                f->BeginTransform();
            else
                f->BeginTransformFree();
            setup.interpolationEnabled = smooth;
            setup.interpolation = transformFilter;
            setup.anchor = transformAnchor;
            setup.perspective = f->TransformPerspective();
        }
        const int interpolation = host->ShowTransformPanel(setup);
        {
            auto lock = LockDrawing(engine);
            if (view->Draw() != nullptr) view->Draw()->interpolation = interpolation;
            f->SetTransformCenter(transformAnchor == 0);
        }
        host->ResizeCanvasView(a.widget);
        return true;
    }
    host->ResizeCanvasView(a.widget);
    return true;
}

bool VormelQt::ApplyTransform()
{
    const TActive a = Active(host);
    if (!Transforming(a)) return false;
    if (a.floating->Transformed()) {
        host->ApplyTransform(a.widget);
        return true;
    }
    host->CancelTransform(a.widget);
    return false;
}

void VormelQt::CancelTransform()
{
    const TActive a = Active(host);
    if (a.widget != nullptr) host->CancelTransform(a.widget);
}

} // namespace vesk
