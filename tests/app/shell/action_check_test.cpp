#include "tests/app/shell/action_check.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest-spi.h>

#include <algorithm>
#include <optional>
#include <set>

#include "app/canvas/widget_canvas.h"
#include "app/canvas/widget_canvas_host.h"
#include "app/colour/colour_code.h"
#include "app/docks/colour_dock.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/document/dialog_new.h"
#include "app/document/new_standard.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/settings/dialog_cms.h"
#include "app/shell/document_area.h"
#include "app/shell/status_line.h"
#include "app/tools/transform_panels.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/layer/layer.h"
#include "engine/stroke/ruler.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "platform/keystate/keystate.h"
#include "tests/app/shell/layer_rows.h"

namespace vesk::test {

namespace {

std::vector<TFormMenu>& Groups()
{
    static std::vector<TFormMenu> groups;
    return groups;
}

std::map<int, const TActionRow*>& RowsByAction()
{
    static std::map<int, const TActionRow*> rows;
    return rows;
}

std::vector<std::pair<TFormMenu, std::span<const TActionRow>>>& GroupRows()
{
    static std::vector<std::pair<TFormMenu, std::span<const TActionRow>>> rows;
    return rows;
}

// Rows per cut test: each cut may need a fresh window, which takes most of a cut test's time.
constexpr size_t kRowsPerCutShard = 6;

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

// Every pixel of a tiled image, row by row, so that equal pictures digest alike whatever their tiles.
template <class TImage> void Digest(QCryptographicHash& hash, const TImage& image)
{
    QByteArray row;
    Put(row, image.width);
    Put(row, image.height);
    hash.addData(row);
    for (int y = 0; y < image.height; ++y) {
        row.clear();
        for (int x = 0; x < image.width; ++x)
            Put(row, image.PixelGet(x, y));
        hash.addData(row);
    }
}

} // namespace

bool RegisterActionGroup(TFormMenu top, std::span<const TActionRow> rows)
{
    Groups().push_back(top);
    GroupRows().emplace_back(top, rows);
    for (const TActionRow& row : rows)
        RowsByAction().emplace(int(row.action), &row);
    return true;
}

void PrintTo(const TCutShard& shard, std::ostream* out)
{
    *out << MainWindowForm::menuTable()[int(shard.top)].name << " rows " << shard.index * kRowsPerCutShard
         << "-" << shard.index * kRowsPerCutShard + shard.rows.size() - 1;
}

std::vector<TCutShard> CutShards()
{
    std::vector<TCutShard> out;
    for (const auto& [top, rows] : GroupRows())
        for (size_t at = 0, i = 0; at < rows.size(); at += kRowsPerCutShard, ++i)
            out.push_back({top, rows.subspan(at, std::min(kRowsPerCutShard, rows.size() - at)), int(i)});
    return out;
}

const TActionRow* RegisteredRow(TFormAction action)
{
    const auto it = RowsByAction().find(int(action));
    return it == RowsByAction().end() ? nullptr : it->second;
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
void TypeColour(int red, int green, int blue)
{
    WidgetColorInfo* info = Man()->Color()->info;
    ASSERT_NE(info, nullptr);
    Type(info->code->editRed, QString::number(red));
    Type(info->code->editGreen, QString::number(green));
    Type(info->code->editBlue, QString::number(blue));
    const TBpp32 c = AM()->Control()->Color();
    ASSERT_EQ(c.Word() & 0xFFFFFFu, uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue))
        << "the colour dock's fields did not set the drawing colour";
}
void ChooseProfiles(DialogCMS* d)
{
    ASSERT_NE(d, nullptr);
    // The lists hold "[ select ]", "-----" and then the installed profiles; the arrow key that reaches the
    // first installed one loads it, as the user's choice does.
    for (QComboBox* combo : {d->comboRGB, d->comboCMYK}) {
        ASSERT_GT(combo->count(), 2) << "no installed profile of this kind (./dev installs colord-data and "
                                        "libgs-common)";
        combo->setFocus();
        while (combo->currentIndex() < 2)
            QTest::keyClick(combo, Qt::Key_Down);
    }
}
void Managed(CActionCheck& h)
{
    Stroked(h);
    AnswerWith<DialogCMS>(h, [](DialogCMS* d) {
        ChooseProfiles(d);
        PressOk(d);
    });
    h.use(TFormAction::action_ViewCMSSettings);
    CDovidEngineCMS* cms = h.engine()->CMS();
    ASSERT_NE(cms, nullptr);
    ASSERT_TRUE(cms->HasProfileRGB() && cms->HasProfileCMYK()) << "the dialog's OK kept no profiles";
    ASSERT_TRUE(cms->CanTransformDisp()) << "no display transform";
}
TActionSetup Accepting(TActionSetup state)
{
    return [state](CActionCheck& h) {
        if (state) state(h);
        h.answers().accept();
    };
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

TActionRow Toggles(TFormAction action, TActionSetup setup, std::function<bool(CActionCheck&)> state,
                   unsigned more, TActionVerify also)
{
    // What state read when the set-up ended; rows run one at a time.
    static bool before = false;
    return {action,
            [setup, state](CActionCheck& h) {
                if (setup) setup(h);
                h.settle();
                before = state(h);
            },
            kEffectTick | more,
            [action, state, also](CActionCheck& h) {
                QAction* a = h.ui()->action(action);
                EXPECT_NE(state(h), before) << "the switch did not flip";
                h.refreshMenusOf(action);
                EXPECT_EQ(a->isChecked(), state(h)) << "the refreshed tick does not show the switch";
                if (also) also(h);
                h.use(action);
                EXPECT_EQ(state(h), before) << "the second trigger did not put the switch back";
                h.refreshMenusOf(action);
                EXPECT_EQ(a->isChecked(), state(h)) << "the refreshed tick does not show the switch";
            }};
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

void Type(QAbstractSpinBox* spin, const QString& text)
{
    ASSERT_NE(spin, nullptr);
    ASSERT_TRUE(spin->isEnabled());
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, text);
}

QString TypeAndLeave(QComboBox* box, const QString& keys)
{
    EXPECT_NE(box, nullptr);
    if (!box) return QString();
    // The offscreen platform activates no window by itself, and a line edit that never gained the focus
    // offers no completion.
    QWidget* window = box->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    Type(box->lineEdit(), keys);
    EXPECT_TRUE(box->lineEdit()->hasFocus());
    QTest::keyClick(box->lineEdit(), Qt::Key_Tab);
    return box->currentText();
}

void ClickBox(QCheckBox* box)
{
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible() && box->isEnabled()) << "the box cannot be clicked";
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect hit = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, hit.center());
}

