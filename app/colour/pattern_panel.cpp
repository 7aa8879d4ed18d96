#include "app/colour/pattern_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>

#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/strings/kv_texts.h"
#include "app/strings/main_texts.h"
#include "app/strings/panel_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/picture_reader.h"
#include "app/widgets/small_widgets.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "engine/base/image_open.h"
#include "engine/base/update_flags.h"
#include "engine/command/layer_add.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/layer_table.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvp_file.h"
#include "formats/pagedoc/doc_open.h"
#include "vesk/core/numbers.h"
#include "vesk/core/path.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

using namespace vesk;

namespace {

WidgetPattern* gPatternPanel = nullptr;

const char* const kKeyNewLayer = "pattern/newLayer";

WidgetCanvas* ActiveCanvas()
{
    CMainServices* m = MainServices();
    WidgetCanvas* c = m ? m->AC() : nullptr;
    return c && c->Canvas() && c->Canvas()->View() && c->Canvas()->View()->Filter() ? c : nullptr;
}

CDovidViewFilter* FilterOf(WidgetCanvas* c)
{
    return c->Canvas()->View()->Filter();
}

// A base-10 integer, a leading "+" accepted; false for anything else.
bool Integer(const QString& text, int& value)
{
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

QPushButton* Button(const QString& text)
{
    auto* b = new QPushButton(text);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The whole document of a page-store or native file composited over its background, read in an engine of
// its own; false when the file is neither or does not open.
bool IsDocument(const QString& suffix)
{
    return suffix == QLatin1String("qvz") || suffix == QLatin1String("qvp");
}

// A document's composite at its canvas size into the pattern's tiles, a slice at a time: what the
// composite could cost at most is counted against the memory that is free before it is made, and a refusal
// is said (*said set).
bool OpenDocumentPicture(QWidget* parent, const QString& path, const QString& suffix, CImageTile32& picture,
                         bool* said)
{
    const CWaitCursorScope wait;
    CDovidEngineParam param;
    CDovidEngine engine(param);
    const nstring file = path.toStdWString();
    bool opened = false;
    int leftOut = 0;
    if (suffix == QLatin1String("qvz")) {
        PXVOpenInfo info;
        opened = OpenPXVWithoutAttach(&engine, file, nullptr, &info);
        leftOut = info.layersLeftOut;
    } else {
        CQVIOpenInfo info;
        opened = CDovidFileQVP::IsValid(file) && CDovidFileQVP::Open(&engine, file, nullptr, &info, nullptr);
    }
    if (!opened) return false;
    const uint64_t bytes = uint64_t(engine.Width()) * uint64_t(engine.Height()) * sizeof(TBpp32);
    if (!NOpenMemoryFits(parent, path, engine.Width(), engine.Height(), bytes)) {
        *said = true;
        return false;
    }
    if (!picture.Resize(engine.Width(), engine.Height())) return false;
    CRasterizeOption option;
    option.SetBGColor(engine);
    engine.Raster()->Rasterize(&picture, option);
    // The composite is of the layers that fit: the painter is told it is not the whole file's.
    if (leftOut > 0)
        QMessageBox::warning(
            parent, QString(),
            NLayersLeftOutText(path, engine.LayerCount(), leftOut, CDovidLayerTable::kMaxLayers));
    return true;
}

} // namespace

bool WidgetPattern::gNewLayer = false;

WidgetPattern::WidgetPattern(QWidget* parent) : QWidget(parent)
{
    gPatternPanel = this;
    mMapper.Add(0.0, 10.0);
    mMapper.Add(0.5, 100.0);
    mMapper.Add(0.75, 200.0);
    mMapper.Add(0.95, 800.0);
    mMapper.Add(1.0, 3200.0);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);

    auto* rowMul = new QHBoxLayout();
    sliderMul = new QSliderHD();
    sliderMul->setRange(0, 1000);
    sliderMul->setValue(500);
    comboMul = new QComboBox();
    NSetTypedEditable(comboMul);
    for (const char* s : {"25", "50", "100", "200", "300", "400"})
        comboMul->addItem(QString::fromLatin1(s));
    comboMul->setCurrentIndex(2);
    buttonMul = new QPushButton(Str(121));
    SetButtonMargin(buttonMul);
    rowMul->addWidget(new QLabel(Str(101)), 2);
    rowMul->addWidget(sliderMul, 8);
    rowMul->addWidget(comboMul, 1);
    rowMul->addWidget(new QLabel(QStringLiteral("%")), 1);
    rowMul->addWidget(buttonMul, 2);
    rowMul->addStretch(4);
    box->addLayout(rowMul);

    auto* rowRot = new QHBoxLayout();
    sliderRot = new QSliderHD();
    sliderRot->setRange(-180, 180);
    sliderRot->setSingleStep(1);
    sliderRot->setValue(0);
    comboRot = new QComboBox();
    NSetTypedEditable(comboRot);
    for (const char* s : {"-135", "-90", "-45", "0", "+45", "+90", "+135"})
        comboRot->addItem(QString::fromLatin1(s));
    comboRot->setCurrentIndex(3);
    buttonRot = new QPushButton(Str(120));
    SetButtonMargin(buttonRot);
    rowRot->addWidget(new QLabel(Str(100)), 2);
    rowRot->addWidget(sliderRot, 8);
    rowRot->addWidget(comboRot, 1);
    rowRot->addWidget(new QLabel(Str(110)), 1);
    rowRot->addWidget(buttonRot, 2);
    rowRot->addStretch(4);
    box->addLayout(rowRot);

    auto* rowHue = new QHBoxLayout();
    sliderHue = new QSliderHD();
    sliderHue->setRange(-180, 180);
    sliderHue->setSingleStep(1);
    sliderHue->setValue(0);
    labelHue = new QLabel(QStringLiteral("0"));
    buttonHue = new QPushButton(Str(122));
    SetButtonMargin(buttonHue);
    rowHue->addWidget(new QLabel(Str(102)), 2);
    rowHue->addWidget(sliderHue, 8);
    rowHue->addWidget(labelHue, 2);
    rowHue->addWidget(buttonHue, 2);
    rowHue->addStretch(4);
    box->addLayout(rowHue);

    auto* rowOptions = new QHBoxLayout();
    checkCenter = new QCheckBox(Str(130));
    checkCenter->setChecked(true);
    buttonInitPos = Button(Str(132));
    checkAA = new QCheckBox(Trans_StrKV(2205));
    checkAA->setChecked(true);
    checkTone = new QCheckBox(Str(131));
    checkNewLayer = new QCheckBox(Str(133));
    checkNewLayer->setChecked(gNewLayer);
    rowOptions->addWidget(checkCenter, 0);
    rowOptions->addWidget(buttonInitPos, 0);
    rowOptions->addSpacing(16);
    rowOptions->addWidget(checkAA, 0);
    rowOptions->addWidget(checkTone, 0);
    rowOptions->addWidget(checkNewLayer, 0);
    rowOptions->addStretch(0);
    box->addLayout(rowOptions);

    auto* rowButtons = new QHBoxLayout();
    buttonCancel = Button(Str(2));
    buttonOk = Button(Str(1));
    rowButtons->addStretch(0);
    rowButtons->addWidget(buttonCancel);
    rowButtons->addWidget(buttonOk);
    box->addLayout(rowButtons);

    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    connect(sliderMul, &QSlider::sliderMoved, this, &WidgetPattern::onSliderMulMoved);
    connect(sliderMul, &QSlider::sliderReleased, this, &WidgetPattern::onSliderMulReleased);
    connect(comboMul, &QComboBox::editTextChanged, this, &WidgetPattern::onComboMul);
    connect(sliderRot, &QSlider::sliderMoved, this, &WidgetPattern::onSliderMoved);
    connect(sliderRot, &QSlider::sliderReleased, this, &WidgetPattern::onSliderReleased);
    connect(comboRot, &QComboBox::editTextChanged, this, &WidgetPattern::onComboRot);
    connect(sliderHue, &QSlider::sliderMoved, this, &WidgetPattern::onSliderMoved);
    connect(sliderHue, &QSlider::sliderReleased, this, &WidgetPattern::onSliderReleased);
    connect(buttonRot, &QPushButton::clicked, this, &WidgetPattern::onButtonRot);
    connect(buttonMul, &QPushButton::clicked, this, &WidgetPattern::onButtonMul);
    connect(buttonHue, &QPushButton::clicked, this, &WidgetPattern::onButtonHue);
    connect(checkTone, &QCheckBox::clicked, this, &WidgetPattern::onCheckTone);
    connect(buttonInitPos, &QPushButton::clicked, this, &WidgetPattern::onButtonInitPos);
    connect(checkCenter, &QCheckBox::clicked, this, &WidgetPattern::onCheckCenter);
    connect(checkAA, &QCheckBox::clicked, this, &WidgetPattern::onCheckAA);
    connect(buttonOk, &QPushButton::clicked, this, &WidgetPattern::onButtonOk);
    connect(buttonCancel, &QPushButton::clicked, this, &WidgetPattern::onButtonCancel);
}

void WidgetPattern::OpenSettings(QSettings* settings)
{
    if (settings && settings->contains(kKeyNewLayer)) gNewLayer = settings->value(kKeyNewLayer).toBool();
}

WidgetPattern::~WidgetPattern()
{
    if (gPatternPanel == this) gPatternPanel = nullptr;
}

WidgetPattern* WidgetPattern::Instance()
{
    return gPatternPanel;
}

QString WidgetPattern::Str(int n)
{
    return Trans_StrTransform(n);
}

QSize WidgetPattern::sizeHint() const
{
    return QSize(CDovid::MagInt(1), CDovid::MagInt(50));
}

double WidgetPattern::MulValue(int position) const
{
    return mMapper.GetValue(position, 1000);
}

int WidgetPattern::MulPos(double percent) const
{
    return int(mMapper.GetPos(percent, 1000));
}

void WidgetPattern::UpdateControlInitButton(int percent)
{
    buttonMul->setEnabled(percent != 100);
    buttonRot->setEnabled(sliderRot->value() != 0);
    buttonHue->setEnabled(sliderHue->value() != 0);
}

void WidgetPattern::SetSliderMul(int percent)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    auto lock = LockDrawing(c->Canvas()->Engine());
    FilterOf(c)->Pattern().scale = percent / 100.0;
}

