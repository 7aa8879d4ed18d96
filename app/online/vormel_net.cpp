/*
 * Talks to the product server and the sketch service: it keeps the host settings, builds the query
 * pairs, downloads store items and posts a picture. A request goes out through gHttp and is noted
 * in gReply with its kind; onReplyFinished looks the reply up there, passes its bytes to the
 * handler for that kind and drops the note. Store items reach their importers through a file in a
 * private temporary folder. Posting a picture needs a token fetched by an earlier request. All of
 * this state is static, and the built-in hosts apply until LoadNetworkSettings has run.
 */
#include "app/online/vormel_net.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QImage>
#include <QLocale>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPixmap>
#include <QRandomGenerator>
#include <QSettings>
#include <QSysInfo>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/online/dialog_post_pixiv.h"
#include "app/online/net_reply.h"
#include "app/strings/kv_texts.h"
#include "app/strings/main_texts.h"
#include "app/strings/translation.h"
#include "app/strings/web_host.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "formats/resource/brush_xml.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/image32.h"
#include "vesk/transform/resample.h"

using namespace vesk;

vesk::CHttpManager VormelNet::gHttp;
// Replies still waited for, with the kind that decides their handler. onReplyFinished removes an
// entry; a reply that was never added here is logged and otherwise ignored.
QList<VormelNet::TReplyRecord> VormelNet::gReply;
// Filled during static initialization. This works because DefaultNetworkSettings reads only
// kNetworkDefaults, a constant expression that is ready before any such code runs.
TNetworkSettings VormelNet::gNet = VormelNet::DefaultNetworkSettings();
// Copies from gNet, so it must stay defined below it: statics of one source file are initialized
// from top to bottom.
QString VormelNet::gWebViewDomain = VormelNet::gNet.primaryHost;
QByteArray VormelNet::gPixivSketchToken;
uint64_t VormelNet::mPixivPostTime = 0;
// Opening an address goes through this function object so that it can be exchanged;
// onPixivSketchReply also copes with an empty one.
std::function<bool(const QUrl&)> VormelNet::gOpenUrl = [](const QUrl& url) {
    return QDesktopServices::openUrl(url);
};

namespace {

// The one table of the network defaults: what a missing "Network.ini" is written with.
struct TNetworkDefault
{
    const char* key;
    const char* value;
};
// The keys are looked up as text by DefaultNetworkSettings and LoadNetworkSettings. A key renamed
// here alone would make DefaultOf return an empty default and the value in the file go unread.
constexpr TNetworkDefault kNetworkDefaults[] = {
    {"primaryHost", kv::strings::kProductWebHost},
    {"secondaryHost", "web.kestvormel.example"},
    {"sketchHost", "sketch.kestvormel.example"},
    {"signingSecret", "kvSgn2605q7m"},
};
constexpr int kSigningSecretLength = 12;
const char kNetworkFile[] = "Network.ini";
const char kBoundary[] = "pma620xdn784cwn671vtj4766904363";
constexpr int kRevision = 2605;
const char kVersion[] = "2.16.5";

QString DefaultOf(const char* key)
{
    for (const TNetworkDefault& d : kNetworkDefaults)
        if (qstrcmp(d.key, key) == 0) return QString::fromLatin1(d.value);
    return QString();
}

// A host name or address with an optional ":port", nothing that could change the address's meaning.
bool PlainHost(const QString& host)
{
    // 253 characters is the longest a DNS name can be in text form.
    if (host.isEmpty() || host.size() > 253) return false;
    for (const QChar c : host) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                        c == QLatin1Char('-') || c == QLatin1Char(':');
        if (!ok) return false;
    }
    return true;
}

void Log(const QString& text)
{
    NAddDebug(text);
}

const char* PrefixOf(int kind)
{
    switch (kind) {
    case VormelNet::KindToken:
        return "Pixiv Sketch Token: ";
    case VormelNet::KindPost:
        return "Pixiv Sketch Post: ";
    case VormelNet::KindBrush:
        return "Brush Store: ";
    case VormelNet::KindKFL:
        return "KFL Store: ";
    case VormelNet::KindTemplate:
        return "New Template: ";
    }
    return "";
}

// The brush, KFL and template kinds share the store tag. The number logged in front of it is the
// length of the whole gReply list, not of that kind alone.
const char* TagOf(int kind)
{
    if (kind == VormelNet::KindToken) return " items remained [token]";
    if (kind == VormelNet::KindPost) return " items remained [post]";
    return " items remained [store]";
}

