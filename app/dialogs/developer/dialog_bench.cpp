#include "app/dialogs/developer/dialog_bench.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/developer/dialog_bench_run.h"
#include "app/glue/qt_image.h"
#include "app/widgets/bench_host.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/base/perf_counter.h"
#include "vesk/core/numbers.h"
#include "vesk/core/tick.h"

int NBenchThreadEntryCount(int processors)
{
    return std::clamp(processors, 1, 16);
}

QString NBenchImprovement(const QString& prefix, unsigned long stMs, unsigned long mtMs)
{
    if (mtMs == 0) return QString();
    return prefix + QStringLiteral("Improvement: x") + QString::number(double(stMs) / double(mtMs), 'g', 6);
}

QString NBenchFps(uint64_t ms)
{
    if (ms == 0) return QString();
    return QString::number(1000 / ms) + QStringLiteral(" [fps]");
}

vesk::VormelCanvas* NBenchActiveCanvas()
{
    CMainServices* m = MainServices();
    WidgetCanvas* c = m ? m->AC() : nullptr;
    return c ? c->Canvas() : nullptr;
}

void NBenchAdd(const QString& text)
{
    if (CMainServices* m = MainServices()) m->addBench(text);
}

void NBenchBegin()
{
    if (CMainServices* m = MainServices()) m->beginBench();
}

uint64_t NBenchEnd(const QString& label)
{
    uint64_t ms = 0;
    if (CMainServices* m = MainServices()) m->endBench(label, ms);
    return ms;
}

DialogBench::DialogBench(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    setContentsMargins(4, 4, 4, 4);

    edit = new QTextEdit(this);
    clearButton = new QPushButton(QStringLiteral("Clear Log"), this);
    updateViewButton = new QPushButton(QStringLiteral("UpdateView"), this);
    updateViewDirtyButton = new QPushButton(QStringLiteral("UpdateView Dirty"), this);
    updateViewDirty10Button = new QPushButton(QStringLiteral("UpdateView Dirty MT x10"), this);
    viewCacheButton = new QPushButton(QStringLiteral("ViewCache"), this);
    mipmapButton = new QPushButton(QStringLiteral("Mipmap"), this);
    vectorButton = new QPushButton(QStringLiteral("Update Vector"), this);
    strokeButton = new QPushButton(QStringLiteral("Stroke"), this);
    stroke2Button = new QPushButton(QStringLiteral("Stroke (Current)"), this);
    theoButton = new QPushButton(QStringLiteral("Theoretical Value"), this);
    theo2Button = new QPushButton(QStringLiteral("Theoretical Value 2"), this);
    funcCombo = new QComboBox(this);
    funcCombo->setMaxVisibleItems(100);
    for (const char* text :
         {"---- Benchmark (select to execute) ----", "Fill32", "Fill64", "Rotate32", "push CBrushInfo",
          "PixelSet/Get", "Rasterize", "EnginePacked", "Layer Bound Rect", "Resize View", "Update Aux",
          "Merge View", "Text Render Cache"})
        funcCombo->addItem(QString::fromLatin1(text));
    executeButton = new QPushButton(QStringLiteral("Execute Above"), this);
    auto* threadLabel = new QLabel(QStringLiteral("Set Thread Num"), this);
    threadCombo = new QComboBox(this);
    threadCombo->setMaxVisibleItems(100);
    threadCombo->addItem(QStringLiteral("Default (%1)").arg(NBenchThreadEntryCount(vesk::NProcessorNum())));
    for (int k = 1; k <= 16; ++k)
        threadCombo->addItem(QString::number(k) + QStringLiteral(" Threads"));

    initEdit();

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    box->addWidget(edit, 99);
    box->addWidget(clearButton, 1);
    box->addSpacing(10);
    box->addWidget(updateViewButton, 1);
    box->addWidget(updateViewDirtyButton, 1);
    box->addWidget(updateViewDirty10Button, 1);
    auto row = [&](std::initializer_list<QPushButton*> buttons) {
        auto* h = new QHBoxLayout;
        for (QPushButton* b : buttons)
            h->addWidget(b, 0);
        box->addLayout(h, 1);
    };
    row({viewCacheButton, mipmapButton, vectorButton});
    row({strokeButton, stroke2Button});
    row({theoButton, theo2Button});
    box->addWidget(funcCombo, 1);
    box->addWidget(executeButton, 1);
    box->addSpacing(10);
    box->addWidget(threadLabel, 0);
    box->addWidget(threadCombo, 0);

    connect(clearButton, &QPushButton::clicked, this, &DialogBench::onClear);
    connect(updateViewButton, &QPushButton::clicked, this, &DialogBench::onUpdateView);
    connect(updateViewDirtyButton, &QPushButton::clicked, this, &DialogBench::onUpdateViewDirty);
    connect(updateViewDirty10Button, &QPushButton::clicked, this, &DialogBench::onUpdateViewDirty2);
    connect(viewCacheButton, &QPushButton::clicked, this, &DialogBench::onViewCache);
    connect(mipmapButton, &QPushButton::clicked, this, &DialogBench::onOnUpdate);
    connect(vectorButton, &QPushButton::clicked, this, &DialogBench::onVector);
    connect(strokeButton, &QPushButton::clicked, this, &DialogBench::onStroke);
    connect(stroke2Button, &QPushButton::clicked, this, &DialogBench::onStroke2);
    connect(theoButton, &QPushButton::clicked, this, &DialogBench::onTheo);
    connect(theo2Button, &QPushButton::clicked, this, &DialogBench::onTheo2);
    connect(funcCombo, &QComboBox::currentIndexChanged, this, &DialogBench::onComboFunc);
    connect(executeButton, &QPushButton::clicked, this, &DialogBench::onFuncExecute);
    connect(threadCombo, &QComboBox::currentIndexChanged, this, &DialogBench::onComboMaxThread);

    NSetBenchLogView(this);
}