void WidgetPattern::UpdateControl()
{
    if (!isVisible()) return;
    const int percent = int(MulValue(sliderMul->value()));
    {
        // The sliders are the truth: a refresh that ran the boxes' handlers would move the magnification
        // slider to the truncated percentage of its own value.
        const QSignalBlocker blockMul(comboMul), blockRot(comboRot);
        comboMul->setEditText(QString::number(percent));
        comboRot->setEditText(QString::number(sliderRot->value()));
    }
    labelHue->setText(QString::number(sliderHue->value()));
    if (WidgetCanvas* c = ActiveCanvas()) {
        auto lock = LockDrawing(c->Canvas()->Engine());
        const CDovidViewFilter::CPatternParam& p = FilterOf(c)->Pattern();
        buttonInitPos->setEnabled(p.offsetX != 0 || p.offsetY != 0);
    }
    UpdateControlInitButton(percent);
}

void WidgetPattern::UpdateChild(bool full)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    const int wait = full ? BeginWaitCursor() : 0;
    CDovidViewFilter* filter = FilterOf(c);
    {
        auto lock = LockDrawing(c->Canvas()->Engine());
        filter->WorkUpdate(32);
        filter->SetPatternMode(true);
        CDovidViewFilter::CPatternParam& p = filter->Pattern();
        p.rotation = Rad(sliderRot->value());
        p.scale = MulValue(sliderMul->value()) / 100.0;
        p.antialias = full && checkAA->isChecked();
        p.centre = checkCenter->isChecked();
        p.tone = checkTone->isChecked();
        p.hue = sliderHue->value();
        filter->Pattern_Preview();
    }
    c->onUpdate();
    if (full) EndWaitCursor(wait);
}

