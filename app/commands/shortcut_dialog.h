// The key-binding editor: DialogShortcut lists the actions of one category with their bindings and edits
// them on the live shortcut store (Man()); DialogShortcutInput captures one key combination and reports a
// clash with another action. Neither saves nor touches the main window's actions: the key-bindings
// command does that when the editor is accepted, and puts the store's backup back when it is cancelled.
//
// Threads: the UI thread.
#pragma once

#include <QDialog>
#include <QModelIndex>
#include <vector>

#include "app/widgets/kestvormel_shortcut.h"

class QDialogButtonBox;
class QLabel;
class QListView;
class QPushButton;
class QStringListModel;
class QTableWidget;
class WidgetResource;

class DialogShortcut : public QDialog
{
    Q_OBJECT
public:
    explicit DialogShortcut(QWidget* parent);

    QSize sizeHint() const override;

    void updateTable();
    void updateButtonState();
    // The records of the category that is current in the category list.
    void GetCurrentList(std::vector<CShortcutPattern>& out) const;
    static QString Str(int id);
    static QString RM(const QString& text);
    // The category word of a row of the category list; empty (every action) outside the twelve rows.
    static QString CategoryWord(int row);

    QListView* categoryList() const { return m_category; }
    QTableWidget* actionTable() const { return m_table; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* initButton() const { return m_init; }
    QDialogButtonBox* buttonBox() const { return m_box; }

public Q_SLOTS:
    void onCategory(const QModelIndex& idx);
    void onTable(const QModelIndex& idx);
    void onCellChanged(int row, int column, int previousRow, int previousColumn);
    void onEdit();
    void onClear();
    void onInit();

private:
    QListView* m_category = nullptr;
    QStringListModel* m_model = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_init = nullptr;
    QDialogButtonBox* m_box = nullptr;
};

class DialogShortcutInput : public QDialog
{
    Q_OBJECT
public:
    explicit DialogShortcutInput(QWidget* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;

    // The key text of a key code, empty for a key that cannot be bound.
    static QString KeyText(int key);
    // Whether the shift flag of a press counts for the key (letters, digits, function, editing and arrow
    // keys; not the punctuation keys, whose shifted form is a key of its own on many layouts).
    static bool ShiftCounts(int key);

    // The record being edited: the caller fills it before the dialog runs and reads its binding after.
    CShortcutPattern edit;

    QLabel* keyLabel() const { return m_key; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* conflictLabel() const { return m_conflict; }
    QPushButton* overwriteButton() const { return m_overwrite; }
    QPushButton* okButton() const;
    WidgetResource* picture() const { return m_picture; }

public Q_SLOTS:
    void onOverwirte();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    WidgetResource* m_picture = nullptr;
    QLabel* m_prompt = nullptr;
    QLabel* m_key = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_conflict = nullptr;
    QPushButton* m_overwrite = nullptr;
    QDialogButtonBox* m_box = nullptr;
};
