#include "app/brush_editor/widget_brush_edit_option2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/brush/widget_brush_list.h"
#include "app/brush_editor/dialog_brush_edit.h"
#include "app/brush_editor/widget_brush_edit_stroke.h"
#include "app/brush_editor/widget_brush_edit_stroke_pages.h"
#include "app/brush_editor/widget_brush_edit_stroke_widgets.h"
#include "engine/base/dovid.h"
#include "engine/brush/brush_info.h"
#include "vesk/core/wait_cursor.h"

using vesk::CBrushUnified;
using vesk::CDovid;

namespace {

vesk::CBrushInfo* EditedBrush()
{
    DialogBrushEdit* d = GetBrushEdit();
    return d ? d->BrushInfo() : nullptr;
}

// The dialog's write-back of every page into the brush.
void WriteAll()
{
    if (DialogBrushEdit* d = GetBrushEdit()) d->setBrushInfo();
}

void UpdatePreviewStroke()
{
    if (DialogBrushEdit* d = GetBrushEdit()) d->updatePreviewStroke();
}

} // namespace

QString WidgetBrushEditOption2::Str(int id)
{
    return DialogBrushEdit::Str(id);
}

QString WidgetBrushEditOption2::StrokeStr(int i, bool suffix)
{
    QString s = Str(1040) + QStringLiteral(" ") + QString::number(i + 1);
    if (suffix && i == 1) s += QStringLiteral(" ") + Str(1041);
    if (suffix && i == 2) s += QStringLiteral(" ") + Str(1042);
    return s;
}

WidgetBrushEditOption2::WidgetBrushEditOption2(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    const auto comboRow = [&](int label, std::initializer_list<int> items) {
        auto* row = new QHBoxLayout;
        auto* combo = new QComboBox(this);
        for (int id : items)
            combo->addItem(Str(id));
        row->addWidget(new QLabel(Str(label), this), 2);
        row->addWidget(combo, 4);
        row->addStretch();
        layout->addLayout(row);
        return combo;
    };
    comboDest = comboRow(1000, {1003, 1002, 1001});
    comboOrder = comboRow(1010, {1011, 1012});
    {
        auto* row = new QHBoxLayout;
        checkEraser = new QCheckBox(Str(1020), this);
        checkEraseThrough = new QCheckBox(Str(1021), this);
        comboThrough = new QComboBox(this);
        for (int id : {1023, 1024, 1025})
            comboThrough->addItem(Str(id));
        row->addWidget(checkEraser);
        row->addWidget(checkEraseThrough);
        row->addSpacing(CDovid::MagInt(10));
        row->addWidget(new QLabel(Str(1022), this));
        row->addWidget(comboThrough);
        row->addStretch();
        layout->addLayout(row);
    }
    layout->addSpacing(CDovid::MagInt(6));
    {
        auto* row = new QHBoxLayout;
        for (int i = 0; i < CBrushUnified::StrokeLayerNum; ++i) {
            checkStroke[i] = new QCheckBox(StrokeStr(i), this);
            row->addWidget(checkStroke[i]);
        }
        buttonDup = new QPushButton(Str(1031), this);
        buttonDup->setToolTip(Str(1033));
        buttonSwap = new QPushButton(Str(1032), this);
        buttonSwap->setToolTip(Str(1030));
        row->addWidget(buttonDup);
        row->addWidget(buttonSwap);
        row->addStretch();
        layout->addLayout(row);
    }
    tabs = new QTabWidget(this);
    layout->addWidget(tabs, 1);
    for (int i = 0; i < CBrushUnified::StrokeLayerNum; ++i) {
        strokes[i] = new WidgetBrushEditStroke(this);
        tabs->addTab(strokes[i], QString());
    }
    // Merge method and blend never apply to the first layer.
    strokes[0]->basic->groupMerge->hide();

    connect(comboDest, &QComboBox::activated, this, &WidgetBrushEditOption2::onComboDest);
    connect(comboOrder, &QComboBox::activated, this, &WidgetBrushEditOption2::onComboOrder);
    connect(comboThrough, &QComboBox::activated, this, &WidgetBrushEditOption2::onComboThrough);
    connect(checkEraser, &QCheckBox::clicked, this, &WidgetBrushEditOption2::onCheck);
    connect(checkEraseThrough, &QCheckBox::clicked, this, &WidgetBrushEditOption2::onCheck);
    connect(checkStroke[0], &QCheckBox::clicked, this, &WidgetBrushEditOption2::onCheckStroke0);
    connect(checkStroke[1], &QCheckBox::clicked, this, &WidgetBrushEditOption2::onCheckStroke1);
    connect(checkStroke[2], &QCheckBox::clicked, this, &WidgetBrushEditOption2::onCheckStroke2);
    connect(buttonDup, &QPushButton::clicked, this, &WidgetBrushEditOption2::onStrokeDup);
    connect(buttonSwap, &QPushButton::clicked, this, &WidgetBrushEditOption2::onStrokeSwap);
    connect(tabs, &QTabWidget::currentChanged, this, &WidgetBrushEditOption2::onTabIndex);
}

