/*
 * Shows two settings dialogs as plain forms over values that live elsewhere. For the brush dialog,
 * Execute is the whole cycle: build, fill from the system, the control and the main window's
 * pointers, run, and apply only after OK. Combo indices are the stored values themselves, so the
 * order in which items are added is part of the setting's meaning. The tablet dialog does no
 * loading or saving; its caller sets the choice before running it and reads it afterwards.
 */
#include "app/settings/dialog_brush_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/brush/widget_brush_gamma.h"
#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/kv_texts.h"
#include "app/strings/settings_texts.h"
#include "app/widgets/image_widgets.h"
#include "app/widgets/main_services.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"

// Static because Execute deletes its dialog each time; the next one opens where the last one was
// hidden.
int DialogEnvBrush::gPosX = 0;
int DialogEnvBrush::gPosY = 0;
bool DialogEnvBrush::gPosInit = false;

QString DialogEnvBrush::Str(int id)
{
    return Trans_StrEnv(id);
}

DialogEnvBrush::DialogEnvBrush(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    auto* column = new QVBoxLayout(this);
    // Caption and control share the width 7 to 20 in each row, which lines the controls up in one
    // column.
    auto row = [&](int caption, QWidget* control) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(Str(caption), this), 7);
        line->addWidget(control, 20);
        column->addLayout(line);
    };

    tabletCombo = new QComboBox(this);
    // The item index is the interface number: texts 71, 72 and 73 stand for 0, 1 and 2, as in
    // DialogTabletAPI.
    for (int id : {71, 72, 73})
        tabletCombo->addItem(Str(id));
    // Hidden but still filled and read, since apply writes its index back; removing it would lose
    // the value.
    tabletCombo->hide();
    pressureStartCheck = new QCheckBox(Str(46), this);
    pressureStartCheck->hide();

    coordCombo = new QComboBox(this);
    coordCombo->addItem(Str(17));
    coordCombo->addItem(Str(18));
    row(16, coordCombo);
    rightCombo = new QComboBox(this);
    rightCombo->addItem(Str(21));
    rightCombo->addItem(Str(22));
    row(20, rightCombo);
    tailCheck = new QCheckBox(Str(231), this);
    row(230, tailCheck);
    {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(Str(61) + QStringLiteral(" ") + Trans_StrKV(2200), this), 7, Qt::AlignTop);
        auto* inner = new QHBoxLayout;
        gamma = new WidgetBrushGamma(this);
        inner->addWidget(gamma);
        inner->addStretch(10);
        line->addLayout(inner, 20);
        column->addLayout(line);
    }
    {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(Str(47), this), 10);
        speedCombo = new QComboBox(this);
        // The listed numbers are suggestions; a typed value is brought into range by ParseSpeed
        // when the dialog is applied.
        NSetTypedEditable(speedCombo);
        speedCombo->setMaxVisibleItems(20);
        for (int v : {5, 10, 15, 20, 30, 40, 50, 75, 100, 150, 200})
            speedCombo->addItem(QString::number(v));
        line->addWidget(speedCombo, 7);
        line->addWidget(new QLabel(QStringLiteral("px"), this), 3);
        line->addStretch(10);
        column->addLayout(line);
    }
    for (int note : {48, 49}) {
        auto* line = new QHBoxLayout;
        // The empty stretch of 7 stands in for the caption, so the notes start under the controls.
        line->addStretch(7);
        line->addWidget(new QLabel(QStringLiteral("* ") + Str(note), this), 20);
        column->addLayout(line);
    }
    column->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setWindowTitle(Str(60));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

QSize DialogEnvBrush::sizeHint() const
{
    // The height of 1 is a token value: the layout's minimum size raises it to what the controls
    // need.
    return QSize(vesk::CDovid::MagInt(600), 1);
}

int DialogEnvBrush::ParseSpeed(const QString& text)
{
    bool ok = false;
    // QString reads numbers in the C locale, whatever the user's locale.
    double v = text.trimmed().toDouble(&ok);
    // "nan" parses successfully, yet std::clamp would let it through and its conversion to int is
    // undefined, so it gets the default as well. "45.9" gives 45, "1" gives 3 and an empty text
    // gives 30.
    if (!ok || std::isnan(v)) v = 30;
    return int(std::clamp(v, 3.0, 300.0));
}

// The pointers in main may be null; such a setting shows its first choice or an unchecked box.
void DialogEnvBrush::fill(const TEnvBrushMain& main)
{
    vesk::CDovidSystem* system = vesk::AM()->System();
    vesk::CDovidControl* control = vesk::AM()->Control();
    // Clamped so that an item is always selected. An index outside the list would leave the combo
    // at -1, and apply would write that back.
    tabletCombo->setCurrentIndex(std::clamp(system->TabletAPI(), 0, 2));
    pressureStartCheck->setChecked(system->pressureStart != 0);
    coordCombo->setCurrentIndex(main.brushCoord ? std::clamp(*main.brushCoord, 0, 1) : 0);
    // The widget edits its own copy of the curve, so Cancel leaves the control's curve alone.
    // Setting the field is followed by an explicit updateView to show it.
    gamma->gamma = control->brushPressPower;
    gamma->updateView();
    rightCombo->setCurrentIndex(system->rightSpoit ? 1 : 0);
    tailCheck->setChecked(main.tailEraserTool && *main.tailEraserTool);
    // An editable combo takes any text here, so a speed that is not in the list, such as 45, is
    // shown unchanged.
    speedCombo->setCurrentText(QString::number(control->brushMaxSpeed));
}

