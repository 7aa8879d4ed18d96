/*
 * Shows the environment settings in a tabbed dialog and writes them back when it is accepted.
 * NEnvRows describes each setting as a row whose two closures read and write the value where it
 * lives, and DialogEnv creates one widget per row at the same index. Execute drives the sequence:
 * construct, fill from the getters, run modally, then apply through the setters and tell the main
 * window. Nothing reaches a setting before OK, so Cancel needs no undo. The small conversion
 * functions translate between stored values and what a control shows or accepts.
 */
#include "app/settings/dialog_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/online/vormel_net.h"
#include "app/strings/main_texts.h"
#include "app/strings/settings_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "platform/keystate/keystate.h"

using vesk::AM;
using vesk::AQ;
using vesk::CDovidSystem;

namespace {

QString Str(int id)
{
    return Trans_StrEnv(id);
}

QStringList Strs(std::initializer_list<int> ids)
{
    QStringList out;
    for (int id : ids)
        out << Str(id);
    return out;
}

// A value the main window keeps, by its key.
std::function<QVariant()> MainGet(const char* key)
{
    // The closure keeps the pointer, not the text, so the key must outlive the row; the rows pass
    // string literals. The main window is looked up at each call. Without one the result is an
    // invalid QVariant, which setValue turns into unchecked, item 0 or an empty text.
    return [key]() {
        CMainServices* m = MainServices();
        return m ? m->envValue(QString::fromLatin1(key)) : QVariant();
    };
}

// The counterpart of MainGet, under the same rule for the key's lifetime. Without a main window
// the value is dropped silently.
std::function<void(const QVariant&)> MainSet(const char* key)
{
    return [key](const QVariant& v) {
        if (CMainServices* m = MainServices()) m->setEnvValue(QString::fromLatin1(key), v);
    };
}

// An engine switch kept as a byte.
template <typename Field>
TEnvRow SystemCheck(TEnvPage page, int caption, int text, const char* key, bool absent, int step,
                    Field CDovidSystem::*field)
{
    // A negative caption id gives an empty caption. The pair 0, -1 has lo above hi and so means no
    // clamp. The getter takes any non-zero byte as checked, while the setter stores exactly 1 or
    // 0, so another non-zero value becomes 1 after OK.
    return {page,
            caption < 0 ? QString() : Str(caption),
            TEnvControl::Check,
            {Str(text)},
            QString(),
            key,
            absent,
            0,
            -1,
            step,
            [field]() { return QVariant(AM()->System()->*field != 0); },
            [field](const QVariant& v) { AM()->System()->*field = Field(v.toBool() ? 1 : 0); }};
}

// The item index is itself the stored number, with no mapping between them. Reordering the items
// or inserting one in the middle would therefore change the meaning of values already stored.
TEnvRow SystemCombo(TEnvPage page, int caption, QStringList items, const char* key, int step,
                    int CDovidSystem::*field)
{
    return {page,
            caption < 0 ? QString() : Str(caption),
            TEnvControl::Combo,
            std::move(items),
            QString(),
            key,
            0,
            0,
            -1,
            step,
            [field]() { return QVariant(AM()->System()->*field); },
            [field](const QVariant& v) { AM()->System()->*field = v.toInt(); }};
}

// Takes the caption as finished text, for rows that borrow it from the main window's strings
// instead of this dialog's own.
TEnvRow MainCheck(TEnvPage page, const QString& caption, int text, const char* key, bool absent, int step)
{
    return {page, caption, TEnvControl::Check, {Str(text)}, QString(), key, absent, 0,
            -1,   step,    MainGet(key),       MainSet(key)};
}

// The form for captions from this dialog's strings; a negative id leaves the caption empty, as
// under a row that continues the one above.
TEnvRow MainCheck(TEnvPage page, int caption, int text, const char* key, bool absent, int step)
{
    return MainCheck(page, caption < 0 ? QString() : Str(caption), text, key, absent, step);
}

// Like SystemCheck but over a bool of the Qt glue object. The caption id goes straight to Str, so
// the negative "no caption" id of the other helpers is not handled here.
TEnvRow GlueCheck(TEnvPage page, int caption, int text, const char* key, bool absent, int step,
                  bool vesk::VormelQt::*field)
{
    return {page,
            Str(caption),
            TEnvControl::Check,
            {Str(text)},
            QString(),
            key,
            absent,
            0,
            -1,
            step,
            [field]() { return QVariant(AQ()->*field); },
            [field](const QVariant& v) { AQ()->*field = v.toBool(); }};
}

} // namespace

