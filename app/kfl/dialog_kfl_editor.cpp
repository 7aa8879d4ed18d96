/*
 * Implements the filter source window from two widgets: an editor that holds and saves the text,
 * and a control panel that offers samples, a debug switch, output and a Run button. The panel
 * loads its samples once at construction and hands the chosen text to a callback, not to the
 * editor; Run goes through a second callback. The dialog stacks both over a status label and keeps
 * its geometry in statics, restored on show and stored on hide.
 */
#include "app/kfl/dialog_kfl_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/glue/qt_image.h"
#include "app/glue/vormel_qt.h"
#include "app/kfl/highlighter_kfl.h"
#include "app/kfl/kfl_samples.h"
#include "app/strings/panel_texts.h"
#include "app/widgets/code_editor.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"

using vesk::CDovid;

namespace {

// Sample n: the file "filter0<n>.kfl" of the data folder when it can be read and is within the cap,
// otherwise the built-in one.
QString LoadSample(size_t n)
{
    QFile file(vesk::AQ()->dataFolder + QStringLiteral("filter0%1.kfl").arg(n));
    if (file.open(QIODevice::ReadOnly) && file.size() > 0 && file.size() <= WidgetKFLCtrl::kSampleFileCap) {
        // Asking for one byte more than the cap exposes a file that has grown since the size
        // check; such a file, like an empty read, falls back to the built-in sample.
        const QByteArray bytes = file.read(WidgetKFLCtrl::kSampleFileCap + 1);
        if (!bytes.isEmpty() && bytes.size() <= WidgetKFLCtrl::kSampleFileCap)
            return QString::fromUtf8(bytes);
    }
    return QString::fromUtf8(kfl_samples::Sample(n));
}

} // namespace

WidgetKFLEditor::WidgetKFLEditor(QWidget* parent) : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_editor = new WidgetCodeEditor(this);
    QFont font;
    font.setPixelSize(CDovid::MagInt(14));
    m_editor->setFont(font);
    m_highlighter = new HighlighterKFL(m_editor->document());
    box->addWidget(m_editor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize WidgetKFLEditor::sizeHint() const
{
    return QSize(560, 120);
}

void WidgetKFLEditor::SetEdit(const QString& text)
{
    m_editor->setPlainText(text);
}

QString WidgetKFLEditor::GetContent() const
{
    return m_editor->toPlainText();
}

bool WidgetKFLEditor::SaveTo(const QString& path) const
{
    // Written beside the target and renamed over it, so that a failed write leaves the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = GetContent().toUtf8();
    // A short write counts as a failure too, as when the disk is full.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // The rename happens here, so an error that shows up only now must also reach the caller.
    return file.commit();
}

WidgetKFLCtrl::WidgetKFLCtrl(QWidget* parent) : QWidget(parent)
{
    for (size_t n = 0; n < kfl_samples::kSampleCount; ++n)
        m_samples.push_back(LoadSample(n));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_combo = new QComboBox(this);
    // Combo rows and m_samples share one index, which onScriptSelect relies on; both must grow
    // together.
    for (int n = 0; n < int(kfl_samples::kSampleCount); ++n)
        m_combo->addItem(Trans_StrKFL(70 + n));
    m_debug = new QCheckBox(Trans_StrKFL(9), this);
    m_output = new QTextEdit(this);
    m_run = new QPushButton(Trans_StrKFL(19), this);
    auto* row = new QHBoxLayout;
    row->addWidget(m_run);
    box->addWidget(m_combo);
    box->addWidget(m_debug);
    box->addWidget(m_output);
    box->addLayout(row);
    box->setStretch(1, 30);
    box->setStretch(2, 10);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Connected after the combo is filled: adding the first item makes row 0 current and would
    // otherwise report a sample during construction.
    connect(m_combo, &QComboBox::currentIndexChanged, this, &WidgetKFLCtrl::onScriptSelect);
    connect(m_run, &QPushButton::clicked, this, &WidgetKFLCtrl::onRunScript);
}

void WidgetKFLCtrl::SetRunCallback(std::function<void(bool)> callback)
{
    // An empty std::function throws when called, so a do-nothing function takes its place and the
    // slots can call without a test.
    m_runCallback = callback ? std::move(callback) : [](bool) {};
}

// Installing a callback does not report the sample already selected; the first call comes with the
// next change of the combo's index.
void WidgetKFLCtrl::SetSampleCallback(std::function<void(const QString&)> callback)
{
    m_sampleCallback = callback ? std::move(callback) : [](const QString&) {};
}

void WidgetKFLCtrl::onScriptSelect(int index)
{
    // The combo reports -1 when nothing is selected.
    if (index < 0 || index >= m_samples.size()) return;
    m_sampleCallback(m_samples.at(index));
}

void WidgetKFLCtrl::onRunScript(bool clicked)
{
    // The Run button is not checkable, so a click passes false; the value carries no choice of the
    // user.
    m_runCallback(clicked);
}

void WidgetKFLCtrl::SetDebugEdit(const QString& text)
{
    m_output->setPlainText(text);
}

void WidgetKFLCtrl::AddDebugEdit(const QString& text)
{
    // Each call starts a new paragraph below the existing output, whereas SetDebugEdit replaces it
    // all.
    m_output->append(text);
}

bool WidgetKFLCtrl::IsDebugEnabled() const
{
    return m_debug->isChecked();
}

QString WidgetKFLCtrl::SampleText(int n) const
{
    return n >= 0 && n < m_samples.size() ? m_samples.at(n) : QString();
}

bool DialogKFLEditor::gPosInit = false;
int DialogKFLEditor::gPosX = 0;
int DialogKFLEditor::gPosY = 0;
int DialogKFLEditor::gWidth = 0;
int DialogKFLEditor::gHeight = 0;

DialogKFLEditor::DialogKFLEditor(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* outer = new QHBoxLayout(this);
    auto* column = new QVBoxLayout;
    editor = new WidgetKFLEditor(this);
    ctrl = new WidgetKFLCtrl(this);
    status = new QLabel(QStringLiteral("---"), this);
    // The stretch of 1 gives extra height to the editor; the panel and the status label get none
    // by stretch.
    column->addWidget(editor, 1);
    column->addWidget(ctrl);
    column->addWidget(status);
    outer->addLayout(column, 3);
    setWindowTitle(Trans_StrKFL(78));
}

QSize DialogKFLEditor::sizeHint() const
{
    return QSize(CDovid::MagInt(600), CDovid::MagInt(600));
}

void DialogKFLEditor::showEvent(QShowEvent* event)
{
    // A dialog without a parent is placed against the main window. The geometry is restored before
    // the base class handles the event.
    QWidget* over = parentWidget() ? parentWidget() : MainAsQWidget();
    vesk::NRestoreDialogGeometry(this, over, gPosX, gPosY, gWidth, gHeight, gPosInit);
    QDialog::showEvent(event);
}

void DialogKFLEditor::hideEvent(QHideEvent* event)
{
    vesk::NKeepDialogGeometry(this, gPosX, gPosY, gWidth, gHeight, gPosInit);
    QDialog::hideEvent(event);
}
