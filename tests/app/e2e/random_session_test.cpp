// Seeded random user sessions over the real main window: strokes, layers, fills, selections, free and mesh
// transforms, filters, turns and resizes through the actions, handles, wheel turns and widgets a user
// reaches, each followed at random by more steps, undo or redo, with save and reopen now and then. After
// every undo the document equals the snapshot before the undone step bit for bit, after every redo the one
// after it, and a reopened file the one that was saved; a gesture sure to change the document must leave an
// undo step. KV_SESSION_FIRST and KV_SESSION_SEEDS choose the seeds (the soak runs many).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

#include "app/dialogs/dialog_image_size.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/docks/layer_property.h"
#include "app/shell/document_area.h"
#include "app/tools/transform_panels.h"
#include "app/widgets/panel_registry.h"
#include "engine/view/view_floating.h"
#include "tests/app/e2e/session_input.h"

using namespace vesk;
using namespace vesk::test;

namespace {

enum TStepKind : int {
    kStroke,
    kPen,
    kErase,
    kBrushChange,
    kColourSwap,
    kLayerAdd,
    kLayerDelete,
    kLayerSelect,
    kLayerReorder,
    kBlend,
    kOpacity,
    kBucket,
    kSelectRect,
    kSelectInverse,
    kSelectTransform,
    kFreeTransform,
    kMeshTransform,
    kFilter,
    kTurn,
    kImageSize,
    kUndo,
    kRedo,
    kSaveReopen,
    kStepKinds
};

constexpr const char* kStepNames[kStepKinds] = {
    "stroke",
    "pen stroke",
    "eraser stroke",
    "brush change",
    "colour swap",
    "layer add",
    "layer delete",
    "layer select",
    "layer reorder",
    "blend mode",
    "opacity",
    "bucket fill",
    "rectangle selection",
    "inverse selection",
    "selection transform",
    "free transform",
    "mesh transform",
    "filter",
    "canvas turn",
    "image size",
    "undo",
    "redo",
    "save and reopen",
};

// How often each kind comes, out of the sum.
constexpr int kWeights[kStepKinds] = {14, 6, 6, 3, 2, 5, 3, 4, 3, 3, 3, 4, 4, 2, 3, 3, 3, 2, 3, 2, 16, 8, 1};

// One step with the numbers it draws from, fractions in [0, 1) so that a step stays meaningful on a canvas
// that was turned or resized before it.
struct TStep
{
    TStepKind kind = kStroke;
    double u[8] = {};
};

std::string Describe(const TStep& s)
{
    std::ostringstream o;
    o << kStepNames[s.kind] << " (" << s.u[0] << ", " << s.u[1] << ", " << s.u[2] << ", " << s.u[3] << ")";
    return o.str();
}

std::vector<TStep> MakeSession(uint32_t seed, int length)
{
    std::mt19937 gen(seed);
    const auto unit = [&gen] { return double(gen()) / 4294967296.0; };
    int total = 0;
    for (int w : kWeights)
        total += w;
    std::vector<TStep> steps;
    for (int i = 0; i < length; ++i) {
        TStep s;
        int pick = int(gen() % uint32_t(total));
        int k = 0;
        while (pick >= kWeights[k])
            pick -= kWeights[k++];
        s.kind = TStepKind(k);
        for (double& u : s.u)
            u = unit();
        steps.push_back(s);
    }
    return steps;
}

// What a step's gesture can do to the document: nothing by its own terms (a reorder of the only layer, the
// mode the layer already has), perhaps something (a fill may find nothing to fill), or surely something,
// so that a gesture of the last kind that leaves no undo step is a fault of the program.
enum TIntent : int { kNoop, kMayChange, kMustChange };

// The most layers a session makes.
constexpr int kMaxLayers = 6;

// A failure: the step at which the document first broke the rule, and how.
struct TFault
{
    int step = -1;
    std::string what;
};

class CSession
{
public:
    CSession(const QString& folder, CModalAnswerer& modal) : folder(folder), modal(modal)
    {
        w = std::make_unique<MainWindow>();
        w->resize(1200, 900);
        w->show();
        w->setLayerRemoveWarning(false);
        // The user drags the layer dock taller, so that the rows of every layer the session makes show.
        if (auto* dock = w->findChild<QDockWidget*>(QStringLiteral("DockLayer")))
            w->resizeDocks({dock}, {700}, Qt::Vertical);
        QApplication::processEvents();
    }

