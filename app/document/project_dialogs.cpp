/*
 * Builds three dialogs: the tabbed project settings, the choice of how to add a page, and the page
 * export options. The settings dialog works as a pair: GetProject copies a project into the fields
 * and SetProject parses the fields back into it, with nothing written to the project in between.
 * Several combos are read by row number, so the order of their items is part of the stored data's
 * meaning. Labels in all three come from one text table through a shared offset.
 */
#include "app/document/project_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/dialogs/dialog_support.h"
#include "app/document/comic_guide_widget.h"
#include "app/export/raster_option.h"
#include "app/glue/qt_image.h"
#include "app/panels/project_view.h"
#include "app/strings/kv_texts.h"
#include "app/text/text_dialog.h"
#include "app/widgets/main_services.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"

using namespace vesk;

namespace {

// Every Str in these dialogs ends here, so their numbers are offsets: Str(30) fetches text 3930.
QString Text(int n)
{
    return Trans_StrKV(3900 + n);
}

// Returns the row already placed in the layout so that the caller can append its field after the
// label. Widgets are created without a parent; the layouts pass them to the dialog or tab that
// owns the outer layout.
QHBoxLayout* Row(QVBoxLayout* layout, const QString& label)
{
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(label));
    layout->addLayout(row);
    return row;
}

// A base-10 integer that fits an int, else 0, clamped to 1..999.
int PageField(const QLineEdit* edit)
{
    bool ok = false;
    const int v = edit->text().toInt(&ok, 10);
    // A failed parse counts as 0 and is lifted to 1, so an empty field and "3.5" both give 1,
    // while "1200" gives 999.
    return std::clamp(ok ? v : 0, 1, 999);
}

