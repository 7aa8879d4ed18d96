// The web-service client of the program: the server choice, the query pairs every request to the product
// server carries, the store downloads, the table of requests whose replies are awaited and the dispatch of
// each finished reply, the posting token and upload of the sketch service, and the rendering of the active
// canvas into a temporary PNG for the posting features. It owns the one HTTP client every network command
// uses; the main window makes its access manager on the first network command and hands each finished reply
// back here.
//
// Safety: every reply is untrusted. A store body over its cap is aborted as it arrives and nothing is
// imported; reply files are written only inside a private temporary folder of their own, under the plain
// name the server gave; the sketch token lives in memory only and no log line carries a header, a body, the
// token or the signing secret. Hosts and the signing secret are settings of "Network.ini" (mode 0600).
//
// Threads: the UI thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "app/glue/http_manager.h"

class QNetworkReply;
class QUrl;
class QWidget;

namespace vesk {
class CBrushInfo;
struct NRECT;
} // namespace vesk

// The hosts (each with an optional ":port") and the request-signing constant of "Network.ini".
struct TNetworkSettings
{
    QString primaryHost;
    QString secondaryHost;
    QString sketchHost;
    QByteArray signingSecret; // 12 characters, shared with the product server; only ever digested
};

class VormelNet
{
public:
    enum TKind {
        KindToken = 1,
        KindPost = 2,
        KindBrush = 3,
        KindKFL = 4,
        KindTemplate = 5,
    };
    struct TReplyRecord
    {
        int kind;
        QNetworkReply* reply;
    };

    static constexpr qint64 kMaxStoreBytes = qint64(64) << 20;     // brush sets and filter packages
    static constexpr qint64 kMaxTemplateBytes = qint64(256) << 20; // canvas templates

    static vesk::CHttpManager gHttp;
    static QList<TReplyRecord> gReply;
    static QString gWebViewDomain;
    static QByteArray gPixivSketchToken;
    static uint64_t mPixivPostTime;
    static TNetworkSettings gNet;
    // The system browser; true when the address was handed over.
    static std::function<bool(const QUrl&)> gOpenUrl;

    // The defaults written into a missing "Network.ini".
    static TNetworkSettings DefaultNetworkSettings();
    // Reads folder + "Network.ini" into gNet, first writing the defaults (mode 0600, never over an existing
    // file) when it is missing; values that are not plain hosts, and a secret of another length, keep their
    // defaults. The server choice starts at the primary host.
    static bool LoadNetworkSettings(const QString& folder);

    // Server choice and addresses.
    static QString WebViewDomain(int index);
    static int WebViewDomainIndex();
    static QString WebViewURL();
    static QString PrimaryWebViewURL();
    // Whether an address is a page of the product server (either host, exact authority).
    static bool IsProductUrl(const QUrl& url);

    // Query pairs, values inserted as they are.
    static QString CountryPair();
    static QString RevisionPair();
    static QString VersionPair();
    static QString OsPair();
    static QString OsVerPair();
    static QString ProductPair();
    static QString DarkLightPair();
    static QString UrlParam(const QStringList& items);
    // The installation identifier the main window keeps under "uuid".
    static QString InstallationId();

    // Store downloads: the reply (listed in gReply) or null.
    static QNetworkReply* brushDownload(int id);
    static QNetworkReply* kflDownload(int id);
    static QNetworkReply* templateDownload(int id);

    static void onReplyFinished(QNetworkReply* reply);
    static bool replyLog(QNetworkReply* reply, QByteArray& data);
    static void onBrushStoreReply(const QByteArray& data, const QString& name);
    static void onKFLStoreReply(const QByteArray& data, const QString& name);
    static void onTemplateReply(const QByteArray& data, const QString& name);

    // The sketch service.
    static bool pixivSketchTokenEnabled();
    static QNetworkReply* inquirePixivSketchToken();
    static void onPixivSketchTokenReply(const QByteArray& data);
    static QNetworkReply* postPixivSketchDialog();
    static QNetworkReply* postPixivSketch(int type, bool transparent, const vesk::NRECT* limit);
    static void onPixivSketchReply(const QByteArray& data);

    // Canvas export. Both return false (and leave no file) when there is no active canvas, the image memory
    // cannot be had (after the warning) or the PNG cannot be written.
    static QString tmpPngFilePath();
    static bool getChildPng(bool transparent, QString& path);
    static bool getChildPng2(bool transparent, const vesk::NRECT* limit, QString& path);
    static QByteArray getFileByteArray(const QString& path);
    static QString getBoundStr();

private:
    static QNetworkReply* storeDownload(int id, const char* kind, const char* label, int recordKind);
    static void watchSize(QNetworkReply* reply, qint64 cap);
};

// Writes data to a file of that plain name inside a new private folder (mode 0700, a generated name, the
// file made with O_EXCL); the path, or empty when it could not be written. NRemovePrivateFile removes the
// file and its folder.
QString NWritePrivateReplyFile(const QByteArray& data, const QString& name);
void NRemovePrivateFile(const QString& path);

// The whole active document as a PNG at path, as the sharing service takes it (no selection cropping);
// false after the memory warning on warnParent, without a canvas, or when the file could not be written
// (then no file is left, after the same warning).
bool NRenderActiveCanvasPng(bool transparent, const QString& path, QWidget* warnParent);
