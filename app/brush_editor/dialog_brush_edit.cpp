/*
 * Edits one brush record in place and keeps a backup copy for revert. getBrushInfo moves values
 * from the record into the controls, setBrushInfo moves them back, and ApplyInfo refreshes the
 * docks that show the brush. Track bars take another path: a callback marks a bit in barsChanged
 * and onUpdateCaption writes the marked values. Option sliders are written when released or after
 * resting for half a second. A hidden editor's record may be gone, so writing the controls back
 * requires a visible editor, and showing it loads the active brush again.
 */
#include "app/brush_editor/dialog_brush_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/brush/brush_picture_say.h"
#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_control.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_preview.h"
#include "app/brush_editor/brush_pickers.h"
#include "app/brush_editor/widget_brush_edit_option.h"
#include "app/brush_editor/widget_brush_edit_option2.h"
#include "app/brush_editor/widget_brush_edit_pp.h"
#include "app/brush_editor/widget_brush_edit_pressure.h"
#include "app/brush_editor/widget_brush_edit_preview.h"
#include "app/brush_editor/widget_brush_edit_stroke.h"
#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/brush_edit_texts.h"
#include "app/strings/layer_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/track_bar_widgets.h"
#include "engine/base/dovid.h"
#include "engine/brush/brush_info.h"
#include "engine/brush/brush_resource.h"
#include "engine/brush/brush_resource_pictures.h"
#include "engine/document/dovid_control.h"
#include "engine/document/tool_state.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/wait_cursor.h"

using vesk::CBrushInfo;

// The window's place and size outlive the dialog object; until the first hide sets gPosInit,
// showEvent chooses the place itself.
int DialogBrushEdit::gPosX = 0;
int DialogBrushEdit::gPosY = 0;
int DialogBrushEdit::gPosW = 10;
int DialogBrushEdit::gPosH = 10;
bool DialogBrushEdit::gPosInit = false;
// Unified and other brushes have different tab sets, so the same index can name different pages
// and each kind remembers its own.
int DialogBrushEdit::gLastTabOld = 0;
int DialogBrushEdit::gLastTabUnified = 0;
QStringList DialogBrushEdit::gTextureFiles;
QStringList DialogBrushEdit::gTextureNames;

namespace {

// The track bar callbacks are plain functions without a context argument and find the editor here.
// The constructor sets it and the destructor clears it, so they must allow for null.
DialogBrushEdit* gBrushEdit = nullptr;

WidgetBrushList* List()
{
    WidgetBrush* dock = Man()->Brush();
    return dock ? dock->List() : nullptr;
}

WidgetCanvas* Canvas()
{
    CMainServices* main = MainServices();
    return main ? main->AC() : nullptr;
}

QString General(double v)
{
    return QString::number(v, 'g', 6);
}

// "12.5", or "24" when the fraction is below 0.01.
QString SizeText(double v)
{
    if (std::abs(v - std::round(v)) < 0.01) return QString::number(std::llround(v));
    return QString::fromStdString(vesk::DoubleToString(v, 1));
}

// The type a list-0 entry sets, with its starting point.
struct TTypeStart
{
    vesk::TBrushType type;
    bool pressTrans, pressWidth;
    double minR, alpha, size;
    int defaultSlots; // option slots 0 .. n - 1 take their default values
    bool softEdgeOff;
};
// The position in this table is the position in the type combo, so its nine rows must stay in step
// with the nine items fillTypeCombo adds for kTypesOrdinary. Row 0 doubles as the answer of
// TypeEntry for a type found in no row.
constexpr TTypeStart kOrdinaryStarts[] = {
    {vesk::kBrushPen, false, true, 0, 1, 10, 0, false},
    {vesk::kBrushAir, true, false, 0.8, 0.3, 70, 0, false},
    {vesk::kBrushEraser, true, true, 0.5, 1, 20, 0, false},
    {vesk::kBrushWC, true, true, 0.5, 0.7, 80, 2, true},
    {vesk::kBrushBlur, true, true, 0.8, 1, 50, 1, false},
    {vesk::kBrushFinger, false, true, 0, 1, 50, 0, false},
    {vesk::kBrushEdge, false, true, 0.6, 1, 15, 1, false},
    {vesk::kBrushEdge2, false, true, 0.6, 1, 15, 1, false},
    {vesk::kBrushMix, true, true, 0.6, 0.3, 80, 0, false},
};
// Also indexed by combo position: seven types for the seven items of kTypesBitmap, in the same
// order.
constexpr vesk::TBrushType kBitmapTypes[] = {
    vesk::kBrushBitmap,     vesk::kBrushBitmapWC, vesk::kBrushScatter, vesk::kBrushScatterWC,
    vesk::kBrushScatterMix, vesk::kBrushPattern,  vesk::kBrushRoller};

} // namespace

DialogBrushEdit* GetBrushEdit()
{
    return gBrushEdit;
}

CBrushEditorPort* NMakeBrushEditor(QWidget* parent)
{
    return new DialogBrushEdit(parent);
}

QString DialogBrushEdit::Str(int id)
{
    return Trans_StrBrushEdit(id);
}

