/*
 * Lays out and runs the brush list's small dialogs. The group name and size dialogs keep their
 * last position in static members, written on hide and read on the next show, so a new instance
 * opens where the previous one closed. The preset choosers share a base that owns one brush
 * record: a combo choice rewrites the record, Reload draws its sample, and Add hands it to the
 * list.
 */
#include "app/brush/brush_list_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_size.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/kv_texts.h"
#include "app/strings/panel_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "engine/stroke/brush_preview.h"
#include "vesk/core/tick.h"

// The coordinates mean nothing until gPosInit is true; before that, Restore lets InitDialogPos
// place the dialog relative to the main window.
int DialogBrushFolder::gPosX = 0;
int DialogBrushFolder::gPosY = 0;
bool DialogBrushFolder::gPosInit = false;
int DialogBrushSize::gPosX = 0;
int DialogBrushSize::gPosY = 0;
bool DialogBrushSize::gPosInit = false;

namespace {

QWidget* MainWidget()
{
    CMainServices* main = MainServices();
    return main ? main->asWidget() : nullptr;
}

QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

void Restore(QDialog* dialog, bool init, int x, int y)
{
    if (init)
        dialog->move(x, y);
    else
        vesk::InitDialogPos(dialog, MainWidget());
}

// Null when the registry holds no brush dock, so callers must check the result.
WidgetBrushList* List()
{
    WidgetBrush* dock = Man()->Brush();
    return dock ? dock->List() : nullptr;
}

} // namespace

// --- Group name. ---

DialogBrushFolder::DialogBrushFolder(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    setWindowTitle(Str(0));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    // The remainder gives a starting name below 999: a tick of 12345 gives "357".
    nameEdit = new QLineEdit(QString::number(vesk::NTick() % 999), this);
    row->addWidget(new QLabel(Str(1), this));
    row->addWidget(nameEdit);
    layout->addLayout(row);
    layout->addWidget(OkCancel(this));
}

QSize DialogBrushFolder::sizeHint() const
{
    // A height of 1 is less than the rows need, so the layout's minimum size decides the real
    // height.
    return QSize(vesk::CDovid::MagInt(200), 1);
}

QString DialogBrushFolder::folderName() const
{
    return nameEdit->text();
}

void DialogBrushFolder::setFolderName(const QString& name)
{
    nameEdit->setText(name);
}

QString DialogBrushFolder::Str(int id)
{
    return Trans_StrBrushFolder(id);
}

void DialogBrushFolder::showEvent(QShowEvent* event)
{
    Restore(this, gPosInit, gPosX, gPosY);
    QDialog::showEvent(event);
    // With the whole name selected, the first key typed replaces the proposed number.
    nameEdit->setFocus();
    nameEdit->selectAll();
}

void DialogBrushFolder::hideEvent(QHideEvent* event)
{
    // Runs however the dialog was closed, so a cancelled dialog also passes its position on.
    gPosX = x();
    gPosY = y();
    gPosInit = true;
    QDialog::hideEvent(event);
}

// --- Preset choosers. ---

DialogBrushPresetBase::DialogBrushPresetBase(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    setWindowTitle(Trans_StrKV(2500));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    preview = new QLabel(this);
    preview->setFixedHeight(vesk::CDovid::MagInt(80));
    layout->addWidget(preview);
    auto* row = new QHBoxLayout;
    combo = new QComboBox(this);
    combo->setMaxVisibleItems(25);
    row->addWidget(new QLabel(DialogBrushFolder::Str(1), this), 1);
    row->addWidget(combo, 2);
    layout->addLayout(row);
    layout->addWidget(OkCancel(this));
}

QSize DialogBrushPresetBase::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(300), 1);
}

void DialogBrushPresetBase::Reload()
{
    WidgetBrushList::LoadBrushTexture(&brush, vesk::AM()->Control()->BrushResource());
    vesk::CImage32 image;
    // The sample has the label's fixed height, and both go through MagInt, so they still match at
    // other magnifications.
    image.Resize(vesk::CDovid::MagInt(280), vesk::CDovid::MagInt(80));
    vesk::CBrushPreview renderer;
    renderer.Draw(&brush, &image, 0);
    QImage shown;
    vesk::SetQtImage(image, shown, 96);
    preview->setPixmap(QPixmap::fromImage(shown));
}

void DialogBrushPresetBase::Add()
{
    WidgetBrushList* list = List();
    // Without a dock there is no list to add to, and the chosen brush is dropped silently.
    if (!list) return;
    list->AddBrush(brush, true);
    list->OnResize();
    list->SaveLists();
}

