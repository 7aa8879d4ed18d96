#include "tests/app/shell/action_check.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <set>

#include "app/canvas/widget_canvas.h"
#include "app/canvas/widget_canvas_host.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/document_area.h"
#include "app/tools/transform_panels.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/ruler.h"
#include "engine/undo/undo_history.h"

namespace vesk::test {

namespace {

std::vector<TFormMenu>& Groups()
{
    static std::vector<TFormMenu> groups;
    return groups;
}

QString NameOf(TFormAction a)
{
    return QString::fromLatin1(MainWindowForm::actionTable()[int(a)].name);
}

// The menu whose layout holds the action.
int MenuOf(TFormAction a)
{
    for (const TFormRow& row : MainWindowForm::layoutTable())
        if (row.kind == TFormItemKind::Action && row.index == int(a)) return int(row.menu);
    return -1;
}

template <typename T> void Put(QByteArray& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

} // namespace

bool RegisterActionGroup(TFormMenu top)
{
    Groups().push_back(top);
    return true;
}

const std::vector<TFormMenu>& RegisteredActionGroups()
{
    return Groups();
}

TFormMenu GroupOf(TFormAction action)
{
    const int m = MenuOf(action);
    return m < 0 ? TFormMenu::Count : MainWindowForm::topMenuOf(TFormMenu(m));
}

void NoDocument(CActionCheck&) {}
void Document(CActionCheck& h)
{
    h.open();
}
void TwoLayers(CActionCheck& h)
{
    h.open();
    h.addLayer();
}
void Selection(CActionCheck& h)
{
    h.open();
    h.addLayer();
    h.selectRect(20, 16, 40, 30);
}
void Stroked(CActionCheck& h)
{
    h.open();
    h.stroke();
}
void PaintedSelection(CActionCheck& h)
{
    h.open();
    h.stroke();
    h.selectRect(10, 10, 90, 70);
}
TActionSetup DocumentAfter(std::initializer_list<TFormAction> actions)
{
    return [list = std::vector<TFormAction>(actions)](CActionCheck& h) {
        h.open();
        for (TFormAction a : list)
            h.use(a);
    };
}

std::vector<TActionRow> Numbered(TFormAction first, int count,
                                 const std::function<TActionRow(TFormAction, int)>& row)
{
    std::vector<TActionRow> out;
    for (int i = 0; i < count; ++i)
        out.push_back(row(TFormAction(int(first) + i), i));
    return out;
}

std::vector<TActionRow> Rows(std::initializer_list<std::vector<TActionRow>> parts)
{
    std::vector<TActionRow> out;
    for (const std::vector<TActionRow>& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

void Type(QLineEdit* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isEnabled());
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

CActionCheck::CActionCheck()
{
    // The template store's web view runs as root in CI, where the web engine's sandbox cannot start.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    w_.resize(1100, 760);
    w_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w_));
    settle();
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible()) baseWindows_.append(t);
}

CActionCheck::~CActionCheck()
{
    reset();
    // The ruler, the tool and the drawing colours belong to the process: the tests after this one start
    // with none of what the rows chose.
    AM()->Align()->SetBrush(CDovidAlign::BrushNoneValue);
    AM()->Align()->setting = false;
    AM()->System()->grid.SetEnabled(false);
    AM()->Control()->InitColor();
    if (offered(TFormAction::action_ToolBrush)) ui()->action_ToolBrush->trigger();
    settle();
}

QString CActionCheck::folder() const
{
    return folder_.path();
}

WidgetCanvas* CActionCheck::open(int width, int height)
{
    WidgetCanvas* c = w_.newCanvas(width, height, 72, kLayer32Bpp);
    EXPECT_NE(c, nullptr) << "no new canvas";
    settle();
    return c;
}

WidgetCanvas* CActionCheck::canvas() const
{
    return const_cast<MainWindow&>(w_).AC();
}

CDovidEngine* CActionCheck::engine() const
{
    WidgetCanvas* c = canvas();
    return c && c->Canvas() ? c->Canvas()->Engine() : nullptr;
}

void CActionCheck::addLayer()
{
    CDovidEngine* e = engine();
    ASSERT_NE(e, nullptr);
    const int n = e->LayerCount();
    e->AddLayer32(true, false);
    w_.dovidUpdate(-1);
    settle();
    EXPECT_EQ(e->LayerCount(), n + 1);
}

void CActionCheck::stroke()
{
    CDovidEngine* e = engine();
    ASSERT_NE(e, nullptr);
    const CDovidLayer* l = e->ActiveLayer();
    const double w = l ? l->Width() : 64, hgt = l ? l->Height() : 64;
    stroke(QPointF(w * 0.2, hgt * 0.4), QPointF(w * 0.8, hgt * 0.6));
}

void CActionCheck::drag()
{
    CDovidEngine* e = engine();
    ASSERT_NE(e, nullptr);
    const CDovidLayer* l = e->ActiveLayer();
    const double w = l ? l->Width() : 64, hgt = l ? l->Height() : 64;
    drag(QPointF(w * 0.2, hgt * 0.4), QPointF(w * 0.8, hgt * 0.6));
}

void CActionCheck::stroke(QPointF fromImage, QPointF toImage)
{
    ASSERT_NE(canvas(), nullptr);
    // With the pen: an earlier row may have chosen another tool.
    if (w_.currentToolIndex() != 0) use(TFormAction::action_ToolBrush);
    CDovidLayer* l = engine()->ActiveLayer();
    const uint64_t edits = l ? l->MaxTileEditCount() : 0;
    drag(fromImage, toImage);
    EXPECT_NE(l ? l->MaxTileEditCount() : 0, edits) << "the stroke left no paint";
    EXPECT_TRUE(l && l->SomeTileColored()) << "the stroke left no paint";
}

void CActionCheck::drag(QPointF fromImage, QPointF toImage)
{
    WidgetCanvas* c = canvas();
    ASSERT_NE(c, nullptr);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    c->Canvas()->ImageToClient(fromImage.x(), fromImage.y(), x0, y0);
    c->Canvas()->ImageToClient(toImage.x(), toImage.y(), x1, y1);
    const QPointF from = QPointF(x0, y0) / c->devicePixelRatioF(),
                  to = QPointF(x1, y1) / c->devicePixelRatioF();
    const auto mouse = [c](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, c->mapToGlobal(pos),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(c, &event);
    };
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= 12; ++i)
        mouse(QEvent::MouseMove, from + (to - from) * (i / 12.0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    settle();
}

void CActionCheck::selectRect(int x, int y, int width, int height)
{
    CDovidEngine* e = engine();
    ASSERT_NE(e, nullptr);
    CDovidSelect* s = e->CurrentSelect();
    ASSERT_NE(s, nullptr);
    for (int yy = y; yy < y + height; ++yy)
        for (int xx = x; xx < x + width; ++xx)
            s->img.PixelSet(xx, yy, TBpp8(255));
    s->type = CDovidSelect::TypeFree;
    s->ants.GetRegion(&s->img);
    w_.dovidUpdate(-1);
    settle();
}

void CActionCheck::focusCanvas()
{
    w_.activateWindow();
    QApplication::setActiveWindow(&w_);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w_));
    if (WidgetCanvas* c = canvas()) {
        c->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([c] { return c->hasFocus(); }, 2000)) << "the canvas takes no focus";
    }
}

