// The action check: every action of the main window's form, used as a user uses it. For each row the
// harness makes the document state the row asks for on one real main window, refreshes the menus as the
// program does before it shows one, triggers the action only when the refreshed menu shows it visible and
// enabled, and then compares what the window leaves with what it held before.
//
// A menu group is one top-level menu with its sub-menus. Each group has its own file of rows and its own
// tests, declared with KV_ACTION_GROUP:
//
//     const TActionRow kRows[] = {
//         {A::action_FileNew, nullptr, kEffectDialog | kEffectDocuments, nullptr, "DialogNew"},
//         {A::action_LayerAddARGB, Document, kEffectLayers | kEffectUndo},
//         {A::action_EditUndo, Stroke, kEffectPixels, [](CActionCheck& h) { ... }},
//     };
//     const TInertRow kInert[] = {
//         {A::action_FileStylusAPI, TInert::Hidden, "why the menu never offers it"},
//     };
//     KV_ACTION_GROUP(menu_File, kRows, kInert)
//
// The group's test fails on an action of its menus that is in neither table, on one that is in a table
// twice or in the wrong group's table, on a row whose action the refreshed menu does not offer, on a row
// whose effects do not all show, on a dialog row whose first modal is not the dialog it names or is not kept
// over the main window, on any modal met on the fixture's window (rows, set-ups and whole tests alike) that
// belongs to no window of the program, and on a dialog row that asks for no more than an undo step or a
// redraw and reads back nothing the dialog applied (a row changes its dialog's value from the default,
// presses OK and reads that value back).
//
// Each row is then run once more with its action cut from its code: every connection of the action's
// triggered and toggled signals removed, nothing else changed. That run must fail; a row that still passes
// checks something the action's code does not do (the tick Qt sets by itself, any modal at all, a state
// the set-up left), and the cut test names it. The cut tests (ActionCheckCut, a few rows each) first run
// their rows as they are, noting the actions each uses, and then cut them one by one, on a fresh window
// whenever a row uses an action cut before.
//
// The whole-window checks (every top-level menu has its group, no key shared by two enabled actions, the
// default keys doing what their rows check) live in action_check_test.cpp.
#pragma once

#include <QAbstractSpinBox>
#include <QAction>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPointF>
#include <QRadioButton>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "tests/app/support/ui_harness.h"

class DialogCMS;
class WidgetCanvas;
namespace vesk {
class CDovidEngine;
class CDovidLayer;
} // namespace vesk

namespace vesk::test {

class CActionCheck;

// Makes the state a row needs; it starts on the group's window with no document open. It may queue
// modal answers for the dialogs the action will open (h.modal()).
using TActionSetup = std::function<void(CActionCheck&)>;
// Extra checks after the trigger (EXPECT_...); h.before() is the state just before the trigger.
using TActionVerify = std::function<void(CActionCheck&)>;

// What a row's action must change; every bit of a row must show.
enum TActionEffect : unsigned {
    kEffectNone = 0,
    kEffectDialog = 1u << 0,     // a modal dialog or message box came up (answered as queued, else rejected)
    kEffectWindow = 1u << 1,     // a window, tool window or dock was shown or hidden
    kEffectDocuments = 1u << 2,  // the open documents or the active one changed
    kEffectLayers = 1u << 3,     // the canvas size, the layer count, the active layer or a layer's properties
    kEffectPixels = 1u << 4,     // the content of some layer's pixels
    kEffectSelection = 1u << 5,  // the selection
    kEffectUndo = 1u << 6,       // the undo history
    kEffectCanvasView = 1u << 7, // what the canvas widget shows
    kEffectTick = 1u << 8,       // the action's tick as the refreshed menu shows it
    kEffectSetting = 1u << 9,    // a value of the main settings
    kEffectUrl = 1u << 10,       // a URL handed to the desktop
    kEffectStatus = 1u << 11,    // the status bar's message
    kEffectFile = 1u << 12,      // a file written into h.folder()
};

struct TActionRow
{
    TFormAction action;
    TActionSetup setup; // null: the window with no document
    unsigned effects = kEffectNone;
    TActionVerify verify = nullptr;
    // With kEffectDialog: the class, the window title or the start of the text of the first modal the
    // action brings up.
    const char* dialog = nullptr;
    // A dialog row that checks nothing past its dialog, an undo step or a redraw says why it reads nothing
    // back: the dialog only informs, or what it applies cannot be had in a test (a web store, the desktop's
    // own dialog).
    const char* why = nullptr;
};

// Why an action is offered no row of effects: its rule keeps it hidden, keeps it disabled, or gives it
// no effect (it is triggered and must change nothing).
enum class TInert { Hidden, Disabled, Empty };

struct TInertRow
{
    TFormAction action;
    TInert kind;
    const char* why = nullptr;    // the rule of the program that keeps the action so, in words
    TActionSetup setup = nullptr; // null: a document with two layers and a selection
};

// What the window holds, compared before and after a trigger.
struct TActionSnapshot
{
    int documents = 0;
    const void* activeCanvas = nullptr;
    QByteArray layers;    // size, count, active index and every layer's properties
    QByteArray pixels;    // a digest of every layer's pixels
    QByteArray selection; // index, type, outline and content of the current selection
    QByteArray undo;      // count, head, undone and serial of the active history
    QByteArray view;      // a digest of the canvas widget's rendering
    bool checked = false; // read after the menus were refreshed
    std::map<QString, QString> settings;
    int urls = 0;
    int modals = 0;
    QByteArray windows; // every visible top-level widget and dock
    QString status;
    QByteArray files; // the names and sizes of the files under folder()
};

class CActionCheck : public UiTest
{
public:
    CActionCheck();
    ~CActionCheck() override;

