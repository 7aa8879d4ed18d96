/*
 * Edits a brush script and draws a sample stroke with it. What runs is never the editor's text
 * itself but a working file in the brush-script folder, so each path (sample, import, drop, run
 * button) first fills that file and then calls updatePreview(true). A successful run fills the
 * parameter panel and the log; a change in the panel comes back through afterParamChanged and
 * redraws without loading the script settings again. Typing makes the file stale, so it locks
 * saving and the panel until the file is written and run again.
 */
#include "app/brush_script/dialog_bs.h"

#include <QCheckBox>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSlider>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

#include <vector>

#include "app/brush_script/brush_script_samples.h"
#include "app/brush_script/highlighter_bs.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "app/widgets/code_editor.h"
#include "app/widgets/main_services.h"
#include "app/widgets/platform_workarounds.h"
#include "engine/base/data_folder.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "engine/script/brush_program.h"
#include "vesk/core/file.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"

using vesk::CDovid;

// Static, so the window's place outlasts the dialog object: hideEvent stores it and showEvent
// restores it.
int DialogBS::gPosX = 0;
int DialogBS::gPosY = 0;
int DialogBS::gPosWidth = 0;
int DialogBS::gPosHeight = 0;
bool DialogBS::gPosInit = false;

namespace {

// A script larger than this is not loaded into the editor: no brush script comes near it, and a text
// widget holding a file of any size would stop the window.
constexpr int64_t kMaxScriptBytes = int64_t(16) << 20;

QString ToQ(const std::wstring& s)
{
    return QString::fromStdWString(s);
}

// The whole of data into path through a temporary beside it, forced to storage and renamed over it, so
// that a failed write leaves no half file.
bool WriteWhole(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

// --- The preview. ---

WidgetBS::WidgetBS(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
}

QSize WidgetBS::sizeHint() const
{
    return QSize(CDovid::MagInt(400), CDovid::MagInt(120));
}

void WidgetBS::OnResize()
{
    // The image is kept in device pixels: 400 by 120 at a ratio of 1.5 gives 600 by 180. The
    // minimum of 1 avoids an empty image while the widget has no size.
    const double r = devicePixelRatioF();
    image.Resize(std::max(1, int(width() * r)), std::max(1, int(height() * r)));
    update();
}

void WidgetBS::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnResize();
}

void WidgetBS::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    image.Display(&painter, 0, 0, true);
}

// --- The parameter panel. ---

WidgetBSParam::WidgetBSParam(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    langLabel = new QLabel(QStringLiteral("---"), this);
    layout->addWidget(langLabel);
    layout->addItem(new QSpacerItem(1, 10));

    auto* widthRow = new QHBoxLayout;
    widthLabel = new QLabel(DialogBS::Str(22), this);
    widthSlider = new QSlider(Qt::Horizontal, this);
    // QSlider clamps to this range: a brush size of 350 shows as 200, and one of 0.4, cut to 0,
    // shows as 1.
    widthSlider->setRange(1, 200);
    widthValue = new QLabel(QStringLiteral("10"), this);
    widthRow->addWidget(widthLabel, 3);
    widthRow->addWidget(widthSlider, 6);
    widthRow->addWidget(widthValue, 1);
    layout->addLayout(widthRow);
    layout->addItem(new QSpacerItem(1, 10));
    // The script is run on press and on release only; a drag in between just updates the numbers.
    // These signals come from the user's mouse and not from setValue, so updateControl can set the
    // sliders without starting a run.
    connect(widthSlider, &QSlider::sliderPressed, this, &WidgetBSParam::onControlChanged);
    connect(widthSlider, &QSlider::sliderReleased, this, &WidgetBSParam::onControlChanged);
    connect(widthSlider, &QSlider::sliderMoved, this, &WidgetBSParam::onControlChanging);

    for (TRow& row : rows) {
        auto* line = new QHBoxLayout;
        row.name = new QLabel(QStringLiteral("AAA"), this);
        row.slider = new QSlider(Qt::Horizontal, this);
        row.check = new QCheckBox(this);
        // Slider and check box have the same stretch and take turns in one column; updateControl
        // shows the one that suits the parameter.
        row.check->hide();
        row.value = new QLabel(QStringLiteral("100"), this);
        line->addWidget(row.name, 50);
        line->addWidget(row.slider, 45);
        line->addWidget(row.check, 45);
        line->addWidget(row.value, 5);
        layout->addLayout(line);
        connect(row.slider, &QSlider::sliderPressed, this, &WidgetBSParam::onControlChanged);
        connect(row.slider, &QSlider::sliderReleased, this, &WidgetBSParam::onControlChanged);
        connect(row.slider, &QSlider::sliderMoved, this, &WidgetBSParam::onControlChanging);
        connect(row.check, &QCheckBox::clicked, this, &WidgetBSParam::onControlChanged);
    }
    layout->addItem(new QSpacerItem(1, 10));
    logCaption = new QLabel(Trans_StrChild(103), this);
    layout->addWidget(logCaption);
    log = new QPlainTextEdit(this);
    layout->addWidget(log);
}