void CActionCheck::settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
        for (WidgetCanvas* c : w_.Children())
            if (c->Thread()) {
                EXPECT_TRUE(QTest::qWaitFor([c] { return !NCanvasThreadProcessing(c->Thread()); }, 5000))
                    << "a canvas's input thread does not finish";
            }
    }
}

void CActionCheck::refreshMenusOf(TFormAction action)
{
    std::vector<QMenu*> chain;
    for (int m = MenuOf(action); m >= 0;) {
        chain.push_back(ui()->menu(TFormMenu(m)));
        int parent = -1;
        for (const TFormRow& row : MainWindowForm::layoutTable())
            if (row.kind == TFormItemKind::SubMenu && row.index == m) parent = int(row.menu);
        m = parent;
    }
    std::reverse(chain.begin(), chain.end());
    for (QMenu* menu : chain)
        Q_EMIT menu->aboutToShow();
}

bool CActionCheck::offered(TFormAction action)
{
    refreshMenusOf(action);
    QAction* a = ui()->action(action);
    if (!a->isVisible() || !a->isEnabled()) return false;
    for (int m = MenuOf(action); m >= 0;) {
        QMenu* menu = ui()->menu(TFormMenu(m));
        if (!menu->menuAction()->isVisible() || !menu->menuAction()->isEnabled()) return false;
        int parent = -1;
        for (const TFormRow& row : MainWindowForm::layoutTable())
            if (row.kind == TFormItemKind::SubMenu && row.index == m) parent = int(row.menu);
        m = parent;
    }
    return true;
}

