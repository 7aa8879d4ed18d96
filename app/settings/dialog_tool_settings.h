// Which tools the tool bar shows: one check box per tool in tool bar order over the main window's flags,
// which last for the run. SaveSettings and OpenSettings keep the flags in the main window's settings; the
// main window's start-up and exit do not call them, so every start shows all tools.
#pragma once

#include <QDialog>

#include <array>

#include "app/settings/user_data_names.h"

class QCheckBox;
class QPushButton;

class DialogToolSettings : public QDialog
{
    Q_OBJECT

public:
    explicit DialogToolSettings(QWidget* parent = nullptr);

    // Runs the dialog on the main window's flags; on OK writes them back and rebuilds the tool bar. True
    // exactly when OK was pressed.
    static bool Execute();
    static void SaveSettings();
    static void OpenSettings();

    // In tool bar order; checks[i] belongs to MainToolVisible::BarOrder()[i].
    std::array<QCheckBox*, MainToolVisible::kCount> checks{};
    QPushButton* allButton = nullptr;

    static int gPosX, gPosY;
    static bool gPosInit;

public Q_SLOTS:
    void onAll(bool);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
