/*
 * Builds and loads three pages of the brush editor: option rows for older brush kinds, two
 * compatibility boxes, and the texture settings of stroke layer 0. Each init copies values from
 * the brush into the controls. In the other direction, the slots look up the open editor through
 * GetBrushEdit and have it take the settings over with setBrushInfo. The texture slots write their
 * own value into the brush first. Handlers do nothing when there is no editor.
 */
#include "app/brush_editor/widget_brush_edit_option.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "app/brush/brush_picture_say.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush_editor/dialog_brush_edit.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/brush_edit_texts.h"
#include "app/widgets/track_bar_widgets.h"
#include "engine/base/dovid.h"
#include "engine/brush/brush_info.h"
#include "engine/brush/brush_resource_pictures.h"
#include "engine/document/dovid_control.h"

using vesk::CDovid;

namespace {

// The strength bar's press and move: the editor's caption refresh, which stores the strength.
void TextureEffectCaption()
{
    // The callback carries no context, so the editor is looked up on each call and may be absent.
    // The bar is marked as changed before the refresh runs.
    if (DialogBrushEdit* d = GetBrushEdit()) {
        d->MarkBarsChanged(DialogBrushEdit::kBarEffect);
        d->onUpdateCaption();
    }
}

} // namespace

WidgetBrushEditOption::WidgetBrushEditOption(QWidget* parent) : QWidget(parent) {}

QSize WidgetBrushEditOption::sizeHint() const
{
    return QSize(CDovid::MagInt(450), CDovid::MagInt(50));
}

QString WidgetBrushEditOption::Str(int id)
{
    return DialogBrushEdit::Str(id);
}

// Builds the rows once; it must run before init, which returns at once while layout is null. The
// "Test" and "100" texts are placeholders that init replaces in the rows it shows.
void WidgetBrushEditOption::initOptionBs()
{
    layout = new QVBoxLayout(this);
    note = new QLabel(Str(51), this);
    layout->addWidget(note);
    for (int i = 0; i < Rows; ++i) {
        row[i] = new QHBoxLayout;
        name[i] = new QLabel(QStringLiteral("Test"), this);
        slider[i] = new QSlider(Qt::Horizontal, this);
        check[i] = new QCheckBox(this);
        value[i] = new QLabel(QStringLiteral("100"), this);
        row[i]->addWidget(name[i], 3);
        row[i]->addWidget(slider[i], 6);
        // Slider and check box have equal stretch because init shows one of them per row, which
        // then fills the space.
        row[i]->addWidget(check[i], 6);
        row[i]->addWidget(value[i], 1);
        layout->addLayout(row[i]);
    }
    layout->addStretch();
}

void WidgetBrushEditOption::init(vesk::CBrushInfo& brush)
{
    if (!layout) return;
    const vesk::CBrushProperty& p = brush.property;
    // The count comes from the brush and is held to the rows that exist: 12 gives 10, and a
    // negative count gives 0.
    const int n = std::clamp(p.count, 0, int(Rows));
    note->setVisible(n == 0);
    const bool materials = brush.unified.strokes[0].MaterialNum() >= 2;
    for (int i = 0; i < Rows; ++i) {
        // Changing a range or value emits signals. Blocking them keeps loading a brush from
        // looking like edits by the user to whatever is connected.
        const QSignalBlocker sb(slider[i]), cb(check[i]);
        const bool used = i < n;
        name[i]->setVisible(used);
        row[i]->setEnabled(used);
        // Rows past the count are hidden, and the loop moves on before their slot is read.
        if (!used) {
            slider[i]->hide();
            check[i]->hide();
            value[i]->hide();
            continue;
        }
        const vesk::CBrushProperty::TSlot& s = p.slots[i];
        const bool isCheck = p.TypeCheck(i);
        check[i]->setVisible(isCheck);
        slider[i]->setVisible(!isCheck);
        value[i]->setVisible(!isCheck);
        name[i]->setText(Trans_BrushOptionName(s.name));
        // The rows are reused between brushes, so a tool tip set for the previous kind by
        // ApplyBrushOptionTranslation has to go.
        name[i]->setToolTip(QString());
        value[i]->setText(QString::number(s.value));
        // The range must be set before the value, since QSlider clamps to its current range: with
        // an old maximum of 100, setting 300 first would leave 100.
        slider[i]->setMinimum(s.min);
        slider[i]->setMaximum(s.max);
        slider[i]->setValue(s.value);
        check[i]->setChecked(s.value == 1);
        // A slot marked fixed can be changed only if the first stroke layer has at least two
        // materials.
        const bool enabled = !s.fixed || materials;
        name[i]->setEnabled(enabled);
        check[i]->setEnabled(enabled);
        slider[i]->setEnabled(enabled);
    }
    // Comes after the loop because it replaces the general option names with the texts of the
    // older kinds. It reads 9 labels, and name holds 10.
    DialogBrushEdit::ApplyBrushOptionTranslation(brush, name);
    adjustSize();
}

WidgetBrushEditOptionComp::WidgetBrushEditOptionComp(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    checkTriLinear = new QCheckBox(Str(2001), this);
    checkOldTexture = new QCheckBox(Str(2002), this);
    layout->addWidget(checkTriLinear);
    layout->addWidget(checkOldTexture);
    layout->addStretch();
    connect(checkTriLinear, &QCheckBox::clicked, this, &WidgetBrushEditOptionComp::onCheck);
    connect(checkOldTexture, &QCheckBox::clicked, this, &WidgetBrushEditOptionComp::onCheck);
}

