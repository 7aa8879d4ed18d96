// The small dialogs of the brush list: the group name and the two preset choosers.
#pragma once

#include <QDialog>
#include <QString>

class WidgetBrushList;

// Asks for a group name.
class DialogBrushFolder : public QDialog
{
    Q_OBJECT

public:
    explicit DialogBrushFolder(QWidget* parent = nullptr);

    void SetName(const QString& name) { text = name; }
    QString Name() const { return text; }
    int exec() override;

private:
    QString text;
};

// Chooses one of the built-in presets of the older kinds and adds it to the list.
class DialogBrushPreset : public QDialog
{
    Q_OBJECT

public:
    explicit DialogBrushPreset(QWidget* parent = nullptr);

    int exec() override;
    // Adds the chosen preset to the list (AddBrush).
    void Add(WidgetBrushList* list);
};

// The same for the unified presets.
class DialogBrushPreset2 : public QDialog
{
    Q_OBJECT

public:
    explicit DialogBrushPreset2(QWidget* parent = nullptr);

    int exec() override;
    void Add(WidgetBrushList* list);
};
