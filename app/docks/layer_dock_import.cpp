// Files dropped on the layer list, and the import of a file as new layers of the active document.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QRadioButton>
#include <QUrl>

#include "app/canvas/widget_canvas.h"
#include "app/colour/pattern_panel.h"
#include "app/commands/main_misc.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/strings/layer_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/platform_workarounds.h"
#include "app/widgets/progress.h"
#include "engine/base/update_flags.h"
#include "engine/command/layer_add.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvp_file.h"
#include "formats/pagedoc/doc_load.h"
#include "formats/pagedoc/doc_open.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

namespace {

QString LocalPath(const QUrl& url)
{
    return workaroundMimeDataUrl(url).toLocalFile();
}

void Warn(QWidget* parent, const QString& text)
{
    QMessageBox::warning(parent, QString(), text, QMessageBox::Ok);
}

} // namespace

void WidgetLayerList::dragEnterEvent(QDragEnterEvent* event)
{
    WidgetCanvas* c = NLayerDockCanvas();
    CDovidEngine* e = c ? c->Canvas()->Engine() : nullptr;
    const CDovidLayer* active = e ? e->ActiveLayer() : nullptr;
    if (!e || !e->CanAddLayer() || (active && active->IsVector())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    model.externalDrag = 1;
    update();
}

void WidgetLayerList::dragLeaveEvent(QDragLeaveEvent*)
{
    model.externalDrag = 0;
    update();
}

void WidgetLayerList::dropEvent(QDropEvent* event)
{
    if (CMainServices* m = MainServices()) m->endFloating(true);
    if (VormelQt* q = AQ()) q->CancelTransform();
    model.externalDrag = 0;
    update();
    if (!NLayerDockCanvas() || !event->mimeData() || !event->mimeData()->hasUrls()) return;
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) return;
    event->acceptProposedAction();
    DialogLayerDrop dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (dialog.radioAdd->isChecked()) {
        for (const QUrl& url : urls) {
            const QString path = LocalPath(url);
            // A URL that names no local file has nothing to import.
            if (!path.isEmpty()) ImportAsLayer(path);
        }
        DialogLayerDrop::gType = 0;
    } else if (dialog.radioPattern->isChecked()) {
        dropPastePattern(urls);
        DialogLayerDrop::gType = 1;
    }
}

void WidgetLayerList::dropPastePattern(const QList<QUrl>& urls)
{
    WidgetPattern* pattern = WidgetPattern::Instance();
    const QString path = urls.isEmpty() ? QString() : LocalPath(urls.front());
    if (pattern && !path.isEmpty()) pattern->Begin(path);
}

void WidgetLayerList::ImportAsLayer(const QString& path)
{
    WidgetCanvas* c = NLayerDockCanvas();
    if (!c) return;
    // The messages below run event loops, in which the canvas may close.
    const QPointer<WidgetCanvas> canvas(c);
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    // Only a regular file is read: a named pipe or a device would hold the program in the reader until some
    // other process writes to it.
    if (!info.isFile() &&
        (QtSupportImageExt(suffix) || suffix == QLatin1String("qvp") || suffix == QLatin1String("qvz"))) {
        Warn(this, QtSupportImageExt(suffix) ? Trans_StrMain(850).arg(QDir::toNativeSeparators(path))
                                             : Trans_StrChild(11) + QStringLiteral("\n\n") + info.fileName());
        return;
    }
    // A file without read permission is said to be so, with the system's reason, not called damaged.
    if (QtSupportImageExt(suffix) || suffix == QLatin1String("qvp") || suffix == QLatin1String("qvz")) {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            Warn(this, Trans_StrMain(722).arg(QDir::toNativeSeparators(path), probe.errorString()));
            return;
        }
    }
    CDovidEngine* e = c->Canvas()->Engine();
    // A full document takes nothing more: said before the file is read, naming it and the limit.
    if ((QtSupportImageExt(suffix) || suffix == QLatin1String("qvp") || suffix == QLatin1String("qvz")) &&
        e->LayerCount() >= CDovidLayerTable::kMaxLayers) {
        Warn(this, Trans_StrMain(952).arg(QDir::toNativeSeparators(path),
                                          QString::number(CDovidLayerTable::kMaxLayers)));
        return;
    }
    CWaitCursorScope wait;
    if (QtSupportImageExt(suffix)) {
        // Read as File > Open reads a picture: what the file holds, not what it declares, costs memory, and
        // a damaged file gives what could be read, said.
        QString lost;
        bool said = false;
        bool refused = false;
        const bool added = MainMisc::ReadPicture(
            this, path,
            [&](const CImageTile32& tiles) {
                CDovidUndo* undo = c->Canvas()->Event()->Undo();
                const int layers = e->LayerCount();
                const int steps = undo->Count();
                try {
                    if (!EventLayerAdd(c->Canvas()->Event(), tiles, 0, 0, std::string())) {
                        refused = true;
                        return false;
                    }
                } catch (...) {
                    // Memory refused part way: no half-made layer stays, and the reader says why.
                    if (undo->Count() > steps) {
                        c->Canvas()->OnUndo();
                        undo->DropUndone();
                    } else if (e->LayerCount() > layers) {
                        e->DeleteLayerAt(e->ActiveIndex());
                    }
                    c->onUpdateDirty();
                    throw;
                }
                if (CDovidLayer* layer = e->ActiveLayer())
                    layer->SetName(QFileInfo(path).fileName().toStdWString());
                return true;
            },
            &lost, &said);
        if (refused) {
            // A full layer table refuses the layer: the same words as a document import that cannot fit.
            Warn(this, Trans_StrLayer(108));
        } else if (!added && !said) {
            Warn(this, Trans_StrMain(850).arg(QDir::toNativeSeparators(path)));
        } else if (added && !lost.isEmpty()) {
            Warn(this, Trans_StrMain(784).arg(QDir::toNativeSeparators(path), lost));
        }
    } else if (suffix == QLatin1String("qvp") || suffix == QLatin1String("qvz")) {
        importDocument(path, suffix == QLatin1String("qvz"));
    } else {
        // A layered PSD or a TIFF is opened as a document of its own: dropped here, it must not vanish
        // without a word.
        Warn(this, Trans_StrMain(851).arg(QDir::toNativeSeparators(path)));
    }
    if (CMainServices* m = MainServices())
        m->dovidUpdate(DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R | DOVID_UPDATE_LAYER_R);
    // The layers added change the document's memory, which its tab shows.
    if (canvas) canvas->updateCanvasCaption();
}

