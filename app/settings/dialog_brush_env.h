// The brush environment dialog (brush coordinates, the pen's right button and tail, the global pressure
// curve, the maximum stroke speed) and the choice of the pen-pressure interface. Neither keeps a setting:
// each copies the values in and writes them back on OK.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QRadioButton;
class WidgetBrushGamma;

// The settings the main window holds for the brush environment, and how it applies its tablet choice.
struct TEnvBrushMain
{
    int* tabletApi = nullptr; // -1: none
    int* brushCoord = nullptr;
    bool* tailEraserTool = nullptr;
    std::function<void()> applyTablet;
};

class DialogEnvBrush : public QDialog
{
    Q_OBJECT

public:
    explicit DialogEnvBrush(QWidget* parent = nullptr);

    // Builds the dialog, fills it, runs it and applies it on OK; true when OK was pressed.
    static bool Execute(const TEnvBrushMain& main);
    void fill(const TEnvBrushMain& main);
    void apply(const TEnvBrushMain& main) const;
    // A typed maximum speed: a real number (30 when it is none), clamped to 3 ... 300 and truncated.
    static int ParseSpeed(const QString& text);
    static QString Str(int id);

    QSize sizeHint() const override;

    // Built but not placed: this platform never shows them, their values pass through.
    QComboBox* tabletCombo = nullptr;
    QCheckBox* pressureStartCheck = nullptr;

    QComboBox* coordCombo = nullptr;
    QComboBox* rightCombo = nullptr;
    QCheckBox* tailCheck = nullptr;
    WidgetBrushGamma* gamma = nullptr;
    QComboBox* speedCombo = nullptr;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class DialogTabletAPI : public QDialog
{
    Q_OBJECT

public:
    explicit DialogTabletAPI(QWidget* parent = nullptr);

    // Checks the button of interface 0, 1 or 2; any other value checks none.
    void SetTabletAPI(int api);
    // 1 "PC + Pen Tablet", 2 "Tablet PC", 0 "Touch PC + Pen Tablet", -1 when none is checked.
    int GetTabletAPI() const;

    QSize sizeHint() const override;

    // Indexed by interface: 0 touch and pen tablet, 1 pen tablet, 2 tablet PC.
    QRadioButton* radio[3] = {};
};
