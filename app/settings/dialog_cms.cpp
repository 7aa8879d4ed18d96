/*
 * Edits the colour management of the active document while the dialog is open: each control's
 * handler looks up the active document's CMS, changes it at once and tells the main window. OK and
 * Cancel apply nothing here, so a caller that wants Cancel to undo changes has to restore the old
 * state itself. The constructor only builds the controls; SetControl has to be called to show a
 * CMS's state. Choosing a profile loads its file, rebuilds the transform and then runs SetControl
 * again, because the choice can change which boxes may be used.
 */
#include "app/settings/dialog_cms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/online/vormel_net.h"
#include "app/settings/user_data_names.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/base/icc_profile.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/wait_cursor.h"

using vesk::CDovidEngineCMS;

namespace {

// This dialog's texts start at 800 in the general table, so Str(5) is text 805.
QString Str(int id)
{
    return Trans_StrKV(800 + id);
}

// Looked up anew for each action instead of being kept, so no pointer outlives its document. Null
// when there is no main window, active canvas or engine; the handlers then do nothing.
CDovidEngineCMS* ActiveCMS()
{
    CMainServices* main = MainServices();
    WidgetCanvas* c = main ? main->AC() : nullptr;
    return c && c->Canvas() && c->Canvas()->Engine() ? c->Canvas()->Engine()->CMS() : nullptr;
}

void AfterChange()
{
    if (CMainServices* main = MainServices()) main->AfterCMSChanged();
}

// A CMS reports a missing profile as an empty name, which is shown with the same words as the
// combo's "no profile" row.
QString Name(const std::string& name)
{
    return name.empty() ? DialogCMS::noProfileStr() : QString::fromStdString(name);
}

QLabel* NameLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Profile names can be long; the limit keeps them from widening the dialog.
    label->setMaximumWidth(DialogCMS::mw());
    QFont font = label->font();
    font.setWeight(QFont::Weight(700));
    label->setFont(font);
    return label;
}

// Row 0 is a prompt, row 1 means no profile, and the names start at row 2. onComboProfile relies
// on this layout.
QComboBox* ProfileCombo(QWidget* parent, const QString& select, const std::vector<std::string>& names)
{
    auto* combo = new QComboBox(parent);
    combo->setMaxVisibleItems(30);
    combo->setMaximumWidth(DialogCMS::mw());
    combo->addItem(QStringLiteral("[ ") + select + QStringLiteral(" ]"));
    combo->addItem(DialogCMS::noProfileStr());
    for (const std::string& name : names)
        combo->addItem(QString::fromStdString(name));
    return combo;
}

// The file's bytes when it exists and is no larger than a profile may be (the list was made at start-up,
// and the file may have changed since); empty otherwise.
QByteArray ProfileBytes(const vesk::nstring& path)
{
    QFile file(QString::fromStdString(vesk::nstring_to_utf8(path)));
    if (!file.exists() || file.size() <= 0 || uint64_t(file.size()) > vesk::kIccProfileMax)
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    // The read is bounded too, because the file could grow between the size check and this line.
    return file.read(qint64(vesk::kIccProfileMax));
}

} // namespace

int DialogCMS::gPosX = 0;
int DialogCMS::gPosY = 0;
bool DialogCMS::gPosInit = false;