void WidgetPattern::Started(WidgetCanvas* c)
{
    {
        auto lock = LockDrawing(c->Canvas()->Engine());
        CDovidViewFilter::CPatternParam& p = FilterOf(c)->Pattern();
        p.mipmap.Resize();
        // Each level is made from the one above a row of its tiles at a time, and the row's one-colour
        // tiles return to the uniform form before the next is made: the pyramid of a picture of large flat
        // stretches keeps what the picture holds, never a flat image of its size.
        for (int k = 0; k < 10; ++k) {
            const CImageTile32* above = k == 0 ? &p.image : p.mipmap.levels[k - 1];
            CImageTile32* level = p.mipmap.levels[k];
            for (int y = 0; y < above->height; y += 2 * CImageTile32::kTile) {
                const int rows = std::min(2 * CImageTile32::kTile, above->height - y);
                CMipmapTile32::UpdateLevelRect(level, above, 0, y, above->width, rows);
                const NRECT done(0, y / 2, level->width, CImageTile32::kTile);
                level->Optimize(&done);
            }
        }
    }
    checkNewLayer->setChecked(gNewLayer);
    show();
    UpdateControl();
    UpdateChild();
    c->Canvas()->Event()->SetMode(CDovidEvent::ModeTypeView);
}

void WidgetPattern::Begin(const QString& path)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    CImageTile32 picture;
    bool said = false;
    QString lost;
    bool read = false;
    bool set = false;
    // Memory refused part way (an address-space limit refuses it long before the machine is full) ends
    // this pattern with the refusal said; the canvas keeps what it had.
    try {
        if (IsDocument(suffix)) {
            read = OpenDocumentPicture(Main(), path, suffix, picture, &said);
        } else if (suffix != QLatin1String("psd") && suffix != QLatin1String("tif") &&
                   suffix != QLatin1String("tiff")) {
            // Read as File > Open reads a picture (the formats of the toolkit's plug-ins too), its tiles
            // copied as they are: a flat stretch costs nothing.
            read = NReadPicture(
                Main(), path, [&picture](const CImageTile32& tiles) { return picture.Copy(tiles); }, &lost,
                &said);
        } else {
            // A PSD or a TIFF: the engine's reader, the program's bounded one behind it for PSD, which says
            // why it could not.
            CImage32 flat;
            nstring reason;
            const nstring wide = path.toStdWString();
            read = NOpenImageBounded(&flat, wide, GetFileExtLower(wide), nullptr, nullptr, 0, &reason) &&
                   picture.Set(flat);
            if (!read && !reason.empty()) {
                said = true;
                QMessageBox::warning(Main(), QString(), QString::fromStdWString(reason));
            }
        }
        if (read) {
            auto lock = LockDrawing(c->Canvas()->Engine());
            set = FilterOf(c)->Pattern().image.Copy(picture);
        }
    } catch (const std::bad_alloc&) {
        said = true;
        NSayOutOfMemory(Main(), path);
    } catch (const std::system_error&) {
        said = true;
        NSayOutOfMemory(Main(), path);
    }
    if (!set) {
        if (!said)
            QMessageBox::warning(Main(), QString(), Trans_StrMain(850).arg(QDir::toNativeSeparators(path)));
        return;
    }
    if (!lost.isEmpty())
        QMessageBox::warning(Main(), QString(), Trans_StrMain(852).arg(QDir::toNativeSeparators(path), lost));
    Started(c);
}