QSize WidgetBrushEditOptionComp::sizeHint() const
{
    return QSize(CDovid::MagInt(450), CDovid::MagInt(300));
}

QString WidgetBrushEditOptionComp::Str(int id)
{
    return DialogBrushEdit::Str(id);
}

// No signal blocking is needed: the boxes are connected through clicked, which setChecked does not
// emit.
void WidgetBrushEditOptionComp::init(vesk::CBrushInfo& brush)
{
    checkTriLinear->setChecked(brush.unified.TriLinear());
    checkOldTexture->setChecked(brush.unified.OldTextureApply());
}

void WidgetBrushEditOptionComp::onCheck(bool)
{
    if (DialogBrushEdit* d = GetBrushEdit()) {
        // The record is updated before the preview stroke is drawn, so that the stroke shows the
        // new setting.
        d->setBrushInfo();
        d->updatePreviewStroke();
    }
}

WidgetBrushEditTexture::WidgetBrushEditTexture(QWidget* parent) : QWidget(parent)
{
    effectBar = new WidgetTrackbarSimple2(this);
    vesk::CSingleTrackBar& bar = effectBar->bar;
    bar.ClearPosValue();
    bar.AddPosValue(0, 0);
    bar.AddPosValue(1, 100);
    bar.SetMinValue(0);
    bar.SetValue(12);
    // Press and move share one callback, so the caption follows the drag; release has its own.
    effectBar->pressCallback = TextureEffectCaption;
    effectBar->moveCallback = TextureEffectCaption;
    effectBar->releaseCallback = gBrushEditTextureEffectUp;
    textureCombo = new QComboBox(this);
    textureCombo->setMaxVisibleItems(20);
    opCombo = new QComboBox(this);
    // The entry order is part of the data: onComboOp passes the index straight to SetTextureOp, so
    // entries must not be reordered or inserted in between.
    opCombo->addItem(Str(64));
    opCombo->addItem(Str(65));
    opCombo->addItem(Str(64) + QStringLiteral("2"));
    effectLabel = new QLabel(QStringLiteral("100 %"), this);
    checkRandom = new QCheckBox(Str(103), this);

    setContentsMargins(4, 4, 4, 4);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(Str(61), this), 1);
    row1->addWidget(textureCombo, 2);
    layout->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(Str(62), this), 1);
    row2->addWidget(opCombo, 2);
    layout->addLayout(row2);
    auto* row3 = new QHBoxLayout;
    row3->addWidget(new QLabel(Str(63), this), 2);
    row3->addWidget(effectBar, 3);
    row3->addWidget(effectLabel, 1);
    layout->addLayout(row3);
    layout->addWidget(checkRandom);
    layout->addStretch();

    connect(textureCombo, &QComboBox::activated, this, &WidgetBrushEditTexture::onComboTexture);
    connect(opCombo, &QComboBox::activated, this, &WidgetBrushEditTexture::onComboOp);
    connect(checkRandom, &QCheckBox::clicked, this, &WidgetBrushEditTexture::onCheckRandom);
}

QSize WidgetBrushEditTexture::sizeHint() const
{
    return QSize(CDovid::MagInt(450), CDovid::MagInt(50));
}

QString WidgetBrushEditTexture::Str(int id)
{
    return DialogBrushEdit::Str(id);
}

// The page paints nothing itself; its child controls draw themselves.
void WidgetBrushEditTexture::paintEvent(QPaintEvent*) {}

void WidgetBrushEditTexture::updateControl()
{
    // Entry 0 is the "no texture" line, for which operation and strength have no use.
    const bool on = textureCombo->currentIndex() != 0;
    opCombo->setEnabled(on);
    effectBar->bar.SetEnable(on);
    effectBar->update();
    update();
}

// Needs a combo filled with the leading "---" entry: index 3 means files[2]. Index 0, or one past
// the list, gives an empty name and so no texture.
void WidgetBrushEditTexture::onComboTexture(int index)
{
    DialogBrushEdit* d = GetBrushEdit();
    vesk::CBrushInfo* brush = d && d->isVisible() ? d->BrushInfo() : nullptr;
    if (!brush) return;
    const QStringList& files = DialogBrushEdit::gTextureFiles;
    const QString file = index <= 0 || index - 1 >= files.size() ? QString() : files[index - 1];
    brush->unified.strokes[0].textureFile = file.toStdWString();
    // Drops any failure left from an earlier load, so that the message at the end concerns this
    // texture. The file name is already in the brush, because the loader is given nothing else to
    // find it by.
    vesk::NTakeBrushPictureFailure(nullptr);
    WidgetBrushList::LoadBrushTexture(brush, vesk::AM()->Control()->BrushResource());
    d->setBrushInfo();
    d->update();
    updateControl();
    // A texture that could not be read is said with its file; the brush draws without one.
    NSayBrushPictureFailure(this);
}

void WidgetBrushEditTexture::onComboOp(int index)
{
    DialogBrushEdit* d = GetBrushEdit();
    // A hidden editor counts as having no brush, so the choice is ignored.
    vesk::CBrushInfo* brush = d && d->isVisible() ? d->BrushInfo() : nullptr;
    if (!brush) return;
    brush->unified.strokes[0].SetTextureOp(index);
    d->setBrushInfo();
    d->update();
}

void WidgetBrushEditTexture::onCheckRandom(bool checked)
{
    DialogBrushEdit* d = GetBrushEdit();
    vesk::CBrushInfo* brush = d && d->isVisible() ? d->BrushInfo() : nullptr;
    if (!brush) return;
    brush->unified.strokes[0].SetTextureRandomOfs(checked);
    d->setBrushInfo();
    d->update();
}