void CActionCheck::use(TFormAction action)
{
    if (!offered(action)) {
        ADD_FAILURE() << NameOf(action).toStdString() << " is not offered to the setup";
        return;
    }
    ui()->action(action)->trigger();
    settle();
}

TActionSnapshot CActionCheck::snapshot(TFormAction action)
{
    TActionSnapshot s;
    const std::vector<WidgetCanvas*> children = w_.Children();
    s.documents = int(children.size());
    WidgetCanvas* c = canvas();
    s.activeCanvas = c;
    if (CDovidEngine* e = engine()) {
        const int n = e->LayerCount();
        Put(s.layers, e->Width());
        Put(s.layers, e->Height());
        Put(s.layers, n);
        Put(s.layers, e->ActiveIndex());
        for (int i = 0; i < n; ++i) {
            const CDovidLayer* l = e->LayerAt(i);
            if (!l) continue;
            Put(s.layers, l->Width());
            Put(s.layers, l->Height());
            Put(s.layers, int(l->Type()));
            Put(s.layers, int(l->Mode()));
            for (bool b : {l->Visible(), l->Locked(), l->Draft(), l->Clipping(), l->ProtectAlpha(),
                           l->Masking(), l->Referenced(), l->OpenFolder()})
                Put(s.layers, b);
            Put(s.layers, l->Alpha());
            Put(s.layers, l->Lumi());
            Put(s.layers, l->MaskingType());
            Put(s.layers, l->ID());
            Put(s.layers, l->ParentID());
            Put(s.layers, l->FrameNum());
            Put(s.layers, l->OfsX());
            Put(s.layers, l->OfsY());
            Put(s.layers, l->Color());
            s.layers.append(QString::fromStdWString(l->Name()).toUtf8());
            s.pixels += l->MaxTileEditCount() + uint64_t(l->Width()) * 7 + uint64_t(l->Height()) * 13;
        }
        if (CDovidSelect* sel = e->CurrentSelect()) {
            Put(s.selection, e->CurrentSelectIndex());
            Put(s.selection, int(sel->type));
            Put(s.selection, sel->ants.Enabled());
            Put(s.selection, sel->img.MaxTileEditCount());
            Put(s.selection, sel->HasContent());
        }
        if (CDovidUndo* u = c->Canvas()->Data()->Undo()) {
            Put(s.undo, u->Count());
            Put(s.undo, u->Head());
            Put(s.undo, u->Undone());
            Put(s.undo, u->Serial());
        }
        const QImage shown = c->grab().toImage();
        s.view = QCryptographicHash::hash(
            QByteArrayView(reinterpret_cast<const char*>(shown.constBits()), shown.sizeInBytes()),
            QCryptographicHash::Sha1);
    }
    s.checked = ui()->action(action)->isChecked();
    if (QSettings* st = w_.settings())
        for (const QString& key : st->allKeys()) {
            const QVariant v = st->value(key);
            s.settings[key] = v.typeId() == QMetaType::QByteArray
                                  ? QString::fromLatin1(v.toByteArray().toHex())
                                  : v.toString();
        }
    s.urls = int(urls.urls().size());
    s.modals = int(modal.seen().size());
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible()) {
            s.windows.append(t->metaObject()->className());
            s.windows.append(t->objectName().toUtf8());
            s.windows.append(t->windowTitle().toUtf8());
            Put(s.windows, t->windowState().toInt());
        }
    for (QDockWidget* d : w_.findChildren<QDockWidget*>()) {
        s.windows.append(d->objectName().toUtf8());
        Put(s.windows, d->isVisible());
        Put(s.windows, d->isFloating());
        Put(s.windows, int(d->features()));
    }
    for (QToolBar* t : w_.findChildren<QToolBar*>()) {
        s.windows.append(t->objectName().toUtf8());
        Put(s.windows, t->isVisible());
    }
    Put(s.windows, w_.statusBar()->isVisible());
    Put(s.windows, w_.menuBar()->isVisible());
    for (QWidget* strip : w_.Central()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        s.windows.append(strip->metaObject()->className());
        Put(s.windows, strip->isVisible());
    }
    s.status = w_.statusBar()->currentMessage();
    QDirIterator it(folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext()) {
        it.next();
        files << it.filePath() + QLatin1Char(':') + QString::number(it.fileInfo().size());
    }
    files.sort();
    s.files = files.join(QLatin1Char('\n')).toUtf8();
    return s;
}