WidgetBrushEditOption2::~WidgetBrushEditOption2() = default;

QSize WidgetBrushEditOption2::sizeHint() const
{
    return QSize(CDovid::MagInt(450), CDovid::MagInt(300));
}

void WidgetBrushEditOption2::init(vesk::CBrushInfo& brush)
{
    const uint64_t t0 = WidgetBrushList::Now();
    WidgetBrushList::AddDebug(QStringLiteral("WidgetBrushEditOption2::init"));
    CBrushUnified& u = brush.unified;
    comboDest->setCurrentIndex(u.DestMono() ? 2 : u.DestColor() ? 1 : 0);
    comboOrder->setCurrentIndex(u.OrderBelow() ? 1 : 0);
    checkEraser->setChecked(u.Eraser());
    checkEraseThrough->setChecked(u.EraseThrough());
    comboThrough->setCurrentIndex(
        int(u.EraseThroughType()) >= 0 && int(u.EraseThroughType()) < 3 ? int(u.EraseThroughType()) : -1);
    for (int i = 0; i < CBrushUnified::StrokeLayerNum; ++i) {
        checkStroke[i]->setChecked(u.strokes[i].Enabled());
        strokes[i]->getBrushUnified(u, i, 0);
    }
    enableDisable(brush);
    WidgetBrushList::AddDebug(QStringLiteral("<- WidgetBrushEditOption2::init (") +
                              QString::number(WidgetBrushList::Now() - t0) + QStringLiteral(" ms)"));
}

void WidgetBrushEditOption2::enableDisable(const vesk::CBrushInfo& brush)
{
    const uint64_t t0 = WidgetBrushList::Now();
    WidgetBrushList::AddDebug(QString());
    WidgetBrushList::AddDebug(QStringLiteral("WidgetBrushEditOption2::enableDisable -> "));
    const CBrushUnified& u = brush.unified;
    comboDest->setEnabled(u.DestEnabled());
    comboOrder->setEnabled(u.OrderEnabled());
    checkEraser->setEnabled(u.EraserEnabled());
    checkEraseThrough->setEnabled(u.Eraser());
    comboThrough->setEnabled(u.Eraser() && u.EraseThrough());
    checkStroke[0]->setEnabled(false);
    for (int i = 1; i < CBrushUnified::StrokeLayerNum; ++i)
        checkStroke[i]->setEnabled(u.StrokeEnabled(i));
    for (int i = 0; i < CBrushUnified::StrokeLayerNum; ++i)
        strokes[i]->setEnabled(u.StrokeEnabled(i) && u.strokes[i].Enabled());
    updateTab(u);
    for (int i = 0; i < CBrushUnified::StrokeLayerNum; ++i)
        strokes[i]->enableDisable(u, i);
    enableDisableDupSwap();
    WidgetBrushList::AddDebug(QStringLiteral("<- WidgetBrushEditOption2::enableDisable: ") +
                              QString::number(WidgetBrushList::Now() - t0) + QStringLiteral(" [ms]"));
    WidgetBrushList::AddDebug(QString());
}

