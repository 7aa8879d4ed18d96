/*
 * Shows the controls for the parameters of a compiled filter program and runs that program on a
 * canvas, as a delayed preview or as the final filter. A loaded program passes through TakeProgram
 * to ApplyBin, which rebuilds the controls. A changed control only marks the preview as stale; a
 * timer later calls BuildPreview, which writes the control values into the program and runs it.
 * Preview and final run exclude each other through two flags and a busy scope on the canvas, and
 * during both the closing of a watched window is held back. The owner has to call ShowEvent, which
 * starts the timer.
 */
#include "app/kfl/widget_kfl.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "app/dialogs/dialog_filter_pickers.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/kfl/widget_kfl_param.h"
#include "app/strings/filter_texts.h"
#include "app/strings/panel_texts.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/input/event.h"
#include "vesk/core/numbers.h"
#include "vesk/core/wait_cursor.h"

namespace kfl_panel {

// Holds back the close of a watched window while a run is in progress: the run is asked to stop, and the
// close is made again once the run has returned, so that nothing the run uses goes away beneath it.
class CCloseDuringRun : public QObject
{
public:
    explicit CCloseDuringRun(QObject* parent) : QObject(parent) {}

    void Watch(QWidget* window)
    {
        if (!window) return;
        watched.push_back(window);
        window->installEventFilter(this);
    }
    void SetRunning(bool on) { running = on; }
    bool HasHeldClose() const { return !held.empty(); }
    // Closes again, from the event loop, every window whose close was held back.
    void Replay()
    {
        // The window is the context of the queued call, so Qt drops the call if the window is
        // destroyed first.
        for (const QPointer<QWidget>& w : held)
            if (w)
                QTimer::singleShot(0, w.data(), [w] {
                    if (w) w->close();
                });
        held.clear();
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // With no run in progress the event passes, which lets the close queued by Replay through;
        // if another run has begun by then, it is held again.
        if (!running || event->type() != QEvent::Close) return false;
        for (const QPointer<QWidget>& w : watched) {
            if (w.data() != object) continue;
            qt_pal::KFLTarget::CancelProgress();
            event->ignore();
            bool known = false;
            for (const QPointer<QWidget>& h : held)
                known = known || h.data() == object;
            if (!known) held.push_back(w);
            return true;
        }
        return false;
    }

private:
    std::vector<QPointer<QWidget>> watched;
    std::vector<QPointer<QWidget>> held;
    bool running = false;
};

} // namespace kfl_panel

namespace {

vesk::TTickSource gTickSource = nullptr;

// A preview waits until the controls have been still for this long, checked every kTimerMs: after
// a change at 1000, a tick at 1450 does nothing (450 passed) and the one at 1550 builds (550
// passed).
constexpr uint32_t kPreviewDelayMs = 501;
constexpr int kTimerMs = 100;

// Empties a layout, deleting nested layouts' items the same way and every widget.
void ClearLayout(QLayout* layout)
{
    // A nested layout is its own QLayoutItem, so deleting it frees the item as well. A widget item
    // does not own its widget, so the two are deleted separately.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            ClearLayout(inner);
            delete inner;
        } else {
            if (QWidget* w = item->widget()) delete w;
            delete item;
        }
    }
}

// Marks the run as over on every way out of it.
struct TRunEnd
{
    std::function<void()> fn;
    // Runs during unwinding too, so fn must be set and must not throw: an exception leaving this
    // destructor ends the program.
    ~TRunEnd() { fn(); }
};

} // namespace

WidgetKFL::WidgetKFL(qt_pal::KFLTarget&& target, QWidget* parent)
    : QWidget(parent), m_target(std::move(target))
{
    // Created here rather than in Init, which InitAndApply runs again, so that the watched windows
    // survive a rebuild.
    m_closeWatch = new kfl_panel::CCloseDuringRun(this);
    Init();
}

WidgetKFL::~WidgetKFL() = default;

QString WidgetKFL::Str(int id)
{
    return Trans_StrFilter(id + 500);
}

QString WidgetKFL::MStr(int id)
{
    return Trans_StrKFL(id);
}

void WidgetKFL::SetTickSource(vesk::TTickSource source)
{
    gTickSource = source;
}

uint32_t WidgetKFL::Now32() const
{
    return uint32_t(gTickSource ? gTickSource() : vesk::NTick());
}