    // The user closes the documents without saving them, so that the next session finds no auto-save to
    // recover and every document slot free.
    ~CSession()
    {
        for (QMdiSubWindow* sub : w->Central()->mdiArea->subWindowList()) {
            modal.pressButton(QMessageBox::No);
            sub->close();
            modal.clearAnswers();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        modal.clearSeen();
    }

    // Runs the steps on a new document; the first fault, if any.
    std::optional<TFault> Run(const std::vector<TStep>& steps)
    {
        c = NewThroughDialog(*w, modal, 320, 240);
        if (!c) return TFault{-1, "File > New made no document"};
        // A drag to a row the list does not show drops nothing, as it would for the user: the window grows
        // until the list shows every row a session can make.
        WidgetLayerList* list = Man()->Layer()->list;
        const int need = kMaxLayers * list->model.RowHeight();
        for (int tries = 0; tries < 4 && list->height() < need; ++tries) {
            const int more = need - list->height() + list->model.RowHeight();
            w->resize(w->width(), w->height() + more);
            if (auto* dock = w->findChild<QDockWidget*>(QStringLiteral("DockLayer")))
                w->resizeDocks({dock}, {dock->height() + more}, Qt::Vertical);
            QApplication::processEvents();
        }
        if (list->height() < need)
            return TFault{-1, "the layer list shows " + std::to_string(list->height()) + " px, not the " +
                                  std::to_string(need) + " px of every layer's row"};
        states.assign(1, Shot(E()));
        pos = 0;
        for (size_t i = 0; i < steps.size(); ++i) {
            unexpected.clear();
            std::string fault = Do(steps[i], int(i)) + unexpected;
            if (fault.empty() && !modal.seen().empty()) {
                for (const TModalSeen& m : modal.seen())
                    if (!m.answered)
                        fault += "an unexpected " + m.className.toStdString() + " \"" + m.text.toStdString() +
                                 "\"; ";
                modal.clearSeen();
            }
            if (!fault.empty()) return TFault{int(i), fault};
        }
        return std::nullopt;
    }

private:
    CDovidEngine* E() const { return c->Canvas()->Engine(); }
    CDovidUndo* History() const { return c->Canvas()->Data()->Undo(); }
    int Undoable() const { return History()->Count() + History()->Undone(); }
    int Redoable() const { return -History()->Undone(); }
    MainWindowForm* Ui() const { return w->form(); }
    QPointF At(double fx, double fy) const
    {
        return QPointF(fx * (E()->Width() - 1), fy * (E()->Height() - 1));
    }

    // The snapshot comparison without the active layer, which no step records.
    static std::string Compare(const TDocShot& want, TDocShot got)
    {
        got.active = want.active;
        return Difference(want, got);
    }

    std::vector<QPointF> Curve(const TStep& s) const
    {
        std::vector<QPointF> points;
        const int moves = 6 + int(s.u[4] * 20);
        for (int i = 0; i <= moves; ++i) {
            const double t = double(i) / moves;
            const double bend = std::sin(t * 3.14159 * (1 + 2 * s.u[5])) * (s.u[6] - 0.5) * 0.5;
            points.push_back(At(std::clamp(s.u[0] + (s.u[2] - s.u[0]) * t + bend, 0.0, 1.0),
                                std::clamp(s.u[1] + (s.u[3] - s.u[1]) * t - bend, 0.0, 1.0)));
        }
        return points;
    }

    // The layer list row of a layer index (the top row is the highest index).
    QPoint RowOf(int index) const
    {
        WidgetLayerList* list = Man()->Layer()->list;
        const int row = list->model.RowHeight();
        // Left of the add and gear buttons, right of the eye: the row's name.
        return QPoint(list->model.PlusLeft() - 12,
                      (E()->LayerCount() - 1 - index) * row + row / 2 - list->model.BarPosY());
    }

    // Select > Free Transform or Mesh Transform, a drag of one of the handles it shows, and the strip's OK
    // (Cancel now and then).
    TIntent HandleTransform(const TStep& s, bool mesh)
    {
        if (!Trigger(*w, mesh ? Ui()->action_SelectMesh : Ui()->action_SelectFree)) return kNoop;
        const CDovidViewFloating* f = c->Canvas()->View()->Floating();
        QWidget* strip = mesh ? static_cast<QWidget*>(w->Central()->transformMesh) : w->Central()->transform;
        if (f->TransformMode() == 0 || !strip || !strip->isVisible()) {
            unexpected += "the transform did not begin; ";
            return kNoop;
        }
        CVector2<double> handle;
        if (mesh) {
            const int columns = f->MeshColumns(), rows = f->MeshRows();
            handle = f->Mesh(int(s.u[1] * columns) % columns, int(s.u[2] * rows) % rows);
        } else {
            // Four corners, then the middles of the four sides.
            const int k = int(s.u[1] * 8) % 8;
            handle = k < 4 ? f->FreeV(k) : (f->FreeV(k - 4) + f->FreeV((k - 3) % 4)) * 0.5;
        }
        const QPointF from(handle.x, handle.y);
        const QPointF by((s.u[3] < 0.5 ? -1 : 1) * (0.05 + 0.2 * s.u[4]) * E()->Width(),
                         (s.u[5] < 0.5 ? -1 : 1) * (0.05 + 0.2 * s.u[2]) * E()->Height());
        CanvasDrag(c, from, from + by);
        QAbstractButton* ok =
            mesh ? w->Central()->transformMesh->okButton : w->Central()->transform->okButton;
        QAbstractButton* cancel =
            mesh ? w->Central()->transformMesh->cancelButton : w->Central()->transform->cancelButton;
        if (s.u[6] < 0.15) {
            QTest::mouseClick(cancel, Qt::LeftButton);
            QApplication::processEvents();
            return kMayChange;
        }
        QTest::mouseClick(ok, Qt::LeftButton);
        QApplication::processEvents();
        return kMustChange;
    }

    bool TransformSelection(const TStep& s)
    {
        if (!Trigger(*w, Ui()->action_SelectTransform)) return false;
        WidgetTransform* strip = w->Central()->transform;
        if (!strip || !strip->isVisible()) return true;
        QAbstractButton* moves[] = {strip->moveLeftButton, strip->moveRightButton, strip->moveUpButton,
                                    strip->moveDownButton, strip->flipXButton,     strip->flipYButton};
        const int clicks = 1 + int(s.u[1] * 4);
        for (int i = 0; i < clicks; ++i) {
            QAbstractButton* b = moves[int(s.u[2 + i % 4] * 6) % 6];
            if (b->isEnabled()) QTest::mouseClick(b, Qt::LeftButton);
        }
        if (s.u[6] < 0.15)
            QTest::mouseClick(strip->cancelButton, Qt::LeftButton);
        else
            QTest::mouseClick(strip->okButton, Qt::LeftButton);
        QApplication::processEvents();
        return true;
    }

    void AnswerImageSize(const TStep& s)
    {
        const int width = std::clamp(int(E()->Width() * (0.6 + 0.8 * s.u[0])), 80, 480);
        modal.answer([width](QWidget* widget) {
            auto* d = dynamic_cast<DialogCanvasReso2*>(widget);
            ASSERT_NE(d, nullptr);
            d->editWidth->setFocus();
            d->editWidth->selectAll();
            QTest::keyClicks(d->editWidth, QString::number(width));
            d->accept();
        });
    }

    std::string SaveAndReopen(int index)
    {
        // A new name each time: the save dialog would ask before replacing a file.
        static int saves = 0;
        const QString path = folder + QStringLiteral("/session%1-%2.qvp").arg(index).arg(++saves);
        modal.chooseFile(path);
        if (!Trigger(*w, Ui()->action_FileSaveAs)) return "File > Save As is disabled";
        if (!QFileInfo::exists(path)) return "File > Save As wrote no file";
        const TDocShot saved = Shot(E());
        QMdiSubWindow* sub = w->Central()->mdiArea->activeSubWindow();
        if (!sub || !sub->close()) return "the saved document did not close";
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        modal.chooseFile(path);
        if (!Trigger(*w, Ui()->action_FileOpen)) return "File > Open is disabled";
        c = w->AC();
        if (!c) return "File > Open opened nothing";
        // A document file keeps no selection: the reopened document starts without one.
        TDocShot reopened = Shot(E());
        reopened.selectType = saved.selectType;
        reopened.select = saved.select;
        const std::string d = Compare(saved, reopened);
        if (!d.empty()) return "the reopened document differs from the saved one: " + d;
        states.assign(1, Shot(E()));
        pos = 0;
        return std::string();
    }

    std::string Do(const TStep& s, int index)
    {
        if (s.kind == kUndo || s.kind == kRedo) return UndoRedo(s.kind == kUndo);
        if (s.kind == kSaveReopen) return SaveAndReopen(index);
        const int before = Undoable();
        const TIntent intent = Act(s);
        const int pushed = Undoable() - before;
        if (intent == kNoop) {
            ++noops[s.kind];
            if (pushed != 0) return "a gesture that changes nothing left an undo step";
        } else {
            ++tried[s.kind];
            if (pushed > 0) ++recorded[s.kind];
            if (intent == kMustChange && pushed == 0) return "the gesture left no undo step";
        }
        TDocShot now = Shot(E());
        if (pushed == 0) {
            if (states[pos]) {
                const std::string d = Compare(*states[pos], now);
                if (!d.empty()) return "the step changed the document without an undo step: " + d;
            }
            if (Redoable() == 0)
                states.resize(pos + 1);
            else if (Redoable() != int(states.size()) - 1 - int(pos))
                return "the step changed the redo steps without an undo step";
            states[pos] = std::move(now); // the active layer may have changed
            return std::string();
        }
        if (pushed < 0) return "the step took undo steps away";
        if (Redoable() != 0) return "the step left redo steps";
        // Steps that record more than one undo step leave states between them that the test never saw.
        states.resize(pos + 1);
        for (int k = 1; k < pushed; ++k)
            states.push_back(std::nullopt);
        states.push_back(std::move(now));
        pos = states.size() - 1;
        return std::string();
    }

    std::string UndoRedo(bool undo)
    {
        const int can = undo ? Undoable() : Redoable();
        QAction* a = undo ? Ui()->action_EditUndo : Ui()->action_EditRedo;
        const bool done = Trigger(*w, a);
        if (can == 0) return done && (undo ? Undoable() : Redoable()) != 0 ? "undo state changed" : "";
        if (!done)
            return std::string(undo ? "Edit > Undo" : "Edit > Redo") + " is disabled with steps to take";
        if (undo) {
            if (pos == 0) return "an undo past the first known state";
            --pos;
        } else {
            if (pos + 1 >= states.size()) return "a redo past the last known state";
            ++pos;
        }
        if (!states[pos]) return std::string();
        const std::string d = Compare(*states[pos], Shot(E()));
        if (!d.empty()) return std::string(undo ? "after undo: " : "after redo: ") + d;
        return std::string();
    }

    // A question the step may ask (whether hidden layers take part, say) gets Yes or No by the step's
    // numbers; one it does not ask is forgotten afterwards.
    TIntent Act(const TStep& s)
    {
        const bool yes = s.u[7] < 0.5;
        if (s.kind == kImageSize) AnswerImageSize(s);
        modal.answer([this, yes](QWidget* widget) {
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                for (QMessageBox::StandardButton b :
                     {yes ? QMessageBox::Yes : QMessageBox::No, QMessageBox::Ok})
                    if (QAbstractButton* button = box->button(b)) {
                        button->click();
                        return;
                    }
            }
            unexpected += "an unexpected " + std::string(widget->metaObject()->className()) + "; ";
            if (auto* dialog = qobject_cast<QDialog*>(widget)) dialog->reject();
        });
        const TIntent intent = ActOnce(s);
        QApplication::processEvents();
        modal.clearAnswers();
        return intent;
    }