void WidgetLayerList::importDocument(const QString& path, bool pxv)
{
    WidgetCanvas* c = NLayerDockCanvas();
    CDovidEngine* e = c->Canvas()->Engine();
    if (!e->CanAddQVP()) {
        Warn(this, Trans_StrLayer(108));
        return;
    }
    CDovidUndo* undo = c->Canvas()->Event()->Undo();
    undo->PushUndoCore(e, std::string());
    const int before = e->LayerCount();
    const nstring file = path.toStdWString();
    bool ok = false;
    std::vector<std::wstring> missing;
    int leftOut = 0;
    bool canceled = false;
    BeforeQtProgressCancelable();
    if (pxv) {
        PXVOpenInfo info;
        ok = AddLayersOfPXVFile(e, file, nullptr, &info, QtProgress);
        missing = info.missingLayers;
        leftOut = info.layersLeftOut;
        canceled = info.canceled;
    } else {
        CQVIOpenInfo info;
        info.addLayers = true;
        ok = CDovidFileQVP::Open(e, file, nullptr, &info, QtProgress);
        missing = info.missingLayers;
        leftOut = info.layersLeftOut;
        canceled = info.canceled;
    }
    AfterQtProgress();
    if (!ok) {
        // What the failed or cancelled read left behind goes with the step recorded for it; a cancel is
        // the user's own and says nothing.
        c->Canvas()->OnUndo();
        undo->DropUndone();
        c->onUpdateDirty();
        if (!canceled) Warn(this, Trans_StrChild(11) + QStringLiteral("\n\n") + QFileInfo(path).fileName());
        return;
    }
    const int added = e->LayerCount() - before;
    if (added == 1)
        if (CDovidLayer* layer = e->ActiveLayer()) layer->SetName(QFileInfo(path).fileName().toStdWString());
    // The layers past the most a document holds are not added: said with how many, as File > Open says it.
    // The two counts and the file's total each take the form their language gives them.
    if (leftOut > 0)
        Warn(this, Trans_StrMain(Trans_StrMainAddedLayersForm(added, leftOut))
                       .arg(QString::number(added), QString::number(added + leftOut),
                            QDir::toNativeSeparators(path), QString::number(CDovidLayerTable::kMaxLayers),
                            QString::number(leftOut)));
    // Layers whose pixels were damaged come in as far as they read, named as the open of the file names
    // them: the user must not take an emptied layer for the drawing.
    if (!missing.empty()) {
        QString text = Trans_StrChild(11) + QStringLiteral("\n\n");
        for (const std::wstring& name : missing)
            text += QString::fromStdWString(name) + QStringLiteral(", ");
        Warn(this, text);
    }
}
