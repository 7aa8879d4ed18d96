/*
 * Lets the user write SVG path text, preview it and keep it in a folder of text files. The folder
 * listing in files drives both the combo box and the thumbnail grid, where index 0 is the empty
 * path and index i is files[i - 1]. Choosing an entry loads its text into the editor, whose change
 * signal then refreshes the preview and the parse status. Adding a path writes a new file and
 * rebuilds the listing first and the grid after it. A timer keeps the thumbnails going while the
 * dialog exists.
 */
#include "app/brush_editor/dialog_path_edit.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "app/brush/widget_brush_list.h"
#include "app/brush_editor/brush_pickers.h"
#include "app/brush_editor/widget_brush_edit_preview.h"
#include "app/glue/qt_image.h"
#include "app/strings/brush_edit_texts.h"
#include "app/strings/document_texts.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "vesk/core/file.h"

using vesk::CDovid;

// Shared by all instances: hideEvent stores the position and showEvent restores it, so a dialog
// created later opens where the last one was hidden.
bool DialogPathEdit::gPosKnown = false;
int DialogPathEdit::gPosX = 0;
int DialogPathEdit::gPosY = 0;

namespace {

// Path files are a few hundred bytes; one far larger is shown as an empty path rather than parsed.
constexpr int64_t kMaxPathBytes = int64_t(4) << 20;

// Callers append a file name directly, so the folder string has to end with a separator.
QString PathFolder()
{
    return WidgetBrushList::Folders().path;
}

// A path file's whole text; empty when it cannot be read.
QString ReadPath(const QString& path)
{
    const std::wstring name = path.toStdWString();
    // The size is checked before opening, so an oversized file is never loaded. A file of exactly
    // 4194304 bytes still passes.
    if (vesk::GetFileSize(name) > kMaxPathBytes) return QString();
    vesk::CFileRead file;
    if (!file.Open(name)) return QString();
    // The length is passed explicitly, so the buffer needs no terminating zero, and fromUtf8
    // copies the text before the file object goes away.
    return QString::fromUtf8(reinterpret_cast<const char*>(file.Buffer()), qsizetype(file.Length()));
}

} // namespace

DialogPathEdit::DialogPathEdit(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;

    auto* left = new QVBoxLayout;
    combo = new QComboBox(this);
    list = new WidgetThumbList(this);
    list->Initialize(64);
    list->pathEdit = this;
    left->addWidget(combo);
    left->addWidget(list);

    auto* middle = new QVBoxLayout;
    edit = new QPlainTextEdit(this);
    status = new QLabel(this);
    addButton = new QPushButton(Str(1), this);
    middle->addWidget(edit, 999);
    middle->addWidget(status, 1);
    middle->addWidget(addButton, 1);

    auto* right = new QVBoxLayout;
    tipView = new WidgetTipView(this);
    right->addWidget(new QLabel(Str(2), this), 1);
    right->addWidget(tipView, 999);

    columns->addLayout(left, 2);
    columns->addLayout(middle, 3);
    columns->addLayout(right, 2);
    layout->addLayout(columns);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);

    // The combo comes first because it fills files, which updateThumbList reads.
    updateThumbCombo();
    updateThumbList();
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // activated fires on a user's choice, not on changes made by code, so refilling the combo does
    // not overwrite the editor's text.
    connect(combo, &QComboBox::activated, this, &DialogPathEdit::onCombo);
    connect(edit, &QPlainTextEdit::textChanged, this, &DialogPathEdit::onEdit);
    connect(addButton, &QPushButton::clicked, this, &DialogPathEdit::onAddLib);
    setWindowTitle(Str(0));
    updateTipView();
    timerId = startTimer(100);
}

DialogPathEdit::~DialogPathEdit()
{
    killTimer(timerId);
}

QSize DialogPathEdit::sizeHint() const
{
    return QSize(CDovid::MagInt(800), CDovid::MagInt(600));
}

QString DialogPathEdit::Str(int id)
{
    // This dialog's texts start at 3000 in the brush editor's table: Str(20) asks for text 3020.
    return Trans_StrBrushEdit(3000 + id);
}

void DialogPathEdit::updateThumbCombo()
{
    // Regular files only: a link could lead the library to read a file outside its folder.
    files =
        QDir(PathFolder())
            .entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    combo->clear();
    combo->addItem(QStringLiteral("------"));
    combo->addItems(files);
}

// Reads the text of every listed file in one go. The leading empty string gives the grid the same
// indices as the combo box.
void DialogPathEdit::updateThumbList()
{
    list->paths.clear();
    list->paths << QString();
    const QString folder = PathFolder();
    for (const QString& name : std::as_const(files))
        list->paths << ReadPath(folder + name);
}