    TIntent ActOnce(const TStep& s)
    {
        switch (s.kind) {
        case kStroke:
            Trigger(*w, Ui()->action_ToolBrush);
            MouseStroke(c, Curve(s));
            break;
        case kPen:
            Trigger(*w, Ui()->action_ToolBrush);
            PenStroke(c, Curve(s), {0.2 + 0.8 * s.u[7], 0.9, 0.5, 0.1 + 0.5 * s.u[6]});
            break;
        case kErase:
            Trigger(*w, Ui()->action_ToolEraser);
            if (s.u[7] < 0.5) ClickBrushRow(int(s.u[6] * 5));
            MouseStroke(c, Curve(s));
            Trigger(*w, Ui()->action_ToolBrush);
            break;
        case kBrushChange: {
            Trigger(*w, Ui()->action_ToolBrush);
            // The brush menu's next and previous brush do nothing yet: the brush list takes the click.
            if (s.u[0] < 0.5)
                ClickBrushRow(int(s.u[1] * 5));
            else
                Trigger(*w, s.u[1] < 0.5 ? Ui()->action_BrushNextSize : Ui()->action_BrushPrevSize);
            MouseStroke(c, Curve(s));
            break;
        }
        case kColourSwap:
            Trigger(*w, Ui()->action_ColorSwap);
            Trigger(*w, Ui()->action_ToolBrush);
            MouseStroke(c, Curve(s));
            break;
        case kLayerAdd:
            if (E()->LayerCount() < kMaxLayers) Trigger(*w, Ui()->action_LayerAddARGB);
            break;
        case kLayerDelete:
            if (E()->LayerCount() > 1) Trigger(*w, Ui()->action_LayerRemove);
            break;
        case kLayerSelect: {
            const int target = int(s.u[0] * E()->LayerCount()) % E()->LayerCount();
            QTest::mouseClick(Man()->Layer()->list, Qt::LeftButton, Qt::NoModifier, RowOf(target));
            QApplication::processEvents();
            break;
        }
        case kLayerReorder: {
            const int n = E()->LayerCount();
            if (n < 2) return kNoop;
            WidgetLayerList* list = Man()->Layer()->list;
            const int active = E()->ActiveIndex();
            // Another layer's row and the side of it that takes the active layer elsewhere: the upper part of
            // a row higher up, the lower part of one further down, either part of a row further away.
            int target = int(s.u[0] * (n - 1)) % (n - 1);
            if (target >= active) ++target;
            bool above = target > active;
            if (std::abs(target - active) > 1 && s.u[1] < 0.5) above = !above;
            const int row = list->model.RowHeight();
            const QPoint from = RowOf(active);
            const QPoint to = RowOf(target) + QPoint(0, above ? -row / 4 : row / 5);
            QTest::mousePress(list, Qt::LeftButton, Qt::NoModifier, from);
            for (int i = 1; i <= 5; ++i) {
                QMouseEvent move(QEvent::MouseMove, QPointF(from + (to - from) * i / 5),
                                 list->mapToGlobal(QPointF(from + (to - from) * i / 5)), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(list, &move);
            }
            QTest::mouseRelease(list, Qt::LeftButton, Qt::NoModifier, to);
            QApplication::processEvents();
            return kMustChange;
        }
        case kBlend: {
            QComboBox* combo = Man()->Layer()->panel->modeCombo;
            if (!combo->isEnabled() || combo->count() < 2) return kNoop;
            const int current = combo->currentIndex();
            if (s.u[1] < 0.3) {
                // The list takes no keyboard focus; a wheel turn over it steps to the next or previous mode,
                // never past either end.
                const bool down = current == 0 || (current < combo->count() - 1 && s.u[0] < 0.6);
                const QPointF at(combo->width() / 2.0, combo->height() / 2.0);
                QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(combo, &wheel);
                QApplication::processEvents();
                return kMustChange;
            }
            // A click opens the list, a click on a row takes its mode.
            const int pick = int(s.u[0] * combo->count()) % combo->count();
            QTest::mouseClick(combo, Qt::LeftButton);
            QAbstractItemView* list = combo->view();
            if (!QTest::qWaitFor([list] { return list->isVisible(); }, 60000)) {
                unexpected += "the mode list did not open; ";
                return kNoop;
            }
            // The list lets a release go by that comes as quickly as a double click after it opened.
            QTest::qWait(QApplication::doubleClickInterval() + 20);
            const QPoint item = list->visualRect(list->model()->index(pick, 0)).center();
            QTest::mouseMove(list->viewport(), item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item);
            QApplication::processEvents();
            return pick == current ? kNoop : kMustChange;
        }
        case kOpacity: {
            QAction* a = Man()->Layer()->panel->actAlpha[int(s.u[0] * 10) % 10];
            if (a->isEnabled()) a->trigger();
            QApplication::processEvents();
            break;
        }
        case kBucket:
            Trigger(*w, Ui()->action_ToolBucket);
            MouseStroke(c, {At(s.u[0], s.u[1])});
            Trigger(*w, Ui()->action_ToolBrush);
            break;
        case kSelectRect:
            Trigger(*w, Ui()->action_ToolSelect);
            MouseStroke(c, Line(At(s.u[0], s.u[1]), At(s.u[2], s.u[3]), 6));
            Trigger(*w, Ui()->action_ToolBrush);
            break;
        case kSelectInverse:
            Trigger(*w, s.u[0] < 0.3   ? Ui()->action_SelectDeselect
                        : s.u[0] < 0.6 ? Ui()->action_SelectAll
                                       : Ui()->action_SelectInverse);
            break;
        case kSelectTransform:
            TransformSelection(s);
            break;
        case kFreeTransform:
            return HandleTransform(s, false);
        case kMeshTransform:
            return HandleTransform(s, true);
        case kFilter:
            Trigger(*w, s.u[0] < 0.5 ? Ui()->action_FilterNegaPosi : Ui()->action_FilterMonoY);
            break;
        case kTurn:
            Trigger(*w, s.u[0] < 0.4   ? Ui()->action_EditRotateLeft
                        : s.u[0] < 0.8 ? Ui()->action_EditRotateRight
                                       : Ui()->action_EditMirror);
            break;
        case kImageSize:
            Trigger(*w, Ui()->action_EditResolution);
            break;
        default:
            break;
        }
        return kMayChange;
    }

public:
    // Per step kind: how often it came, and how often it left an undo step (a step the program refused,
    // such as a bucket fill on nothing, leaves none).
    static inline int tried[kStepKinds] = {};
    static inline int recorded[kStepKinds] = {};
    // Gestures that by their own terms change nothing, counted apart.
    static inline int noops[kStepKinds] = {};

private:
    QString folder;
    std::unique_ptr<MainWindow> w;
    WidgetCanvas* c = nullptr;
    CModalAnswerer& modal;
    std::string unexpected; // dialogs a step opened that no user of it would see
    // Every state the history can reach, oldest first; pos is the present one. A state that a step with
    // several undo steps passed through is unknown.
    std::vector<std::optional<TDocShot>> states;
    size_t pos = 0;
};

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

class RandomSession : public UiTest
{
};

// The first fault of a session, and the shortest sequence found by dropping steps that still shows it.
std::string Shrink(const QString& folder, CModalAnswerer& modal, std::vector<TStep> steps,
                   const TFault& first)
{
    steps.resize(size_t(first.step) + 1);
    for (size_t i = 0; i + 1 < steps.size();) {
        std::vector<TStep> fewer = steps;
        fewer.erase(fewer.begin() + long(i));
        CSession again(folder, modal);
        const std::optional<TFault> f = again.Run(fewer);
        if (f && f->step == int(fewer.size()) - 1)
            steps = std::move(fewer);
        else
            ++i;
    }
    std::ostringstream o;
    for (size_t i = 0; i < steps.size(); ++i)
        o << "\n  " << i << ": " << Describe(steps[i]);
    return o.str();
}

TEST_F(RandomSession, UndoRedoAndReopenGiveBackEveryState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int first = EnvInt("KV_SESSION_FIRST", 1);
    const int seeds = EnvInt("KV_SESSION_SEEDS", 3);
    const int length = EnvInt("KV_SESSION_STEPS", 40);
    int failed = 0;
    const auto summary = [] {
        std::ostringstream o;
        for (int k = 0; k < kStepKinds; ++k)
            if (k != kUndo && k != kRedo && k != kSaveReopen)
                o << kStepNames[k] << " " << CSession::recorded[k] << "/" << CSession::tried[k]
                  << (CSession::noops[k] ? " (+" + std::to_string(CSession::noops[k]) + " no-op)" : "")
                  << "; ";
        return o.str();
    };
    for (int seed = first; seed < first + seeds && failed < 3; ++seed) {
        const std::vector<TStep> steps = MakeSession(uint32_t(seed), length);
        std::optional<TFault> fault;
        {
            CSession session(dir.path(), modal);
            fault = session.Run(steps);
        }
        if (!fault) continue;
        ++failed;
        const std::string sequence =
            fault->step >= 0 ? Shrink(dir.path(), modal, steps, *fault) : std::string();
        ADD_FAILURE() << "seed " << seed << " (KV_SESSION_FIRST=" << seed << " KV_SESSION_SEEDS=1): step "
                      << fault->step << " " << (fault->step >= 0 ? Describe(steps[size_t(fault->step)]) : "")
                      << ": " << fault->what << "\nminimal sequence:" << sequence;
    }
    std::cout << "steps that left an undo step: " << summary() << std::endl;
}

} // namespace