void WidgetBrushEditOption2::enableDisableDupSwap()
{
    const int a = StrokeIndex();
    WidgetBrushList::AddDebug(QStringLiteral("StrokeIndex: ") + QString::number(a));
    if (a >= CBrushUnified::StrokeLayerNum - 1) {
        buttonDup->setEnabled(false);
        buttonSwap->setEnabled(false);
        return;
    }
    const bool used = checkStroke[a + 1]->isChecked();
    buttonDup->setEnabled(!used);
    buttonSwap->setEnabled(used);
}

void WidgetBrushEditOption2::updateTab(const vesk::CBrushUnified& u)
{
    refilling = true;
    while (tabs->count() > 0)
        tabs->removeTab(0);
    for (int i = 0; i < CBrushUnified::StrokeLayerNum; ++i)
        if (u.strokes[i].Enabled()) tabs->addTab(strokes[i], StrokeStr(i, true));
    refilling = false;
    if (tabs->count() > 0) tabs->setCurrentIndex(0);
}

void WidgetBrushEditOption2::activateTab(int i)
{
    if (i < 0 || i >= CBrushUnified::StrokeLayerNum) return;
    const int at = tabs->indexOf(strokes[i]);
    if (at >= 0) tabs->setCurrentIndex(at);
}

void WidgetBrushEditOption2::activateTab(const vesk::CBrushUnified& u, int i)
{
    if (i >= 0 && i < CBrushUnified::StrokeLayerNum && u.strokes[i].Enabled()) activateTab(i);
}

int WidgetBrushEditOption2::StrokeIndex() const
{
    QWidget* current = tabs->currentWidget();
    for (int i = 0; i < CBrushUnified::StrokeLayerNum; ++i)
        if (current && current == strokes[i]) return i;
    return 0;
}

WidgetBrushEditStroke* WidgetBrushEditOption2::Stroke(int i) const
{
    return i >= 0 && i < CBrushUnified::StrokeLayerNum ? strokes[i] : nullptr;
}

WidgetBrushEditStroke* WidgetBrushEditOption2::Stroke() const
{
    return strokes[StrokeIndex()];
}

vesk::CBrushUnified::TDest WidgetBrushEditOption2::GetDest() const
{
    const int i = comboDest->currentIndex();
    return i == 2 ? CBrushUnified::kDestMono : i == 1 ? CBrushUnified::kDestColor : CBrushUnified::kDestLayer;
}

vesk::CBrushUnified::TOrder WidgetBrushEditOption2::GetOrder() const
{
    return comboOrder->currentIndex() == 1 ? CBrushUnified::kOrderBelow : CBrushUnified::kOrderAbove;
}

bool WidgetBrushEditOption2::GetEraser() const
{
    return checkEraser->isChecked();
}

bool WidgetBrushEditOption2::GetEraseThrough() const
{
    return checkEraseThrough->isChecked();
}

vesk::CBrushUnified::TEraseThroughType WidgetBrushEditOption2::GetEraseThroughType() const
{
    const int i = comboThrough->currentIndex();
    // A type the combo could not show is kept.
    if (i < 0) {
        const vesk::CBrushInfo* b = EditedBrush();
        return b ? b->unified.EraseThroughType() : CBrushUnified::kEraseThroughAll;
    }
    return CBrushUnified::TEraseThroughType(i);
}

bool WidgetBrushEditOption2::GetEnabled(int i) const
{
    return i >= 0 && i < CBrushUnified::StrokeLayerNum && checkStroke[i]->isChecked();
}