// Null without main services; the message boxes then open without a parent.
QWidget* MainWidget()
{
    CMainServices* m = MainServices();
    return m ? m->asWidget() : nullptr;
}

// Gives a widget only if it also has a canvas behind it, so callers may use Canvas() without
// testing it again.
WidgetCanvas* ActiveCanvas()
{
    CMainServices* m = MainServices();
    WidgetCanvas* c = m ? m->AC() : nullptr;
    return c && c->Canvas() ? c : nullptr;
}

// Creates the file and never opens an existing one: with O_EXCL the call fails if the name is
// taken, even by a symbolic link. Mode 0600 keeps the file to its owner. On success the whole of
// the data is written; otherwise nothing is left behind.
bool WriteExclusive(const QString& path, const QByteArray& data)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    qint64 done = 0;
    // write() may take fewer bytes than offered, so the loop goes on from where the last call
    // stopped.
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n <= 0) break;
        done += n;
    }
    // close() stands first in the condition so that it runs even after a short write; its own
    // failure also counts as a failed write.
    const bool ok = ::close(fd) == 0 && done == data.size();
    if (!ok) QFile::remove(path);
    return ok;
}

// The active document rendered into a new image; cropped to the selection's pixels when asked, fitted to
// the limit when one is given. False after the memory warning, or without a canvas.
bool RenderCanvas(bool transparent, bool cropToSelection, const NRECT* limit, QImage& out,
                  QWidget* warnParent)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return false;
    CDovidEngine* e = c->Canvas()->Engine();
    CRasterizeOption opt = c->GetRasterizeOption();
    opt.SetBGColor(*e, TBpp32(0xFF, 0xFF, 0xFF, 0xFF));
    // Replaces the white background set just above; the alpha format of the output image below
    // depends on the same flag.
    if (transparent) opt.BGColor = TBpp32::FromWord(0);
    CImage32 image;
    // The width is compared as well as the result, so that a picture of the wrong size is never
    // drawn into.
    if (!image.Resize(e->Width(), e->Height()) || image.Width() != e->Width()) {
        QMessageBox::warning(warnParent, QString(), Trans_StrKV(16));
        return false;
    }
    const int cursor = BeginWaitCursor();
    e->Raster()->Rasterize(&image, opt, nullptr);
    // Cropping and fitting exclude each other: with cropToSelection the limit is not looked at.
    // Without a selection, or with a mask that has no coloured pixels, the whole document stays.
    if (cropToSelection) {
        const CDovidSelect* select = e->CurrentSelect();
        const CImageTile8* mask = select ? select->GetMask() : nullptr;
        if (mask && mask->SomeTileColored()) {
            NRECT r = mask->ColoredRectDetail();
            if (r.width > 0 && r.height > 0) image.Crop(&r);
        }
    } else if (limit) {
        const NRECT fit = FitRect(limit->width, limit->height, e->Width(), e->Height());
        // The picture is only ever made smaller. For a document of 1000 by 500, a fit of 2000 by
        // 1000 is passed over and a fit of 500 by 250 is used. If the small image cannot be made,
        // the full-size one goes on.
        if (fit.width > 0 && fit.height > 0 && (fit.width < e->Width() || fit.height < e->Height())) {
            CImage32 small;
            if (small.Resize(fit.width, fit.height) && small.Width() == fit.width &&
                Stretch(&small, &image, 0, 0, fit.width, fit.height, StretchAverage)) {
                image.Copy(small);
            }
        }
    }
    out = QImage(image.Width(), image.Height(), transparent ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    // QImage reports a failed allocation by being null. The wait cursor is ended before the
    // warning so that the box does not appear under it.
    if (out.isNull()) {
        EndWaitCursor(cursor);
        QMessageBox::warning(warnParent, QString(), Trans_StrKV(16));
        return false;
    }
    if (transparent)
        SetQtImage(image, out, e->Dpi());
    else
        SetQtImage24(image, out, e->Dpi());
    EndWaitCursor(cursor);
    return true;
}

bool SavePng(const QImage& image, const QString& path)
{
    if (image.save(path, "PNG")) return true;
    // A failed save may have left part of a file, which would otherwise stay in the folder.
    QFile::remove(path);
    return false;
}

} // namespace