// The cases must match the item order of the "env/rotate" row: 90, 45, 30, 15. A step outside that
// list, say 60, selects item 0 and is therefore stored as 90 on the next OK.
int NEnvRotationItem(int degrees)
{
    switch (degrees) {
    case 15:
        return 3;
    case 30:
        return 2;
    case 45:
        return 1;
    default:
        return 0;
    }
}

// Inverse of NEnvRotationItem for the four listed steps; an index outside 1 to 3, including -1 for
// no selection, gives 90.
int NEnvRotationDegrees(int item)
{
    switch (item) {
    case 3:
        return 15;
    case 2:
        return 30;
    case 1:
        return 45;
    default:
        return 90;
    }
}

// Parsing in 64 bits lets a number too large for int still reach the upper limit: "5000000000"
// gives 8192. Text that does not parse counts as 0 and so ends at 16, and " 512 " is trimmed to
// 512. After the clamp the cast to int cannot lose anything.
int NEnvThumbMax(const QString& text)
{
    bool ok = false;
    const qlonglong v = QLocale::c().toLongLong(text.trimmed(), &ok);
    return int(std::clamp<qlonglong>(ok ? v : 0, 16, 8192));
}

// Only a completely empty text is replaced; one made of blanks is kept as typed.
QString NEnvThumbFolder(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("_thumb_") : text;
}

