/*
 * Builds a tabbed dialog of grid sizes and offers the result as plain fields plus a unit number.
 * Base constructors run first and lay down what pages share, the column and, for length units, the
 * width and height rows; each page then adds its own rows and a closing stretch. The order in
 * which tabs are added fixes the unit numbers, because Unit and SetUnit work on the tab index.
 */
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
    // The row is created without a parent and handed to the column by addLayout, while the page
    // owns the labels and the edit.
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(text, page);
    row->addWidget(new QLabel(label, page), 1);
    row->addWidget(edit, 1);
    row->addWidget(new QLabel(unit, page), 1);
    box->addLayout(row);
    return edit;
}

} // namespace

WidgetGridPage::WidgetGridPage(QWidget* parent, int designWidth) : QWidget(parent), hintWidth(designWidth)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    // Must exist before a derived constructor runs, as those add their rows through it.
    box = new QVBoxLayout(this);
}

QString WidgetGridPage::Str(int id)
{
    // Ids are offsets into one text block shared with the dialog: Str(3) looks up 1803. A new id
    // must be free in both classes.
    return Trans_StrKV(kBase + id);
}

QSize WidgetGridPage::sizeHint() const
{
    // Replaces the hint the layout would give, so the width comes from the page's design width and
    // the height of 1 is only a token.
    return QSize(CDovid::MagInt(hintWidth), 1);
}

WidgetGridLengths::WidgetGridLengths(QWidget* parent, int designWidth, const char* text, const char* unit)
    : WidgetGridPage(parent, designWidth)
{
    widthEdit = NEditRow(box, this, Str(1), text, unit);
    heightEdit = NEditRow(box, this, Str(2), text, unit);
}

WidgetGridPixel::WidgetGridPixel(QWidget* parent) : WidgetGridLengths(parent, 200, "101", "px")
{
    auto* row = new QHBoxLayout;
    subdivCombo = NNumberCombo(this, 10);
    row->addWidget(new QLabel(Str(3), this), 1);
    // A stretch of 1 to 2 gives the label a third of the row, in line with the 1 to 1 to 1 rows
    // above.
    row->addWidget(subdivCombo, 2);
    box->addLayout(row);
    box->addStretch();
}

WidgetGridCm::WidgetGridCm(QWidget* parent) : WidgetGridLengths(parent, 250, "1.1", "cm")
{
    box->addStretch();
}

WidgetGridMm::WidgetGridMm(QWidget* parent) : WidgetGridLengths(parent, 250, "1", "mm")
{
    box->addStretch();
}

WidgetGridDiv::WidgetGridDiv(QWidget* parent) : WidgetGridPage(parent, 200)
{
    // Holds the addresses of the two members so that one loop can build both rows: i = 0 takes
    // text 1 and fills widthCombo, i = 1 takes text 2 and fills heightCombo.
    QComboBox** combos[] = {&widthCombo, &heightCombo};
    for (int i = 0; i < 2; ++i) {
        auto* row = new QHBoxLayout;
        QComboBox* combo = NNumberCombo(this, 40);
        // Higher than the 40 items, so this limit does not shorten the open list.
        combo->setMaxVisibleItems(50);
        row->addWidget(new QLabel(Str(1 + i), this), 1);
        row->addWidget(combo, 1);
        box->addLayout(row);
        *combos[i] = combo;
    }
    box->addStretch();
}

DialogGrid::DialogGrid(QWidget* parent) : DialogOptionTpl(parent)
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
    // QTabWidget ignores an index that has no tab and would stay on the old page; the clamp turns
    // 4 into 3 instead.
    tabs->setCurrentIndex(std::clamp(unit, 0, 3));
}