void WidgetKFL::Init()
{
    // On a second call the old controls and layout must go first, since a widget accepts no new
    // layout while it has one.
    if (QLayout* old = layout()) {
        ClearLayout(old);
        delete old;
    }
    m_params.clear();
    m_row = new QHBoxLayout;
    m_preview = new QCheckBox(Str(3), this);
    m_preview->setChecked(true);
    connect(m_preview, &QCheckBox::clicked, this, &WidgetKFL::onPreviewChecked);
    m_seed = new QPushButton(MStr(57), this);
    connect(m_seed, &QPushButton::clicked, this, [this] {
        if (!m_program) return;
        const int32_t seed = int32_t(vesk::NRand());
        m_program->seed = seed;
        // Added as unsigned so that the largest seed wraps: 2147483647 becomes -2147483648 instead
        // of overflowing a signed int.
        m_program->runSeed = int32_t(uint32_t(seed) + 1u);
        InvalidatePreview();
    });
    auto* column = new QVBoxLayout(this);
    column->addLayout(m_row);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_preview);
    bottom->addWidget(m_seed);
    column->addLayout(bottom);
    m_firstShow = true;
    m_processing = false;
    m_previewNeeded = true;
    m_target.PreviewInit();
}

// A null program leaves the current one in place. While a preview runs, ApplyPreview still works
// on *m_program, so the new program waits in m_pending, replacing one already waiting there, until
// BuildPreview swaps it in.
void WidgetKFL::TakeProgram(std::unique_ptr<kfl::KFLBinary> program)
{
    if (!program) return;
    if (m_processing) {
        m_pending = std::move(program);
        return;
    }
    m_program = std::move(program);
    ApplyBin();
}

void WidgetKFL::LoadBinary(kfl::KFLBinary&& program)
{
    TakeProgram(std::make_unique<kfl::KFLBinary>(std::move(program)));
}

void WidgetKFL::LoadBinary(std::unique_ptr<kfl::KFLBinary> program)
{
    TakeProgram(std::move(program));
}

void WidgetKFL::LoadScript(const std::string& source, std::unique_ptr<kfl_parser::ResourceLoader> loader,
                           kfl::ResStringMap strings)
{
    TakeProgram(m_target.CompileScript(source, std::move(loader), std::move(strings)));
}

void WidgetKFL::LoadKAF(const QString& path)
{
    TakeProgram(m_target.CompileZip(path));
}

// Direction and pointer controls stand side by side in the row; the rest are stacked in one column
// at its end. Each control remembers its position in params, so a kind without a control shifts
// nothing and keeps the value the program came with.
void WidgetKFL::ApplyBin()
{
    ClearLayout(m_row);
    // These pointers refer to the widgets ClearLayout has just deleted.
    m_params.clear();
    auto* column = new QVBoxLayout;
    // A control in the row raises the height to at least its own, a stacked one adds to it. With a
    // spacing of 6, a pointer control 100 high gives max(6, 106) = 106, and a slider 30 high after
    // it makes 136.
    int height = column->spacing();
    if (m_program) {
        const std::vector<kfl_binary::ParamInfo>& params = m_program->params;
        for (size_t i = 0; i < params.size(); ++i) {
            const kfl_binary::ParamInfo& info = params[i];
            IWidgetParam* param = nullptr;
            switch (info.kind) {
            case kfl_binary::PARAM_DIRECTION: {
                auto* w = new WidgetParamDirection(this);
                height =
                    std::max(height, column->spacing() + vesk::CDovid::MagInt(80) + w->sizeHint().height());
                w->SetIndex(i);
                w->SetupInfo(info);
                w->Picker()->mCallback = [this](double) { InvalidatePreview(); };
                m_row->addWidget(w);
                param = w;
                break;
            }
            case kfl_binary::PARAM_POINTER: {
                auto* w = new WidgetParamPointer(this);
                height = std::max(height, column->spacing() + w->sizeHint().height());
                w->SetIndex(i);
                w->SetupInfo(info);
                w->Picker()->mCallback = [this] { InvalidatePreview(); };
                m_row->addWidget(w);
                param = w;
                break;
            }
            case kfl_binary::PARAM_INT_SLIDER:
            case kfl_binary::PARAM_FLOAT_SLIDER: {
                auto* w = new WidgetParamSlider(this);
                connect(w->Slider(), &QSlider::valueChanged, this, [this] { InvalidatePreview(); });
                param = w;
                break;
            }
            case kfl_binary::PARAM_CHECKBOX: {
                auto* w = new WidgetParamCheckBox(this);
                connect(w->CheckBox(), &QCheckBox::clicked, this, [this] { InvalidatePreview(); });
                param = w;
                break;
            }
            case kfl_binary::PARAM_COLOR: {
                auto* w = new WidgetParamColorPicker(this);
                connect(w->Picker(), &kfl_widget_pal::WidgetColorPicker::colorChanged, this,
                        [this] { InvalidatePreview(); });
                param = w;
                break;
            }
            case kfl_binary::PARAM_DROPDOWN: {
                auto* w = new WidgetParamDropdown(this);
                connect(w->Combo(), &QComboBox::currentIndexChanged, this, [this] { InvalidatePreview(); });
                param = w;
                break;
            }
            default:
                break;
            }
            if (!param) continue;
            const bool inRow =
                info.kind == kfl_binary::PARAM_DIRECTION || info.kind == kfl_binary::PARAM_POINTER;
            if (!inRow) {
                param->SetIndex(i);
                param->SetupInfo(info);
                column->addWidget(param->Widget());
                height += param->Widget()->sizeHint().height();
            }
            m_params.push_back(param);
        }
    }
    m_row->addLayout(column);
    setMinimumHeight(height);
    InvalidatePreview();
}