std::vector<TEnvRow> NEnvRows()
{
    using P = TEnvPage;
    using C = TEnvControl;
    // The push order is the display order within a page, and a row's index is also the index of
    // its control. The web client's row must stay the last one on page Etc, because the
    // constructor inserts the thumbnail group just before that page's last row.
    std::vector<TEnvRow> rows;
    // Page "User Interface".
    rows.push_back(SystemCheck(P::UI, 0, 1, "env/wheel", false, 1, &CDovidSystem::wheelMode));
    rows.push_back(SystemCheck(P::UI, 12, 13, "env/wheelSmooth", false, 1, &CDovidSystem::wheelSmooth));
    // Here lo and hi also become the slider's range. The getter clamps to the same 30 to 200, so
    // these numbers have to be changed together.
    rows.push_back({P::UI,
                    Str(14),
                    C::Slider,
                    {Str(15)},
                    QString(),
                    "env/wheelSmoothSens",
                    100,
                    30,
                    200,
                    1,
                    []() { return QVariant(std::clamp(AM()->System()->wheelSmoothSens, 30, 200)); },
                    [](const QVariant& v) { AM()->System()->wheelSmoothSens = v.toInt(); }});
    // The control works with item indices, but the default 30 and the limits 1 to 90 are in
    // degrees, the stored unit. The two conversion functions bridge them: a stored 30 shows item
    // 2, and choosing item 3 stores 15.
    rows.push_back({P::UI,
                    Str(2),
                    C::Combo,
                    {"90", "45", "30", "15"},
                    Str(3),
                    "env/rotate",
                    30,
                    1,
                    90,
                    1,
                    []() { return QVariant(NEnvRotationItem(AM()->System()->rotateStep)); },
                    [](const QVariant& v) { AM()->System()->rotateStep = NEnvRotationDegrees(v.toInt()); }});
    rows.push_back(SystemCombo(P::UI, 6, Strs({7, 8, 11}), "env/zoomType", 1, &CDovidSystem::zoomType));
    rows.push_back(SystemCombo(P::UI, -1, Strs({9, 10}), "env/zoomDir", 1, &CDovidSystem::zoomDir));
    rows.push_back(MainCheck(P::UI, Trans_StrMain(43), 26, "env/showNaviRot", false, 1));
    rows.push_back(GlueCheck(P::UI, 41, 42, "env/fullPath", false, 1, &vesk::VormelQt::fullPath));
    rows.push_back(MainCheck(P::UI, 300, 301, "env/showCanvasUsingMemory", true, 1));
    rows.push_back(MainCheck(P::UI, 52, 53, "env/showVormelButton", true, 1));
    rows.push_back(MainCheck(P::UI, -1, 54, "env/showPixivButton", true, 1));
    rows.push_back(MainCheck(P::UI, 280, 281, "env/macTrackPad", true, 1));
    rows.push_back(MainCheck(P::UI, -1, 282, "env/macTrackPadPanInvert", false, 1));
    // Item i is the toolkit's policy i + 1; the policy takes effect at the next start.
    rows.push_back({P::UI, Str(220), C::Combo, Strs({222, 223, 224, 225, 226}), QString(), nullptr, 4, 0, 4,
                    2,
                    []() { return QVariant(int(QGuiApplication::highDpiScaleFactorRoundingPolicy()) - 1); },
                    [](const QVariant& v) {
                        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
                            Qt::HighDpiScaleFactorRoundingPolicy(std::clamp(v.toInt(), 0, 4) + 1));
                    }});
    // Page "Layer".
    rows.push_back(SystemCombo(P::Layer, 100, Strs({101, 102}), "env/layerFolderType", 3,
                               &CDovidSystem::layerFolderType));
    rows.push_back(
        SystemCheck(P::Layer, 150, 151, "env/layerThumbMin", true, 3, &CDovidSystem::layerThumbCrop));
    rows.push_back(MainCheck(P::Layer, 210, 211, "env/layerRemoveWarning", false, 3));
    rows.push_back(MainCheck(P::Layer, 140, 141, "env/layerDetail", true, 3));
    rows.push_back({P::Layer,
                    Str(160),
                    C::Combo,
                    {"100 %", "125 %", "150 %", "200 %"},
                    QString(),
                    "env/layerUIMagIndex",
                    0,
                    0,
                    -1,
                    3,
                    MainGet("env/layerUIMagIndex"),
                    MainSet("env/layerUIMagIndex")});
    // Page "Others".
    rows.push_back(MainCheck(P::Etc, Trans_StrMain(20), 19, "env/initAA", true, 4));
    rows.push_back(
        SystemCheck(P::Etc, 90, 91, "env/undoLayerVisible", true, 4, &CDovidSystem::undoLayerVisible));
    rows.push_back({P::Etc,
                    Str(170),
                    C::Combo,
                    {"64 MB", "128 MB", "256 MB", "512 MB"},
                    QString(),
                    "env/undoCutIndex",
                    0,
                    0,
                    3,
                    4,
                    MainGet("env/undoCutIndex"),
                    MainSet("env/undoCutIndex")});
    rows.push_back(SystemCheck(P::Etc, 250, 251, "env/repaintPart", true, 5, &CDovidSystem::repaintPart));
    rows.push_back(GlueCheck(P::Etc, 120, 121, "env/referenceSync", true, 5, &vesk::VormelQt::referenceSync));
    // The index runs opposite to the flag: item 0 stands for rightHanded set and item 1 for
    // cleared. The default is given as the stored flag, true, not as an item index.
    rows.push_back({P::Etc, Str(130), C::Combo, Strs({131, 132}), QString(), "env/rightHanded", true, 0, -1,
                    5, []() { return QVariant(AM()->System()->rightHanded != 0 ? 0 : 1); },
                    [](const QVariant& v) { AM()->System()->rightHanded = v.toInt() == 0 ? 1 : 0; }});
    // The keys as the keyboard names them: Ctrl and Alt, command and option on a Mac keyboard.
    rows.push_back({P::Etc, Str(290), C::Combo, kv::NMacKeyNames() ? Strs({293, 294}) : Strs({291, 292}),
                    QString(), "env/selectSubAlt", false, 0, -1, 5,
                    []() { return QVariant(vesk::CDovid::SelectSubAlt() ? 1 : 0); },
                    [](const QVariant& v) {
                        // The switch is cleared first and set again only for item 1, so any other
                        // index leaves it off.
                        vesk::CDovid::SetSelectSubAlt(false);
                        if (v.toInt() == 1) vesk::CDovid::SetSelectSubAlt(true);
                    }});
    // As the check box of page Thumb, this row becomes the group's switch in the constructor. It
    // gets no caption label there, so a caption given here would not be shown.
    rows.push_back({P::Thumb,
                    QString(),
                    C::Check,
                    {Str(191)},
                    QString(),
                    "env/autoThumb",
                    false,
                    0,
                    -1,
                    6,
                    MainGet("env/autoThumb"),
                    MainSet("env/autoThumb")});
    // The setter passes the text through NEnvThumbFolder, so clearing the field and pressing OK
    // stores "_thumb_" and not an empty name.
    rows.push_back(
        {P::Thumb,
         Str(192),
         C::Line,
         {},
         QString(),
         "env/autoThumbFolder",
         QStringLiteral("_thumb_"),
         0,
         -1,
         6,
         MainGet("env/autoThumbFolder"),
         [](const QVariant& v) { MainSet("env/autoThumbFolder")(NEnvThumbFolder(v.toString())); }});
    // The list only offers suggestions; other sizes can be typed. The getter goes through int to
    // produce plain digits, and the setter limits whatever was typed, so "9000" is stored as 8192.
    rows.push_back({P::Thumb,
                    Str(193),
                    C::EditCombo,
                    {"256", "512", "1024"},
                    QStringLiteral("pixel"),
                    "env/autoThumbMax",
                    512,
                    16,
                    8192,
                    6,
                    []() { return QVariant(QString::number(MainGet("env/autoThumbMax")().toInt())); },
                    [](const QVariant& v) { MainSet("env/autoThumbMax")(NEnvThumbMax(v.toString())); }});
    // The combo box works with an index, but the setting itself is the domain that WebViewDomain
    // returns for it. The items show both domains inside translated texts.
    rows.push_back(
        {P::Etc,
         Str(240),
         C::Combo,
         {Str(241).arg(VormelNet::WebViewDomain(0)), Str(242).arg(VormelNet::WebViewDomain(1))},
         QString(),
         "env/webViewDomain",
         0,
         0,
         -1,
         7,
         []() { return QVariant(VormelNet::WebViewDomainIndex()); },
         [](const QVariant& v) { VormelNet::gWebViewDomain = VormelNet::WebViewDomain(v.toInt()); }});
    return rows;
}

