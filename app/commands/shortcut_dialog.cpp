/*
 * Lets the user view and change keyboard shortcuts, with one dialog listing commands by category
 * and a second one catching the new key press. Both work on the one shared shortcut store, and
 * changes are written there as they are made, not when the list dialog is accepted. An edit copies
 * the chosen pattern into the input dialog, checks each press against reserved and used keys, and
 * stores the accepted result. The table is then rebuilt from the store, so its rows and the
 * store's list for that category keep the same order.
 */
#include "app/commands/shortcut_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStringListModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/commands/main_misc.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/panel_texts.h"
#include "app/widgets/image_widgets.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/dovid.h"

namespace {

// Keys bound by their own name and whether a press's shift flag counts for them.
struct TNamedKey
{
    // Compared with the key code of the press, after a shifted digit has been turned back into its
    // digit.
    int code;
    // The text kept as the pattern's key, so it is also what the store compares and the table
    // shows.
    const char* text;
    // False for signs, because the layout may already need Shift to type them: a "+" typed with
    // Shift is bound as plain "+".
    bool shift;
};

// KeyText and ShiftCounts both search this table and stop at the first match, so one new entry
// gives a key its name and its Shift rule together.
const TNamedKey kNamedKeys[] = {
    {0x2D, "-", false},
    {0x2B, "+", false},
    {0x3D, "=", false},
    {0xC2, "^", false},
    // Keyboards that send the circumflex as its own code give the same key.
    {Qt::Key_AsciiCircum, "^", false},
    {0x5C, "\\", false},
    {0x40, "@", false},
    {0x5B, "[", false},
    {0x3B, ";", false},
    {0x3A, ":", false},
    {0x5D, "]", false},
    {0x2C, ",", false},
    {0x2E, ".", false},
    {0x2F, "/", false},
    {Qt::Key_Backspace, "Backspace", true},
    {Qt::Key_Return, "Return", true},
    {Qt::Key_Insert, "Insert", true},
    {Qt::Key_Delete, "Delete", true},
    {Qt::Key_Up, "Up", true},
    {Qt::Key_Down, "Down", true},
    {Qt::Key_Left, "Left", true},
    {Qt::Key_Right, "Right", true},
};

// The digit key of the main row that a press came from, or 0. With Shift held the layout reports the
// character printed above the digit ("!" over 1 on many layouts, "\"" on others), which the key table
// cannot name; the key itself is told by its keycode, the same on every layout (X11 and Wayland both
// number the row from 10 for 1 to 19 for 0), or by a virtual key that is the digit itself.
int DigitKeyOf(const QKeyEvent* event)
{
    const quint32 scan = event->nativeScanCode();
    // Code 10 gives 0x31, the digit 1, and 12 gives 0x33, the digit 3. Code 19 is handled apart
    // because the 0 key stands after 9 in the row.
    if (scan >= 10 && scan <= 19) return scan == 19 ? 0x30 : int(0x31 + (scan - 10));
    const quint32 virtualKey = event->nativeVirtualKey();
    if (virtualKey >= 0x30 && virtualKey <= 0x39) return int(virtualKey);
    return 0;
}

CKestvormelShortcut& Store()
{
    return Man()->Shortcut();
}

QString BindingText(const CShortcutPattern& p)
{
    // Ctrl and Shift with the key S give "Ctrl+Shift+S", after which the platform's key names are
    // put in. The text is for display; the pattern itself is not changed.
    QString text;
    if (p.ctrl) text += QStringLiteral("Ctrl+");
    if (p.shift) text += QStringLiteral("Shift+");
    if (p.alt) text += QStringLiteral("Alt+");
    text += p.key;
    vesk::ReplaceKeyboardName(text);
    return text;
}

QTableWidgetItem* FixedItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Without this a double click would open the cell for typing, and the typed text would never
    // reach the store.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

DialogShortcut::DialogShortcut(QWidget* parent) : QDialog(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    QStringList labels;
    // The rows must keep the order of CKestvormelShortcut::Categories(), because CategoryWord uses
    // the row number as an index into that list.
    for (const TShortcutNameGroup& g : MainMisc::ShortcutNameGroups())
        labels << RM(g.table(g.id));
    m_model = new QStringListModel(labels, this);
    m_category = new QListView(this);
    m_category->setModel(m_model);
    m_category->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A category has to be current before the first updateTable, which reads the current row to
    // know what to list.
    m_category->setCurrentIndex(m_model->index(0, 0));

    m_table = new QTableWidget(this);
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({Str(7), Str(8)});
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setMouseTracking(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    updateTable();

    m_edit = new QPushButton(Str(4), this);
    m_clear = new QPushButton(Str(5), this);
    m_init = new QPushButton(Str(6), this);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_edit);
    buttons->addWidget(m_clear);
    buttons->addWidget(m_init);
    buttons->addStretch();
    updateButtonState();

    auto* row = new QHBoxLayout;
    row->addWidget(m_category, 1);
    row->addWidget(m_table, 2);
    row->addLayout(buttons, 1);
    m_box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->addLayout(row);
    outer->addWidget(m_box);

    // The signals are connected last, so none of these slots runs while the widgets are still
    // being built and filled.
    connect(m_box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_edit, &QPushButton::clicked, this, &DialogShortcut::onEdit);
    connect(m_clear, &QPushButton::clicked, this, &DialogShortcut::onClear);
    connect(m_init, &QPushButton::clicked, this, &DialogShortcut::onInit);
    connect(m_category, &QListView::clicked, this, &DialogShortcut::onCategory);
    connect(m_table, &QTableWidget::clicked, this, &DialogShortcut::onTable);
    connect(m_table, &QTableWidget::currentCellChanged, this, &DialogShortcut::onCellChanged);
    setWindowTitle(Str(0));
}

QSize DialogShortcut::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(700), vesk::CDovid::MagInt(500));
}