void DialogPathEdit::updateTipView()
{
    // The preview gets the text with its line breaks; the joined form from getPathString is what
    // goes into the library.
    tipView->updateView(edit->toPlainText().toUtf8().toStdString());
    status->setText(tipView->Parsed() ? QStringLiteral("-----") : QStringLiteral("* ") + Str(20));
}

// "M0 0" and "L10 5" on two lines become "M0 0 L10 5".
QString DialogPathEdit::getPathString() const
{
    return edit->toPlainText().split(QLatin1Char('\n')).join(QLatin1Char(' '));
}

QString DialogPathEdit::LibraryFileName(const QString& typed)
{
    QString name = WidgetBrushList::ExportFileName(typed.toStdWString());
    if (name.startsWith(QLatin1Char('.'))) name[0] = QLatin1Char('_');
    return name;
}

// With three files, index 3 loads files[2], while index 4 returns and leaves editor and grid
// untouched. setPlainText emits textChanged, so the preview follows through onEdit without a call
// here.
void DialogPathEdit::onCombo(int index)
{
    if (index <= 0) {
        edit->setPlainText(QString());
    } else if (index <= files.size()) {
        edit->setPlainText(ReadPath(PathFolder() + files[index - 1]));
    } else {
        return;
    }
    // Keeps the grid's highlight on the chosen entry, also when the choice came from the combo
    // box.
    list->selected = index;
    list->hover = index;
    list->update();
}

void DialogPathEdit::onEdit()
{
    updateTipView();
}

void DialogPathEdit::onAddLib(bool)
{
    const QByteArray text = getPathString().toUtf8();
    if (text.isEmpty()) return;
    DialogPathEditSave ask(this);
    if (ask.exec() != QDialog::Accepted) return;
    const QString path = PathFolder() + LibraryFileName(ask.name->text()) + QStringLiteral(".txt");
    // An existing file is not replaced: the user is warned and has to start the addition again
    // with another name.
    if (QFileInfo::exists(path)) {
        QMessageBox::warning(this, QString(), Str(10), QMessageBox::Ok);
        return;
    }
    // The new file appears whole or not at all.
    QSaveFile file(path);
    // The order matters: commit is reached only after a complete write. If a step fails, QSaveFile
    // discards its temporary file and no library entry appears.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        QMessageBox::warning(this, QString(), Trans_StrChild(3), QMessageBox::Ok);
        return;
    }
    // The new file is sorted in, which can shift later entries: adding "b.txt" between "a.txt" and
    // "c.txt" moves "c.txt" from index 2 to 3. So the listing, the path texts, the entries and the
    // cache are all renewed before the repaint.
    updateThumbCombo();
    updateThumbList();
    list->entries.resize(size_t(list->paths.size()));
    list->ClearCache();
    list->Resize();
    update();
    list->update();
}

void DialogPathEdit::timerEvent(QTimerEvent* event)
{
    // Runs every 100 ms, but repaints the grid only when UpdateView returns true.
    if (event->timerId() == timerId && list->UpdateView(WidgetThumbList::kPaths)) list->update();
    QDialog::timerEvent(event);
}

void DialogPathEdit::showEvent(QShowEvent* event)
{
    if (gPosKnown)
        move(gPosX, gPosY);
    else if (QWidget* main = Main())
        vesk::InitDialogPos(this, main);
    // entries must be as long as paths, which the constructor filled without sizing entries.
    list->entries.resize(size_t(list->paths.size()));
    list->Resize();
    updateTipView();
    QDialog::showEvent(event);
}

void DialogPathEdit::hideEvent(QHideEvent* event)
{
    // x() and y() include the window frame, as move() expects, so the dialog does not creep
    // between showings.
    gPosKnown = true;
    gPosX = x();
    gPosY = y();
    QDialog::hideEvent(event);
}

DialogPathEditSave::DialogPathEditSave(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    name = new QLineEdit(QString::number(QDateTime::currentSecsSinceEpoch()), this);
    row->addWidget(new QLabel(Str(12), this), 2);
    row->addWidget(name, 6);
    // The extension is shown beside the field because onAddLib appends it; it is not part of the
    // typed name.
    row->addWidget(new QLabel(QStringLiteral(".txt"), this), 1);
    layout->addLayout(row);
    layout->addStretch();
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setWindowTitle(Str(11));
    name->setFocus();
    name->selectAll();
}

QSize DialogPathEditSave::sizeHint() const
{
    // The height of 1 is nominal: the layout's minimum size sets the real one.
    return QSize(CDovid::MagInt(400), CDovid::MagInt(1));
}

QString DialogPathEditSave::Str(int id)
{
    return Trans_StrBrushEdit(3000 + id);
}