// The position is static because Execute creates a new dialog each time; it carries over from one
// opening to the next while the program runs.
int DialogEnv::gPosX = 0;
int DialogEnv::gPosY = 0;
bool DialogEnv::gPosInit = false;

DialogEnv::DialogEnv(QWidget* parent) : QDialog(parent), rows(NEnvRows())
{
    vesk::RemoveQuestion(this);
    setWindowTitle(Str(4));
    pageUI = new WidgetEnvUI;
    pageLayer = new WidgetEnvLayer;
    pageEtc = new WidgetEnvEtc;
    auto* uiBox = new QVBoxLayout(pageUI);
    auto* layerBox = new QVBoxLayout(pageLayer);
    auto* etcBox = new QVBoxLayout(pageEtc);
    auto* group = new QGroupBox(Str(190), pageEtc);
    auto* groupBox = new QVBoxLayout(group);
    // Both arrays are indexed by the numeric value of TEnvPage, so their order must follow the
    // enum: UI, Layer, Etc, Thumb. The Thumb entries lead into the group box, which itself sits on
    // page Etc.
    QWidget* parents[] = {pageUI, pageLayer, pageEtc, group};
    QVBoxLayout* boxes[] = {uiBox, layerBox, etcBox, groupBox};
    for (TEnvRow& row : rows) {
        const int page = int(row.page);
        QWidget* parent = parents[page];
        QWidget* c = nullptr;
        switch (row.control) {
        case TEnvControl::Check:
            c = new QCheckBox(row.items.value(0), parent);
            break;
        case TEnvControl::Combo:
        case TEnvControl::EditCombo: {
            auto* combo = new QComboBox(parent);
            if (row.control == TEnvControl::EditCombo) NSetTypedEditable(combo);
            combo->addItems(row.items);
            c = combo;
            break;
        }
        case TEnvControl::Slider: {
            auto* slider = new QSlider(Qt::Horizontal, parent);
            // The range is set before the signals are connected. Raising the minimum to 30 moves a
            // new slider from 0 to 30 and emits valueChanged; a connected slot would run
            // updateControl, which looks the slider up in controls before it has been added there.
            slider->setRange(int(row.lo), int(row.hi));
            slider->setToolTip(row.items.value(0));
            connect(slider, &QSlider::sliderMoved, this, &DialogEnv::onSliderMoved);
            connect(slider, &QSlider::sliderReleased, this, &DialogEnv::onSliderReleased);
            // Keys and clicks on the groove move it without a drag; the label follows them too.
            connect(slider, &QSlider::valueChanged, this, &DialogEnv::onSliderMoved);
            c = slider;
            break;
        }
        case TEnvControl::Line:
            c = new QLineEdit(parent);
            break;
        }
        // Added for each row before any branch can skip the rest of the loop, which keeps
        // controls[i] the widget of rows[i]. control, value and setValue depend on that pairing.
        controls.push_back(c);
        if (row.page == TEnvPage::Thumb && row.control == TEnvControl::Check) {
            // The group box's switch heads the group and enables the rows below it.
            thumbCheck = static_cast<QCheckBox*>(c);
            // clicked fires for the user's action only, not for setChecked, which is why fill
            // calls updateControl itself.
            connect(thumbCheck, &QCheckBox::clicked, this, &DialogEnv::onCheckThumb);
            groupBox->addWidget(c);
            continue;
        }
        auto* line = new QHBoxLayout;
        const bool inGroup = row.page == TEnvPage::Thumb;
        // An empty caption still gets its label, which keeps the control in the second column. The
        // stretch factors add up to 30 on a page (10 + 20 or 10 + 10 + 10) and to 3 in the group,
        // so columns line up across the different kinds of row.
        line->addWidget(new QLabel(row.caption, parent), inGroup ? 1 : 10);
        // These two combo boxes take one third of the line, and a stretch fills the last third.
        // The test on the key comes first because the rounding policy's row has none.
        const bool halfWidth = row.key && (qstrcmp(row.key, "env/layerUIMagIndex") == 0 ||
                                           qstrcmp(row.key, "env/undoCutIndex") == 0);
        if (row.control == TEnvControl::Slider) {
            line->addWidget(c, 10);
            sensitivityLabel = new QLabel(parent);
            line->addWidget(sensitivityLabel, 10);
        } else if (!row.unit.isEmpty()) {
            line->addWidget(c, inGroup ? 1 : 10);
            line->addWidget(new QLabel(row.unit, parent), inGroup ? 1 : 10);
        } else if (halfWidth) {
            line->addWidget(c, 10);
            line->addStretch(10);
        } else {
            line->addWidget(c, inGroup ? 2 : 20);
        }
        boxes[page]->addLayout(line);
    }
    // The group box stands before the server row on its page.
    etcBox->insertWidget(etcBox->count() - 1, group);
    for (QVBoxLayout* box : {uiBox, layerBox, etcBox})
        box->addStretch();

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget(this);
    tabs->addTab(pageUI, Str(1000));
    tabs->addTab(pageLayer, Str(1001));
    tabs->addTab(pageEtc, Str(1002));
    box->addWidget(tabs);
    box->addStretch();
    NOkCancel(this, box);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

QSize DialogEnv::sizeHint() const
{
    // Only the width is a real wish. The height of 1 is below what the contents need, so the
    // layout's minimum size decides it.
    return QSize(vesk::CDovid::MagInt(500), 1);
}

// Returns null for an unknown key. Callers cast the result statically, so they must know which
// kind of control the row has.
QWidget* DialogEnv::control(const char* key) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (qstrcmp(rows[i].key ? rows[i].key : "", key) == 0) return controls[i];
    return nullptr;
}