DialogBrushEdit::DialogBrushEdit(QWidget* parent) : QDialog(parent), backup(std::make_unique<CBrushInfo>())
{
    using vesk::CDovid;
    vesk::RemoveQuestion(this);
    EnumTextureFiles();
    gBrushEdit = this;
    NSetBrushEditor(this);

    auto* left = new QVBoxLayout;
    auto* grid = new QVBoxLayout;
    preview = new WidgetBrushEditPreview(this);
    grid->addWidget(preview);
    auto labelRow = [&](int text, QWidget* control, int controlStretch = 2) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(Str(text), this);
        row->addWidget(label, 1);
        row->addWidget(control, controlStretch);
        grid->addLayout(row);
        return label;
    };
    nameEdit = new QLineEdit(this);
    labelRow(0, nameEdit);
    typeCombo = new QComboBox(this);
    labelRow(1, typeCombo);
    blendCombo = new QComboBox(this);
    blendCombo->setMaxVisibleItems(30);
    {
        int count = 0;
        const CBrushInfo::TBlendListItem* items = CBrushInfo::BlendListKV(&count);
        for (int i = 0; i < count; ++i)
            blendCombo->addItem(Trans_StrLayer(items[i].textId));
    }
    labelRow(52, blendCombo);
    bmpCombo = new QComboBox(this);
    bmpCombo->setMaxVisibleItems(20);
    bmpLabel = labelRow(1362, bmpCombo);
    galleryButton = new QPushButton(Str(1371), this);
    grid->addWidget(galleryButton);

    {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(Str(5), this), 1);
        sizeBar = new WidgetTrackbarSimple2(this);
        WidgetBrushControl::InitBrushSizeTrackbarRange(sizeBar);
        sizeBar->pressCallback = gBrushEditSizeTrackDown;
        sizeBar->moveCallback = gBrushEditSizeTrackMove;
        sizeBar->releaseCallback = gBrushEditSizeTrackUp;
        row->addWidget(sizeBar, 3);
        sizeEdit = new QLineEdit(QStringLiteral("100"), this);
        sizeEdit->setMaximumWidth(CDovid::MagInt(50));
        row->addWidget(sizeEdit);
        row->addWidget(new QLabel(QStringLiteral("px"), this));
        grid->addLayout(row);
    }
    // Pressing and moving run gBrushEditCaption, which updates the record and the captions alone;
    // the previews, the list and the docks follow on release through gBrushEditOpaqueTrackUp.
    auto percentRow = [&](int text, WidgetTrackbarSimple*& bar, QLabel*& caption) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(Str(text), this), 1);
        bar = new WidgetTrackbarSimple(this);
        bar->bar.InitRange(0, 100, 100);
        bar->bar.SetPos(0, 100);
        bar->pressCallback = gBrushEditCaption;
        bar->moveCallback = gBrushEditCaption;
        bar->releaseCallback = gBrushEditOpaqueTrackUp;
        row->addWidget(bar, 3);
        caption = new QLabel(QStringLiteral("100 %"), this);
        row->addWidget(caption);
        grid->addLayout(row);
    };
    percentRow(6, minBar, minLabel);
    percentRow(102, opacityBar, opacityLabel);
    checkPressWidth = new QCheckBox(Str(7), this);
    checkPressTrans = new QCheckBox(Str(8), this);
    checkSoftEdge = new QCheckBox(Str(16), this);
    grid->addWidget(checkPressWidth);
    grid->addWidget(checkPressTrans);
    grid->addWidget(checkSoftEdge);
    // Counts down so that stroke layer 2 stands at the top and layer 0 at the bottom of the
    // column. They start hidden; updatePreviewStroke decides which are shown.
    for (int i = 2; i >= 0; --i) {
        strokePreview[i] = new WidgetBrushEditPreview(this);
        strokePreview[i]->strokeIndex = i;
        strokePreview[i]->hide();
        grid->addWidget(strokePreview[i]);
    }
    left->addLayout(grid);
    left->addStretch();

    tabs = new QTabWidget(this);
    option = new WidgetBrushEditOption(this);
    option->initOptionBs();
    option2 = new WidgetBrushEditOption2(this);
    optionComp = new WidgetBrushEditOptionComp(this);
    pressure = new WidgetBrushEditPressure(this);
    texture = new WidgetBrushEditTexture(this);
    // Needs no parent here: setWidget below makes the scroll area its owner.
    pp = new WidgetBrushEditPP;
    ppArea = new QScrollArea(this);
    ppArea->setContentsMargins(0, 0, 0, 0);
    ppArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ppArea->setFrameShape(QFrame::NoFrame);
    ppArea->setWidgetResizable(true);
    ppArea->setWidget(pp);
    // fillTabs puts the pages for the current kind of brush into the tab widget. The others remain
    // plain children of the dialog and would appear over its contents if they were not hidden.
    for (QWidget* page :
         {static_cast<QWidget*>(option), static_cast<QWidget*>(option2), static_cast<QWidget*>(optionComp),
          static_cast<QWidget*>(pressure), static_cast<QWidget*>(texture), static_cast<QWidget*>(ppArea)})
        page->hide();
    DialogBrushEdit::InitTextureCombo(texture->textureCombo, true);

    auto* right = new QVBoxLayout;
    right->addWidget(tabs, 1);
    auto* bottom = new QHBoxLayout;
    revertButton = new QPushButton(Str(101), this);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bottom->addWidget(revertButton);
    bottom->addStretch();
    bottom->addWidget(buttonBox);
    right->addLayout(bottom);

    auto* columns = new QHBoxLayout(this);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &DialogBrushEdit::onReject);
    // textEdited, clicked and activated fire for user input but not for setText, setChecked or
    // setCurrentIndex, so getBrushInfo can fill these controls without writing back into the
    // record.
    connect(nameEdit, &QLineEdit::textEdited, this, &DialogBrushEdit::onBrushName);
    for (QCheckBox* box : {checkPressWidth, checkPressTrans, checkSoftEdge})
        connect(box, &QCheckBox::clicked, this, qOverload<>(&DialogBrushEdit::setBrushInfo));
    connect(typeCombo, &QComboBox::activated, this, &DialogBrushEdit::onTypeSelect);
    connect(blendCombo, &QComboBox::activated, this, &DialogBrushEdit::onBlendSelect);
    connect(bmpCombo, &QComboBox::activated, this, &DialogBrushEdit::onBmpSelect);
    connect(galleryButton, &QPushButton::clicked, this, &DialogBrushEdit::onBmpGallery);
    connect(sizeEdit, &QLineEdit::textEdited, this, &DialogBrushEdit::onEditWidthUp);
    connect(tabs, &QTabWidget::currentChanged, this, &DialogBrushEdit::onTabChanged);
    connect(revertButton, &QPushButton::clicked, this, &DialogBrushEdit::onRevert);
    for (int i = 0; i < WidgetBrushEditOption::Rows; ++i) {
        connect(option->slider[i], &QSlider::valueChanged, this, &DialogBrushEdit::onSlideChanged);
        connect(option->slider[i], &QSlider::sliderReleased, this,
                qOverload<>(&DialogBrushEdit::setBrushInfo));
        connect(option->check[i], &QCheckBox::clicked, this, qOverload<>(&DialogBrushEdit::setBrushInfo));
    }

    fillTypeCombo(kTypesOrdinary);
    setWindowTitle(Str(9));
    timerId = startTimer(50, Qt::CoarseTimer);
}