TNetworkSettings VormelNet::DefaultNetworkSettings()
{
    TNetworkSettings s;
    s.primaryHost = DefaultOf("primaryHost");
    s.secondaryHost = DefaultOf("secondaryHost");
    s.sketchHost = DefaultOf("sketchHost");
    s.signingSecret = DefaultOf("signingSecret").toLatin1();
    return s;
}

// Takes the settings from the file in this folder, writing it with the defaults first if it is
// missing. Each value is judged by itself: a bad host keeps its default while the others are still
// taken. The result is put in force in either case; false only tells that the file could not be
// read.
bool VormelNet::LoadNetworkSettings(const QString& folder)
{
    const QString path = QDir(folder).filePath(QLatin1String(kNetworkFile));
    if (!QFileInfo::exists(path)) {
        QByteArray text = "[General]\n";
        for (const TNetworkDefault& d : kNetworkDefaults)
            text += QByteArray(d.key) + '=' + d.value + '\n';
        // Another instance may write it at the same moment: either file is the same.
        WriteExclusive(path, text);
    }
    TNetworkSettings s = DefaultNetworkSettings();
    QSettings ini(path, QSettings::IniFormat);
    const bool readable = ini.status() == QSettings::NoError && QFileInfo(path).isReadable();
    const auto host = [&](const char* key, QString& value) {
        // A missing key gives an empty text, which PlainHost refuses, so the default stays.
        const QString v = ini.value(QLatin1String(key)).toString().trimmed();
        if (PlainHost(v)) value = v;
    };
    host("primaryHost", s.primaryHost);
    host("secondaryHost", s.secondaryHost);
    host("sketchHost", s.sketchHost);
    const QByteArray secret = ini.value(QStringLiteral("signingSecret")).toString().toLatin1();
    // A secret of any length but 12 is ignored and the built-in one stays.
    if (secret.size() == kSigningSecretLength) s.signingSecret = secret;
    gNet = s;
    // The web pages go back to the primary host, because the host chosen before may no longer be
    // one of the two.
    gWebViewDomain = gNet.primaryHost;
    return readable;
}

QString VormelNet::WebViewDomain(int index)
{
    // Any index but 1 means the primary host.
    return index == 1 ? gNet.secondaryHost : gNet.primaryHost;
}

// The way back from the host in use to its index. If both settings name the same host, the answer
// is 0.
int VormelNet::WebViewDomainIndex()
{
    if (gWebViewDomain == gNet.primaryHost) return 0;
    if (gWebViewDomain == gNet.secondaryHost) return 1;
    return 0;
}

QString VormelNet::WebViewURL()
{
    return QStringLiteral("https://") + gWebViewDomain + QLatin1Char('/');
}

QString VormelNet::PrimaryWebViewURL()
{
    // Keeps to the primary host even while gWebViewDomain is the secondary one; the token request
    // relies on this.
    return QStringLiteral("https://") + gNet.primaryHost + QLatin1Char('/');
}

// Decides whether a page may use the store bridges. The whole authority is compared, not a part of
// it, so a host that merely contains or ends with the product's name does not match.
bool VormelNet::IsProductUrl(const QUrl& url)
{
    if (url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty()) return false;
    QString authority = url.host();
    if (url.port() != -1 && url.port() != 443) authority += QLatin1Char(':') + QString::number(url.port());
    return !authority.isEmpty() && (authority == gNet.primaryHost || authority == gNet.secondaryHost);
}

QString VormelNet::CountryPair()
{
    // The English name of the territory, which may hold spaces; the address is therefore parsed in
    // tolerant mode.
    return QStringLiteral("country=") + QLocale::territoryToString(Trans()->Locale().territory());
}

QString VormelNet::RevisionPair()
{
    return QStringLiteral("revision=") + QString::number(kRevision);
}

QString VormelNet::VersionPair()
{
    return QStringLiteral("version=") + QLatin1String(kVersion);
}

QString VormelNet::OsPair()
{
    return QStringLiteral("os=mac");
}

QString VormelNet::OsVerPair()
{
    return QStringLiteral("osver=") + QSysInfo::productVersion();
}

QString VormelNet::ProductPair()
{
    return QStringLiteral("product_kind=kv");
}

QString VormelNet::DarkLightPair()
{
    return CDovid::DarkMode() ? QStringLiteral("ui_color=dark") : QStringLiteral("ui_color=light");
}