void WidgetKFL::InvalidatePreview()
{
    // Each change restarts the waiting time, so dragging a slider gives one preview when it comes
    // to rest, not one for each step.
    m_previewNeeded = true;
    m_lastChange = Now32();
}

void WidgetKFL::onPreviewChecked(bool)
{
    InvalidatePreview();
}

void WidgetKFL::ShowEvent()
{
    if (!m_firstShow) {
        Q_EMIT updatePreview();
        return;
    }
    m_firstShow = false;
    m_timerId = startTimer(kTimerMs, Qt::CoarseTimer);
    // Queued so that showing the window does not wait for the first preview. The flag is cleared
    // so that the timer does not build the same preview again.
    QTimer::singleShot(0, this, [this] {
        m_previewNeeded = false;
        vesk::CWaitCursorScope wait;
        BuildPreview();
    });
}

void WidgetKFL::HideEvent()
{
    if (m_processing) qt_pal::KFLTarget::CancelProgress();
}

void WidgetKFL::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    // Unsigned 32-bit subtraction stays right when the counter wraps: from 0xFFFFFF00 to
    // 0x00000100 gives 0x200, or 512.
    const uint32_t passed = Now32() - uint32_t(m_lastChange);
    if (passed < kPreviewDelayMs || !m_previewNeeded) return;
    // Cleared before the run, so that a change made during it sets the flag again and gets its own
    // preview.
    m_previewNeeded = false;
    vesk::CWaitCursorScope wait;
    BuildPreview();
}

void WidgetKFL::WriteParams()
{
    if (!m_program) return;
    // The program sees the controls' values only through this step, so a run that left it out
    // would work with old ones.
    for (IWidgetParam* p : m_params)
        if (p->Index() < m_program->params.size()) p->ApplyTo(m_program->params[p->Index()]);
}

void WidgetKFL::ApplyToPInfos()
{
    WriteParams();
}