DialogBrushEdit::~DialogBrushEdit()
{
    if (timerId) killTimer(timerId);
    // Cleared only if still pointing here, so destroying an older editor does not unregister a
    // newer one.
    if (gBrushEdit == this) gBrushEdit = nullptr;
    if (NBrushEditor() == this) NSetBrushEditor(nullptr);
}

// Shows the record's present alpha, for a change made outside these controls. The bar is set
// before onUpdateCaption, which may still write a marked bar position into the record and must
// then find the new value there.
void DialogBrushEdit::FollowOpacity()
{
    updateOpacityControl();
    onUpdateCaption();
    updatePreview();
    updatePreviewStroke();
}

// The order decides: a unified brush is never treated as an eraser-tool or bitmap brush, and while
// the eraser tool is active other brushes get the one-item eraser list whatever their type.
int DialogBrushEdit::TypeList(const CBrushInfo& b)
{
    if (b.IsUnified()) return kTypesUnified;
    if (vesk::AM()->Tool()->IsBrushEraser()) return kTypesEraserTool;
    if (b.UseBitmapFile()) return kTypesBitmap;
    if (b.IsProgram()) return kTypesScript;
    return kTypesOrdinary;
}

int DialogBrushEdit::TypeEntry(int list, const CBrushInfo& b)
{
    if (list == kTypesOrdinary) {
        for (int i = 1; i < int(std::size(kOrdinaryStarts)); ++i)
            if (kOrdinaryStarts[i].type == b.type) return i;
        return 0;
    }
    if (list == kTypesBitmap) {
        for (int i = 1; i < int(std::size(kBitmapTypes)); ++i)
            if (kBitmapTypes[i] == b.type) return i;
        return 0;
    }
    return 0;
}

void DialogBrushEdit::fillTypeCombo(int list)
{
    typeList = list;
    const QSignalBlocker block(typeCombo);
    typeCombo->clear();
    switch (list) {
    case kTypesOrdinary:
        for (int id : {2, 3, 4, 13, 10, 30, 33})
            typeCombo->addItem(Str(id));
        typeCombo->addItem(Str(33) + QStringLiteral("2"));
        typeCombo->addItem(Str(48));
        break;
    case kTypesBitmap:
        for (int id : {17, 36, 22, 29, 66, 35, 43})
            typeCombo->addItem(Str(id));
        break;
    case kTypesScript:
        typeCombo->addItem(Str(31));
        break;
    case kTypesEraserTool:
        typeCombo->addItem(Str(4));
        break;
    default:
        typeCombo->addItem(Str(111));
        break;
    }
}

// Rebuilds the tabs for the record's kind. removeTab does not delete a page, so the same widgets
// are used again on the next load.
void DialogBrushEdit::fillTabs()
{
    // Removing and adding tabs emits currentChanged; the flag keeps onTabChanged from storing
    // those passing indices as the last tab. It is lowered before setCurrentIndex, whose signal
    // merely stores the tab being restored.
    rebuilding = true;
    while (tabs->count() > 0)
        tabs->removeTab(0);
    const bool unified = brush->IsUnified();
    if (unified) {
        tabs->addTab(option2, Str(49));
        tabs->addTab(pressure, Str(50));
        tabs->addTab(ppArea, Str(68));
        tabs->addTab(optionComp, Str(2000));
        option2->init(*brush);
        optionComp->init(*brush);
    } else {
        tabs->addTab(option, Str(49));
        tabs->addTab(pressure, Str(50));
        tabs->addTab(texture, Str(60));
        tabs->addTab(ppArea, Str(68));
        option->init(*brush);
    }
    rebuilding = false;
    tabs->setCurrentIndex(std::clamp(unified ? gLastTabUnified : gLastTabOld, 0, tabs->count() - 1));
}