// Joins without encoding anything, so each item must already be a finished "key=value" pair.
QString VormelNet::UrlParam(const QStringList& items)
{
    return items.join(QLatin1Char('&'));
}

QString VormelNet::InstallationId()
{
    CMainServices* m = MainServices();
    // Empty without main services; the address then carries "uuid=" with nothing behind it.
    return m ? m->installationId() : QString();
}

// Shared by the three store downloads. The text kind is what the server is asked for; recordKind
// stays in the program and picks both the size cap and the handler in onReplyFinished. A null
// reply is returned as it is and gets no entry in gReply.
QNetworkReply* VormelNet::storeDownload(int id, const char* kind, const char* label, int recordKind)
{
    const QStringList list = {QStringLiteral("lang=") + Trans()->LocaleStr(),
                              QStringLiteral("kind=") + QLatin1String(kind),
                              QStringLiteral("id=") + QString::number(id),
                              CountryPair(),
                              QStringLiteral("os=mac"),
                              OsVerPair(),
                              RevisionPair(),
                              VersionPair(),
                              QStringLiteral("uuid=") + InstallationId()};
    const QString address = WebViewURL() + QStringLiteral("kv_request?") + UrlParam(list);
    const QUrl url(address, QUrl::TolerantMode);
    QNetworkReply* reply = gHttp.Get(url);
    Log(address);
    Log(QLatin1String(label));
    Log(address);
    if (reply) {
        // Templates have a cap of their own; brushes and filters share the other one.
        watchSize(reply, recordKind == KindTemplate ? kMaxTemplateBytes : kMaxStoreBytes);
        gReply.append({recordKind, reply});
    }
    return reply;
}

void VormelNet::watchSize(QNetworkReply* reply, qint64 cap)
{
    // A body over its cap is cut off as soon as its announced length or what arrived says so: the reply
    // ends with an error and nothing is imported.
    const auto over = [reply, cap](qint64 received, qint64 total) {
        // A body of exactly the cap is allowed. An unknown length arrives as -1 and passes the
        // second test, so for such a reply the count of received bytes does the stopping.
        if (received <= cap && total <= cap) return;
        // Progress can still be reported for a reply that has ended, and abort() itself sends
        // signals; this keeps a second abort from running.
        if (!reply->isRunning()) return;
        Log(QStringLiteral("Download over %1 bytes aborted: ").arg(cap) + reply->url().toString());
        reply->abort();
    };
    // Checks the announced length as soon as the headers are in, before the body has been
    // collected. With the reply as context object, both connections end together with it.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, over] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) over(0, length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, over);
}

QNetworkReply* VormelNet::brushDownload(int id)
{
    return storeDownload(id, "brush", "VormelNet::brushDownload", KindBrush);
}

QNetworkReply* VormelNet::kflDownload(int id)
{
    return storeDownload(id, "filter", "VormelNet::kflDownload", KindKFL);
}

QNetworkReply* VormelNet::templateDownload(int id)
{
    return storeDownload(id, "template", "VormelNet::templateDownload", KindTemplate);
}

// Takes the reply off gHttp, reads its body and logs one line about it. The body can be read only
// once, so it is handed on through data, also after an error; the result tells whether the
// transfer went through.
bool VormelNet::replyLog(QNetworkReply* reply, QByteArray& data)
{
    const bool known = gHttp.OnFinished(reply);
    QString line = known ? QStringLiteral("Finished (%1) : ").arg(gHttp.replies.size())
                         : QStringLiteral("Reply not found : ");
    data = reply->readAll();
    const bool ok = reply->error() == QNetworkReply::NoError;
    if (!ok)
        line += reply->errorString() + QStringLiteral(" -> ");
    else
        line += QString::number(data.size()) + QStringLiteral(" bytes -> ");
    line += reply->url().toString();
    Log(line);
    return ok;
}

