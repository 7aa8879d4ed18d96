// The brush path library: an editor of SVG path text with a live preview of its shape, over a library of
// such paths kept one per file in the brush path folder, shown as a combo box of file names and as a grid
// of thumbnails. "Add to Library" stores the text as a new file under a name the user gives.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class WidgetThumbList;
class WidgetTipView;

class DialogPathEdit : public QDialog
{
    Q_OBJECT

public:
    explicit DialogPathEdit(QWidget* parent = nullptr);
    ~DialogPathEdit() override;

    QSize sizeHint() const override;
    static QString Str(int id);

    // The folder's regular, visible files sorted by name ignoring case, into the combo box after
    // "------".
    void updateThumbCombo();
    // The grid's path texts: an empty one (for "------"), then each listed file's text.
    void updateThumbList();
    // The preview of the editor's text, and the status of its parse.
    void updateTipView();
    // The editor's lines joined with one space each, so that numbers on two lines stay apart.
    QString getPathString() const;
    // A name typed for a new path as the library stores it: separators, ".." and control characters
    // become "_", and so does a leading dot, which would hide the file from the listing.
    static QString LibraryFileName(const QString& typed);

    QComboBox* combo = nullptr;
    WidgetThumbList* list = nullptr;
    QPlainTextEdit* edit = nullptr;
    QLabel* status = nullptr;
    QPushButton* addButton = nullptr;
    WidgetTipView* tipView = nullptr;
    QStringList files;
    int timerId = 0;

    static bool gPosKnown;
    static int gPosX, gPosY;

public Q_SLOTS:
    // Entry index of the combo box (0 "------"), also given by a click on the grid.
    void onCombo(int index);
    void onEdit();
    void onAddLib(bool checked = false);

protected:
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// Asks the file name of a path to add; it starts as the current time in seconds, selected.
class DialogPathEditSave : public QDialog
{
    Q_OBJECT

public:
    explicit DialogPathEditSave(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    static QString Str(int id);

    QLineEdit* name = nullptr;
};
