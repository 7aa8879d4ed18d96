#include "app/dialogs/dialog_grid.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <algorithm>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "engine/base/dovid.h"

using vesk::CDovid;

int DialogGrid::gPosX = 0;
int DialogGrid::gPosY = 0;
bool DialogGrid::gPosInit = false;

namespace {

constexpr int kBase = 1800;

void NPreparePage(QWidget* page)
{
    page->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

QComboBox* NNumberCombo(QWidget* parent, int count)
{
    auto* combo = new QComboBox(parent);
    for (int n = 1; n <= count; ++n)
        combo->addItem(QString::number(n));
    return combo;
}

// A row "label, edit, unit" with a stretch of 1 each; returns the edit.
QLineEdit* NEditRow(QVBoxLayout* box, QWidget* page, const QString& label, const QString& text,
                    const QString& unit)
{
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(text, page);
    row->addWidget(new QLabel(label, page), 1);
    row->addWidget(edit, 1);
    row->addWidget(new QLabel(unit, page), 1);
    box->addLayout(row);
    return edit;
}

} // namespace

WidgetGridPixel::WidgetGridPixel(QWidget* parent) : QWidget(parent)
{
    NPreparePage(this);
    auto* box = new QVBoxLayout(this);
    widthEdit = NEditRow(box, this, Str(1), "101", "px");
    heightEdit = NEditRow(box, this, Str(2), "101", "px");
    auto* row = new QHBoxLayout;
    subdivCombo = NNumberCombo(this, 10);
    row->addWidget(new QLabel(Str(3), this), 1);
    row->addWidget(subdivCombo, 2);
    box->addLayout(row);
    box->addStretch();
}

QString WidgetGridPixel::Str(int id)
{
    return Trans_StrKV(kBase + id);
}

QSize WidgetGridPixel::sizeHint() const
{
    return QSize(CDovid::MagInt(200), 1);
}

WidgetGridCm::WidgetGridCm(QWidget* parent) : QWidget(parent)
{
    NPreparePage(this);
    auto* box = new QVBoxLayout(this);
    widthEdit = NEditRow(box, this, Str(1), "1.1", "cm");
    heightEdit = NEditRow(box, this, Str(2), "1.1", "cm");
    box->addStretch();
}

QString WidgetGridCm::Str(int id)
{
    return Trans_StrKV(kBase + id);
}

QSize WidgetGridCm::sizeHint() const
{
    return QSize(CDovid::MagInt(250), 1);
}

WidgetGridMm::WidgetGridMm(QWidget* parent) : QWidget(parent)
{
    NPreparePage(this);
    auto* box = new QVBoxLayout(this);
    widthEdit = NEditRow(box, this, Str(1), "1", "mm");
    heightEdit = NEditRow(box, this, Str(2), "1", "mm");
    box->addStretch();
}

QString WidgetGridMm::Str(int id)
{
    return Trans_StrKV(kBase + id);
}

QSize WidgetGridMm::sizeHint() const
{
    return QSize(CDovid::MagInt(250), 1);
}

WidgetGridDiv::WidgetGridDiv(QWidget* parent) : QWidget(parent)
{
    NPreparePage(this);
    auto* box = new QVBoxLayout(this);
    QComboBox** combos[] = {&widthCombo, &heightCombo};
    for (int i = 0; i < 2; ++i) {
        auto* row = new QHBoxLayout;
        QComboBox* combo = NNumberCombo(this, 40);
        combo->setMaxVisibleItems(50);
        row->addWidget(new QLabel(Str(1 + i), this), 1);
        row->addWidget(combo, 1);
        box->addLayout(row);
        *combos[i] = combo;
    }
    box->addStretch();
}

QString WidgetGridDiv::Str(int id)
{
    return Trans_StrKV(kBase + id);
}

QSize WidgetGridDiv::sizeHint() const
{
    return QSize(CDovid::MagInt(200), 1);
}

DialogGrid::DialogGrid(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Str(0));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, CDovid::MagInt(8));
    tabs = new QTabWidget(this);
    pixelPage = new WidgetGridPixel(tabs);
    cmPage = new WidgetGridCm(tabs);
    mmPage = new WidgetGridMm(tabs);
    divPage = new WidgetGridDiv(tabs);
    // The tab index is the grid settings' unit; the unit words are not translated.
    tabs->addTab(pixelPage, "pixel");
    tabs->addTab(cmPage, "cm");
    tabs->addTab(mmPage, "mm");
    tabs->addTab(divPage, Str(4));
    tabs->setCurrentIndex(0);
    box->addWidget(tabs);
    auto* row = new QHBoxLayout;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    row->addWidget(buttons);
    box->addLayout(row);
    vesk::RemoveQuestion(this);
}

QString DialogGrid::Str(int id)
{
    return Trans_StrKV(kBase + id);
}

int DialogGrid::Unit() const
{
    return tabs->currentIndex();
}

void DialogGrid::SetUnit(int unit)
{
    tabs->setCurrentIndex(std::clamp(unit, 0, 3));
}

void DialogGrid::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogGrid::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}