void ClickBox(QRadioButton* radio)
{
    ASSERT_NE(radio, nullptr);
    ASSERT_TRUE(radio->isVisible() && radio->isEnabled()) << "the button cannot be clicked";
    QStyleOptionButton option;
    option.initFrom(radio);
    const QRect hit = radio->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, radio);
    QTest::mouseClick(radio, Qt::LeftButton, {}, hit.center());
}

void PressOk(QWidget* dialog)
{
    ASSERT_NE(dialog, nullptr);
    QAbstractButton* ok = nullptr;
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        if (!ok) ok = box->button(QDialogButtonBox::Ok);
    if (!ok)
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (!ok && b->isDefault()) ok = b;
    ASSERT_NE(ok, nullptr) << dialog->metaObject()->className() << " has no OK button";
    ASSERT_TRUE(ok->isVisible() && ok->isEnabled()) << "the OK button cannot be pressed";
    QTest::mouseClick(ok, Qt::LeftButton);
}

CActionCheck::CActionCheck()
{
    // The template store's web view runs as root in CI, where the web engine's sandbox cannot start.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    renewWindow();
}

void CActionCheck::renewWindow()
{
    if (w_) {
        reset();
        w_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    w_ = std::make_unique<MainWindow>();
    w_->resize(1100, 760);
    w_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w_.get()));
    settle();
    baseWindows_.clear();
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
    // File > New, its standard tab given the size in pixels at 72 dpi and one 8-bit colour layer. A closed
    // combo box takes Home as the user's pick of its first entry.
    const auto first = [](QComboBox* combo) {
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
    };
    AnswerWith<DialogNew>(*this, [width, height, first](DialogNew* d) {
        QTabBar* tabs = d->tabs->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier,
                          tabs->tabRect(DialogNew::TabStandard).center());
        WidgetNewStandard* s = d->standard;
        EXPECT_EQ(d->tabs->currentIndex(), int(DialogNew::TabStandard));
        first(s->widthUnitCombo);
        first(s->heightUnitCombo);
        Type(s->dpiCombo->lineEdit(), QStringLiteral("72"));
        Type(s->widthEdit, QString::number(width));
        Type(s->heightEdit, QString::number(height));
        first(s->layerCombo);
        first(s->depthCombo);
        PressOk(d);
    });
    const WidgetCanvas* was = canvas();
    const size_t seen = modal.seen().size();
    use(TFormAction::action_FileNew);
    modal.forgetSeenAfter(seen);
    WidgetCanvas* c = canvas();
    EXPECT_TRUE(c && c != was) << "File > New made no canvas";
    if (!c || c == was) return nullptr;
    CDovidEngine* e = engine();
    EXPECT_TRUE(e->Width() == width && e->Height() == height && e->Dpi() == 72 &&
                e->LayerAt(0)->Type() == kLayer32Bpp)
        << "File > New made a " << e->Width() << "x" << e->Height() << " canvas at " << e->Dpi() << " dpi";
    return c;
}