    MainWindow& window() { return *w_; }
    MainWindowForm* ui() const { return w_->form(); }
    CModalAnswerer& answers() { return modal; }
    // A private folder for files the rows read and write; emptied between rows.
    QString folder() const;

    // Document states. Each returns the active canvas (or null after a failure it reports).
    WidgetCanvas* open(int width = 128, int height = 96);
    WidgetCanvas* canvas() const;
    vesk::CDovidEngine* engine() const;
    // A second colour layer above the first, active.
    void addLayer();
    // An opaque stroke across the active layer, drawn with the pen through mouse events on the canvas.
    void stroke();
    void stroke(QPointF fromImage, QPointF toImage);
    // The same lines dragged with whatever tool is chosen, with no check of what they leave.
    void drag();
    void drag(QPointF fromImage, QPointF toImage);
    // A rectangular selection, dragged over the canvas with the rectangle tool chosen in the Tool menu; the
    // pen is chosen again when it was the tool before.
    void selectRect(int x, int y, int width, int height);
    // Focus on the canvas widget, as after a click into it.
    void focusCanvas();
    // Clicks the layer's row in the layer dock, with Command held when adding, as the user picks layers.
    void clickLayer(int index, bool adding = false);
    // Runs posted events and waits for the canvases' input threads, without fixed sleeps.
    void settle();
    // Emits aboutToShow of the action's menus, top-level first, as the program does before it shows them.
    void refreshMenusOf(TFormAction action);
    // Whether the refreshed menus show the action visible and enabled, its sub-menus included.
    bool offered(TFormAction action);
    // Uses an action as the user does (refreshed, offered, triggered, settled), for setups; a failure when
    // the menu does not offer it.
    void use(TFormAction action);

    TActionSnapshot snapshot(TFormAction action);
    const TActionSnapshot& before() const { return before_; }
    // The effect bits that differ between two snapshots.
    static unsigned differences(const TActionSnapshot& a, const TActionSnapshot& b);
    static QString effectNames(unsigned effects);

    // Closes every document (their changes dropped) and every window the last row left open.
    void reset();

    // The group's test: the coverage of the group's actions by its two tables, then every row.
    void runGroup(TFormMenu top, std::span<const TActionRow> rows, std::span<const TInertRow> inert);
    // The cut test of a run of rows: each row as it is, noting the actions it uses, then each row with its
    // action cut from its code, which must fail.
    void runCuts(std::span<const TActionRow> rows);

    // One row: its set-up, then fire (by default the action's trigger), then the row's checks. False when
    // the set-up did not reach a state in which the menu offers the action.
    bool runRow(const TActionRow& row, const std::function<void()>& fire = nullptr);

private:
    void runInert(const TInertRow& row);
    bool prepare(const TActionRow& row, const char* who);
    void check(const TActionRow& row);
    // Every modal seen since the last call belongs to a window of the program; who names the row.
    void checkOwners(const std::string& who);
    // A new main window in place of this one, for a row that needs actions an earlier cut removed.
    void renewWindow();