unsigned CActionCheck::differences(const TActionSnapshot& a, const TActionSnapshot& b)
{
    unsigned d = 0;
    if (a.modals != b.modals) d |= kEffectDialog;
    if (a.windows != b.windows) d |= kEffectWindow;
    if (a.documents != b.documents || a.activeCanvas != b.activeCanvas) d |= kEffectDocuments;
    if (a.layers != b.layers) d |= kEffectLayers;
    if (a.pixels != b.pixels) d |= kEffectPixels;
    if (a.selection != b.selection) d |= kEffectSelection;
    if (a.undo != b.undo) d |= kEffectUndo;
    if (a.view != b.view) d |= kEffectCanvasView;
    if (a.checked != b.checked) d |= kEffectTick;
    if (a.settings != b.settings) d |= kEffectSetting;
    if (a.urls != b.urls) d |= kEffectUrl;
    if (a.status != b.status) d |= kEffectStatus;
    if (a.files != b.files) d |= kEffectFile;
    return d;
}

QString CActionCheck::effectNames(unsigned effects)
{
    static const char* const names[] = {"dialog",    "window", "documents",   "layers", "pixels",
                                        "selection", "undo",   "canvas view", "tick",   "setting",
                                        "url",       "status", "file"};
    QStringList out;
    for (int i = 0; i < int(std::size(names)); ++i)
        if (effects & (1u << i)) out << QString::fromLatin1(names[i]);
    return out.isEmpty() ? QStringLiteral("nothing") : out.join(QStringLiteral(", "));
}

void CActionCheck::reset()
{
    settle();
    // A transform a row began is cancelled on its strip, as the user would before closing.
    if (WidgetCentral* central = w_.Central()) {
        if (central->transform && !central->transform->isHidden())
            QTest::mouseClick(central->transform->cancelButton, Qt::LeftButton);
        if (central->transformMesh && !central->transformMesh->isHidden())
            QTest::mouseClick(central->transformMesh->cancelButton, Qt::LeftButton);
        settle();
    }
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible() && t != &w_ && !baseWindows_.contains(t) && !t->inherits("QMenu")) t->close();
    modal.clearAnswers();
    for (WidgetCanvas* c : w_.Children())
        if (c->IsEdited()) modal.pressButton(QMessageBox::No);
    if (QMdiArea* area = w_.Central() ? w_.Central()->mdiArea : nullptr) area->closeAllSubWindows();
    settle();
    EXPECT_TRUE(w_.Children().empty()) << "a document would not close";
    modal.clearAnswers();
    QDir(folder()).removeRecursively();
    QDir().mkpath(folder());
    urls.clear();
    modal.clearSeen();
}

void CActionCheck::runGroup(TFormMenu top, std::span<const TActionRow> rows, std::span<const TInertRow> inert)
{
    std::map<int, int> uses;
    const auto count = [&](TFormAction a) {
        ++uses[int(a)];
        EXPECT_EQ(GroupOf(a), top) << NameOf(a).toStdString() << " belongs to another group's file";
    };
    for (const TActionRow& row : rows)
        count(row.action);
    for (const TInertRow& row : inert)
        count(row.action);
    for (int i = 0; i < kFormActionCount; ++i) {
        if (GroupOf(TFormAction(i)) != top) continue;
        const auto it = uses.find(i);
        if (it == uses.end())
            ADD_FAILURE() << NameOf(TFormAction(i)).toStdString() << " has no row";
        else if (it->second > 1)
            ADD_FAILURE() << NameOf(TFormAction(i)).toStdString() << " has " << it->second << " rows";
    }
    for (const TInertRow& row : inert)
        runInert(row);
    for (const TActionRow& row : rows)
        runRow(row);
}