void WidgetBSParam::updateControl(vesk::CBrushInfo* brush)
{
    const std::string lang = vesk::CDovidBrushProgram::Lang();
    // An empty language is shown as "en".
    langLabel->setText(QStringLiteral("bs_lang() == \"") +
                       QString::fromStdString(lang.empty() ? "en" : lang) + QStringLiteral("\""));
    widthSlider->setValue(int(brush->size));
    const vesk::CBrushProperty& p = brush->property;
    for (int i = 0; i < kRows; ++i) {
        TRow& row = rows[i];
        // Rows past the script's parameter count are hidden whole. With a count of 2, only rows 0
        // and 1 remain.
        if (i >= p.count) {
            row.name->hide();
            row.slider->hide();
            row.check->hide();
            row.value->hide();
            continue;
        }
        const vesk::CBrushProperty::TSlot& slot = p.slots[i];
        row.name->setText(ToQ(slot.name));
        row.name->show();
        if (p.TypeCheck(i)) {
            row.slider->hide();
            row.check->show();
            row.check->setChecked(slot.value == 1);
        } else {
            row.slider->show();
            // The value again after the range: a value outside the old range was clamped by it.
            row.slider->setValue(slot.value);
            // A new QSlider spans 0 to 99. For a slot of 0 to 200 holding 150, the first setValue
            // stops at 99, the range then widens, and the second setValue reaches 150.
            row.slider->setMinimum(slot.min);
            row.slider->setMaximum(slot.max);
            row.slider->setValue(slot.value);
            row.check->hide();
        }
        row.value->show();
    }
    updateValueLabel();
}