QString DialogShortcut::Str(int id)
{
    return Trans_StrShortcut(id);
}

QString DialogShortcut::RM(const QString& text)
{
    return vesk::VormelQt::removeMenuShortcut(text);
}

QString DialogShortcut::CategoryWord(int row)
{
    const auto& categories = CKestvormelShortcut::Categories();
    // With no current row the index is -1, which gives an empty word instead of an access outside
    // the list.
    if (row < 0 || row >= int(categories.size())) return QString();
    return QString::fromLatin1(categories[size_t(row)].word);
}

void DialogShortcut::GetCurrentList(std::vector<CShortcutPattern>& out) const
{
    // Fetches a fresh copy on each call. Changing an element does nothing to the store until it is
    // handed to Overwrite.
    Store().GetCategory(out, CategoryWord(m_category->currentIndex().row()));
}

void DialogShortcut::updateTable()
{
    // Emptying the table first also drops its current row, so a row number from the former
    // category is not carried over to the new list.
    m_table->setRowCount(0);
    std::vector<CShortcutPattern> list;
    GetCurrentList(list);
    for (const CShortcutPattern& p : list) {
        const int r = m_table->rowCount();
        m_table->insertRow(r);
        m_table->setItem(r, 0, FixedItem(p.name));
        m_table->setItem(r, 1, FixedItem(BindingText(p)));
    }
}

void DialogShortcut::updateButtonState()
{
    if (!m_edit) return; // the first table fill comes before the buttons exist
    // Edit and clear need a row to act on. The button for the defaults works on the store as a
    // whole and stays enabled.
    const bool row = m_table->currentRow() != -1;
    m_edit->setEnabled(row);
    m_clear->setEnabled(row);
}

void DialogShortcut::onCategory(const QModelIndex&)
{
    updateTable();
}

void DialogShortcut::onTable(const QModelIndex&) {}

void DialogShortcut::onCellChanged(int, int, int, int)
{
    updateButtonState();
}