// Given a record, it becomes the edited one and, with doBackup, the target of a later revert.
// Given null, the backup is copied over the current record and the controls are loaded from the
// result, which is how onRevert works. A record with doBackup false reloads the controls while
// revert still leads back to the earlier state, as after a change of type.
void DialogBrushEdit::getBrushInfo(CBrushInfo* b, bool selectName, bool doBackup)
{
    const uint64_t t0 = WidgetBrushList::Now();
    WidgetBrushList::AddDebug(QString());
    WidgetBrushList::AddDebug(QStringLiteral("DialogBrushEdit::getBrushInfo ->"));
    if (b) {
        brush = b;
        editedId = b->uniqueId;
        if (doBackup) backup->Copy(b);
    } else if (brush) {
        // The restore overwrites a record in use, so StrokeLock is held for the copy and released
        // at the end of the branch.
        std::lock_guard<std::mutex> lock(vesk::AM()->Control()->StrokeLock());
        brush->Copy(backup.get());
    }
    if (!brush) return;
    // Marks left from the previous record are dropped before loading starts: onUpdateCaption
    // further down would otherwise write bar positions into this one, and a later setBrushInfo
    // would store a blend mode that was not picked for it.
    barsChanged = 0;
    blendPicked = false;
    optionChanged = false;
    vesk::CBrushUnifiedStroke& first = brush->unified.strokes[0];

    const bool unified = brush->IsUnified();
    if (unified) {
        fillTypeCombo(kTypesUnified);
        bmpLabel->hide();
        bmpCombo->hide();
        galleryButton->hide();
        setWindowTitle(Str(9));
    } else {
        fillTypeCombo(TypeList(*brush));
        const bool bitmap = brush->UseBitmapFile();
        bmpLabel->setVisible(bitmap);
        bmpCombo->setVisible(bitmap);
        galleryButton->setVisible(bitmap);
        if (bitmap) {
            UpdateComboMaterial(bmpCombo, imageEntries);
            const vesk::CBrushUnifiedTip* tip = first.Tip(0);
            WidgetBrushEditStroke::SetActiveMaterialCombo(
                bmpCombo, imageEntries, tip ? QString::fromStdWString(tip->File()) : QString());
        }
        setWindowTitle(Str(9) + Str(110));
    }
    {
        const QSignalBlocker block(typeCombo);
        typeCombo->setCurrentIndex(TypeEntry(typeList, *brush));
    }
    fillTabs();
    {
        const QSignalBlocker block(blendCombo);
        blendCombo->setCurrentIndex(CBrushInfo::Blend2IndexKV(brush->blend, false));
    }
    updateBlendComboEnabled();
    pp->getPP(brush->strokePP, brush->RedrawEnabled());

    for (QCheckBox* box : {checkPressWidth, checkPressTrans, checkSoftEdge})
        box->setVisible(!unified);
    if (!unified) {
        checkPressWidth->setChecked(first.sizeControl.enabled[vesk::CBrushInputControl::SourcePressure]);
        checkPressTrans->setChecked(first.opacityControl.enabled[vesk::CBrushInputControl::SourcePressure]);
        const vesk::CBrushUnifiedTip* tip = first.Tip(0);
        checkSoftEdge->setChecked(tip && tip->softEdge);
        checkSoftEdge->setEnabled(brush->SoftEdgeEnabled());
        checkPressTrans->setEnabled(!brush->IsProgram());
    }
    nameEdit->setText(QString::fromStdWString(brush->name));

    sizeBar->bar.SetValue(brush->curSize);
    sizeBar->update();
    // Record values are fractions and these bars count in percent: an alpha of 0.3 sets the bar to
    // 30, and onUpdateCaption divides by 100 on the way back.
    opacityBar->bar.SetPos(0, brush->alpha * 100);
    opacityBar->update();
    minBar->bar.SetPos(0, brush->minSize * 100);
    minBar->update();
    pressure->setGamma(brush->control);

    if (!unified) {
        const int at = gTextureFiles.indexOf(QString::fromStdWString(first.textureFile));
        // Combo entries are one ahead of gTextureFiles: a file at index 2 is entry 3, and a name
        // not found there selects entry 0.
        texture->textureCombo->setCurrentIndex(at >= 0 ? at + 1 : 0);
        texture->textureCombo->setEnabled(brush->UseTextureFile());
        texture->opCombo->setCurrentIndex(std::clamp(first.TextureOp(), 0, 2));
        texture->effectBar->bar.SetValue(first.TextureEffect() * 100);
        texture->checkRandom->setChecked(first.TextureRandomOfs());
        texture->updateControl();
    }

    updatePreview();
    onUpdateCaption();
    onUpdateCaptionOption();
    updatePreviewStroke();
    if (selectName) nameEdit->selectAll();
    // Turns revert off after a load. A caller that has itself changed the brush, such as
    // onTypeSelect, must call OnValueChanged after this method to turn it on again.
    OnValueInit();
    WidgetBrushList::AddDebug(QStringLiteral("<- DialogBrushEdit::getBrushInfo: ") +
                              QString::number(WidgetBrushList::Now() - t0) + QStringLiteral(" [ms]"));
}

void DialogBrushEdit::setBrushInfoName()
{
    // While the field is empty the record keeps its last name.
    if (!brush || nameEdit->text().isEmpty()) return;
    brush->name = nameEdit->text().toStdWString();
}

