// Brush set files, images and the canvas as brushes, and the files a unified brush loads.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QMessageBox>

#include <tinyxml.h>

#include "app/brush/brush_picture_say.h"
#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_control.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_preview.h"
#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/brush_list_texts.h"
#include "app/strings/document_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/platform_workarounds.h"
#include "engine/base/data_folder.h"
#include "engine/base/image_open.h"
#include "engine/base/perf_counter.h"
#include "engine/brush/brush_resource.h"
#include "engine/brush/brush_resource_pictures.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/unified/unified_convert.h"
#include "formats/native/qvi_info.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/resource/brush_xml.h"
#include "vesk/core/file.h"
#include "vesk/core/path.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/core/xml_zlib.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"
#include "vesk/memory/image_memory.h"

namespace {

// Shows file names without their folders, to keep the message short: "/a/x.qvb" and "/b/y.qvb"
// become "x.qvb, y.qvb".
QString NamesLine(const QStringList& files)
{
    QStringList names;
    for (const QString& f : files)
        names << QFileInfo(f).fileName();
    return names.join(QStringLiteral(", "));
}

} // namespace

// Makes a brush name usable as a single file name, so that it cannot lead into another folder.
// Each separator or control character becomes an underscore, and a name like "a/b" comes out as
// "a_b". Two different brush names can give the same result, which ExportAll settles for its
// files.
QString WidgetBrushList::ExportFileName(const std::wstring& brushName)
{
    QString name = QString::fromStdWString(brushName);
    // Double dots go first, then single characters: "../x" becomes "_/x" and then "__x". A lone
    // dot stays.
    name.replace(QStringLiteral(".."), QStringLiteral("_"));
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    // Only an empty brush name gets here, as the replacements above never remove everything.
    if (name.isEmpty()) name = QStringLiteral("_");
    return name;
}

void WidgetBrushList::onMenuExport()
{
    const vesk::CBrushInfo* brush = activeBrush();
    if (!brush) return;
    const QString proposed = vesk::GetQtDesktopPath() + QLatin1Char('/') + ExportFileName(brush->name);
    const QString path = workaroundGetSaveFileName(this, Str(31), proposed, Str(30));
    // An empty path means that the dialog was cancelled, which is no error and shows no message.
    if (path.isEmpty()) return;
    const TBrushFolders f = Folders();
    if (!vesk::CDovidFileQVB::Export(path.toStdWString(), *brush, f.bitmap.toStdWString(),
                                     f.texture.toStdWString()))
        QMessageBox::warning(this, QString(), Trans_StrChild(3) + QStringLiteral("\n\n") + path);
}

void WidgetBrushList::onMenuImport()
{
    ImportFiles(workaroundGetOpenFileNames(this, Str(32), vesk::GetQtDesktopPath(), Str(30)));
}

// Imports every file on its own, so one that fails does not hold back the others. An empty list,
// as from a cancelled dialog, adds nothing and only refreshes the layout.
void WidgetBrushList::ImportFiles(const QStringList& files)
{
    const TBrushFolders f = Folders();
    QStringList failed;
    for (const QString& file : files) {
        // A fresh brush for each file, so that no setting of the previous one carries over.
        vesk::CBrushInfo b;
        // A file that does not read adds nothing: a default pen in its place would only puzzle the user.
        if (!vesk::CDovidFileQVB::Import(file.toStdWString(), b, f.bitmap.toStdWString(),
                                         f.texture.toStdWString())) {
            failed << file;
            continue;
        }
        AddBrush(b, true);
    }
    // All failures are told in one box after the loop, not in one box per file.
    if (!failed.isEmpty())
        QMessageBox::warning(this, QString(), Trans_StrMain(67) + QStringLiteral("\n\n") + NamesLine(failed));
    OnResize();
}