// The number of a text truncated toward zero; no number gives 0.
int Adjust(const QLineEdit* edit)
{
    bool ok = false;
    const double v = edit->text().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return 0;
    // Clamping comes before the cast because converting a double outside the int range is
    // undefined. "-2.7" becomes -2.
    return int(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

} // namespace

QString WidgetProjectTab::Str(int n)
{
    return Text(n);
}

WidgetDialogProjectPage::WidgetDialogProjectPage(QWidget* parent) : WidgetProjectTab(parent)
{
    auto* layout = new QVBoxLayout(this);
    // These starting values stand until GetProject replaces them.
    pageNumEdit = new QLineEdit(QStringLiteral("16"));
    QHBoxLayout* row = Row(layout, Str(1));
    row->addWidget(pageNumEdit);
    row->addStretch();
    pageBeginEdit = new QLineEdit(QStringLiteral("3"));
    row = Row(layout, Str(2));
    row->addWidget(pageBeginEdit);
    row->addStretch();
    dirCombo = new QComboBox();
    dirCombo->addItem(Str(6));
    dirCombo->addItem(Str(7));
    Row(layout, Str(5))->addWidget(dirCombo);
    formatCombo = new QComboBox();
    // Row 0 is stored as "qvz" and row 1 as "qvp"; GetProject and SetProject depend on this order.
    formatCombo->addItem(QStringLiteral("QVZ (Kestvormel SE)"));
    formatCombo->addItem(QStringLiteral("QVP (Kestvormel)"));
    Row(layout, Str(10))->addWidget(formatCombo);
    layout->addStretch();
}

// A thin holder: DialogProject reaches through to the guide widget directly, both to load it and
// to read it back.
WidgetDialogProjectComic::WidgetDialogProjectComic(QWidget* parent) : WidgetProjectTab(parent)
{
    auto* layout = new QVBoxLayout(this);
    guide = new WidgetComicGuide(this);
    layout->addWidget(guide);
    layout->addStretch();
}

WidgetDialogProjectNombre::WidgetDialogProjectNombre(QWidget* parent) : WidgetProjectTab(parent)
{
    auto* layout = new QVBoxLayout(this);
    posCombo = new QComboBox();
    // The dashes take row 0, which stands for position -1; the four named places in rows 1 to 4
    // are positions 0 to 3.
    posCombo->addItem(QStringLiteral("-----"));
    for (int n = 71; n <= 74; ++n)
        posCombo->addItem(Str(n));
    QHBoxLayout* row = Row(layout, Str(70));
    row->addWidget(posCombo);
    row->addStretch();
    adjustXEdit = new QLineEdit(QStringLiteral("0"));
    row = Row(layout, Str(76));
    row->addWidget(adjustXEdit);
    row->addWidget(new QLabel(QStringLiteral("mm")));
    adjustYEdit = new QLineEdit(QStringLiteral("0"));
    row = Row(layout, Str(77));
    row->addWidget(adjustYEdit);
    row->addWidget(new QLabel(QStringLiteral("mm")));
    fontCombo = new QComboBox();
    fontCombo->setMaxVisibleItems(30);
    for (const nstring& name : DialogText::g_fontListName)
        fontCombo->addItem(QString::fromStdWString(name));
    Row(layout, Str(80))->addWidget(fontCombo);
    sizeCombo = new QComboBox();
    // The listed sizes are shortcuts. The value is read back from the text, so sizes outside the
    // list can be typed.
    NSetTypedEditable(sizeCombo);
    for (const char* s : {"8", "10", "14"})
        sizeCombo->addItem(QString::fromLatin1(s));
    sizeCombo->setCurrentIndex(0);
    row = Row(layout, Str(81));
    row->addWidget(sizeCombo);
    row->addWidget(new QLabel(QStringLiteral("pt")));
    layout->addStretch();
}

// Shared by all instances, so a newly built dialog opens on the tab last shown during this run.
int DialogProject::gTabIndex = 0;
int DialogProject::gPosX = 0;
int DialogProject::gPosY = 0;
bool DialogProject::gPosInit = false;

DialogProject::DialogProject(QWidget* parent) : DialogOptionTpl(parent, QSize(400, 500))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget(this);
    page = new WidgetDialogProjectPage(tabs);
    comic = new WidgetDialogProjectComic(tabs);
    nombre = new WidgetDialogProjectNombre(tabs);
    tabs->addTab(page, Str(20));
    tabs->addTab(comic, Str(21));
    tabs->addTab(nombre, Str(22));
    tabs->setCurrentIndex(gTabIndex);
    layout->addWidget(tabs);
    layout->addStretch();
    NOkCancel(this, layout);
    // Connected after the tabs are added and the remembered one is selected. Adding the first tab
    // emits currentChanged(0), which would otherwise reset gTabIndex to 0 before it is used.
    connect(tabs, &QTabWidget::currentChanged, this, &DialogProject::onTab);
    setWindowTitle(Str(0));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

QString DialogProject::Str(int n)
{
    return Text(n);
}

int DialogProject::PageNum() const
{
    return PageField(page->pageNumEdit);
}

int DialogProject::PageBegin() const
{
    return PageField(page->pageBeginEdit);
}

void DialogProject::GetProject(const CDovidProjectView* project)
{
    if (!project) return;
    page->pageNumEdit->setText(QString::number(project->PageCount()));
    page->pageBeginEdit->setText(QString::number(project->begin));
    page->dirCombo->setCurrentIndex(project->dir);
    // Any extension other than "qvp" is shown as the first format.
    page->formatCombo->setCurrentIndex(project->ext == "qvp" ? 1 : 0);
    comic->guide->Init(project->comicGuide);
    const CDovidNombreInfo& n = project->nombreInfo;
    // Shifts by one for the dashes row: -1 selects row 0 and 2 selects row 3. SetProject subtracts
    // the same one.
    nombre->posCombo->setCurrentIndex(n.position + 1);
    nombre->adjustXEdit->setText(QString::number(n.adjustX));
    nombre->adjustYEdit->setText(QString::number(n.adjustY));
    const int font = nombre->fontCombo->findText(QString::fromStdWString(n.font), Qt::MatchExactly);
    // A font missing from the list leaves the combo's current row as it is.
    if (font >= 0) nombre->fontCombo->setCurrentIndex(font);
    nombre->sizeCombo->setEditText(QString::number(n.size, 'g', 6));
}

// Writes straight into the given project, field by field, and a null project is ignored.
// Unreadable entries are handled per field rather than stopping the whole transfer.
void DialogProject::SetProject(CDovidProjectView* project) const
{
    if (!project) return;
    const int pages = PageNum();
    // SetPageNum is skipped when the count is unchanged, so accepting the dialog for other
    // settings does not touch the number of pages.
    if (pages != project->PageCount()) project->SetPageNum(pages);
    project->SetPageBegin(PageBegin());
    project->SetPageDir(page->dirCombo->currentIndex());
    project->ext = page->formatCombo->currentIndex() == 1 ? "qvp" : "qvz";
    const WidgetComicGuide* g = comic->guide;
    // The outer size is stored as typed, in the unit of its own combo, not converted to pixels;
    // the unit indexes and resolution saved beside it are needed to interpret it.
    project->width = g->outerWidthEdit->text().toDouble();
    project->height = g->outerHeightEdit->text().toDouble();
    project->unitX = g->outerWidthUnit->currentIndex();
    project->unitY = g->outerHeightUnit->currentIndex();
    project->dpi = g->getDpi();
    g->GetParams(project->comicGuide);
    CDovidNombreInfo& n = project->nombreInfo;
    n.position = nombre->posCombo->currentIndex() - 1;
    n.adjustX = Adjust(nombre->adjustXEdit);
    n.adjustY = Adjust(nombre->adjustYEdit);
    n.font = nombre->fontCombo->currentText().toStdWString();
    bool ok = false;
    const double size = nombre->sizeCombo->currentText().toDouble(&ok);
    // An unreadable size keeps the project's previous one, unlike the two offsets above, which
    // fall back to 0.
    if (ok && std::isfinite(size)) n.size = size;
    // The edge has no field in the dialog; these fixed values are set on each transfer.
    n.edgeEnabled = true;
    n.edgePixel = 4;
}

void DialogProject::onTab(int index)
{
    gTabIndex = index;
}

int DialogProjectNewPage::gPosX = 0;
int DialogProjectNewPage::gPosY = 0;
bool DialogProjectNewPage::gPosInit = false;

DialogProjectNewPage::DialogProjectNewPage(QWidget* parent) : DialogOptionTpl(parent)
{
    auto* layout = new QVBoxLayout(this);
    radioProject = new QRadioButton(Str(51), this);
    radioNew = new QRadioButton(Str(52), this);
    radioFile = new QRadioButton(Str(53), this);
    radioProject->setChecked(true);
    layout->addWidget(radioProject);
    layout->addWidget(radioNew);
    layout->addWidget(radioFile);
    NOkCancel(this, layout);
    setWindowTitle(Str(50));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

QString DialogProjectNewPage::Str(int n)
{
    return Text(n);
}

// Result codes: 0 project, 1 new, 2 file, and -1 if none is checked. The constructor checks the
// first button, so an untouched dialog gives 0.
int DialogProjectNewPage::RadioIndex() const
{
    if (radioFile->isChecked()) return 2;
    if (radioNew->isChecked()) return 1;
    if (radioProject->isChecked()) return 0;
    return -1;
}

QSize DialogProjectNewPage::sizeHint() const
{
    // The width is scaled, while the height of 1 is a token value that leaves the real height to
    // the layout's minimum.
    return QSize(CDovid::MagInt(200), 1);
}

int DialogProjectExport::gPosX = 0;
int DialogProjectExport::gPosY = 0;
bool DialogProjectExport::gPosInit = false;

DialogProjectExport::DialogProjectExport(QWidget* parent) : DialogOptionTpl(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Str(11)));
    raster = new WidgetRasterOption();
    raster->Init(nullptr);
    layout->addWidget(raster);
    layout->addSpacing(CDovid::MagInt(15));
    layout->addWidget(new QLabel(Str(12)));
    formatCombo = new QComboBox();
    formatCombo->addItem(Str(35));
    formatCombo->addItem(QStringLiteral("PNG"));
    Row(layout, Str(33))->addWidget(formatCombo);
    checkWhite = new QCheckBox(Str(34));
    checkWhite->setChecked(true);
    layout->addWidget(checkWhite);
    checkNombre = new QCheckBox(Str(31));
    checkNombre->setChecked(true);
    layout->addWidget(checkNombre);
    checkAll = new QCheckBox(Str(32));
    checkAll->setChecked(true);
    layout->addWidget(checkAll);
    startCombo = new QComboBox();
    startCombo->setMaxVisibleItems(20);
    // Matches the "all" box, which starts checked: setChecked does not emit clicked, so the
    // handler has not run and the range boxes must be disabled here.
    startCombo->setEnabled(false);
    QHBoxLayout* row = Row(layout, Str(40));
    row->addWidget(startCombo);
    row->addStretch();
    endCombo = new QComboBox();
    endCombo->setMaxVisibleItems(20);
    endCombo->setEnabled(false);
    row = Row(layout, Str(41));
    row->addWidget(endCombo);
    row->addStretch();
    NOkCancel(this, layout);
    connect(checkAll, &QCheckBox::clicked, this, &DialogProjectExport::onCheckExportAll);
    connect(formatCombo, &QComboBox::currentIndexChanged, this, &DialogProjectExport::onCombo);
    setWindowTitle(Str(30));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    // The format items were added before the signal was connected, so the initial enabled state
    // has to be set explicitly.
    updateControl();
}

QString DialogProjectExport::Str(int n)
{
    return Text(n);
}

void DialogProjectExport::updateControl()
{
    // The raster widget's output choice applies to the first format; selecting PNG, row 1, greys
    // it out.
    raster->comboOutput->setEnabled(formatCombo->currentIndex() == 0);
}

void DialogProjectExport::onCheckExportAll(bool checked)
{
    startCombo->setEnabled(!checked);
    endCombo->setEnabled(!checked);
}

void DialogProjectExport::onCombo(int)
{
    updateControl();
}

QSize DialogProjectExport::sizeHint() const
{
    return QSize(CDovid::MagInt(300), 1);
}