// Writes the controls into the record and then refreshes what shows it; with noRefresh it stops
// after the writing. stroke picks the layer preview to redraw: -1 for all, 0 to 2 for one, any
// other number for none. The size, percent and effect bars are not read here. Their marked values
// arrive through onUpdateCaption, which therefore runs before the previews are drawn from the
// record.
void DialogBrushEdit::setBrushInfo(bool noRefresh, int stroke)
{
    // A hidden editor's record may be gone (the list changed meanwhile); it writes nothing.
    if (!brush || !isVisible()) return;
    setBrushInfoName();
    // Written only after a pick in the combo, so other edits leave the record's mode exactly as it
    // was loaded.
    if (blendPicked) brush->blend = CBrushInfo::Index2BlendKV(blendCombo->currentIndex(), false);
    updateBlendComboEnabled();
    vesk::CBrushUnifiedStroke& first = brush->unified.strokes[0];
    const bool unified = brush->IsUnified();
    if (!unified) {
        first.sizeControl.enabled[vesk::CBrushInputControl::SourcePressure] = checkPressWidth->isChecked();
        first.opacityControl.enabled[vesk::CBrushInputControl::SourcePressure] = checkPressTrans->isChecked();
        // A missing tip is allocated only to store a ticked box. An unticked box needs none, since
        // getBrushInfo shows an absent tip as unticked.
        if (vesk::CBrushUnifiedTip* tip = first.Tip(0))
            tip->softEdge = checkSoftEdge->isChecked();
        else if (checkSoftEdge->isChecked())
            first.TipAlloc(0)->softEdge = true;
    }
    brush->control = pressure->gamma();
    pp->setPP(brush->strokePP);
    if (unified) {
        vesk::CBrushUnified& u = brush->unified;
        u.SetDest(option2->GetDest());
        u.SetOrder(option2->GetOrder());
        u.SetEraser(option2->GetEraser());
        u.SetEraseThrough(option2->GetEraseThrough());
        // Skipped unless both switches are on, so that the type shown by the control does not
        // overwrite the stored one while it has no use.
        if (u.Eraser() && u.EraseThrough()) u.SetEraseThroughType(option2->GetEraseThroughType());
        for (int i = 0; i < vesk::CBrushUnified::StrokeLayerNum; ++i)
            u.strokes[i].SetEnabled(option2->GetEnabled(i));
        for (int i = 0; i < vesk::CBrushUnified::StrokeLayerNum; ++i)
            if (WidgetBrushEditStroke* s = option2->Stroke(i)) s->store(u.strokes[i]);
        u.SetTriLinear(optionComp->checkTriLinear->isChecked());
        u.SetOldTextureApply(optionComp->checkOldTexture->isChecked());
    } else {
        vesk::CBrushProperty& p = brush->property;
        const int n = std::clamp(p.count, 0, int(WidgetBrushEditOption::Rows));
        for (int i = 0; i < n; ++i) {
            vesk::CBrushProperty::TSlot& s = p.slots[i];
            // A control that still shows what it was loaded with keeps a value it could not show.
            if (!option->slider[i]->isHidden()) {
                const int v = option->slider[i]->value();
                // With a range of 0 to 100 and a stored 130 the slider shows 100; that equals the
                // clamped value, so 130 is kept, while a slider moved to 90 is stored. min and max
                // are sorted first because std::clamp needs its bounds in order.
                if (v != std::clamp(s.value, std::min(s.min, s.max), std::max(s.min, s.max))) s.value = v;
            } else if (!option->check[i]->isHidden()) {
                const bool on = option->check[i]->isChecked();
                // A stored 3 counts as off, so an unticked box leaves it at 3 and a ticked one
                // makes it 1.
                if (on != (s.value == 1)) s.value = on ? 1 : 0;
            }
        }
    }
    if (noRefresh) return;
    onUpdateCaption();
    onUpdateCaptionOption();
    updatePreview();
    if (stroke >= -1 && stroke <= 2) updatePreviewStroke(stroke);
    OnValueChanged();
    ApplyInfo();
    if (WidgetBrushList* list = List()) list->SyncFiltered();
}

// With full set, the sample stroke in the preview dock and the current list thumbnail are rebuilt
// too. onBrushName passes false because a name changes neither picture.
void DialogBrushEdit::ApplyInfo(bool full)
{
    const uint64_t t0 = WidgetBrushList::Now();
    WidgetBrushList* list = List();
    if (full) {
        if (WidgetBrushPreview* p = Man()->BrushPreview()) p->UpdateAll();
        if (list) {
            list->UpdateView();
            list->UpdateCurrentThumbCache();
        }
    } else if (list) {
        list->UpdateView();
    }
    if (WidgetBrushControl* c = Man()->BrushControl()) c->updateControl();
    WidgetBrushList::AddDebug(QStringLiteral("ApplyInfo() ") + QString::number(WidgetBrushList::Now() - t0) +
                              QStringLiteral(" [ms]"));
}

// Does more than its captions: marked bar values are first written into the record, then the marks
// are cleared so that a later call just displays. A hidden editor writes nothing and keeps the
// marks.
void DialogBrushEdit::onUpdateCaption()
{
    if (!brush) return;
    if (barsChanged && isVisible()) {
        if (barsChanged & kBarSize) {
            double v = sizeBar->bar.GetValue();
            // Sizes from 15 up are whole pixels and smaller ones keep their fraction: 20.4 becomes
            // 20 but 14.6 stays 14.6.
            if (v >= 15) v = std::floor(v + 0.5);
            v = std::clamp(v, CBrushInfo::MIN_SIZE, CBrushInfo::MAX_SIZE);
            brush->size = v;
            brush->curSize = v;
        }
        if (barsChanged & kBarPercent) {
            // Both percent bars share one mark, so moving either writes both; the bar that was not
            // moved gives its present position.
            brush->minSize = minBar->bar.Pos(0) / 100;
            brush->alpha = opacityBar->bar.Pos(0) / 100;
        }
        if ((barsChanged & kBarEffect) && !brush->IsUnified())
            brush->unified.strokes[0].SetTextureEffect(texture->effectBar->bar.GetValue() / 100);
        barsChanged = 0;
    }
    // The bar itself is not rounded, so the caption repeats the rounding to agree with the stored
    // size.
    double shown = sizeBar->bar.GetValue();
    if (shown >= 15) shown = std::floor(shown + 0.5);
    sizeEdit->setText(SizeText(shown));
    opacityLabel->setText(General(std::round(brush->alpha * 100)) + QStringLiteral(" %"));
    minLabel->setText(General(std::round(brush->minSize * 100)) + QStringLiteral(" %"));
    if (!brush->IsUnified())
        texture->effectLabel->setText(General(std::round(texture->effectBar->bar.GetValue())) +
                                      QStringLiteral(" %"));
}