// The one place where a finished request is sorted by kind. The body is read and logged first,
// even for a reply not in gReply. A failed reply skips its handler but still loses its entry, and
// a failed post alone also brings a message.
void VormelNet::onReplyFinished(QNetworkReply* reply)
{
    QByteArray data;
    const bool ok = replyLog(reply, data);
    qsizetype at = -1;
    for (qsizetype i = 0; i < gReply.size(); ++i) {
        const int kind = gReply[i].kind;
        if (kind >= KindToken && kind <= KindTemplate && gReply[i].reply == reply) {
            at = i;
            break;
        }
    }
    if (at < 0) return;
    const int kind = gReply[at].kind;
    Log(QLatin1String(PrefixOf(kind)) + QString::number(data.size()) + QStringLiteral(" bytes received"));
    if (ok) {
        if (kind == KindToken) {
            onPixivSketchTokenReply(data);
        } else if (kind == KindPost) {
            onPixivSketchReply(data);
        } else {
            // The file name comes from this header. For a brush the extension is cut:
            // filename="ink.qvb" gives "ink", the name shown in the list. For the other kinds it
            // stays "ink.qvb", since it becomes the name of a file.
            const QByteArray header = reply->rawHeader("Content-Disposition");
            Log(QStringLiteral("Content-Disposition: ") + QString::fromLatin1(header));
            const QString name = QString::fromStdString(kv::online::NDownloadFileName(
                std::string(header.constData(), size_t(header.size())), kind == KindBrush));
            if (kind == KindBrush) Log(QString::fromLatin1(header));
            const int cursor = BeginWaitCursor();
            if (kind == KindBrush)
                onBrushStoreReply(data, name);
            else if (kind == KindKFL)
                onKFLStoreReply(data, name);
            else
                onTemplateReply(data, name);
            EndWaitCursor(cursor);
        }
    }
    gReply.removeAt(at);
    Log(QString::number(gReply.size()) + QLatin1String(TagOf(kind)));
    // Shown last, after the entry is gone: the box runs an event loop in which other replies may
    // finish and change gReply, and the index found above would no longer hold.
    if (kind == KindPost && !ok) QMessageBox::warning(MainWidget(), QString(), Trans_StrMain(135));
}

// Writes a reply into a fresh folder of its own under the temporary path and returns the file's
// path, or an empty text on failure. The caller owns both file and folder and must pass the path
// to NRemovePrivateFile.
QString NWritePrivateReplyFile(const QByteArray& data, const QString& name)
{
    // The name must be a single path component: "a/b" or ".." would place the file outside the new
    // folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return QString();
    const QString base = QString::fromStdString(nstring_to_utf8(NTempPath()));
    // Only a folder that could not be created leads to another try with a new random name. Once it
    // exists, any later failure removes it and gives up.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString folder =
            base + QStringLiteral("net_") + QString::number(QRandomGenerator::system()->generate64(), 16);
        if (QFileInfo::exists(folder)) continue;
        if (!QDir().mkdir(folder)) continue;
        // The folder is closed to others before the file is written into it, so the data is never
        // there under wider rights.
        if (!NMakePrivateFolder(utf8_to_nstring(folder.toStdString()))) {
            QDir().rmdir(folder);
            return QString();
        }
        const QString path = folder + QLatin1Char('/') + name;
        if (WriteExclusive(path, data)) return path;
        QDir().rmdir(folder);
        return QString();
    }
    return QString();
}

void NRemovePrivateFile(const QString& path)
{
    if (path.isEmpty()) return;
    // The file must go first, because rmdir removes only an empty folder. The path has to come
    // from NWritePrivateReplyFile: the folder around the file is removed too.
    QFile::remove(path);
    QDir().rmdir(QFileInfo(path).absolutePath());
}

void VormelNet::onBrushStoreReply(const QByteArray& data, const QString& name)
{
    // The file gets a fixed name; what the server called it is used only as the brush's name in
    // the list.
    const QString path = NWritePrivateReplyFile(data, QStringLiteral("download.qvb"));
    if (path.isEmpty()) {
        Log(QStringLiteral("VormelNet::onBrushStoreReply: cannot write the download"));
        return;
    }
    WidgetBrush* dock = NBrushDock();
    // Without a brush dock there is nowhere to add the brush: the download is dropped, and the
    // file is still removed below.
    WidgetBrushList* list = dock ? dock->List() : nullptr;
    if (list) {
        const TBrushFolders f = WidgetBrushList::Folders();
        CBrushInfo brush;
        // A brush that did not read whole is not added: half a record would only puzzle the user.
        if (CDovidFileQVB::Import(path.toStdWString(), brush, f.bitmap.toStdWString(),
                                  f.texture.toStdWString())) {
            brush.name = name.toStdWString();
            list->AddBrush(brush, true);
            list->OnResize();
        } else {
            Log(QStringLiteral("VormelNet::onBrushStoreReply: the brush set did not read"));
        }
    }
    NRemovePrivateFile(path);
    Log(QStringLiteral("VormelNet::onBrushStoreReply ") + path);
    Log(QStringLiteral("fileName: ") + name);
}