void WidgetPattern::Begin()
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    CImage32 sample;
    if (!sample.Resize(256, 256)) return;
    sample.Fill(TBpp32(208, 208, 208, 255));
    sample.Fill(0, 0, 128, 128, TBpp32(128, 128, 128, 255));
    {
        auto lock = LockDrawing(c->Canvas()->Engine());
        if (!FilterOf(c)->Pattern().image.Set(sample)) return;
    }
    Started(c);
}

void WidgetPattern::BeginInit()
{
    checkNewLayer->setChecked(gNewLayer);
    show();
    UpdateControl();
    UpdateChild();
}

void WidgetPattern::Apply()
{
    WidgetCanvas* c = ActiveCanvas();
    if (!isVisible() || !c) return;
    VormelCanvas* canvas = c->Canvas();
    CDovidEngine* e = canvas->Engine();
    const bool newLayer = checkNewLayer->isChecked();
    const CDovidLayer* active = e->ActiveLayer();
    if (!newLayer && active && active->Locked()) {
        QMessageBox::information(Main(), QString(), Str(134), QMessageBox::Ok);
        return;
    }
    const int wait = BeginWaitCursor();
    MainBenchBegin();
    {
        auto lock = LockDrawing(e);
        CDovidViewFilter::CPatternParam& p = FilterOf(c)->Pattern();
        p.rotation = Rad(sliderRot->value());
        p.scale = MulValue(sliderMul->value()) / 100.0;
        p.antialias = checkAA->isChecked();
        p.centre = checkCenter->isChecked();
        p.tone = checkTone->isChecked();
        p.hue = sliderHue->value();
        p.currentLayer = !newLayer;
        if (newLayer) {
            const int before = e->LayerCount();
            EventLayerAdd(canvas->Event(), LayerAddColor);
            // With the layer table full no layer came: the fill then records its own step.
            if (e->LayerCount() == before) p.currentLayer = true;
        }
        VormelFilter::Pattern(canvas, &p);
    }
    c->onUpdate();
    gNewLayer = newLayer;
    if (CMainServices* m = MainServices())
        if (QSettings* s = m->appSettings()) s->setValue(kKeyNewLayer, gNewLayer);
    MainBenchEnd(QStringLiteral("Pattern Apply: "));
    if (CMainServices* m = MainServices()) m->dovidUpdate(DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI);
    EndWaitCursor(wait);
    Cancel();
}