void DialogBrushEdit::onUpdateCaptionOption()
{
    if (!brush) return;
    const vesk::CBrushProperty& p = brush->property;
    const int n = std::clamp(p.count, 0, int(WidgetBrushEditOption::Rows));
    // ref is an offset for display and stays out of the record's value: a slider at 30 with ref 10
    // reads 40.
    for (int i = 0; i < n; ++i)
        option->value[i]->setText(QString::number(option->slider[i]->value() + p.slots[i].ref));
}

void DialogBrushEdit::updatePreview()
{
    if (brush) preview->updateBrushPreview(brush);
}

void DialogBrushEdit::updatePreviewStroke()
{
    updatePreviewStroke(-1);
}

void DialogBrushEdit::updatePreviewStroke(int stroke)
{
    const bool unified = brush && brush->IsUnified();
    for (int i = 0; i < vesk::CBrushUnified::StrokeLayerNum; ++i) {
        // Layers 1 and 2 are hidden when DestLayer is set, while layer 0 shows whenever it is
        // enabled. A brush that is null or not unified shows none of the three.
        const bool shown =
            unified && brush->unified.strokes[i].Enabled() && (i == 0 || !brush->unified.DestLayer());
        // A hidden preview is drawn when it is shown again.
        if (shown && (stroke == -1 || stroke == i || strokePreview[i]->isHidden()))
            strokePreview[i]->updateBrushPreview(brush);
        strokePreview[i]->setVisible(shown);
        if (shown) strokePreview[i]->update();
    }
}

void DialogBrushEdit::updatePreviewAll()
{
    updatePreview();
    updatePreviewStroke();
}

void DialogBrushEdit::updateBlendComboEnabled()
{
    blendCombo->setEnabled(brush && brush->BlendEnabled());
}

void DialogBrushEdit::updateOpacityControl()
{
    if (!brush) return;
    opacityBar->bar.SetPos(0, brush->alpha * 100);
    opacityBar->update();
}

void DialogBrushEdit::OnValueInit()
{
    revertButton->setEnabled(false);
}

void DialogBrushEdit::OnValueChanged()
{
    revertButton->setEnabled(true);
}

int DialogBrushEdit::StrokeIndex() const
{
    return option2->StrokeIndex();
}

int DialogBrushEdit::TipIndex() const
{
    WidgetBrushEditStroke* s = option2->Stroke(StrokeIndex());
    return s ? s->TipIndex() : 0;
}

void DialogBrushEdit::SetTipIndex(int index)
{
    if (WidgetBrushEditStroke* s = option2->Stroke(StrokeIndex())) s->SetActiveTipIndex(index);
}

void DialogBrushEdit::InsertTip(int a, int b)
{
    if (WidgetBrushEditStroke* s = option2->Stroke(StrokeIndex())) s->InsertTip(a, b);
}

void DialogBrushEdit::OnActivate()
{
    if (!isVisible() || !brush || !brush->IsUnified()) return;
    if (WidgetBrushEditStroke* s = option2->Stroke(StrokeIndex())) s->ReloadTipMaterialCombo();
}

// The picker's add button calls this after an import. For a brush that is not unified the combo is
// filled again and the brush's own file selected by name, because its index may have moved.
void DialogBrushEdit::UpdateMaterial()
{
    if (!brush) return;
    if (brush->IsUnified()) {
        if (WidgetBrushEditStroke* s = option2->Stroke(StrokeIndex())) s->ReloadTipMaterialCombo();
        return;
    }
    UpdateComboMaterial(bmpCombo, imageEntries);
    const vesk::CBrushUnifiedTip* tip = brush->unified.strokes[0].Tip(0);
    WidgetBrushEditStroke::SetActiveMaterialCombo(bmpCombo, imageEntries,
                                                  tip ? QString::fromStdWString(tip->File()) : QString());
}

// The caption follows at once, but the write waits: each move restarts the time that
// checkOptionChanged measures, so a drag does not redraw the previews at each step.
void DialogBrushEdit::onSlideChanged(int)
{
    if (!brush) return;
    onUpdateCaptionOption();
    optionChanged = true;
    lastOptionMove = WidgetBrushList::Now();
}

void DialogBrushEdit::checkOptionChanged()
{
    if (!optionChanged || !isVisible()) return;
    // A quiet spell of 501 ms is needed. The flag is lowered before setBrushInfo, so one pause
    // leads to one write.
    if (WidgetBrushList::Now() - lastOptionMove < 501) return;
    optionChanged = false;
    setBrushInfo();
}

void DialogBrushEdit::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId) checkOptionChanged();
    QDialog::timerEvent(event);
}

void DialogBrushEdit::onTabChanged(int index)
{
    if (rebuilding || !brush) return;
    (brush->IsUnified() ? gLastTabUnified : gLastTabOld) = index;
}

void DialogBrushEdit::onBrushName(const QString&)
{
    if (!brush || !isVisible()) return;
    setBrushInfoName();
    OnValueChanged();
    ApplyInfo(false);
    if (WidgetBrushList* list = List()) list->SyncFiltered();
}