DialogBrushPreset::DialogBrushPreset(QWidget* parent) : DialogBrushPresetBase(parent)
{
    Reload();
    initCombo();
    // activated fires only when the user picks a row, so filling the combo does not rewrite the
    // brush.
    connect(combo, &QComboBox::activated, this, &DialogBrushPreset::onComboSelect);
}

void DialogBrushPreset::initCombo()
{
    // Rows are added in enum order because onComboSelect casts the row number straight back to a
    // preset; a row put in between would shift every later choice.
    for (int i = 0; i < WidgetBrushList::kPresetCount; ++i)
        combo->addItem(WidgetBrushList::PresetName(WidgetBrushList::TBrushPreset(i)));
}

void DialogBrushPreset::onComboSelect(int index)
{
    if (index < 0 || index >= WidgetBrushList::kPresetCount) return;
    WidgetBrushList::SetPreset(&brush, WidgetBrushList::TBrushPreset(index));
    Reload();
}

DialogBrushPreset2::DialogBrushPreset2(QWidget* parent) : DialogBrushPresetBase(parent)
{
    Reload();
    initCombo();
    // This is the record Add hands on when the user confirms without touching the combo.
    brush.SetType(int(vesk::kBrushUnified));
    brush.name = L"Default Pen";
    connect(combo, &QComboBox::activated, this, &DialogBrushPreset2::onComboSelect);
}

void DialogBrushPreset2::initCombo()
{
    // The dashes take row 0, so rows 1 to 5 equal the unified preset numbers and the row index can
    // be passed on unchanged.
    combo->addItem(QStringLiteral("---"));
    for (int kind = 1; kind <= 5; ++kind)
        combo->addItem(WidgetBrushList::PresetNameUnified(kind));
}

void DialogBrushPreset2::onComboSelect(int index)
{
    if (index < 0 || index > 5) return;
    WidgetBrushList::SetPresetUnified(&brush, index);
    Reload();
}

// --- Size list. ---

DialogBrushSize::DialogBrushSize(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    setWindowTitle(Str(0));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    text = new QTextEdit(this);
    text->setAcceptRichText(false);
    initButton = new QPushButton(Str(1), this);
    layout->addWidget(text);
    layout->addWidget(initButton);
    layout->addWidget(OkCancel(this));
    connect(initButton, &QPushButton::clicked, this, &DialogBrushSize::onButtonInit);
}

QSize DialogBrushSize::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(350), vesk::CDovid::MagInt(400));
}

QString DialogBrushSize::Str(int id)
{
    return Trans_StrKV(900 + id);
}

void DialogBrushSize::Write(const std::vector<double>& sizes)
{
    text->clear();
    QStringList lines;
    // Six significant digits are kept: 0.7 stays "0.7", while 1234.5678 becomes "1234.57" and is
    // read back as that.
    for (double s : sizes)
        lines << QString::number(s, 'g', 6);
    text->setPlainText(lines.join(QLatin1Char('\n')));
}

void DialogBrushSize::onButtonInit(bool)
{
    // Only the text changes here; the defaults count as the result once GetBrushSize is read.
    Write(WidgetBrushSize::DefaultBrushSizeList());
}

std::vector<double> DialogBrushSize::GetBrushSize() const
{
    std::vector<double> out;
    static const QRegularExpression lineFeed(QStringLiteral("[\n]"));
    for (const QString& part : text->toPlainText().split(lineFeed, Qt::SkipEmptyParts)) {
        bool ok = false;
        // A line that is not a number, or is out of range, is left out without a message: the
        // lines "10", "abc", "-3" and "2.5" give 10 and 2.5. The decimal sign is a point whatever
        // the system's language, so "2,5" is dropped as well.
        const double v = part.toDouble(&ok);
        if (ok && v > 0 && v <= vesk::CBrushInfo::MAX_SIZE) out.push_back(v);
    }
    return out;
}

void DialogBrushSize::showEvent(QShowEvent* event)
{
    Restore(this, gPosInit, gPosX, gPosY);
    // The text is refilled from the palette's sizes on each show, so unsaved typing does not
    // survive hiding the dialog.
    Write(WidgetBrushSize::SizeList());
    QDialog::showEvent(event);
}

void DialogBrushSize::hideEvent(QHideEvent* event)
{
    gPosX = x();
    gPosY = y();
    gPosInit = true;
    QDialog::hideEvent(event);
}