DialogCMS::DialogCMS(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    setWindowTitle(Str(0));
    // The combos are filled from this list once, and onComboProfile later uses the row to index
    // the matching path list. Names and paths must therefore keep the same order while the dialog
    // exists.
    const vesk::CColorProfiles& known = vesk::AM()->Control()->Profiles();
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(8, 8, 8, 8);
    checkEnabled = new QCheckBox(Str(1), this);
    box->addWidget(checkEnabled);
    checkProof = new QCheckBox(Str(2), this);
    box->addWidget(checkProof);
    // Returns the box as the parent for the controls and its layout as the place to add them.
    auto group = [this, box](const QString& title) {
        auto* g = new QGroupBox(title, this);
        auto* inner = new QVBoxLayout(g);
        inner->setContentsMargins(8, 8, 8, 8);
        box->addWidget(g);
        return std::pair{g, inner};
    };
    auto [rgbBox, rgbLayout] = group(Str(3));
    labelRGB = NameLabel(rgbBox);
    comboRGB = ProfileCombo(rgbBox, Str(5), known.rgbNames);
    rgbLayout->addWidget(labelRGB);
    rgbLayout->addWidget(comboRGB);
    auto [cmykBox, cmykLayout] = group(Str(4));
    labelCMYK = NameLabel(cmykBox);
    comboCMYK = ProfileCombo(cmykBox, Str(6), known.cmykNames);
    cmykLayout->addWidget(labelCMYK);
    cmykLayout->addWidget(comboCMYK);
    auto [dispBox, dispLayout] = group(Str(7));
    labelDisp = NameLabel(dispBox);
    checkMonitor = new QCheckBox(Str(16), dispBox);
    dispLayout->addWidget(labelDisp);
    dispLayout->addWidget(checkMonitor);
    buttonFolder = new QPushButton(Str(14), this);
    // Clicking the button leaves the keyboard focus where it was.
    buttonFolder->setFocusPolicy(Qt::NoFocus);
    box->addWidget(buttonFolder);
    auto* intentRow = new QHBoxLayout;
    intentRow->addWidget(new QLabel(Str(8), this));
    comboIntent = new QComboBox(this);
    // The rows follow the numbers of IntentType: SetControl selects a row by that number and
    // onComboIntent casts the row back.
    for (int i = 0; i < 4; ++i)
        comboIntent->addItem(Str(9 + i));
    comboIntent->setCurrentIndex(0);
    intentRow->addWidget(comboIntent);
    box->addLayout(intentRow);
    checkBlackPoint = new QCheckBox(Str(13), this);
    box->addWidget(checkBlackPoint);
    NOkCancel(this, box);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);

    // clicked and activated are sent for user actions only. SetControl can therefore set boxes and
    // rows without running these handlers; toggled or currentIndexChanged would make it change the
    // CMS again.
    connect(checkEnabled, &QCheckBox::clicked, this, &DialogCMS::onEnabled);
    connect(checkProof, &QCheckBox::clicked, this, &DialogCMS::onProof);
    connect(comboRGB, &QComboBox::activated, this, &DialogCMS::onComboRGB);
    connect(comboCMYK, &QComboBox::activated, this, &DialogCMS::onComboCMYK);
    connect(checkMonitor, &QCheckBox::clicked, this, &DialogCMS::onCheckMonitor);
    connect(comboIntent, &QComboBox::activated, this, &DialogCMS::onComboIntent);
    connect(checkBlackPoint, &QCheckBox::clicked, this, &DialogCMS::onBlackPoint);
    connect(buttonFolder, &QPushButton::clicked, this, &DialogCMS::onICCFolder);
}

QSize DialogCMS::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(400), 1);
}

// Shows the state of the given CMS, except for the monitor box, which is read from the active
// document. The profile combos are not touched; the labels above them tell which profile is in
// use.
void DialogCMS::SetControl(CDovidEngineCMS* cms)
{
    if (!cms) return;
    checkEnabled->setChecked(cms->Enabled());
    checkEnabled->setEnabled(cms->CanTransformDisp());
    checkProof->setChecked(cms->CMYKSoftProof());
    // Soft proofing needs a usable CMYK transform and colour management switched on. onEnabled
    // repeats this test when the main switch changes.
    checkProof->setEnabled(cms->CanTransformCMYK() && cms->Enabled());
    labelRGB->setText(Name(cms->ProfileNameRGB()));
    labelCMYK->setText(Name(cms->ProfileNameCMYK()));
    labelDisp->setText(Name(cms->ProfileNameDisp()));
    if (CDovidEngineCMS* active = ActiveCMS()) {
        // Without display profile data there is nothing for the box to switch on.
        checkMonitor->setEnabled(!active->ProfileDataDisp().empty());
        checkMonitor->setChecked(active->UseMonitorProfile());
    }
    comboIntent->setCurrentIndex(int(cms->Intent()));
    checkBlackPoint->setChecked(cms->BlackPoint());
}