void DialogBrushEdit::onTypeSelect()
{
    if (!brush || !isVisible() || brush->IsProgram() || typeCombo->count() < 2) return;
    const int entry = typeCombo->currentIndex();
    if (typeList == kTypesBitmap) {
        if (entry < 0 || entry >= int(std::size(kBitmapTypes)) || kBitmapTypes[entry] == brush->type) return;
        brush->SetType(int(kBitmapTypes[entry]));
    } else if (typeList == kTypesOrdinary) {
        if (entry < 0 || entry >= int(std::size(kOrdinaryStarts))) return;
        const TTypeStart& s = kOrdinaryStarts[entry];
        if (s.type == brush->type) return;
        // The type goes in first and the table's starting values after it. Picking row 1, for
        // example, sets minSize 0.8, alpha 0.3 and size 70, with pressure acting on opacity but
        // not on size.
        brush->SetType(int(s.type));
        vesk::CBrushUnifiedStroke& first = brush->unified.strokes[0];
        first.opacityControl.enabled[vesk::CBrushInputControl::SourcePressure] = s.pressTrans;
        first.sizeControl.enabled[vesk::CBrushInputControl::SourcePressure] = s.pressWidth;
        brush->minSize = s.minR;
        brush->alpha = s.alpha;
        brush->SetSize(s.size, true);
        for (int i = 0; i < s.defaultSlots; ++i)
            brush->property.slots[i].value = brush->property.slots[i].def;
        if (s.softEdgeOff) first.TipAlloc(0)->softEdge = false;
    } else {
        return;
    }
    // Loads the controls for the new type without a new backup, so revert leads back to the type
    // the brush had before. OnValueChanged has to come after it, because loading turns the revert
    // button off.
    getBrushInfo(brush, false, false);
    update();
    OnValueChanged();
    ApplyInfo();
}

void DialogBrushEdit::onBlendSelect()
{
    blendPicked = true;
    setBrushInfo();
}

void DialogBrushEdit::onBmpSelect()
{
    if (!brush || !isVisible()) return;
    const int i = bmpCombo->currentIndex();
    if (i < 0 || i >= int(imageEntries.size())) return;
    vesk::CWaitCursorScope wait;
    vesk::CBrushUnifiedTip* tip = brush->unified.strokes[0].TipAlloc(0);
    const vesk::CBrushUnifiedTip before = *tip;
    tip->ClearFile();
    tip->SetFile(imageEntries[size_t(i)].toStdWString());
    vesk::CDovidBrushResource* resource = vesk::AM()->Control()->BrushResource();
    // Drops any failure noted earlier, so that what is read after the load belongs to this load.
    vesk::NTakeBrushPictureFailure(nullptr);
    // A picture that cannot be the tip is said, and the brush keeps the tip it had.
    std::wstring failed;
    // The choice is undone only when the picture that failed is the one just chosen; a failure of
    // another file leaves the new tip in place.
    if (!resource->LoadBrushFiles(brush) && NSayBrushPictureFailure(this, &failed) && failed == tip->File()) {
        *tip = before;
        // Loads the former picture back. A failure of that one is dropped unsaid, as the user has
        // already been told about the new picture.
        resource->LoadBrushFiles(brush);
        vesk::NTakeBrushPictureFailure(nullptr);
        const QSignalBlocker block(bmpCombo);
        WidgetBrushEditStroke::SetActiveMaterialCombo(bmpCombo, imageEntries,
                                                      QString::fromStdWString(tip->File()));
    }
    OnValueChanged();
    ApplyInfo();
    updatePreview();
    updatePreviewStroke();
}

void DialogBrushEdit::onBmpGallery()
{
    auto* picker = new DialogBrushMaterial(this);
    picker->brushEdit = this;
    picker->list->names.clear();
    for (const QString& name : imageEntries)
        picker->list->names << name;
    picker->list->selected = bmpCombo->currentIndex();
    picker->list->hover = -1;
    if (picker->exec() == QDialog::Accepted && picker->list->selected != -1) {
        // setCurrentIndex does not emit activated, so onBmpSelect is called by hand. The index
        // fits the combo because the picker's names were copied from imageEntries in order.
        bmpCombo->setCurrentIndex(picker->list->selected);
        onBmpSelect();
    }
    // The picker is a child of the editor, so without this it would stay until the editor itself
    // is destroyed.
    delete picker;
}

void DialogBrushEdit::onEditWidthUp()
{
    if (!brush || !isVisible()) return;
    bool ok = false;
    const double typed = sizeEdit->text().toDouble(&ok);
    if (!ok) return;
    // Too large a number is replaced in the field, while one that is too small stays as typed and
    // just the stored size is raised, so typing 0.5 is not interrupted at its first 0. setText
    // does not emit textEdited, so this slot does not call itself.
    if (typed > CBrushInfo::MAX_SIZE) sizeEdit->setText(QString::number(int(CBrushInfo::MAX_SIZE)));
    const double v = std::clamp(typed, CBrushInfo::MIN_SIZE, CBrushInfo::MAX_SIZE);
    brush->SetSize(v, true);
    updatePreview();
    sizeBar->bar.SetValue(v);
    sizeBar->bar.UpdateView();
    sizeBar->update();
    OnValueChanged();
    ApplyInfo();
}