WidgetCanvas* CActionCheck::canvas() const
{
    return w_->AC();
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
    use(TFormAction::action_LayerAddARGB);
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
    if (w_->currentToolIndex() != 0) use(TFormAction::action_ToolBrush);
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
    const bool pen = w_->currentToolIndex() == 0;
    use(TFormAction::action_ToolSelect);
    drag(QPointF(x, y), QPointF(x + width, y + height));
    EXPECT_TRUE(e->CurrentSelect() && e->CurrentSelect()->HasContent())
        << "the drag of the rectangle tool selected nothing";
    // Back to the pen, so that keys and drags of the rows after the set-up paint as they would have.
    if (pen) use(TFormAction::action_ToolBrush);
}

void CActionCheck::focusCanvas()
{
    w_->activateWindow();
    QApplication::setActiveWindow(w_.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(w_.get()));
    if (WidgetCanvas* c = canvas()) {
        c->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([c] { return c->hasFocus(); }, 60000)) << "the canvas takes no focus";
    }
}

void CActionCheck::clickLayer(int index, bool adding)
{
    WidgetCanvas* c = canvas();
    WidgetLayer* dock = Man()->Layer();
    ASSERT_TRUE(c && dock);
    ASSERT_TRUE(dock->isVisible()) << "the layer dock is not shown";
    WidgetLayerList* list = dock->list;
    TLayerRow row;
    ASSERT_TRUE(LayerRow(list, c->Canvas()->View(), index, row)) << "layer " << index << " has no row";
    // A row's name lies right of its eye and thumbnail.
    const QPoint p(row.indent + 130, row.top - list->barV->value() + row.height / 2);
    ASSERT_TRUE(list->rect().contains(p)) << "layer " << index << "'s row is scrolled out of the list";
    std::optional<kv::CFakeKeyState> command;
    if (adding) command.emplace(kv::ModifierBitControl);
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, p);
    settle();
}

