// The environment settings: three pages of rows over values that live elsewhere (the engine settings,
// the main window, the Qt glue, the layer list, the engine's statics, the toolkit and the web client).
// One table of rows builds the pages, fills the controls, writes the values back on OK and drives the
// tests; the dialog keeps no value of its own.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QTabWidget;

enum class TEnvPage { UI, Layer, Etc, Thumb }; // Thumb: the automatic-thumbnail group box on page Etc
enum class TEnvControl { Check, Combo, EditCombo, Slider, Line };

// A control's value: a bool for a check box, the item index for a combo box, the slider's position, the
// text of a line edit or an editable combo box.
struct TEnvRow
{
    TEnvPage page;
    QString caption; // empty: a row without a caption
    TEnvControl control;
    QStringList items; // check-box text, combo items; the slider's tool tip
    QString unit;      // a label after the control ("deg", "pixel")
    const char* key;   // the "Config.ini" key; null for the rounding policy, which has a file of its own
    QVariant absent;   // the value of a fresh start
    double lo, hi;     // the stored value's clamp, lo > hi for none
    int step;          // the order of write-back on OK
    std::function<QVariant()> get;            // the control's value from where the setting lives
    std::function<void(const QVariant&)> set; // and back
};

// Every row, pages in order and each page top to bottom.
std::vector<TEnvRow> NEnvRows();

// The conversions of the rows that map a stored number to a control: a rotation step to its item and back
// (15, 30, 45 and anything else as 90); a longest-side text (C-locale decimal, 0 when it is none, clamped
// to 16..8192); a folder name (empty becomes "_thumb_").
int NEnvRotationItem(int degrees);
int NEnvRotationDegrees(int item);
int NEnvThumbMax(const QString& text);
QString NEnvThumbFolder(const QString& text);

// The pages "User Interface", "Layer" and "Others": rows of a caption and its control.
class WidgetEnvUI : public QWidget
{
public:
    using QWidget::QWidget;
};
class WidgetEnvLayer : public QWidget
{
public:
    using QWidget::QWidget;
};
class WidgetEnvEtc : public QWidget
{
public:
    using QWidget::QWidget;
};

class DialogEnv : public QDialog
{
    Q_OBJECT

public:
    explicit DialogEnv(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // Builds, fills and runs the dialog and applies it on OK; true when OK was pressed.
    static bool Execute();

    void fill();
    void apply();
    void updateControl();

    // One control per row, in row order: a QCheckBox, QComboBox, QSlider or QLineEdit.
    std::vector<TEnvRow> rows;
    std::vector<QWidget*> controls;
    QTabWidget* tabs = nullptr;
    WidgetEnvUI* pageUI = nullptr;
    WidgetEnvLayer* pageLayer = nullptr;
    WidgetEnvEtc* pageEtc = nullptr;
    QLabel* sensitivityLabel = nullptr;
    QCheckBox* thumbCheck = nullptr;

    // The control of the row with this key (the rounding policy's row has the key "").
    QWidget* control(const char* key) const;
    QVariant value(size_t row) const;
    void setValue(size_t row, const QVariant& v);

    static int gPosX, gPosY;
    static bool gPosInit;

public Q_SLOTS:
    void onSliderMoved(int);
    void onSliderReleased();
    void onCheckThumb(bool);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