void DialogCMS::onEnabled(bool on)
{
    CDovidEngineCMS* cms = ActiveCMS();
    if (!cms) return;
    // The box passes its new state on, and the proof box then follows what the CMS reports.
    cms->SetEnabled(on);
    checkProof->setEnabled(cms->CanTransformCMYK() && cms->Enabled());
    AfterChange();
}

void DialogCMS::onProof(bool on)
{
    CDovidEngineCMS* cms = ActiveCMS();
    if (!cms) return;
    cms->SetCMYKSoftProof(on);
    AfterChange();
}

void DialogCMS::onComboRGB(int index)
{
    onComboProfile(false, index);
}

void DialogCMS::onComboCMYK(int index)
{
    onComboProfile(true, index);
}

void DialogCMS::onComboProfile(bool cmyk, int index)
{
    CDovidEngineCMS* cms = ActiveCMS();
    // Row 0 is the prompt, so picking it changes nothing.
    if (!cms || index <= 0) return;
    if (index == 1) {
        cmyk ? cms->ClearProfileCMYK() : cms->ClearProfileRGB();
    } else {
        const vesk::CColorProfiles& known = vesk::AM()->Control()->Profiles();
        const std::vector<vesk::nstring>& paths = cmyk ? known.cmykPaths : known.rgbPaths;
        // Row 4 is the third profile, paths[2]. The test guards against a row beyond the path
        // list.
        if (size_t(index - 2) >= paths.size()) return;
        const QByteArray bytes = ProfileBytes(paths[size_t(index - 2)]);
        // A missing, empty, oversized or unreadable file leaves the current profile in place.
        if (bytes.isEmpty()) return;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        cmyk ? cms->OpenProfileCMYK(data, unsigned(bytes.size()))
             : cms->OpenProfileRGB(data, unsigned(bytes.size()));
    }
    // The new profile has to be in the transform before the main window reacts, and SetControl
    // comes last so that it shows the final state.
    cms->RefreshTransform();
    AfterChange();
    SetControl(cms);
}

void DialogCMS::onCheckMonitor(bool on)
{
    CDovidEngineCMS* cms = ActiveCMS();
    if (!cms) return;
    cms->SetUseMonitorProfile(on);
    // Read back from the CMS, since the profile it names for the display can depend on this
    // switch.
    labelDisp->setText(Name(cms->ProfileNameDisp()));
    AfterChange();
}

void DialogCMS::onComboIntent(int index)
{
    CDovidEngineCMS* cms = ActiveCMS();
    if (!cms) return;
    cms->SetIntent(CDovidEngineCMS::IntentType(index));
    // Intent and black point change how the transform is computed, so it is rebuilt before the
    // main window is told.
    cms->RefreshTransform();
    AfterChange();
}

void DialogCMS::onBlackPoint(bool on)
{
    CDovidEngineCMS* cms = ActiveCMS();
    if (!cms) return;
    cms->SetBlackPoint(on);
    cms->RefreshTransform();
    AfterChange();
}

void DialogCMS::onICCFolder(bool)
{
    // The token ties the wait cursor's end to this start; a return added in between would have to
    // end it too.
    const int token = vesk::BeginWaitCursor();
    const QString folder = vesk::AQ()->dataFolder + VormelFile::FolderICCProfile();
    VormelNet::gOpenUrl(QUrl::fromLocalFile(folder));
    vesk::EndWaitCursor(token);
}

void DialogCMS::showEvent(QShowEvent* event)
{
    // Placed before the base class handles the event, using the static position shared by
    // successive dialogs.
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogCMS::hideEvent(QHideEvent* event)
{
    // Hiding covers both OK and Cancel, so the position is handed over either way.
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}