void WidgetKFL::BuildPreview()
{
    if (!m_program) return;
    // Switching the preview off also arrives here, after the usual delay, and puts the original
    // back without running the program.
    if (!m_preview->isChecked()) {
        m_target.RevertToOriginalPreview();
        Q_EMIT updatePreview();
        return;
    }
    if (m_processing || m_running) return;
    // A host whose canvas is gone, or a canvas another operation holds, runs nothing.
    vesk::VormelCanvas* canvas = m_target.Canvas();
    if (!canvas || !canvas->Event()) return;
    vesk::CDovidBusyScope busy(canvas->Event());
    if (!busy.Held()) return;

    m_processing = true;
    m_closeWatch->SetRunning(true);
    Q_EMIT startProcessing();
    bool done = false;
    {
        // The two guards are destroyed in reverse order: AfterProgress runs first, then
        // updatePreview is sent, then canceled if the preview did not finish. Connect ties
        // canceled to the dialog's reject, so an unfinished preview dismisses the dialog.
        TRunEnd end{[this, &done] {
            Q_EMIT updatePreview();
            if (!done) Q_EMIT canceled();
        }};
        WriteParams();
        qt_pal::KFLTarget::BeforeProgressCancelableNoDialog();
        TRunEnd after{[] { qt_pal::KFLTarget::AfterProgress(); }};
        done = m_target.ApplyPreview(*m_program);
    }
    m_closeWatch->SetRunning(false);
    m_processing = false;
    Q_EMIT endProcessing();
    // Swapped in only now that ApplyPreview has returned and no longer uses the old program.
    // ApplyBin marks the preview as stale, so the timer builds one for the new program.
    if (m_pending) {
        m_program = std::move(m_pending);
        ApplyBin();
    }
    m_closeWatch->Replay();
}

void WidgetKFL::Filter()
{
    if (!m_program || m_processing || m_running) return;
    vesk::VormelCanvas* canvas = m_target.Canvas();
    if (!canvas || !canvas->Event()) return;
    vesk::CDovidBusyScope busy(canvas->Event());
    if (!busy.Held()) return;
    WriteParams();
    // Keeps BuildPreview from starting a preview while the final run is under way.
    m_running = true;
    m_closeWatch->SetRunning(true);
    {
        vesk::CWaitCursorScope wait;
        qt_pal::KFLTarget::BeforeProgressCancelable();
        TRunEnd after{[] { qt_pal::KFLTarget::AfterProgress(); }};
        m_target.ApplyFilter(*m_program);
    }
    m_closeWatch->SetRunning(false);
    m_running = false;
    m_closeWatch->Replay();
}

// OK is disabled for the length of a preview, so that the button cannot accept the dialog in the
// middle of one. The box may have been made without an OK button, hence the null checks.
void WidgetKFL::Connect(QDialog* dialog, QDialogButtonBox* buttons)
{
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    connect(this, &WidgetKFL::startProcessing, buttons, [ok] {
        if (ok) ok->setEnabled(false);
    });
    connect(this, &WidgetKFL::endProcessing, buttons, [ok] {
        if (ok) ok->setEnabled(true);
    });
    connect(this, &WidgetKFL::canceled, dialog, &QDialog::reject);
}

// Init makes the empty row that ApplyBin fills, so the order matters. The loaded program is kept,
// and its controls are set up again from its stored parameters.
void WidgetKFL::InitAndApply()
{
    Init();
    ApplyBin();
}

QString WidgetKFL::GetTitle() const
{
    return QString::fromStdString(m_program->title);
}

void WidgetKFL::WatchCloseOf(QWidget* window)
{
    m_closeWatch->Watch(window);
}

DialogKFL::DialogKFL(qt_pal::KFLTarget&& target, QWidget* parent) : QDialog(parent)
{
    m_panel = new WidgetKFL(std::move(target), this);
    vesk::RemoveQuestion(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    auto* row = new QHBoxLayout;
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    row->addWidget(m_buttons);
    layout->addLayout(row);
    m_panel->Connect(this, m_buttons);
    connect(m_panel, &WidgetKFL::updatePreview, this, &DialogKFL::updatePreview);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Covers the Cancel button and the Escape key: dismissing the dialog also asks a run in
    // progress to stop.
    connect(this, &QDialog::rejected, this, [] { qt_pal::KFLTarget::CancelProgress(); });
}

void DialogKFL::LoadScript(const std::string& source, std::unique_ptr<kfl_parser::ResourceLoader> loader,
                           kfl::ResStringMap strings)
{
    m_panel->LoadScript(source, std::move(loader), std::move(strings));
    setWindowTitle(m_panel->GetTitle());
}

void DialogKFL::LoadKAF(const QString& path)
{
    m_panel->LoadKAF(path);
    setWindowTitle(m_panel->GetTitle());
}

void DialogKFL::showEvent(QShowEvent* event)
{
    vesk::InitDialogPos(this, MainAsQWidget());
    QDialog::showEvent(event);
    // Without this call the panel would start neither its timer nor its first preview.
    m_panel->ShowEvent();
}

void DialogKFL::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    m_panel->HideEvent();
}