void CActionCheck::settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
        for (WidgetCanvas* c : w_->Children())
            if (c->Thread()) {
                EXPECT_TRUE(QTest::qWaitFor([c] { return !NCanvasThreadProcessing(c->Thread()); }, 60000))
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
    const std::vector<WidgetCanvas*> children = w_->Children();
    s.documents = int(children.size());
    WidgetCanvas* c = canvas();
    s.activeCanvas = c;
    if (CDovidEngine* e = engine()) {
        QCryptographicHash pixels(QCryptographicHash::Sha1);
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
            Digest(pixels, l->Img32());
            Digest(pixels, l->Img16());
            Digest(pixels, l->Img8());
            Digest(pixels, l->Img1());
        }
        s.pixels = pixels.result();
        if (CDovidSelect* sel = e->CurrentSelect()) {
            Put(s.selection, e->CurrentSelectIndex());
            Put(s.selection, int(sel->type));
            Put(s.selection, sel->ants.Enabled());
            QCryptographicHash mask(QCryptographicHash::Sha1);
            Digest(mask, sel->img);
            s.selection.append(mask.result());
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
    // The tick as the program sets it: trigger() flips a checkable action's tick before any code runs.
    refreshMenusOf(action);
    s.checked = ui()->action(action)->isChecked();
    if (QSettings* st = w_->settings())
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
    for (QDockWidget* d : w_->findChildren<QDockWidget*>()) {
        s.windows.append(d->objectName().toUtf8());
        Put(s.windows, d->isVisible());
        Put(s.windows, d->isFloating());
        Put(s.windows, int(d->features()));
    }
    for (QToolBar* t : w_->findChildren<QToolBar*>()) {
        s.windows.append(t->objectName().toUtf8());
        Put(s.windows, t->isVisible());
    }
    Put(s.windows, w_->statusBar()->isVisible());
    Put(s.windows, w_->menuBar()->isVisible());
    for (QWidget* strip : w_->Central()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        s.windows.append(strip->metaObject()->className());
        Put(s.windows, strip->isVisible());
    }
    s.status = w_->statusBar()->currentMessage() + QLatin1Char('\n') + NStatusTextShown(w_->statusBar());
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
    if (WidgetCentral* central = w_->Central()) {
        if (central->transform && !central->transform->isHidden())
            QTest::mouseClick(central->transform->cancelButton, Qt::LeftButton);
        if (central->transformMesh && !central->transformMesh->isHidden())
            QTest::mouseClick(central->transformMesh->cancelButton, Qt::LeftButton);
        settle();
    }
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible() && t != w_.get() && !baseWindows_.contains(t) && !t->inherits("QMenu")) t->close();
    modal.clearAnswers();
    for (WidgetCanvas* c : w_->Children())
        if (c->IsEdited()) modal.pressButton(QMessageBox::No);
    if (QMdiArea* area = w_->Central() ? w_->Central()->mdiArea : nullptr) area->closeAllSubWindows();
    settle();
    EXPECT_TRUE(w_->Children().empty()) << "a document would not close";
    modal.clearAnswers();
    QDir(folder()).removeRecursively();
    QDir().mkpath(folder());
    urls.clear();
    checkOwners("");
    modal.clearSeen();
    ownersChecked_ = 0;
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

bool CActionCheck::prepare(const TActionRow& row, const char* who)
{
    const std::string name = NameOf(row.action).toStdString();
    // A row that closed the program (a new language takes effect at the next start) leaves a window whose
    // close sequence ran: its settings are gone and its menus make no documents. The next row gets the
    // window of a new start, in the English the rows read.
    if (AQ()->closing) {
        {
            std::unique_ptr<QSettings> language(NewSettings(w_->paths().fileLanguage));
            language->setValue(QStringLiteral("language/index"), 1);
        }
        renewWindow();
        AQ()->closing = false;
    }
    reset();
    const auto fatal = [] {
        const ::testing::TestResult* result =
            ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int n = 0;
        for (int i = 0; i < result->total_part_count(); ++i)
            n += result->GetTestPartResult(i).fatally_failed();
        return n;
    };
    const int fatalBefore = fatal();
    if (row.setup) row.setup(*this);
    settle();
    // A set-up stopped by a failed assertion leaves the state unmade and may leave answers queued for
    // dialogs that never came: the row's own dialog would take them (a file that is not there, and the
    // dialog's own message about it that nobody answers).
    if (fatal() != fatalBefore) {
        ADD_FAILURE() << name << ": its set-up failed" << who;
        return false;
    }
    if (!offered(row.action)) {
        ADD_FAILURE() << name << " is not offered in its row's state" << who;
        return false;
    }
    before_ = snapshot(row.action);
    return true;
}

void CActionCheck::check(const TActionRow& row)
{
    const std::string name = NameOf(row.action).toStdString();
    const unsigned seen = differences(before_, snapshot(row.action));
    if (row.effects == kEffectNone && !row.verify) ADD_FAILURE() << name << ": a row with nothing to check";
    const unsigned missing = row.effects & ~seen;
    EXPECT_EQ(missing, 0u) << name << " did not change the " << effectNames(missing).toStdString()
                           << "; it changed " << effectNames(seen).toStdString();
    // An undo step and a redraw follow the OK whatever value the dialog handed over (the step is even
    // pushed before the value is read): a dialog row that asks for nothing more must read its value back.
    if ((row.effects & kEffectDialog) &&
        (row.effects & ~(kEffectDialog | kEffectUndo | kEffectCanvasView)) == 0 && !row.verify && !row.why)
        ADD_FAILURE() << name << ": a dialog row that checks nothing of what the dialog applies past an undo "
                      << "step or a redraw, and says not why";
    if (row.effects & kEffectDialog) {
        if (!row.dialog) {
            ADD_FAILURE() << name << ": a dialog row that names no dialog"
                          << (modal.seen().size() > size_t(before_.modals)
                                  ? " (" + modal.seen()[size_t(before_.modals)].className.toStdString() +
                                        " \"" + modal.seen()[size_t(before_.modals)].title.toStdString() +
                                        "\")"
                                  : std::string());
        } else if (modal.seen().size() > size_t(before_.modals)) {
            const TModalSeen& first = modal.seen()[size_t(before_.modals)];
            const QString expected = QString::fromUtf8(row.dialog);
            EXPECT_TRUE(first.className == expected || first.title == expected ||
                        (!first.text.isEmpty() && first.text.startsWith(expected)))
                << name << " brought up " << first.className.toStdString() << " \""
                << first.title.toStdString() << "\" " << first.text.toStdString() << " instead of "
                << row.dialog;
            // A menu command's dialog belongs to the main window: the window system keeps it above the
            // window it blocks, instead of stacking it where it likes.
            EXPECT_TRUE(first.over && first.over == w_->windowHandle())
                << name << ": " << first.className.toStdString() << " is not kept over the main window ("
                << (first.over ? "over " + first.overClass.toStdString() : std::string("over none")) << ")";
            EXPECT_LE(TitleBarWidth(first.title), first.width)
                << name << ": " << first.className.toStdString() << " is too narrow for its title \""
                << first.title.toStdString() << "\"";
        }
    }
    if (row.verify) row.verify(*this);
    checkOwners(name);
    EXPECT_EQ(modal.pending(), 0) << name << ": a dialog the row answers did not come";
    modal.clearAnswers();
}

void CActionCheck::checkOwners(const std::string& who)
{
    // Every modal met, a set-up's and a check's among them and those opened from another dialog, belongs
    // to a window of the program: one made without a parent may open under the window it blocks, which
    // then looks dead. (That window may be gone by now; its class was noted when the dialog came up.)
    const std::vector<TModalSeen>& seen = modal.seen();
    for (size_t i = std::min(ownersChecked_, seen.size()); i < seen.size(); ++i)
        EXPECT_FALSE(seen[i].overClass.isEmpty())
            << who << (who.empty() ? "" : ": ") << seen[i].className.toStdString() << " \""
            << seen[i].title.toStdString() << "\" belongs to no window of the program";
    ownersChecked_ = seen.size();
}

bool CActionCheck::runRow(const TActionRow& row, const std::function<void()>& fire)
{
    SCOPED_TRACE(NameOf(row.action).toStdString());
    if (!prepare(row, "")) return false;
    if (fire)
        fire();
    else
        ui()->action(row.action)->trigger();
    settle();
    check(row);
    return true;
}

void CActionCheck::runCuts(std::span<const TActionRow> rows)
{
    // Each row as it is, noting the actions triggered while it runs: its set-up's, its own, its verify's and
    // those the program triggers on the way. (The program's code hangs on triggered only; the ticks the menu
    // refreshes set on toggled reach nothing but the recorder.)
    std::vector<std::set<int>> uses(rows.size());
    {
        QObject recorder;
        std::set<int>* now = nullptr;
        for (int i = 0; i < kFormActionCount; ++i)
            QObject::connect(ui()->action(TFormAction(i)), &QAction::triggered, &recorder, [&now, i] {
                if (now) now->insert(i);
            });
        for (size_t r = 0; r < rows.size(); ++r) {
            now = &uses[r];
            runRow(rows[r]);
        }
        now = nullptr;
    }
    // Then each row with its action cut, on a fresh window whenever the row uses an action cut before. The
    // actions that other rows use are cut last, so that fewer windows are made.
    std::vector<size_t> order(rows.size());
    std::vector<int> usedBy(rows.size(), 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        order[r] = r;
        for (size_t o = 0; o < rows.size(); ++o)
            if (o != r && uses[o].count(int(rows[r].action))) ++usedBy[r];
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return usedBy[a] < usedBy[b]; });
    std::set<int> cut;
    for (size_t r : order) {
        const TActionRow& row = rows[r];
        const std::string name = NameOf(row.action).toStdString();
        SCOPED_TRACE(name + " cut from its code");
        if (std::any_of(uses[r].begin(), uses[r].end(), [&](int a) { return cut.count(a) > 0; })) {
            renewWindow();
            cut.clear();
        }
        if (!prepare(row, " (before its cut)")) continue;
        QAction* a = ui()->action(row.action);
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        QObject::disconnect(a, &QAction::toggled, nullptr, nullptr);
        cut.insert(int(row.action));
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            a->trigger();
            settle();
            check(row);
        }
        if (failures.size() == 0)
            ADD_FAILURE() << name << " passes its row with the action cut from its code: the row checks "
                          << "something the action's code does not do";
    }
    // The tests after this one, and the fixture's own tidying, get a whole window.
    if (!cut.empty()) renewWindow();
}