void DialogEnvBrush::apply(const TEnvBrushMain& main) const
{
    vesk::CDovidSystem* system = vesk::AM()->System();
    vesk::CDovidControl* control = vesk::AM()->Control();
    if (main.tabletApi) *main.tabletApi = tabletCombo->currentIndex();
    // Runs after the choice is stored, so the callback finds the new value behind tabletApi.
    if (main.applyTablet) main.applyTablet();
    system->pressureStart = pressureStartCheck->isChecked() ? 1 : 0;
    const int coord = coordCombo->currentIndex();
    if (main.brushCoord) *main.brushCoord = coord;
    // The canvas gets the coordinate mode even when the main window supplies no place to store it.
    WidgetCanvas::SetBrushCoordinate(coord);
    system->rightSpoit = rightCombo->currentIndex() == 1 ? 1 : 0;
    if (main.tailEraserTool) *main.tailEraserTool = tailCheck->isChecked();
    control->brushPressPower = gamma->gamma;
    control->brushMaxSpeed = ParseSpeed(speedCombo->currentText());
}

bool DialogEnvBrush::Execute(const TEnvBrushMain& main)
{
    auto* dialog = new DialogEnvBrush(Main());
    dialog->fill(main);
    const bool ok = dialog->exec() == QDialog::Accepted;
    // exec has hidden the dialog by now, but its controls still hold the values; apply must come
    // before the delete.
    if (ok) dialog->apply(main);
    delete dialog;
    return ok;
}

void DialogEnvBrush::showEvent(QShowEvent* event)
{
    if (gPosInit) {
        move(gPosX, gPosY);
    } else {
        CMainServices* main = MainServices();
        // Used until a dialog has been hidden once. Without a main window, Qt chooses the
        // position.
        if (QWidget* w = main ? main->asWidget() : nullptr) vesk::InitDialogPos(this, w);
    }
    QDialog::showEvent(event);
}

void DialogEnvBrush::hideEvent(QHideEvent* event)
{
    // Hiding happens on OK and on Cancel, so both remember the position. x() and y() include the
    // window frame, matching what move expects.
    gPosX = x();
    gPosY = y();
    gPosInit = true;
    QDialog::hideEvent(event);
}

DialogTabletAPI::DialogTabletAPI(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    auto* column = new QVBoxLayout(this);
    const int m = vesk::CDovid::MagInt(6);
    column->setContentsMargins(m, m, m, m);
    auto* line = new QHBoxLayout;
    // Shown in the order pen tablet, tablet PC, touch and pen tablet.
    const struct
    {
        const char* picture;
        int api;
        int text;
    } columns[] = {{":/images/api_wintab.png", 1, 72},
                   {":/images/api_tabletpc.png", 2, 73},
                   {":/images/api_touch_wintab.png", 0, 71}};
    // The radio buttons all have the dialog as parent, which makes them one exclusive group
    // although they sit in separate layouts.
    for (const auto& c : columns) {
        auto* cell = new QVBoxLayout;
        cell->addWidget(new WidgetResource(QString::fromLatin1(c.picture), this));
        // Stored by interface number, not by column: the first column fills radio[1] and the last
        // one radio[0]. SetTabletAPI and GetTabletAPI depend on this.
        radio[c.api] = new QRadioButton(Trans_StrEnv(c.text), this);
        cell->addWidget(radio[c.api]);
        line->addLayout(cell);
    }
    column->addLayout(line);
    column->addWidget(new QLabel(QString(), this));
    column->addWidget(new QLabel(Trans_StrKV(3201), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setWindowTitle(Trans_StrKV(3200));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize DialogTabletAPI::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(300), vesk::CDovid::MagInt(200));
}

void DialogTabletAPI::SetTabletAPI(int api)
{
    // Auto-exclusive buttons cannot all be cleared while one of them keeps the group.
    for (QRadioButton* r : radio)
        r->setAutoExclusive(false);
    for (int i = 0; i < 3; ++i)
        radio[i]->setChecked(i == api);
    // Restoring exclusivity checks nothing by itself, so a group cleared with -1 stays empty until
    // the user clicks.
    for (QRadioButton* r : radio)
        r->setAutoExclusive(true);
}

int DialogTabletAPI::GetTabletAPI() const
{
    // The order of the tests does not matter, since at most one button is checked.
    if (radio[1]->isChecked()) return 1;
    if (radio[2]->isChecked()) return 2;
    if (radio[0]->isChecked()) return 0;
    return -1;
}