void DialogShortcut::onEdit()
{
    const int r = m_table->currentRow();
    std::vector<CShortcutPattern> list;
    // Read again from the store, in the order updateTable used, so table row r is element r of the
    // list.
    GetCurrentList(list);
    // The category list's current row can move by keyboard without the table being rebuilt.
    if (r >= int(list.size())) return;
    auto* input = new DialogShortcutInput(this);
    // The whole pattern is handed over, not just its keys, because onOverwirte stores edit itself
    // and the store must be able to tell which command it belongs to.
    if (r >= 0) input->edit = list[size_t(r)];
    // Reached by Ok or by onOverwirte. In the second case the store already holds these keys, and
    // the same binding is written once more.
    if (input->exec() == QDialog::Accepted && r >= 0 && !input->edit.key.isEmpty()) {
        CShortcutPattern& p = list[size_t(r)];
        // Only the key and its modifiers are taken over; the rest of the pattern stays as it was
        // read from the store.
        p.key = input->edit.key;
        p.ctrl = input->edit.ctrl;
        p.shift = input->edit.shift;
        p.alt = input->edit.alt;
        Store().Overwrite(&p);
        updateTable();
    }
    // The list dialog is its parent, so without this each edit would leave one more hidden dialog
    // alive until the list is closed.
    delete input;
}

void DialogShortcut::onClear()
{
    const int r = m_table->currentRow();
    if (r < 0) return;
    std::vector<CShortcutPattern> list;
    GetCurrentList(list);
    // The same guard as in onEdit, for a category that has moved on while the table still shows
    // the former one.
    if (r >= int(list.size())) return;
    list[size_t(r)].Unbind();
    Store().Overwrite(&list[size_t(r)]);
    updateTable();
}

void DialogShortcut::onInit()
{
    QMessageBox box(QMessageBox::Question, QString(), Str(10), QMessageBox::Ok | QMessageBox::Cancel, this);
    if (box.exec() != QMessageBox::Ok) return;
    // Not limited to the category on show, hence the question before it.
    Store().SetDefault();
    updateTable();
}

DialogShortcutInput::DialogShortcutInput(QWidget* parent) : QDialog(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_prompt = new QLabel(DialogShortcut::Str(1), this);
    m_picture = new WidgetResource(QStringLiteral(":/images/shortcut_image.png"), this);
    m_key = new QLabel(this);
    m_status = new QLabel(this);
    m_conflict = new QLabel(this);
    m_overwrite = new QPushButton(DialogShortcut::Str(9), this);
    m_overwrite->hide();
    m_box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Ok stays off until keyPressEvent has found a combination that is free to use.
    m_box->button(QDialogButtonBox::Ok)->setEnabled(false);

    QFont font = m_prompt->font();
    font.setWeight(QFont::Bold);
    font.setPointSize(14);
    for (QLabel* label : {m_prompt, m_key, m_status, m_conflict}) {
        label->setAlignment(Qt::AlignCenter);
        label->setFont(font);
    }
    // Every key goes to the dialog: a focused button would take Return or Space for itself.
    m_overwrite->setFocusPolicy(Qt::NoFocus);
    for (QAbstractButton* b : m_box->buttons())
        b->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_prompt);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    layout->addWidget(m_key);
    layout->addWidget(m_status);
    layout->addWidget(m_conflict);
    layout->addWidget(m_overwrite, 0, Qt::AlignHCenter);
    layout->addWidget(m_box);

    connect(m_box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_overwrite, &QPushButton::clicked, this, &DialogShortcutInput::onOverwirte);
    // With its buttons out of the focus chain, the dialog itself must be able to hold the focus to
    // receive the key presses.
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(DialogShortcut::Str(0));
}

QPushButton* DialogShortcutInput::okButton() const
{
    return m_box->button(QDialogButtonBox::Ok);
}

bool DialogShortcutInput::eventFilter(QObject* watched, QEvent* event)
{
    return QDialog::eventFilter(watched, event);
}

QSize DialogShortcutInput::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(400), vesk::CDovid::MagInt(200));
}