void WidgetBSParam::updateValueLabel()
{
    widthValue->setText(QString::number(widthSlider->value()));
    for (TRow& row : rows) {
        // isHidden tells whether the control itself was hidden, so this also works before the
        // window is shown, when isVisible would be false for all of them. A row with both controls
        // hidden keeps its old text.
        if (!row.slider->isHidden())
            row.value->setText(QString::number(row.slider->value()));
        else if (!row.check->isHidden())
            row.value->setText(row.check->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

void WidgetBSParam::setParam(vesk::CBrushInfo* brush)
{
    // The counterpart of updateControl: the panel's values go into the brush, with a check box
    // stored as 1 or 0.
    brush->curSize = double(widthSlider->value());
    vesk::CBrushProperty& p = brush->property;
    for (int i = 0; i < kRows; ++i)
        p.slots[i].value = p.TypeCheck(i) ? (rows[i].check->isChecked() ? 1 : 0) : rows[i].slider->value();
}

void WidgetBSParam::enableControl(bool on)
{
    // The log and the language label stay as they are, so the last output can still be read while
    // the parameters are locked.
    widthLabel->setEnabled(on);
    widthSlider->setEnabled(on);
    widthValue->setEnabled(on);
    for (TRow& row : rows) {
        row.name->setEnabled(on);
        row.slider->setEnabled(on);
        row.check->setEnabled(on);
        row.value->setEnabled(on);
    }
}

void WidgetBSParam::onControlChanging()
{
    updateValueLabel();
}

void WidgetBSParam::onControlChanged()
{
    updateValueLabel();
    // The labels are refreshed first, as the run started here holds up the window until it ends.
    if (owner) owner->afterParamChanged();
}

// --- The editor window. ---

DialogBS::DialogBS(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    view = new WidgetBS(this);
    left->addWidget(view, 1);
    editor = new WidgetCodeEditor(this);
    editor->setTabStopDistance(20);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Files dropped on the text go to the dialog, which loads and runs them.
    editor->setAcceptDrops(false);
    editor->viewport()->setAcceptDrops(false);
    highlighter = new HighlighterBS(editor->document());
    left->addWidget(editor, 99);
    status = new QLabel(QStringLiteral("---"), this);
    left->addWidget(status, 0);

    auto* runRow = new QHBoxLayout;
    saveButton = new QPushButton(Str(3), this);
    execButton = new QPushButton(Str(4), this);
    runRow->addWidget(saveButton);
    runRow->addStretch();
    runRow->addWidget(execButton);
    left->addLayout(runRow, 1);

    auto* importRow = new QHBoxLayout;
    sampleButton = new QPushButton(Str(1), this);
    importButton = new QPushButton(Str(2), this);
    importFileButton = new QPushButton(Str(5), this);
    importRow->addWidget(sampleButton);
    importRow->addWidget(importButton);
    importRow->addWidget(importFileButton);
    importRow->addStretch();
    left->addLayout(importRow, 1);
    for (QPushButton* b : {saveButton, sampleButton, importButton, importFileButton})
        b->setStyleSheet(QStringLiteral("padding: 5px;"));
    // Nothing can be saved until saveTmpScript or a drop has filled the working file.
    saveButton->setEnabled(false);

    param = new WidgetBSParam(this);
    // Without the owner the panel would still update its labels, but no change would redraw the
    // stroke.
    param->owner = this;
    layout->addLayout(left, 3);
    layout->addWidget(param, 2);

    connect(editor, &QPlainTextEdit::textChanged, this, &DialogBS::onEditChanged);
    connect(sampleButton, &QPushButton::clicked, this, &DialogBS::onSample);
    connect(importButton, &QPushButton::clicked, this, &DialogBS::onImport);
    connect(importFileButton, &QPushButton::clicked, this, &DialogBS::onImport2);
    connect(saveButton, &QPushButton::clicked, this, &DialogBS::onSaveAs);
    connect(execButton, &QPushButton::clicked, this, &DialogBS::onExec);

    // Needs the sample and import buttons, so it comes after they are created.
    updateControl();
    firstShow = true;
    setWindowTitle(Str(0));
    // Entry k handles sample k, and the loop pairs it with title k. A further sample needs a slot
    // here as well as a larger array.
    void (DialogBS::*slots[8])() = {&DialogBS::onSample1, &DialogBS::onSample2, &DialogBS::onSample3,
                                    &DialogBS::onSample4, &DialogBS::onSample5, &DialogBS::onSample6,
                                    &DialogBS::onSample7, &DialogBS::onSample8};
    for (int k = 0; k < kBrushScriptSampleCount; ++k) {
        sampleActions[k] = new QAction(Trans_StrKV(BrushScriptSampleTitleId(k)), this);
        connect(sampleActions[k], &QAction::triggered, this, slots[k]);
    }
    setAcceptDrops(true);
}

DialogBS::~DialogBS() = default;

QSize DialogBS::sizeHint() const
{
    return QSize(CDovid::MagInt(600), CDovid::MagInt(600));
}

QString DialogBS::Str(int id)
{
    // The ids used here are offsets into the editor's block of strings: Str(3) reads string 2003.
    return Trans_StrKV(2000 + id);
}

std::wstring DialogBS::fn()
{
    return L"_bs_editor.tmp";
}

QString DialogBS::TmpPath()
{
    // The folder and the name are joined as they are, so GetBrushScript has to end with a
    // separator.
    return QString::fromStdWString(vesk::CDovidFolder::GetBrushScript() + fn());
}

void DialogBS::addLine(QString& text, const QString& line)
{
    text += line + QLatin1Char('\n');
}

void DialogBS::updateControl()
{
    sampleButton->setEnabled(true);
    const vesk::CBrushInfo* current = vesk::AM()->Control()->BrushInfo();
    // Importing from the current brush makes sense only if that brush runs a script. onImport
    // tests this again, since the current brush can change while the window is open.
    importButton->setEnabled(current && current->IsProgram());
}

// A full run points the brush at the working file, loads its settings and refills the panel. A
// partial run keeps the brush as setParam left it, so the values just chosen are the ones drawn.
void DialogBS::updatePreview(bool full)
{
    vesk::CWaitCursorScope wait;
    if (full) {
        brush.SetProgram();
        brush.property.script = fn();
    }
    QPalette palette = status->palette();
    // Red is the starting assumption; only a run without an error turns it black.
    palette.setBrush(QPalette::WindowText, QBrush(Qt::red));
    if (full) {
        vesk::CDovidBrushProgram::SetParam(&brush, true, false);
        param->updateControl(&brush);
    }
    std::vector<std::string> lines;
    const uint64_t t0 = vesk::NTick();
    // Made anew for each run, so it follows the view's present pixel ratio, for instance after a
    // move to another screen.
    preview = vesk::CBrushPreview(view->devicePixelRatioF());
    const std::string error = preview.Draw(&brush, &view->image, 0, &lines);
    const uint64_t t1 = vesk::NTick();
    QString text = QString::fromStdString(error);
    // After an error the log keeps its earlier text and the panel is not unlocked, so parameters
    // locked by an edit stay locked until a run succeeds.
    if (error.empty()) {
        text = QStringLiteral("OK [") + QString::number(t1 - t0) + QStringLiteral(" ms]");
        palette.setBrush(QPalette::WindowText, QBrush(Qt::black));
        param->log->clear();
        for (const std::string& line : lines)
            param->log->insertPlainText(QString::fromStdString(line) + QLatin1Char('\n'));
        param->enableControl(true);
    }
    status->setPalette(palette);
    status->setText(text);
    view->UpdateView();
}

// Replaces the editor's text with a file read as UTF-8. A file over the limit of 16,777,216 bytes,
// or one that cannot be opened, leaves the text as it was.
void DialogBS::setEditor(const std::wstring& path)
{
    if (vesk::GetFileSize(path) > kMaxScriptBytes) return;
    vesk::CFileRead file;
    if (!file.Open(path)) return;
    const char* bytes = reinterpret_cast<const char*>(file.Buffer());
    const qsizetype n = qsizetype(file.Length());
    qsizetype end = 0;
    // Text ends at the first zero byte: a file of "ab", a zero and "cd" shows "ab".
    while (end < n && bytes[end] != 0)
        ++end;
    editor->setPlainText(QString::fromUtf8(bytes, end));
}

void DialogBS::removeTmpScript()
{
    const QString path = TmpPath();
    // QFile::copy carries the source's permissions over, so the working file may be read-only, and
    // on Windows such a file cannot be deleted until it is made writable.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(path);
}

void DialogBS::reportSaveFailure()
{
    QMessageBox::warning(this, QString(), Trans_StrChild(3));
}

bool DialogBS::saveTmpScript()
{
    // The old file goes before the emptiness test, so an empty editor leaves no working file at
    // all and returns false without a message.
    removeTmpScript();
    const QByteArray bytes = editor->toPlainText().toUtf8();
    if (bytes.isEmpty()) return false;
    if (!WriteWhole(TmpPath(), bytes)) {
        reportSaveFailure();
        return false;
    }
    // Saving is possible as soon as the file matches the text, even if the script then fails to
    // run.
    saveButton->setEnabled(true);
    return true;
}

bool DialogBS::copyToTmp(const QString& source)
{
    // QFile::copy does not overwrite, so callers must remove the working file first.
    if (QFile::copy(source, TmpPath())) return true;
    // A source that is missing fails the run with the host's text; a working file that cannot be written
    // is told here.
    if (QFileInfo::exists(source)) reportSaveFailure();
    return false;
}

void DialogBS::doImport(const std::wstring& source, const std::wstring& tmp)
{
    // Reading into the editor comes first, because setPlainText raises textChanged, which locks
    // the panel; the run below unlocks it again if it succeeds.
    setEditor(source);
    removeTmpScript();
    const bool copied = copyToTmp(ToQ(source));
    updatePreview(true);
    // A copy of a read-only script would otherwise stay read-only here.
    if (copied) QFile::setPermissions(ToQ(tmp), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    updateControl();
}

void DialogBS::setSample(int k)
{
    // The default script replaces the text without asking. For the others, a number without a
    // title is rejected before any question, so the empty text BrushScriptSample returns for it
    // never reaches the editor.
    if (k != kBrushScriptDefault) {
        if (BrushScriptSampleTitleId(k) < 0) return;
        const QString question = Str(20) + QStringLiteral("\n\n") + Trans_StrKV(BrushScriptSampleTitleId(k));
        if (QMessageBox::question(this, QString(), question, QMessageBox::Ok | QMessageBox::Cancel) !=
            QMessageBox::Ok)
            return;
    }
    editor->setPlainText(BrushScriptSample(k));
    // Must precede the run, which reads the file and not the editor.
    saveTmpScript();
    updatePreview(true);
    updateControl();
}

void DialogBS::afterParamChanged()
{
    // The panel's values have to be in the brush before the redraw. A full run here would refill
    // the panel from the brush.
    param->setParam(&brush);
    updatePreview(false);
}

void DialogBS::onEditChanged()
{
    // Runs for setPlainText as well as for typing. Code that loads a text must therefore unlock
    // saving after setting it, not before.
    saveButton->setEnabled(false);
    param->enableControl(false);
}

void DialogBS::onSample()
{
    QMenu menu(this);
    // The menu borrows the actions, which belong to the dialog and outlive it.
    for (QAction* a : sampleActions)
        menu.addAction(a);
    menu.exec(QCursor::pos());
}

void DialogBS::onImport()
{
    const vesk::CBrushInfo* current = vesk::AM()->Control()->BrushInfo();
    if (!current || !current->IsProgram()) return;
    const QString question = Str(20) + QStringLiteral("\n\n") + ToQ(current->property.script);
    if (QMessageBox::question(this, QString(), question, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    // The name comes from a brush file: it is read as a plain name in the brush-script folder (or one of
    // the built-in scripts), never as a path of its own.
    doImport(vesk::CDovidBrushProgram::ScriptPath(current->property.script), TmpPath().toStdWString());
}

void DialogBS::onImport2()
{
    CMainServices* main = MainServices();
    const QString folder = main ? main->getBsEditorFolder() : QString();
    const QString file = workaroundGetOpenFileName(this, Str(6), folder, Str(23));
    // A cancelled dialog returns an empty name and changes nothing. The folder is remembered only
    // after a file has been chosen.
    if (file.isEmpty()) return;
    doImport(file.toStdWString(), TmpPath().toStdWString());
    if (main) main->setBsEditorFolder(QFileInfo(file).absolutePath());
}

void DialogBS::onSaveAs()
{
    CMainServices* main = MainServices();
    const QString folder = main ? main->getBsEditorFolder() : QString();
    const QString name = workaroundGetSaveFileName(this, Str(24), folder, Str(23));
    if (name.isEmpty()) return;
    // The copy replaces the chosen file only once the whole script is on disk beside it.
    const std::wstring tmp = TmpPath().toStdWString();
    // The working file is copied, not the editor's text. The two agree while the button is
    // enabled, since any edit disables it.
    if (!vesk::IsFileExists(tmp) || !vesk::NCopyFile(tmp, name.toStdWString())) {
        reportSaveFailure();
        return;
    }
    if (main) main->setBsEditorFolder(QFileInfo(name).absolutePath());
}

void DialogBS::onExec()
{
    // With an empty editor no file is left, and the run that follows reports its result in the
    // status line.
    saveTmpScript();
    updatePreview(true);
}

void DialogBS::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag is accepted here; dropEvent does the sorting by file suffix.
    event->acceptProposedAction();
}

void DialogBS::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (!mime) return;
    for (const QUrl& url : mime->urls()) {
        const QString path = workaroundMimeDataUrl(url).toLocalFile();
        // The case of the suffix does not matter, so "Pen.BS" is taken too. With several scripts
        // each is loaded and run in turn, and the later ones replace the earlier.
        if (QFileInfo(path).suffix().toLower() != QLatin1String("bs")) continue;
        removeTmpScript();
        const bool copied = copyToTmp(path);
        setEditor(path.toStdWString());
        updatePreview(true);
        // Has to follow setEditor, whose textChanged disables the button.
        if (copied) saveButton->setEnabled(true);
    }
    event->acceptProposedAction();
}

void DialogBS::showEvent(QShowEvent* event)
{
    vesk::NRestoreDialogGeometry(this, Main(), gPosX, gPosY, gPosWidth, gPosHeight, gPosInit);
    // Set up once per dialog, so that hiding and showing the window again keeps the text and the
    // last drawing.
    if (firstShow) {
        view->OnResize();
        // Squares of 8 pixels: the checker is given its period of two squares.
        view->image.FillChecker(vesk::TBpp32(255, 255, 255, 255), vesk::TBpp32(232, 232, 232, 255), 16);
        view->UpdateView();
        // A working file left by an earlier session is only loaded, not run: the checker stays in
        // view until the user runs the script. With no file, the default script is set and run at
        // once.
        if (QFileInfo::exists(TmpPath())) {
            setEditor(TmpPath().toStdWString());
            // No parameters are known before a run, so a count of 0 hides every row of the panel.
            brush.property.count = 0;
            param->updateControl(&brush);
        } else {
            setSample(kBrushScriptDefault);
        }
    }
    firstShow = false;
    QDialog::showEvent(event);
}

void DialogBS::hideEvent(QHideEvent* event)
{
    vesk::NKeepDialogGeometry(this, gPosX, gPosY, gPosWidth, gPosHeight, gPosInit);
    // Keeps the text for the next start, where showEvent looks for this file. If the editor is
    // empty the file is gone, and the default script appears instead.
    saveTmpScript();
    QDialog::hideEvent(event);
}