void WidgetBrushList::onMenuExportAll()
{
    const QString folder = QFileDialog::getExistingDirectory(
        window(), QStringLiteral("Select Folder"), vesk::GetQtDesktopPath(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return;
    ExportAll(folder);
}

// Writes every brush of a list as its own .qvb file and adds _list.xml, which records their order,
// file names and brush names. Returns true only if everything was written; false also covers the
// user cancelling at the warning, when nothing has been written yet.
bool WidgetBrushList::ExportAll(const QString& folder)
{
    const QDir dir(folder);
    // Only files count here: a folder holding nothing but subfolders, or one that does not exist,
    // brings no question.
    if (dir.exists() && !dir.entryList(QDir::Files).isEmpty())
        if (QMessageBox::warning(this, QString(), QStringLiteral("file exits"),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Cancel)
            return false;
    vesk::CWaitCursorScope wait;
    TiXmlDocument doc;
    // LinkEndChild hands ownership to the parent, so the nodes made with new below are freed with
    // doc and must not be deleted here.
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* root = new TiXmlElement("QvbList");
    doc.LinkEndChild(root);
    // listType 1 exports lists[1]; any other value exports lists[0].
    const int slot = listType == 1 ? 1 : 0;
    const vesk::nstring bitmap = vesk::CDovidFolder::GetBrushBitmap();
    const vesk::nstring texture = vesk::CDovidFolder::GetBrushTexture();
    QStringList failed;
    for (const vesk::CBrushListItem& item : lists[size_t(slot)]) {
        QString path = folder + QLatin1Char('/') + ExportFileName(item.brush.name) + QStringLiteral(".qvb");
        // Covers files from before as well as two brushes of one name: the first has already been
        // written when the second is checked, so the second gets another name. Existing .qvb files
        // are thus not replaced, while _list.xml is.
        if (QFile::exists(path)) path = QString::fromStdWString(vesk::NoDuplicatePath(path.toStdWString()));
        if (!vesk::CDovidFileQVB::Export(path.toStdWString(), item.brush, bitmap, texture))
            failed << QFileInfo(path).fileName();
        TiXmlElement* e = new TiXmlElement("Qvb");
        // The name is read back from path, since NoDuplicatePath may have changed it. It carries
        // no folder, so the exported set can be moved as a whole.
        vesk::SetAttributeNstring(e, "file", QFileInfo(path).fileName().toStdWString());
        // The brush's own name is kept beside the file name, because the file name may have lost
        // characters: a brush "a/b" is listed with file "a_b.qvb" and name "a/b".
        vesk::SetAttributeNstring(e, "name", item.brush.name);
        root->LinkEndChild(e);
    }
    TiXmlPrinter printer;
    doc.Accept(&printer);
    const std::string text = printer.CStr();
    QFile out(folder + QStringLiteral("/_list.xml"));
    // The write is tried only if the open succeeded, and a short write counts as a failure too.
    // Sizes are compared in bytes of the printed text.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(text.data(), qint64(text.size())) != qint64(text.size()))
        failed << QStringLiteral("_list.xml");
    if (!failed.isEmpty())
        QMessageBox::warning(this, QString(),
                             Trans_StrChild(3) + QStringLiteral("\n\n") + failed.join(QStringLiteral(", ")));
    return failed.isEmpty();
}

// Converts the active brush in place, then refreshes everything that shows it.
void WidgetBrushList::onMenuConvert()
{
    vesk::CBrushInfo* brush = activeBrush();
    if (!brush) return;
    {
        // The edit covers the conversion alone and is closed before the refreshes below read the
        // brush.
        CListEdit edit(this);
        vesk::CUnifiedConvert::Convert(brush);
    }
    SetCurrentBrush();
    // The cached thumbnail was drawn from the settings before the conversion.
    model.ClearThumbCache(brush);
    OnResize();
    // Either panel may be absent, so each pointer is tested before use.
    if (WidgetBrushPreview* p = Man()->BrushPreview()) p->UpdateAll();
    if (WidgetBrushControl* c = Man()->BrushControl()) c->updateControl();
}

// Lets the user pick a tip and brings it into the brush folder. False means cancelled or refused;
// a refused picture has already been explained by AcceptGalleryFile, so the caller need not
// explain it again.
bool WidgetBrushList::ImportBrushGallery(QWidget* parent, QString& name, QString& file, QString* chosen)
{
    const QString path = workaroundGetOpenFileName(parent, QString(), vesk::GetQtDesktopPath(),
                                                   QStringLiteral("PNG/QVP (*.png *.qvp)"));
    if (path.isEmpty()) return false;
    // Filled before the file is examined, so the caller has the path even if the file is then
    // refused.
    if (chosen) *chosen = path;
    return AcceptGalleryFile(path, name, file);
}

// Checks a picture and only then copies it. A .qvp is judged by the size in its document info,
// anything else by reading it in full. On success name and file are what CopyBrush gave; an empty
// file means that the copy failed.
bool WidgetBrushList::AcceptGalleryFile(const QString& path, QString& name, QString& file)
{
    // Compared in lower case, so "TIP.QVP" takes this branch too.
    if (QFileInfo(path).suffix().toLower() == QLatin1String("qvp")) {
        // A canvas past the tip pictures' bound is said as an oversized picture is, before anything is
        // copied.
        vesk::CQVIDocumentInfo info;
        // A side exactly at the bound still passes. Either side being over is enough to refuse,
        // however small the other is.
        if (vesk::CDovidFileQVP::OpenDocumentInfo(path.toStdWString(), &info) &&
            (info.width > vesk::kMaxBrushPictureSide || info.height > vesk::kMaxBrushPictureSide)) {
            QMessageBox::warning(QApplication::activeWindow(), QString(),
                                 Trans_StrMain(856).arg(QDir::toNativeSeparators(path),
                                                        QString::number(info.width),
                                                        QString::number(info.height)));
            return false;
        }
    } else {
        // The picture is read once here as the tip loader will read it, by the program's bounded reader
        // with the tip pictures' bound (checked on the header before anything is decoded): one it cannot
        // read, that is too large or damaged, or that needs more memory than is free, is said naming the
        // painter's file, before anything is copied or added, and never becomes a brush that draws
        // nothing.
        vesk::nstring reason;
        const std::wstring wide = path.toStdWString();
        bool read = false;
        {
            // The inner block destroys tip before the memory is released below; while it lived,
            // its pixels could not be given back.
            vesk::CImage32 tip;
            read = vesk::NOpenImageBounded(&tip, wide, vesk::GetFileExtLower(wide), nullptr, nullptr,
                                           vesk::kMaxBrushPictureSide, &reason);
        }
        // What the check read goes back to the system before the tip is loaded again as the brush is
        // added: the loader's room is read from the process's size, which would still count it.
        vesk::NReleaseFreeImageMemory();
        if (!read) {
            // The reader's own reason is preferred; the general text with the path is used only
            // when it gave none.
            QMessageBox::warning(QApplication::activeWindow(), QString(),
                                 reason.empty() ? Trans_StrMain(850).arg(QDir::toNativeSeparators(path))
                                                : QString::fromStdWString(reason));
            return false;
        }
    }
    file = WidgetBrush::CopyBrush(path, name);
    return !file.isEmpty();
}

void WidgetBrushList::AddBrushBitmap()
{
    QString name, file, path;
    if (ImportBrushGallery(this, name, file, &path)) AddBrushBitmap(file, name, path);
}

// Takes an image already in memory, writes it as a PNG straight into the bitmap folder and adds it
// as a brush. Nothing is added if the file cannot be saved.
void WidgetBrushList::AddBrushBitmap(vesk::CImageTile32& image, const QString& name)
{
    const QString file = QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral("_canvas.png");
    QImage q;
    vesk::SetQtImage(image, q, 72);
    // Format_ARGB32 keeps colour not multiplied by alpha, which is also how PNG stores it.
    q = q.convertToFormat(QImage::Format_ARGB32);
    if (!q.save(Folders().bitmap + file, "PNG")) {
        QMessageBox::warning(this, QString(), Trans_StrMain(603) + QStringLiteral("\n\n") + file);
        return;
    }
    AddBrushBitmap(file, name);
}

// Makes a brush tip from the active canvas: mode 1 saves the document itself, mode 0 a flattened
// picture of it. Both write a temporary .qvp first, so the rest of the way, through CopyBrush, is
// the same. Any other mode does nothing.
void WidgetBrushList::AddBrushCanvas(int mode)
{
    if (mode != 0 && mode != 1) return;
    CMainServices* main = MainServices();
    // The services, the canvas widget, its canvas and the engine may each be missing; the chain
    // then ends in a null engine and the call does nothing.
    WidgetCanvas* canvas = main ? main->AC() : nullptr;
    vesk::CDovidEngine* engine = canvas && canvas->Canvas() ? canvas->Canvas()->Engine() : nullptr;
    if (!engine) return;
    // The limit is inclusive: 1024 x 1024 goes through, 1025 x 10 is refused.
    if (engine->Height() > 1024 || engine->Width() > 1024) {
        QMessageBox::warning(this, QString(), Str(33), QMessageBox::Ok);
        return;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hhmmss"));
    // A name of its own in the temporary folder, so that no other file there is replaced or read.
    const QString temp = QString::fromStdWString(
        vesk::NoDuplicatePath(vesk::NTempPath() + (stamp + QStringLiteral(".qvp")).toStdWString()));
    bool saved = false;
    vesk::CQVISaveInfo info;
    if (mode == 1) {
        saved = vesk::CDovidFileQVP::Save(engine, temp.toStdWString(), &info);
    } else {
        vesk::CImageTile32 merged;
        // If there is no memory for the merged image, saved stays false and the same warning
        // appears as for a failed save.
        if (merged.Resize(engine->Width(), engine->Height())) {
            vesk::CRasterizeOption opt = canvas->GetRasterizeOption();
            opt.SetBGColor(*engine);
            engine->Raster()->Rasterize(&merged, opt);
            vesk::CDovidEngineParam param;
            // Saving takes an engine, so the flattened picture is wrapped in a temporary document.
            // The open document is only rasterized, not replaced.
            vesk::CDovidEngine doc(param);
            doc.Initialize(&merged);
            saved = vesk::CDovidFileQVP::Save(&doc, temp.toStdWString(), &info);
        }
    }
    if (saved) {
        QString base;
        const QString file = WidgetBrush::CopyBrush(temp, base);
        if (!file.isEmpty()) AddBrushBitmap(file, stamp);
    } else {
        QMessageBox::warning(this, QString(), Trans_StrMain(603) + QStringLiteral("\n\n") + stamp);
    }
    // Runs whether or not the save worked, and after CopyBrush has taken its copy, so no temporary
    // file stays behind.
    vesk::NRemoveFile(temp.toStdWString());
}

// Loads the tip and then the layer textures of a unified brush, each timed as a separate bench
// section.
void WidgetBrushList::LoadUnifiedMaterial(vesk::CBrushInfo* brush)
{
    if (!brush) return;
    vesk::CDovidBrushResource* resource = vesk::AM()->Control()->BrushResource();
    MainBenchBegin();
    // Reset before the load, so the counters read afterwards cover this brush alone.
    vesk::DovidBench().ClearLoadTip();
    resource->LoadBrushTipUnified(brush);
    // Pairs each printed label with the number of its bench counter; both must be changed
    // together.
    const struct
    {
        const char* label;
        int counter;
    } counters[] = {{"LOADTIP_EXT_OPEN: ", 87},
                    {"LOADTIP_EXT_SET: ", 88},
                    {"LOADTIP_QVP_OPEN: ", 89},
                    {"LOADTIP_QVP_SET: ", 90}};
    for (const auto& c : counters) {
        const QString line = QString::fromLatin1(c.label) +
                             QString::number(vesk::DovidBench().Ms(c.counter)) + QStringLiteral(" ms");
        MainBenchAdd(line);
        AddDebug(line);
    }
    MainBenchEnd(QStringLiteral("LoadBrushTipUnified: "));
    MainBenchBegin();
    LoadBrushTexture(brush, resource);
    MainBenchEnd(QStringLiteral("LoadBrushTexture: "));
}

// Reports a pending failure to load a brush picture, if there is one, and returns whether it did.
// plain receives the bare name of the file that was read. shownAs replaces that file's path in the
// message, for a picture the user knows under another path than the copy that was read.
bool NSayBrushPictureFailure(QWidget* parent, std::wstring* plain, const QString& shownAs)
{
    vesk::TBrushPictureFailure failure;
    if (!vesk::NTakeBrushPictureFailure(&failure)) return false;
    if (plain) *plain = vesk::CDovidBrushResource::PlainName(failure.path);
    const QString read = QDir::toNativeSeparators(QString::fromStdWString(failure.path));
    const QString native = shownAs.isEmpty() ? read : QDir::toNativeSeparators(shownAs);
    // The reader's own words name the file it read.
    QString text = failure.reason.empty() ? Trans_StrMain(850).arg(native)
                                          : QString::fromStdWString(failure.reason).replace(read, native);
    // With both sides known, the message about size replaces the text built above, the reader's
    // reason included.
    if (failure.width > 0 && failure.height > 0)
        // One pass: a name holding "%2" keeps it, where a chain of arg() calls would fill it with a figure.
        text = Trans_StrMain(921).arg(native, QString::number(failure.width), QString::number(failure.height),
                                      QLocale().toString(qlonglong(vesk::CDovidFileQVP::kMaxFlatPixels)));
    QMessageBox::warning(parent, QString(), text);
    return true;
}

// Goes through all layers of the brush and loads the textures in use. A layer that is switched
// off, names no file or names one that is not in the folder is cleared, so a texture from an
// earlier load does not stay on it.
void WidgetBrushList::LoadBrushTexture(vesk::CBrushInfo* brush, vesk::CDovidBrushResource* resource)
{
    if (!brush || !resource) return;
    vesk::CWaitCursorScope wait;
    const uint64_t t0 = Now();
    const QString folder = Folders().texture;
    int count = 0;
    for (int i = 0; i < vesk::CDovidBrushResource::kLayerNum; ++i) {
        vesk::CBrushUnifiedStroke& layer = brush->unified.strokes[i];
        if (!layer.textureEnabled || layer.textureFile.empty()) {
            resource->ClearBrushTexture(brush, i);
            continue;
        }
        const QString plain =
            QString::fromStdWString(vesk::CDovidBrushResource::PlainName(layer.textureFile));
        // The test for an empty name is needed because folder + "" is the folder itself, which
        // QFile::exists would report as present.
        if (plain.isEmpty() || !QFile::exists(folder + plain)) {
            resource->ClearBrushTexture(brush, i);
            continue;
        }
        ++count;
        const QString suffix = QFileInfo(plain).suffix().toLower();
        if (suffix == QLatin1String("qvp") || suffix == QLatin1String("png"))
            resource->LoadBrushTextureUnified(brush, i);
    }
    AddDebug(QStringLiteral("LoadBrushTexture: ") + QString::number(Now() - t0) + QStringLiteral(" [ms] ") +
             QString::number(count) + QStringLiteral(" [texture]"));
}