DialogBench::~DialogBench()
{
    if (NBenchLogView() == this) NSetBenchLogView(nullptr);
}

QSize DialogBench::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(500), vesk::CDovid::MagInt(500));
}

void DialogBench::AddEdit(const QString& text)
{
    // One paragraph per line, an empty one too: the edit's own append folds a leading empty line into the
    // empty document's first paragraph.
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    if (!logEmpty) cursor.insertBlock();
    cursor.insertText(text);
    logEmpty = false;
}

void DialogBench::initEdit()
{
    CBenchHost* h = NBenchHost();
    const QString none;
    AddEdit(QString::number(vesk::NProcessorNum()) + QStringLiteral(" Threads CPU"));
    AddEdit(none);
    AddEdit(QStringLiteral("UI FontFamily: ") + QApplication::font().family());
    AddEdit(none);
    AddEdit(QStringLiteral("LoadBrush: %1 ms").arg(h ? h->brushLoadMs(false) : 0));
    AddEdit(QStringLiteral("LoadEraser: %1 ms").arg(h ? h->brushLoadMs(true) : 0));
    AddEdit(QStringLiteral("TranslateMenu: %1 ms").arg(h ? h->translateMenuMs() : 0));
    AddEdit(none);
    // Shown only in this local log; never sent or written anywhere.
    AddEdit(QStringLiteral("MAC Address: ") + vesk::GetMacAddressStr());
    AddEdit(none);
    AddEdit(QStringLiteral("Machine UUID: ") + QString::fromUtf8(QSysInfo::machineUniqueId()));
    AddEdit(none);
    AddEdit(QStringLiteral("DisplayProfile: ") + QString::fromStdWString(vesk::NDisplayProfilePath()));
    AddEdit(none);
}

void DialogBench::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    vesk::DovidBench().SetEnabled(true);
    vesk::DovidBenchMT().SetEnabled(true);
}

void DialogBench::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    vesk::DovidBench().SetEnabled(false);
    vesk::DovidBenchMT().SetEnabled(false);
}

void DialogBench::onClear(bool)
{
    edit->clear();
    logEmpty = true;
}

void DialogBench::addTestString(const QString& title)
{
    const QString rule(32, QLatin1Char('='));
    NBenchAdd(QString());
    NBenchAdd(rule);
    NBenchAdd(title);
    NBenchAdd(rule);
}

void DialogBench::addImprovement(const QString& prefix, unsigned long stMs, unsigned long mtMs)
{
    const QString line = NBenchImprovement(prefix, stMs, mtMs);
    if (!line.isEmpty()) NBenchAdd(line);
}

void DialogBench::onComboFunc(int index)
{
    using TFunc = void (DialogBench::*)();
    static constexpr TFunc kFuncs[] = {
        nullptr,
        &DialogBench::funcFill32,
        &DialogBench::funcFill64,
        &DialogBench::funcRotate,
        &DialogBench::funcBrushInfo,
        &DialogBench::funcPixelSet,
        &DialogBench::funcRasterize,
        &DialogBench::funcCore,
        &DialogBench::funcLayerRect,
        &DialogBench::funcResizeView,
        &DialogBench::funcUpdateAux,
        &DialogBench::funcMergeView,
        &DialogBench::funcTextRenderCache,
    };
    vesk::CWaitCursorScope wait;
    if (index <= 0 || index >= int(std::size(kFuncs))) return;
    (this->*kFuncs[index])();
}

void DialogBench::onFuncExecute(bool)
{
    NBenchAdd(QString());
    onComboFunc(funcCombo->currentIndex());
}

void DialogBench::onComboMaxThread(int)
{
    // Process-wide for the rest of the run; the list never reads the limit back.
    vesk::NSetMaxThread(threadCombo->currentIndex());
}

void DialogBench::theoretical(int mode, const QString& header, const QString& label)
{
    addTestString(header);
    NBenchPair(this, [&](bool mt) {
        const uint64_t ms = uint64_t(vesk::NRunTheoretical(mode));
        NBenchAdd(label + (mt ? QStringLiteral(" (MT): ") : QStringLiteral(" (ST): ")) + QString::number(ms) +
                  QStringLiteral(" [ms]"));
        return ms;
    });
}

void DialogBench::onTheo(bool)
{
    theoretical(0, QStringLiteral("[Theoretical]"), QStringLiteral("Theoretical"));
}

void DialogBench::onTheo2(bool)
{
    theoretical(1, QStringLiteral("[Theoretical 2]"), QStringLiteral("Theoretical 2"));
}