void VormelNet::onKFLStoreReply(const QByteArray& data, const QString& name)
{
    const QString path = NWritePrivateReplyFile(data, name);
    if (!path.isEmpty()) {
        // The file is deleted right after this call, so the import has to be done with it when it
        // returns. The same holds for OpenImage in onTemplateReply.
        if (CMainServices* m = MainServices()) m->importKAF(path);
        NRemovePrivateFile(path);
    }
    Log(QStringLiteral("VormelNet::onKFLStoreReply ") + path);
    Log(QStringLiteral("fileName: ") + name);
}

void VormelNet::onTemplateReply(const QByteArray& data, const QString& name)
{
    // The server's name stays, with its extension, behind the prefix: "page.png" is written as
    // "__page.png".
    const QString path = NWritePrivateReplyFile(data, QStringLiteral("__") + name);
    if (!path.isEmpty()) {
        MainMisc::OpenImage(path, false, true);
        NRemovePrivateFile(path);
    }
    Log(QStringLiteral("VormelNet::onTemplateReply ") + path);
    Log(QStringLiteral("fileName: ") + name);
}

bool VormelNet::pixivSketchTokenEnabled()
{
    return !gPixivSketchToken.isEmpty();
}

// Null has two meanings: a token is already held, or the request could not be made. Callers that
// need to know which should ask pixivSketchTokenEnabled().
QNetworkReply* VormelNet::inquirePixivSketchToken()
{
    if (pixivSketchTokenEnabled()) return nullptr;
    QNetworkReply* reply = gHttp.Get(QUrl(PrimaryWebViewURL() + QStringLiteral("pixiv_sketch_token.php")));
    if (reply) {
        gReply.append({KindToken, reply});
        Log(QString::number(gReply.size()) + QStringLiteral(" items pushed [token]"));
    }
    return reply;
}

void VormelNet::onPixivSketchTokenReply(const QByteArray& data)
{
    const std::string token = kv::online::NSketchToken(std::string(data.constData(), size_t(data.size())));
    // A reply without a usable token leaves the present value as it was, so a later request can
    // still fetch one.
    if (!token.empty()) gPixivSketchToken = QByteArray::fromStdString(token);
}

// Asks for the settings and posts if the user accepts. The inner block ends the settings dialog
// before any message box opens. A missing token is reported even after a cancel.
QNetworkReply* VormelNet::postPixivSketchDialog()
{
    QNetworkReply* reply = nullptr;
    {
        DialogPostPixivParam dialog(MainWidget());
        // The token is tested after exec() because its reply may arrive while the dialog is open
        // and running the event loop.
        if (dialog.exec() == QDialog::Accepted && pixivSketchTokenEnabled()) {
            int w = 0, h = 0;
            NRECT limit;
            const bool fit = dialog.getResize(w, h);
            if (fit) limit = NRECT(0, 0, w, h);
            // The limit lives only in this block, which is enough because the picture is rendered
            // before postPixivSketch returns.
            reply = postPixivSketch(dialog.getType(), dialog.transBG(), fit ? &limit : nullptr);
        }
    }
    if (!pixivSketchTokenEnabled()) {
        // The table names the built-in host; the message names the one in use.
        QString text = Trans_StrKV(38);
        text.replace(QLatin1String(kv::strings::kProductWebHost), gNet.primaryHost);
        QMessageBox::information(MainWidget(), QString(), text);
    }
    if (reply) {
        // The time is taken only once a request is really under way, not when the dialog was
        // opened.
        mPixivPostTime = NTick();
        gReply.append({KindPost, reply});
        Log(QString::number(gReply.size()) + QStringLiteral(" items pushed [post]"));
    }
    return reply;
}