void WidgetBrushEditOption2::onComboDest(int index)
{
    vesk::CBrushInfo* b = EditedBrush();
    if (!b) return;
    if (index == 1 || index == 2) {
        // Colours mix only on a layer.
        const QSignalBlocker block(strokes[0]->strokePage->comboMix);
        strokes[0]->strokePage->comboMix->setCurrentIndex(0);
    } else if (index == 0) {
        for (WidgetBrushEditStroke* s : strokes) {
            const QSignalBlocker block(s->texturePage->texture->comboTextureTarget);
            s->texturePage->texture->comboTextureTarget->setCurrentIndex(0);
        }
    }
    WriteAll();
    enableDisable(*b);
    UpdatePreviewStroke();
    if (index == 0) {
        const vesk::CWaitCursorScope wait;
        WriteAll();
        enableDisable(*b);
        UpdatePreviewStroke();
        activateTab(0);
        enableDisableDupSwap();
    }
    if (DialogBrushEdit* d = GetBrushEdit()) d->updateBlendComboEnabled();
}

void WidgetBrushEditOption2::onComboOrder(int)
{
    WriteAll();
    if (vesk::CBrushInfo* b = EditedBrush()) enableDisable(*b);
}

void WidgetBrushEditOption2::onComboThrough(int)
{
    WriteAll();
    if (vesk::CBrushInfo* b = EditedBrush()) enableDisable(*b);
}

void WidgetBrushEditOption2::onCheck(bool)
{
    WriteAll();
    if (vesk::CBrushInfo* b = EditedBrush()) enableDisable(*b);
    UpdatePreviewStroke();
}

void WidgetBrushEditOption2::checkStrokeChanged(int tab)
{
    vesk::CBrushInfo* b = EditedBrush();
    if (!b) return;
    const vesk::CWaitCursorScope wait;
    WriteAll();
    enableDisable(*b);
    UpdatePreviewStroke();
    activateTab(tab);
    enableDisableDupSwap();
}

void WidgetBrushEditOption2::onCheckStroke0(bool)
{
    checkStrokeChanged(0);
}

void WidgetBrushEditOption2::onCheckStroke1(bool checked)
{
    checkStrokeChanged(checked ? 1 : 0);
}

void WidgetBrushEditOption2::onCheckStroke2(bool checked)
{
    checkStrokeChanged(checked ? 2 : 0);
}

void WidgetBrushEditOption2::onStrokeDup(bool)
{
    vesk::CBrushInfo* b = EditedBrush();
    // A slider change still pending belongs to the layers as they are now.
    for (WidgetBrushEditStroke* s : strokes)
        s->afterSliderReleased();
    const int a = StrokeIndex();
    if (!b || a >= CBrushUnified::StrokeLayerNum - 1) return;
    const vesk::CWaitCursorScope wait;
    b->unified.strokes[a + 1] = b->unified.strokes[a];
    init(*b);
    activateTab(a + 1);
    if (DialogBrushEdit* d = GetBrushEdit()) d->updatePreviewAll();
}

void WidgetBrushEditOption2::onStrokeSwap(bool)
{
    vesk::CBrushInfo* b = EditedBrush();
    // A slider change still pending belongs to the layers as they are now.
    for (WidgetBrushEditStroke* s : strokes)
        s->afterSliderReleased();
    const int a = StrokeIndex();
    if (!b || a >= CBrushUnified::StrokeLayerNum - 1) return;
    const vesk::CWaitCursorScope wait;
    const vesk::CBrushUnifiedStroke aside = b->unified.strokes[a + 1];
    b->unified.strokes[a + 1] = b->unified.strokes[a];
    b->unified.strokes[a] = aside;
    init(*b);
    activateTab(a + 1);
    if (DialogBrushEdit* d = GetBrushEdit()) d->updatePreviewAll();
}

void WidgetBrushEditOption2::onTabIndex(int index)
{
    if (refilling) return;
    WidgetBrushList::AddDebug(QStringLiteral("onTabIndex: ") + QString::number(index));
    if (DialogBrushEdit* d = GetBrushEdit()) d->update();
    enableDisableDupSwap();
}