QVariant DialogEnv::value(size_t row) const
{
    // The static casts here and in setValue rely on the constructor having created the widget from
    // the same row.control; a new control kind needs a case in all three places.
    QWidget* c = controls[row];
    switch (rows[row].control) {
    case TEnvControl::Check:
        return static_cast<QCheckBox*>(c)->isChecked();
    case TEnvControl::Combo:
        return static_cast<QComboBox*>(c)->currentIndex();
    case TEnvControl::EditCombo:
        return static_cast<QComboBox*>(c)->currentText();
    case TEnvControl::Slider:
        return static_cast<QSlider*>(c)->value();
    case TEnvControl::Line:
        return static_cast<QLineEdit*>(c)->text();
    }
    return QVariant();
}

void DialogEnv::setValue(size_t row, const QVariant& v)
{
    QWidget* c = controls[row];
    switch (rows[row].control) {
    case TEnvControl::Check:
        static_cast<QCheckBox*>(c)->setChecked(v.toBool());
        break;
    case TEnvControl::Combo: {
        auto* combo = static_cast<QComboBox*>(c);
        // An index outside the list is pulled to the nearest item: 7 in a list of three shows item
        // 2, and -1 shows item 0. The upper bound is count() - 1, so a combo row needs at least
        // one item.
        combo->setCurrentIndex(std::clamp(v.toInt(), 0, combo->count() - 1));
        break;
    }
    case TEnvControl::EditCombo:
        static_cast<QComboBox*>(c)->setCurrentText(v.toString());
        break;
    case TEnvControl::Slider:
        static_cast<QSlider*>(c)->setValue(v.toInt());
        break;
    case TEnvControl::Line:
        static_cast<QLineEdit*>(c)->setText(v.toString());
        break;
    }
}

