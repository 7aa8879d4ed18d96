/*
 * Fills a picker with the template folder's files and lets the user choose one RGB and one CMYK
 * colour profile. In the chooser the two path strings are the real state: a combo row is turned
 * into a path, and the labels are then rebuilt by reading the file behind that path. Row numbers
 * map to the known profile lists by position, so the order in which the combos are filled and the
 * handlers' arithmetic must stay in step. ApplyProfile reads the files again and hands their bytes
 * to the colour engine.
 */
#include "app/document/new_template.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <string>

#include "app/commands/main_misc.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/settings/user_data_names.h"
#include "app/strings/document_texts.h"
#include "engine/base/dovid.h"
#include "engine/base/icc_profile.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine_cms.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

namespace {

// Null when the manager or its control does not exist yet, so callers must test the result. The
// pointer refers to a list owned by the control and is fetched anew for each use, not kept.
const CColorProfiles* KnownProfiles()
{
    VormelManager* m = AM();
    CDovidControl* c = m ? m->Control() : nullptr;
    return c ? &c->Profiles() : nullptr;
}

QString PathText(const nstring& path)
{
    return QString::fromStdWString(path);
}

} // namespace

WidgetNewFile::WidgetNewFile(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* h = new QHBoxLayout();
    h->addWidget(new QLabel(Str(71), this));
    fileCombo = new QComboBox(this);
    fileCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    h->addWidget(fileCombo);
    layout->addLayout(h);
    layout->addSpacing(CDovid::MagInt(8));
    h = new QHBoxLayout();
    h->addStretch();
    h->addWidget(new QLabel(Str(73), this));
    layout->addLayout(h);
    h = new QHBoxLayout();
    h->addStretch();
    folderButton = new QPushButton(Str(72), this);
    h->addWidget(folderButton);
    layout->addLayout(h);
    layout->addStretch();
    connect(folderButton, &QPushButton::clicked, this, &WidgetNewFile::onButtonFolder);
    updateComboFiles();
}

QString WidgetNewFile::Str(int id)
{
    return Trans_StrNew(id);
}

QString WidgetNewFile::TemplateFolder()
{
    return AQ()->dataFolder + VormelFile::FolderNewTemplate() + QLatin1Char('/');
}

void WidgetNewFile::updateComboFiles()
{
    // Clearing first makes the call repeatable: a later call replaces the list and picks up files
    // added to or removed from the folder meanwhile.
    fileCombo->clear();
    QDir dir(TemplateFolder());
    dir.setNameFilters(MainMisc::NewFileFilter());
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    fileCombo->addItems(dir.entryList());
}

void WidgetNewFile::onButtonFolder(bool)
{
    CWaitCursorScope wait;
    QDesktopServices::openUrl(QUrl::fromLocalFile(TemplateFolder()));
}

WidgetSelectColorProfile::WidgetSelectColorProfile(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto addRow = [&](QWidget* left, QWidget* right) {
        auto* row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        // Labels arrive here either without a parent or as children of the chooser; both kinds are
        // moved into the row, which then owns them.
        left->setParent(row);
        right->setParent(row);
        h->addWidget(left, 1);
        h->addWidget(right, 2);
        layout->addWidget(row);
    };
    auto box = [this]() {
        auto* c = new QComboBox(this);
        c->setMaxVisibleItems(30);
        // The popup gets its own fixed width because the size policy below keeps the closed box
        // from growing with its longest entry.
        c->view()->setFixedWidth(480);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return c;
    };
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    nameRGB = new QLabel(this);
    nameRGB->setFont(bold);
    nameCMYK = new QLabel(this);
    nameCMYK->setFont(bold);
    comboRGB = box();
    comboCMYK = box();
    addRow(new QLabel(Str(54)), nameRGB);
    addRow(new QLabel(), comboRGB);
    addRow(new QLabel(Str(55)), nameCMYK);
    addRow(new QLabel(), comboCMYK);
    // QComboBox::activated fires on a user's choice, not on setCurrentIndex. The path is updated
    // before the signal goes out, so listeners can already read the new pathRGB.
    connect(comboRGB, &QComboBox::activated, this, [this](int i) {
        onComboProfileRGB(i);
        Q_EMIT selectionChangedRGB();
    });
    connect(comboCMYK, &QComboBox::activated, this, [this](int i) {
        onComboProfileCMYK(i);
        Q_EMIT selectionChangedCMYK();
    });
    initProfileControl();
}

QString WidgetSelectColorProfile::Str(int id)
{
    return Trans_StrNew(id);
}

QString WidgetSelectColorProfile::abbreviateName(const QString& name)
{
    // The limit is inclusive: 29 characters pass unchanged, while a name of exactly 30 keeps all
    // of them and still gains the dots.
    return name.size() >= 30 ? name.left(30) + QStringLiteral("...") : name;
}

QString WidgetSelectColorProfile::noProfileStr()
{
    return QStringLiteral("-----");
}