QString DialogShortcutInput::KeyText(int key)
{
    // For digits and capital letters Qt's key code is the character code, so 0x41 becomes "A"
    // directly.
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A)) return QString(QChar(key));
    // The function keys are numbered in sequence: Key_F5 lies 4 above Key_F1 and gives "F5".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    for (const TNamedKey& k : kNamedKeys)
        if (k.code == key) return QString::fromLatin1(k.text);
    // An empty text marks a key that cannot be bound, such as a modifier pressed alone;
    // keyPressEvent then leaves Ok off.
    return QString();
}

bool DialogShortcutInput::ShiftCounts(int key)
{
    // The ranges must match those of KeyText. A key named there but not covered here would lose
    // its Shift without notice.
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A)) return true;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return true;
    for (const TNamedKey& k : kNamedKeys)
        if (k.code == key) return k.shift;
    return false;
}

void DialogShortcutInput::keyPressEvent(QKeyEvent* event)
{
    // Never passed on: Return and Escape are keys to bind here, not the dialog's own.
    event->accept();
    // Holding a key down would otherwise clear and check the same combination again and again.
    if (event->isAutoRepeat()) return;

    m_picture->hide();
    // Each press starts from nothing, so neither Ok nor the overwrite button can stay on from an
    // earlier combination and apply to this one.
    edit.Unbind();
    okButton()->setEnabled(false);
    m_overwrite->hide();
    m_status->clear();
    m_conflict->clear();

    const Qt::KeyboardModifiers mods = event->modifiers();
    int code = event->key();
    // Shift and a digit are bound as that: the digit, with Shift counted as for letters.
    if (mods & Qt::ShiftModifier)
        if (const int digit = DigitKeyOf(event)) code = digit;
    edit.key = KeyText(code);
    QString modText;
    if (mods & Qt::ControlModifier) {
        modText += QStringLiteral("Ctrl + ");
        edit.ctrl = 1;
    }
    // Tested with the corrected code, so a shifted digit keeps its Shift while a sign drops it
    // from both the shown text and the pattern.
    if ((mods & Qt::ShiftModifier) && ShiftCounts(code)) {
        modText += QStringLiteral("Shift + ");
        edit.shift = 1;
    }
    if (mods & Qt::AltModifier) {
        modText += QStringLiteral("Alt + ");
        edit.alt = 1;
    }
    // Only the shown text gets the platform's names; edit holds the modifiers as flags and is
    // compared without them.
    vesk::ReplaceKeyboardName(modText);

    CKestvormelShortcut& store = Store();
    CShortcutPattern found;
    // Reserved combinations are refused outright, before the test for duplicates, so no overwrite
    // is offered for them. The key is emptied and only the modifiers stay on show.
    if (!edit.key.isEmpty() && store.IsResearved(edit, found)) {
        edit.key.clear();
        m_key->setText(modText);
        return;
    }
    m_key->setText(modText + edit.key);
    // While only modifiers are held the dialog shows, for example, "Ctrl + " and waits for the key
    // that completes it.
    if (edit.key.isEmpty()) return;

    // Ok stays off for a combination in use. The only way on is the overwrite button, shown with
    // the category and name of the command that would lose it.
    if (store.IsDuplicate(edit, found)) {
        m_status->setText(DialogShortcut::Str(2));
        m_conflict->setText(found.category + QStringLiteral(" -> ") + found.name);
        m_overwrite->show();
        m_overwrite->adjustSize();
        return;
    }
    m_status->setText(QStringLiteral("OK"));
    m_conflict->clear();
    okButton()->setEnabled(true);
}

void DialogShortcutInput::keyReleaseEvent(QKeyEvent* event)
{
    // Accepted like the presses, so that releases are not passed on to the parent either.
    event->accept();
}

void DialogShortcutInput::onOverwirte()
{
    CKestvormelShortcut& store = Store();
    CShortcutPattern found;
    // The owner is looked up again because keyPressEvent kept it only in a local. It gives up the
    // combination before edit takes it, so two commands do not share it.
    if (store.IsDuplicate(edit, found)) store.Delete(found);
    store.Overwrite(&edit);
    // Ends exec() in onEdit as accepted, which makes the table behind show both changes.
    accept();
}