// Must run before the dialog is shown, since the constructor leaves the controls without the
// current settings. The closing updateControl sets the percentage label and the enabled state of
// the thumbnail rows.
void DialogEnv::fill()
{
    for (size_t i = 0; i < rows.size(); ++i)
        setValue(i, rows[i].get());
    updateControl();
}

// Writes every row, changed or not, so a value that the control had to clamp is stored in its
// clamped form. The thumbnail folder and size are written even while their controls are disabled.
void DialogEnv::apply()
{
    int last = 0;
    for (const TEnvRow& row : rows)
        last = std::max(last, row.step);
    // Steps run upwards from 1, and rows with the same step keep their table order. A web client
    // row with step 7 is thus written after all thumbnail rows with step 6. A row with a step
    // below 1 would never be written.
    for (int step = 1; step <= last; ++step)
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].step == step) rows[i].set(value(i));
}

// Brings the dependent parts in line with the controls' present state and touches no setting, so
// it can be called repeatedly. Unchecking the thumbnail switch disables the two rows below it but
// keeps their contents.
void DialogEnv::updateControl()
{
    if (auto* slider = static_cast<QSlider*>(control("env/wheelSmoothSens")); slider && sensitivityLabel)
        sensitivityLabel->setText(QString::number(slider->value()) + QStringLiteral(" %"));
    const bool thumb = thumbCheck && thumbCheck->isChecked();
    for (const char* key : {"env/autoThumbFolder", "env/autoThumbMax"})
        if (QWidget* c = control(key)) c->setEnabled(thumb);
}

void DialogEnv::onSliderMoved(int)
{
    updateControl();
}

void DialogEnv::onSliderReleased()
{
    updateControl();
}

void DialogEnv::onCheckThumb(bool)
{
    updateControl();
}

bool DialogEnv::Execute()
{
    // Both old values are taken before the dialog runs, because apply overwrites them and the
    // comparisons below need the earlier state.
    const bool rightHanded = AM()->System()->rightHanded != 0;
    const Qt::HighDpiScaleFactorRoundingPolicy policy = QGuiApplication::highDpiScaleFactorRoundingPolicy();
    auto* dialog = new DialogEnv(Main());
    dialog->fill();
    const bool ok = dialog->exec() == QDialog::Accepted;
    if (ok) {
        dialog->apply();
        // The main window is told after each OK, once all setters have run; the argument is true
        // only when the handedness really flipped.
        if (CMainServices* m = MainServices())
            m->afterEnvironment((AM()->System()->rightHanded != 0) != rightHanded);
    }
    // The dialog can go only after apply, which reads the values from its widgets. The message
    // about the rounding policy follows, so it appears with the settings dialog already gone.
    delete dialog;
    if (ok && QGuiApplication::highDpiScaleFactorRoundingPolicy() != policy)
        QMessageBox::information(MainAsQWidget(), QString(), Str(221), QMessageBox::Ok);
    return ok;
}

void DialogEnv::showEvent(QShowEvent* event)
{
    // Uses the three statics that hideEvent handed to NRememberDialog, before the base class
    // handles the event.
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
    updateControl();
}

void DialogEnv::hideEvent(QHideEvent* event)
{
    // Runs on OK as well as on Cancel, since both hide the dialog, so the position is passed on
    // whatever the result.
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}