QByteArray WidgetSelectColorProfile::ReadProfile(const QString& path, int mode, QString* name)
{
    if (path.isEmpty()) return {};
    QFile file(path);
    // A profile file larger than any profile is not read at all.
    if (file.size() <= 0 || uint64_t(file.size()) > kIccProfileMax) return {};
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The read is capped as well as the size check above, so a file that grows in between still
    // cannot exceed the limit.
    const QByteArray bytes = file.read(qint64(kIccProfileMax));
    CDovidEngineCMS::ColorMode found = CDovidEngineCMS::ColorMode(-1);
    std::string text;
    if (bytes.isEmpty() ||
        !CDovidEngineCMS::CheckICCProfile(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                          unsigned(bytes.size()), found, text))
        return {};
    if (mode >= 0 && int(found) != mode) return {};
    // Written on success alone; after an empty result the caller's string is as it was.
    if (name) *name = QString::fromStdString(text);
    return bytes;
}

void WidgetSelectColorProfile::initProfileControl()
{
    comboRGB->clear();
    comboCMYK->clear();
    // Row 0 is a heading, row 1 means no profile, and profiles start at row 2. Each profile row
    // carries the full name as user data, since the visible text may be shortened and could not be
    // searched reliably.
    comboRGB->addItem(QStringLiteral("[ ") + Str(56) + QStringLiteral(" ]"));
    comboCMYK->addItem(QStringLiteral("[ ") + Str(57) + QStringLiteral(" ]"));
    comboRGB->addItem(noProfileStr());
    comboCMYK->addItem(noProfileStr());
    if (const CColorProfiles* p = KnownProfiles()) {
        for (const std::string& n : p->rgbNames) {
            const QString full = QString::fromStdString(n);
            comboRGB->addItem(abbreviateName(full), full);
        }
        for (const std::string& n : p->cmykNames) {
            const QString full = QString::fromStdString(n);
            comboCMYK->addItem(abbreviateName(full), full);
        }
    }
    updateProfileLabel();
}

void WidgetSelectColorProfile::updateProfileLabel()
{
    // Starts from the dashes and replaces them if the file exists and is a profile of the wanted
    // mode. A path that fails this test shows dashes but is itself kept. The tooltip holds the
    // unshortened name.
    auto show = [](QLabel* label, const QString& path, int mode) {
        QString full = noProfileStr();
        QString shown = full;
        QString name;
        if (QFileInfo::exists(path) && !ReadProfile(path, mode, &name).isEmpty()) {
            full = name;
            shown = abbreviateName(name);
        }
        label->setText(shown);
        label->setToolTip(full);
    };
    show(nameRGB, pathRGB, CDovidEngineCMS::kColorRGB);
    show(nameCMYK, pathCMYK, CDovidEngineCMS::kColorCMYK);
}

// The two profiles are independent: an empty path or a file that can no longer be read skips that
// one call and leaves the other unaffected.
void WidgetSelectColorProfile::ApplyProfile(CDovidEngineCMS* cms) const
{
    if (!cms) return;
    // Only bytes that are an ICC profile reach the colour engine.
    const QByteArray rgb = ReadProfile(pathRGB, -1);
    if (!rgb.isEmpty())
        cms->OpenProfileRGB(reinterpret_cast<const uint8_t*>(rgb.constData()), unsigned(rgb.size()));
    const QByteArray cmyk = ReadProfile(pathCMYK, -1);
    if (!cmyk.isEmpty())
        cms->OpenProfileCMYK(reinterpret_cast<const uint8_t*>(cmyk.constData()), unsigned(cmyk.size()));
}

bool WidgetSelectColorProfile::isChooseable() const
{
    // Two rows are fixed, so a count above 2 means at least one real profile; both combos need
    // one.
    return comboRGB->count() > 2 && comboCMYK->count() > 2;
}

void WidgetSelectColorProfile::onComboProfileRGB(int index)
{
    const CColorProfiles* p = KnownProfiles();
    // Row 2 gives rgbPaths[0]. With two paths, row 4 gives 4 - 2 = 2, which is out of range and
    // changes nothing, as does the heading row 0. The check uses the path list because the rows
    // were built from the separate name list.
    if (index == 1)
        pathRGB.clear();
    else if (index >= 2 && p && size_t(index - 2) < p->rgbPaths.size())
        pathRGB = PathText(p->rgbPaths[size_t(index - 2)]);
    else
        return;
    updateProfileLabel();
}

void WidgetSelectColorProfile::onComboProfileCMYK(int index)
{
    const CColorProfiles* p = KnownProfiles();
    if (index == 1)
        pathCMYK.clear();
    else if (index >= 2 && p && size_t(index - 2) < p->cmykPaths.size())
        pathCMYK = PathText(p->cmykPaths[size_t(index - 2)]);
    else
        return;
    updateProfileLabel();
}

void WidgetSelectColorProfile::setRGBCurrentIndex(const QString& name)
{
    // Looks up the full name, case-sensitively, in the user data. An unknown name leaves selection
    // and path alone and emits no signal.
    const int i = comboRGB->findData(name, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i < 0) return;
    comboRGB->setCurrentIndex(i);
    onComboProfileRGB(i);
    Q_EMIT selectionChangedRGB();
}

void WidgetSelectColorProfile::setCMYKCurrentIndex(const QString& name)
{
    const int i = comboCMYK->findData(name, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i < 0) return;
    comboCMYK->setCurrentIndex(i);
    // Called by hand because setCurrentIndex does not trigger activated, to which the handler is
    // connected.
    onComboProfileCMYK(i);
    Q_EMIT selectionChangedCMYK();
}