void CActionCheck::runInert(const TInertRow& row)
{
    const std::string name = NameOf(row.action).toStdString();
    SCOPED_TRACE(name);
    if (!row.why || !*row.why) ADD_FAILURE() << name << ": an inert row that gives no reason";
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
    // colour or brush changed for the tests after this one. The document is made while they still work.
    ready();
    for (int i = 0; i < kFormActionCount; ++i)
        QObject::disconnect(ui()->action(TFormAction(i)), nullptr, &window(), nullptr);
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

// The default keys a painter reaches for first, each pressed into a focused canvas in the state its menu
// row makes, and checked as that row checks its menu item: the document closes with the platform's close
// key, the brush opacity steps with F11 and F12, the tool keys choose tools, Backspace clears the painted
// layer, Tab hides the panels.
TEST_F(ActionCheckKeys, DefaultKeysFireTheirActions)
{
    const struct
    {
        TFormAction action;
        QKeySequence key;
    } keys[] = {
        {TFormAction::action_EditUndo, QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {TFormAction::action_LayerClear, QKeySequence(Qt::Key_Backspace)},
        {TFormAction::action_SelectAll, QKeySequence(Qt::CTRL | Qt::Key_A)},
        {TFormAction::action_BrushOpacityDown, QKeySequence(Qt::Key_F11)},
        {TFormAction::action_BrushOpacityUp, QKeySequence(Qt::Key_F12)},
        {TFormAction::action_ToolEraser, QKeySequence(Qt::Key_E)},
        {TFormAction::action_ToolHand, QKeySequence(Qt::Key_H)},
        {TFormAction::action_ToolBrush, QKeySequence(Qt::Key_B)},
        {TFormAction::action_WindowShowHide, QKeySequence(Qt::Key_Tab)},
        {TFormAction::action_FileClose, QKeySequence(QKeySequence::Close)},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(NameOf(k.action).toStdString() + " " + k.key.toString().toStdString());
        const TActionRow* row = RegisteredRow(k.action);
        ASSERT_NE(row, nullptr) << "the action has no menu row";
        int fired = 0;
        QStringList ambiguous;
        EXPECT_TRUE(runRow(*row, [&] {
            focusCanvas();
            fired = press(ui()->action(k.action), k.key, ambiguous);
        }));
        EXPECT_EQ(fired, 1) << "the key did not reach its action once";
        EXPECT_TRUE(ambiguous.isEmpty()) << ambiguous.join("; ").toStdString();
    }
}

// Every row of every group, in runs of a few, fails when its action is cut from its code.
class ActionCheckCut : public CActionCheck, public ::testing::WithParamInterface<TCutShard>
{
};

TEST_P(ActionCheckCut, RowsFailWithTheirActionCut)
{
    runCuts(GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Rows, ActionCheckCut, ::testing::ValuesIn(CutShards()),
                         [](const ::testing::TestParamInfo<TCutShard>& info) {
                             return std::string(MainWindowForm::menuTable()[int(info.param.top)].name) + "_" +
                                    std::to_string(info.param.index);
                         });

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