void DialogBrushEdit::onRevert(bool)
{
    // Hidden, the edited record may be gone: nothing is copied into it.
    if (!brush || !isVisible()) return;
    vesk::CWaitCursorScope wait;
    getBrushInfo(nullptr, true, false);
    // The backup may have brought back another tip file name, so the picture is loaded again to
    // match.
    if (!brush->IsUnified()) vesk::AM()->Control()->BrushResource()->LoadBrushFiles(brush);
    ApplyInfo();
    if (WidgetBrushList* list = List()) list->SyncFiltered();
    updatePreview();
    sizeBar->bar.UpdateView();
    sizeBar->update();
    opacityBar->bar.UpdateView(vesk::CDovid::UIMag());
    opacityBar->update();
    minBar->bar.UpdateView(vesk::CDovid::UIMag());
    minBar->update();
    pressure->update();
}

void DialogBrushEdit::onCancel(bool)
{
    onReject();
}

void DialogBrushEdit::onReject()
{
    // The pending option change goes in first, so that the revert takes it back out.
    if (optionChanged) {
        optionChanged = false;
        setBrushInfo();
    }
    // Comes before hide, since onRevert does nothing once the editor is hidden.
    onRevert(false);
    hide();
}

// Closing by OK or by hide passes through here. Pending edits are written before the base call,
// because setBrushInfo refuses to write once the editor is hidden.
void DialogBrushEdit::setVisible(bool visible)
{
    if (!visible && isVisible() && optionChanged) {
        optionChanged = false;
        setBrushInfo();
    }
    // A stroke-layer slider moved just before the editor goes is written first, as the option sliders are.
    if (!visible && isVisible() && brush && brush->IsUnified())
        for (int i = 0; i < vesk::CBrushUnified::StrokeLayerNum; ++i)
            if (WidgetBrushEditStroke* s = option2->Stroke(i)) s->afterSliderReleased();
    QDialog::setVisible(visible);
}

void DialogBrushEdit::showEvent(QShowEvent* event)
{
    if (gPosInit) {
        move(gPosX, gPosY);
        resize(gPosW, gPosH);
    } else {
        CMainServices* main = MainServices();
        if (QWidget* w = main ? main->asWidget() : nullptr) vesk::InitDialogPos(this, w);
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The first showing raises the height to at least half the primary screen, 540 on a screen
        // 1080 high. Without a screen half is 0 and the size stays as it is.
        const int half = screen ? screen->geometry().height() / 2 : 0;
        if (height() < half) resize(width(), half);
    }
    QDialog::showEvent(event);
    // The record loaded before the editor was hidden may be gone (the list changed meanwhile): show loads
    // the list's current record, and takes a new revert target only when that is another record.
    if (WidgetBrushList* list = List())
        if (CBrushInfo* active = list->activeBrush()) {
            // Both tests are needed: a new record may have been allocated at the address of a
            // deleted one, and the id then tells them apart.
            const bool same = active == brush && active->uniqueId == editedId;
            getBrushInfo(active, true, !same);
        }
}

void DialogBrushEdit::hideEvent(QHideEvent* event)
{
    gPosX = x();
    gPosY = y();
    gPosW = width();
    gPosH = height();
    gPosInit = true;
    QDialog::hideEvent(event);
}

void gBrushEditSizeTrackDown()
{
    gBrushEditSizeTrackMove();
}

// Runs at each step of a drag, so it keeps to light updates: the list view and the size part of
// the preview dock are redrawn, while the sample stroke and the thumbnail wait for release.
void gBrushEditSizeTrackMove()
{
    DialogBrushEdit* d = gBrushEdit;
    if (!d) return;
    d->MarkBarsChanged(DialogBrushEdit::kBarSize);
    d->onUpdateCaption();
    WidgetBrushList* list = List();
    CBrushInfo* active = list ? list->activeBrush() : nullptr;
    if (!active) return;
    // The active brush follows the bar unrounded during the drag; on release onUpdateCaption
    // stores the rounded size in the edited record.
    active->curSize = d->sizeBar->bar.GetValue();
    if (WidgetCanvas* canvas = Canvas()) canvas->onBrushSizeCenter(active->curSize);
    list->UpdateView();
    if (WidgetBrushPreview* p = Man()->BrushPreview()) p->UpdateView();
}

// The mark makes setBrushInfo store the size through its own call of onUpdateCaption, and its
// ApplyInfo then rebuilds the pictures that the move callback left alone.
void gBrushEditSizeTrackUp()
{
    DialogBrushEdit* d = gBrushEdit;
    if (!d) return;
    d->MarkBarsChanged(DialogBrushEdit::kBarSize);
    d->setBrushInfo();
    d->onUpdateCaption();
    if (WidgetCanvas* canvas = Canvas()) canvas->onUpdate();
}

void gBrushEditOpaqueTrackUp()
{
    DialogBrushEdit* d = gBrushEdit;
    if (!d) return;
    d->MarkBarsChanged(DialogBrushEdit::kBarPercent);
    d->setBrushInfo();
}

// No bar mark is needed: setBrushInfo reads the pressure curve from its widget on each call.
void gBrushEditPressureTrackUp()
{
    if (DialogBrushEdit* d = gBrushEdit) d->setBrushInfo();
}

void gBrushEditCaption()
{
    DialogBrushEdit* d = gBrushEdit;
    if (!d) return;
    d->MarkBarsChanged(DialogBrushEdit::kBarPercent);
    d->onUpdateCaption();
}

// The effect is stored just for brushes that are not unified; for a unified one onUpdateCaption
// clears the mark without writing.
void gBrushEditTextureEffectUp()
{
    DialogBrushEdit* d = gBrushEdit;
    if (!d) return;
    d->MarkBarsChanged(DialogBrushEdit::kBarEffect);
    d->setBrushInfo();
}