QNetworkReply* VormelNet::postPixivSketch(int type, bool transparent, const NRECT* limit)
{
    // Type 0 posts the canvas, and getChildPng2 then replaces this path with its own. Any other
    // type posts a picture of the main window saved here, in the format given by the ".png"
    // ending. Either way path ends up naming the real file, the one removed after the post.
    QString path = tmpPngFilePath();
    if (type != 0) {
        QWidget* main = MainWidget();
        if (!main) return nullptr;
        const int cursor = BeginWaitCursor();
        const bool saved = main->grab().save(path);
        EndWaitCursor(cursor);
        if (!saved) {
            QFile::remove(path);
            return nullptr;
        }
    } else if (!getChildPng2(transparent, limit, path)) {
        return nullptr;
    }
    const int cursor = BeginWaitCursor();
    // The whole picture is held in memory from here on, so the file may be deleted once the
    // request has been made.
    const QByteArray png = getFileByteArray(path);
    EndWaitCursor(cursor);

    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multi->setBoundary(getBoundStr().toLatin1());
    const QByteArray disposition = "form-data; name=\"medium\"; filename=\"KYN_8647.KCX\"";
    const QByteArray type2 = "image/png; boundary=\"" + getBoundStr().toLatin1() + '"';
    // Both parts carry the same headers; the first has no body and the second holds the PNG.
    for (int i = 0; i < 2; ++i) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", disposition);
        part.setRawHeader("Content-Type", type2);
        if (i == 1) part.setBody(png);
        multi->append(part);
    }
    const QString address =
        QStringLiteral("https://") + gNet.sketchHost + QStringLiteral("/api/temporary_media/?");
    QNetworkReply* reply = gHttp.Post(QUrl(address), "X-Access-Token", gPixivSketchToken, multi);
    Log(address);
    QFile::remove(path);
    return reply;
}

// Opens the page that the upload reply points to. A reply without an address, or with one QUrl
// cannot parse, ends here silently.
void VormelNet::onPixivSketchReply(const QByteArray& data)
{
    const std::string url = kv::online::NSketchRedirect(std::string(data.constData(), size_t(data.size())));
    if (url.empty()) return;
    const QUrl target(QString::fromStdString(url));
    if (gOpenUrl && target.isValid()) gOpenUrl(target);
}

// The tick is part of the name, so a second call may give another path: keep the one received and
// do not ask again for the same file.
QString VormelNet::tmpPngFilePath()
{
    return AQ()->dataFolder + QStringLiteral("kestvormel_tmp_") + QString::number(NTick()) +
           QStringLiteral(".png");
}

// Saves the canvas cropped to the selection. Without a canvas it fails silently and leaves path
// alone; once path is set, each failure has shown a warning, from RenderCanvas or from here, and
// no file remains. On success the caller has to delete the file.
bool VormelNet::getChildPng(bool transparent, QString& path)
{
    if (!ActiveCanvas()) return false;
    path = tmpPngFilePath();
    QImage image;
    if (!RenderCanvas(transparent, true, nullptr, image, MainWidget())) return false;
    if (SavePng(image, path)) return true;
    Log(QStringLiteral("getChildPng: cannot write ") + path);
    QMessageBox::warning(MainWidget(), QString(), Trans_StrKV(16));
    return false;
}

// Differs from getChildPng in taking the whole document and never the selection, reduced to the
// limit if there is one.
bool VormelNet::getChildPng2(bool transparent, const NRECT* limit, QString& path)
{
    if (!ActiveCanvas()) return false;
    path = tmpPngFilePath();
    QImage image;
    if (!RenderCanvas(transparent, false, limit, image, MainWidget())) return false;
    if (SavePng(image, path)) return true;
    Log(QStringLiteral("getChildPng2: cannot write ") + path);
    QMessageBox::warning(MainWidget(), QString(), Trans_StrKV(16));
    return false;
}

// An empty result stands for an empty file as well as for one that could not be opened.
QByteArray VormelNet::getFileByteArray(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

QString VormelNet::getBoundStr()
{
    return QString::fromLatin1(kBoundary);
}

// Used by the posting dialogs: the whole document, rendered as the sharing service takes it.
bool NRenderActiveCanvasPng(bool transparent, const QString& path, QWidget* warnParent)
{
    // Unlike the two functions above, this one writes to the caller's path and puts its warnings
    // over the caller's window, so they appear in front of the posting dialog.
    QImage image;
    if (!RenderCanvas(transparent, false, nullptr, image, warnParent)) return false;
    if (SavePng(image, path)) return true;
    Log(QStringLiteral("NRenderActiveCanvasPng: cannot write ") + path);
    QMessageBox::warning(warnParent, QString(), Trans_StrKV(16));
    return false;
}