void CActionCheck::runRow(const TActionRow& row)
{
    const std::string name = NameOf(row.action).toStdString();
    SCOPED_TRACE(name);
    reset();
    if (row.setup) row.setup(*this);
    settle();
    if (!offered(row.action)) {
        ADD_FAILURE() << name << " is not offered in its row's state";
        return;
    }
    before_ = snapshot(row.action);
    ui()->action(row.action)->trigger();
    settle();
    const unsigned seen = differences(before_, snapshot(row.action));
    if (row.effects == kEffectNone && !row.verify) ADD_FAILURE() << name << ": a row with nothing to check";
    const unsigned missing = row.effects & ~seen;
    EXPECT_EQ(missing, 0u) << name << " did not change the " << effectNames(missing).toStdString()
                           << "; it changed " << effectNames(seen).toStdString();
    if (row.verify) row.verify(*this);
    EXPECT_EQ(modal.pending(), 0) << name << ": a dialog the row answers did not come";
    modal.clearAnswers();
}

void CActionCheck::runInert(const TInertRow& row)
{
    const std::string name = NameOf(row.action).toStdString();
    SCOPED_TRACE(name);
    reset();
    if (row.setup)
        row.setup(*this);
    else
        Selection(*this);
    settle();
    refreshMenusOf(row.action);
    QAction* a = ui()->action(row.action);
    switch (row.kind) {
    case TInert::Hidden: {
        // Hidden by itself or by a sub-menu that holds it.
        bool shown = a->isVisible();
        for (int m = MenuOf(row.action); m >= 0 && shown;) {
            shown = ui()->menu(TFormMenu(m))->menuAction()->isVisible();
            int parent = -1;
            for (const TFormRow& r : MainWindowForm::layoutTable())
                if (r.kind == TFormItemKind::SubMenu && r.index == m) parent = int(r.menu);
            m = parent;
        }
        EXPECT_FALSE(shown) << name << " shows";
        break;
    }
    case TInert::Disabled:
        EXPECT_FALSE(a->isVisible() && a->isEnabled()) << name << " is enabled";
        break;
    case TInert::Empty: {
        if (!offered(row.action)) break;
        before_ = snapshot(row.action);
        a->trigger();
        settle();
        const unsigned seen = differences(before_, snapshot(row.action)) & ~kEffectTick;
        EXPECT_EQ(seen, 0u) << name << " changed the " << effectNames(seen).toStdString();
        break;
    }
    }
}

namespace {

// Every top-level menu has a group test, so that no action of the form goes unchecked.
TEST(ActionCheckForm, EveryMenuHasItsGroup)
{
    std::set<int> registered;
    for (TFormMenu m : RegisteredActionGroups())
        EXPECT_TRUE(registered.insert(int(m)).second) << "a group is declared twice";
    for (int i = 0; i < kFormMenuCount; ++i) {
        if (MainWindowForm::topMenuOf(TFormMenu(i)) != TFormMenu(i)) continue;
        EXPECT_TRUE(registered.count(i))
            << MainWindowForm::menuTable()[i].name << " has no group of action rows";
    }
    for (int i = 0; i < kFormActionCount; ++i)
        EXPECT_NE(GroupOf(TFormAction(i)), TFormMenu::Count) << NameOf(TFormAction(i)).toStdString();
}

// Collects the warnings Qt prints while a key is dispatched.
struct TWarnings
{
    static inline QStringList lines;
    static void Handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg) lines << text;
    }
};

class ActionCheckKeys : public CActionCheck
{
protected:
    ActionCheckKeys() { previous_ = qInstallMessageHandler(&TWarnings::Handler); }
    ~ActionCheckKeys() override { qInstallMessageHandler(previous_); }

    // The document state the keys run in: two layers, the canvas focused.
    void ready()
    {
        if (!canvas()) TwoLayers(*this);
        focusCanvas();
    }

    // Presses the key sequence into the canvas with focus, as a user does; the number of triggers of the
    // action and the ambiguity warnings it caused.
    int press(QAction* a, const QKeySequence& key, QStringList& ambiguous)
    {
        QSignalSpy spy(a, &QAction::triggered);
        TWarnings::lines.clear();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window();
        QTest::keySequence(target, key);
        settle();
        for (const QString& line : TWarnings::lines)
            if (line.contains(QLatin1String("Ambiguous"))) ambiguous << line;
        return int(spy.count());
    }

    QtMessageHandler previous_ = nullptr;
};