    std::unique_ptr<MainWindow> w_;
    QTemporaryDir folder_;
    TActionSnapshot before_;
    QList<QWidget*> baseWindows_;
    // The modals seen so far whose window was checked (checkOwners).
    size_t ownersChecked_ = 0;
};

// The texts of the message boxes answered so far, in the order they showed.
inline std::vector<std::string> Messages(CActionCheck& h)
{
    std::vector<std::string> texts;
    for (const TModalSeen& seen : h.answers().seen())
        if (seen.className == QLatin1String("QMessageBox")) texts.push_back(seen.text.toStdString());
    return texts;
}

// The top-level menus that have a group test in this program and their rows; filled as the test files load.
bool RegisterActionGroup(TFormMenu top, std::span<const TActionRow> rows);
const std::vector<TFormMenu>& RegisteredActionGroups();
// A run of a group's rows that one cut test takes.
struct TCutShard
{
    TFormMenu top;
    std::span<const TActionRow> rows;
    int index;
};
std::vector<TCutShard> CutShards();
void PrintTo(const TCutShard& shard, std::ostream* out);
// The row of an action in the registered tables, or null.
const TActionRow* RegisteredRow(TFormAction action);
// The top-level menu under which the form lists an action.
TFormMenu GroupOf(TFormAction action);

// Common setups.
void NoDocument(CActionCheck& h);
void Document(CActionCheck& h);
void TwoLayers(CActionCheck& h);
void Selection(CActionCheck& h);
void Stroked(CActionCheck& h);
// A stroke with a rectangular selection over part of it.
void PaintedSelection(CActionCheck& h);
// The drawing colour typed into the colour dock's R, G and B fields.
void TypeColour(int red, int green, int blue);
// A painted document given an RGB and a CMYK profile in View > Color Management Settings, so that colour
// management and its soft proof are offered; management itself still off.
void Managed(CActionCheck& h);
// Picks the first installed RGB and CMYK profiles in the colour-management dialog's lists.
void ChooseProfiles(DialogCMS* d);
// The state, with OK pressed in the dialog the action brings up (its own defaults kept).
TActionSetup Accepting(TActionSetup state);
// A document on which the actions were used, in order (a tool, a ruler kind, a new layer …).
TActionSetup DocumentAfter(std::initializer_list<TFormAction> actions);

// The rows of a numbered run of actions (the recent files, the stored rulers): row(action, i) for the
// count actions that follow first in the form's order.
std::vector<TActionRow> Numbered(TFormAction first, int count,
                                 const std::function<TActionRow(TFormAction, int)>& row);
// A switch of the program: the trigger flips what state reads and the refreshed tick shows it; a second
// trigger flips it back. The row's effects are the tick's and more's; also runs after the first flip.
TActionRow Toggles(TFormAction action, TActionSetup setup, std::function<bool(CActionCheck&)> state,
                   unsigned more = kEffectNone, TActionVerify also = nullptr);

// One table from runs of rows.
std::vector<TActionRow> Rows(std::initializer_list<std::vector<TActionRow>> parts);

// Types into a line edit as a user does: everything in it selected, then the keys.
void Type(QLineEdit* edit, const QString& text);
// The same into a spin box.
void Type(QAbstractSpinBox* spin, const QString& text);
// Types into an editable combo box of the window the desktop made active and leaves it with Tab; the text
// the box shows afterwards (what inline completion, where it is on, made of the keys).
QString TypeAndLeave(QComboBox* box, const QString& keys);
// Clicks a check box on its box, where the user clicks it (the middle of a wide one hits nothing).
void ClickBox(QCheckBox* box);
void ClickBox(QRadioButton* radio);
// Clicks the dialog's OK button (of its button box, else its default button), as the user closes it.
void PressOk(QWidget* dialog);

// Queues the answer for the next modal widget, which must be a T: fn sets its controls as a user does and
// accepts or rejects it.
template <class T> void AnswerWith(CActionCheck& h, std::function<void(T*)> fn)
{
    h.answers().answer([fn](QWidget* w) {
        T* d = dynamic_cast<T*>(w);
        ASSERT_NE(d, nullptr) << "another dialog came up: " << w->metaObject()->className();
        fn(d);
    });
}

} // namespace vesk::test

#define KV_ACTION_GROUP(Menu, rows, inert)                                                                   \
    static const bool kv_action_group_##Menu = ::vesk::test::RegisterActionGroup(TFormMenu::Menu, rows);     \
    TEST_F(ActionCheck, Menu)                                                                                \
    {                                                                                                        \
        runGroup(TFormMenu::Menu, rows, inert);                                                              \
    }

using ActionCheck = vesk::test::CActionCheck;
