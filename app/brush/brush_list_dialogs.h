// The small dialogs of the brush list and the size palette: the group name, the two preset choosers and
// the size list editor. Each is made for one use, run modally and deleted by its caller.
#pragma once

#include <QDialog>
#include <QString>

#include <vector>

#include "engine/brush/brush_info.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class WidgetBrushList;

// Asks for a group name; it starts with a number the user can keep.
class DialogBrushFolder : public QDialog
{
    Q_OBJECT

public:
    explicit DialogBrushFolder(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QString folderName() const;
    void setFolderName(const QString& name);
    static QString Str(int id);

    QLineEdit* nameEdit = nullptr;

    // Where the dialog was last, for the rest of the run.
    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// Shared by the two preset choosers: a brush record of the dialog's own, its sample stroke and the
// combo of presets.
class DialogBrushPresetBase : public QDialog
{
    Q_OBJECT

public:
    QSize sizeHint() const override;
    // Adds a copy of the dialog's brush to the list after its active entry and saves the lists.
    void Add();

    vesk::CBrushInfo brush;
    QLabel* preview = nullptr;
    QComboBox* combo = nullptr;

protected:
    explicit DialogBrushPresetBase(QWidget* parent);
    void paintEvent(QPaintEvent*) override {}
    // Loads the brush's textures into the shared store and redraws the sample stroke.
    void Reload();
};

// Chooses one of the built-in presets of the older kinds.
class DialogBrushPreset : public DialogBrushPresetBase
{
    Q_OBJECT

public:
    explicit DialogBrushPreset(QWidget* parent = nullptr);
    void initCombo();

public Q_SLOTS:
    void onComboSelect(int index);
};

// Chooses one of the built-in unified presets; "---" is the unified default pen.
class DialogBrushPreset2 : public DialogBrushPresetBase
{
    Q_OBJECT

public:
    explicit DialogBrushPreset2(QWidget* parent = nullptr);
    void initCombo();

public Q_SLOTS:
    void onComboSelect(int index);
};

// Edits the sizes of the size palette as text, one size per line.
class DialogBrushSize : public QDialog
{
    Q_OBJECT

public:
    explicit DialogBrushSize(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The lines that read as sizes above 0 and at most the largest brush size, in the order typed.
    std::vector<double> GetBrushSize() const;
    static QString Str(int id);

    QTextEdit* text = nullptr;
    QPushButton* initButton = nullptr;

    static int gPosX, gPosY;
    static bool gPosInit;

public Q_SLOTS:
    void onButtonInit(bool);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Write(const std::vector<double>& sizes);
};