// Every key on an action of the window reaches exactly that action from a canvas with focus: no key is
// shared by two actions Qt would have to choose between, and none is swallowed on the way.
TEST_F(ActionCheckKeys, EveryKeyReachesItsActionFromTheCanvas)
{
    std::map<QString, QStringList> byKey;
    for (int i = 0; i < kFormActionCount; ++i) {
        QAction* a = ui()->action(TFormAction(i));
        for (const QKeySequence& k : a->shortcuts())
            byKey[k.toString()] << NameOf(TFormAction(i));
    }
    for (const auto& [key, names] : byKey)
        EXPECT_EQ(names.size(), 1) << key.toStdString() << " is on " << names.join(", ").toStdString();

    // Only the dispatch is under test here: the commands stay off, so that the keys leave no tool, ruler,
    // colour or brush changed for the tests after this one.
    for (int i = 0; i < kFormActionCount; ++i)
        QObject::disconnect(ui()->action(TFormAction(i)), nullptr, &window(), nullptr);
    ready();
    for (int i = 0; i < kFormActionCount; ++i) {
        const TFormAction id = TFormAction(i);
        QAction* a = ui()->action(id);
        // Quitting ends the window: its own test below.
        if (a->shortcut().isEmpty() || id == TFormAction::action_FileExit) continue;
        ready();
        window().updateMenus();
        if (!a->isEnabled() || !a->isVisible()) continue;
        SCOPED_TRACE(NameOf(id).toStdString() + " " + a->shortcut().toString().toStdString());
        QStringList ambiguous;
        EXPECT_EQ(press(a, a->shortcut(), ambiguous), 1) << "the key did not reach its action once";
        EXPECT_TRUE(ambiguous.isEmpty()) << ambiguous.join("; ").toStdString();
        // Dialogs the keys opened were rejected; windows they showed close for the next key.
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && t != &window() && !t->inherits("QMenu") && t->isWindow() &&
                t->windowType() != Qt::ToolTip)
                t->close();
        if (window().isFullScreen()) window().showNormal();
        settle();
    }
}

// The default keys a painter reaches for first, each pressed into a focused canvas in the state it
// needs: the document closes with the platform's close key, the brush opacity steps with F11 and F12,
// the tool keys choose tools, Backspace clears the painted layer, Tab hides the panels.
TEST_F(ActionCheckKeys, DefaultKeysFireTheirActions)
{
    const auto painted = [](CActionCheck& h) {
        h.use(TFormAction::action_ToolBrush);
        h.stroke();
    };
    const struct
    {
        TFormAction action;
        QKeySequence key;
        std::function<void(CActionCheck&)> setup;
    } keys[] = {
        {TFormAction::action_EditUndo, QKeySequence(Qt::CTRL | Qt::Key_Z), painted},
        {TFormAction::action_LayerClear, QKeySequence(Qt::Key_Backspace), painted},
        {TFormAction::action_SelectAll, QKeySequence(Qt::CTRL | Qt::Key_A), nullptr},
        {TFormAction::action_BrushOpacityDown, QKeySequence(Qt::Key_F11), nullptr},
        {TFormAction::action_BrushOpacityUp, QKeySequence(Qt::Key_F12), nullptr},
        {TFormAction::action_ToolEraser, QKeySequence(Qt::Key_E), nullptr},
        {TFormAction::action_ToolHand, QKeySequence(Qt::Key_H), nullptr},
        {TFormAction::action_ToolBrush, QKeySequence(Qt::Key_B), nullptr},
        {TFormAction::action_WindowShowHide, QKeySequence(Qt::Key_Tab), nullptr},
        {TFormAction::action_FileClose, QKeySequence(QKeySequence::Close),
         [](CActionCheck& h) { h.answers().pressButton(QMessageBox::No); }},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(NameOf(k.action).toStdString());
        ready();
        if (k.setup) k.setup(*this);
        focusCanvas();
        QStringList ambiguous;
        EXPECT_EQ(press(ui()->action(k.action), k.key, ambiguous), 1);
        EXPECT_TRUE(ambiguous.isEmpty()) << ambiguous.join("; ").toStdString();
    }
    EXPECT_TRUE(window().Children().empty()) << "the close key left the document open";
}

// Quitting from the keyboard closes the window.
TEST_F(ActionCheckKeys, TheQuitKeyClosesTheWindow)
{
    QAction* exit = ui()->action_FileExit;
    ASSERT_FALSE(exit->shortcut().isEmpty()) << "Exit has no key";
    focusCanvas();
    QStringList ambiguous;
    EXPECT_EQ(press(exit, exit->shortcut(), ambiguous), 1);
    EXPECT_TRUE(ambiguous.isEmpty());
    EXPECT_FALSE(window().isVisible());
}

} // namespace

} // namespace vesk::test