void WidgetPattern::Cancel()
{
    WidgetCanvas* c = ActiveCanvas();
    if (!isVisible() || !c) return;
    VormelCanvas* canvas = c->Canvas();
    {
        auto lock = LockDrawing(canvas->Engine());
        CDovidViewFilter* filter = FilterOf(c);
        CDovidViewFilter::CPatternParam& p = filter->Pattern();
        p.image.Resize(1, 1);
        p.mipmap.Resize();
        filter->SetPatternMode(false);
        VormelFilter::EndModelessPreview(canvas);
    }
    hide();
    canvas->Event()->SetMode(CDovidEvent::ModeTypeEdit);
    c->onUpdate();
    if (CMainServices* m = MainServices()) m->addDebug(QStringLiteral("Pattern Widget Hidden"));
}

void WidgetPattern::onSliderMulMoved(int)
{
    const QSignalBlocker block(comboMul);
    comboMul->setEditText(QString::number(int(MulValue(sliderMul->value()))));
    UpdateChildDraft();
}

void WidgetPattern::onSliderMulReleased()
{
    {
        const QSignalBlocker block(comboMul);
        comboMul->setEditText(QString::number(int(MulValue(sliderMul->value()))));
    }
    UpdateControlInitButton(int(MulValue(sliderMul->value())));
    UpdateChild();
}

void WidgetPattern::onComboMul(const QString& text)
{
    int v = 0;
    if (!Integer(text, v)) return;
    sliderMul->setValue(MulPos(v));
    UpdateChild();
}

void WidgetPattern::onSliderMoved(int)
{
    UpdateControl();
    UpdateChildDraft();
}

void WidgetPattern::onSliderReleased()
{
    UpdateControl();
    UpdateChild();
}

void WidgetPattern::onComboRot(const QString& text)
{
    int v = 0;
    if (!Integer(text, v)) return;
    sliderRot->setValue(v);
    UpdateControl();
    UpdateChild();
}

void WidgetPattern::onButtonRot(bool)
{
    sliderRot->setValue(0);
    UpdateControl();
    UpdateChild();
}

void WidgetPattern::onButtonMul(bool)
{
    sliderMul->setValue(MulPos(100));
    UpdateControl();
    UpdateChild();
}

void WidgetPattern::onButtonHue(bool)
{
    sliderHue->setValue(0);
    UpdateControl();
    UpdateChild();
}

void WidgetPattern::onCheckTone(bool)
{
    UpdateControl();
    UpdateChild();
}

void WidgetPattern::onButtonInitPos(bool)
{
    if (WidgetCanvas* c = ActiveCanvas()) {
        auto lock = LockDrawing(c->Canvas()->Engine());
        CDovidViewFilter::CPatternParam& p = FilterOf(c)->Pattern();
        p.offsetX = p.offsetY = 0;
    }
    UpdateControl();
    UpdateChild();
}

void WidgetPattern::onCheckCenter(bool checked)
{
    onButtonInitPos(checked);
}

void WidgetPattern::onCheckAA(bool)
{
    UpdateControl();
    UpdateChild();
}

void WidgetPattern::onButtonOk()
{
    Apply();
}

void WidgetPattern::onButtonCancel()
{
    Cancel();
}

int DialogPattern::gPosX = 0;
int DialogPattern::gPosY = 0;
int DialogPattern::gPosWidth = 0;
int DialogPattern::gPosHeight = 0;
bool DialogPattern::gPosInit = false;

DialogPattern::DialogPattern(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
}

void DialogPattern::showEvent(QShowEvent* event)
{
    NRestoreDialogGeometry(this, Main(), gPosX, gPosY, gPosWidth, gPosHeight, gPosInit);
    QDialog::showEvent(event);
}

void DialogPattern::hideEvent(QHideEvent* event)
{
    NKeepDialogGeometry(this, gPosX, gPosY, gPosWidth, gPosHeight, gPosInit);
    QDialog::hideEvent(event);
}
