// The layer between the web-service client and Qt's network access manager: builds requests with the
// headers each kind of call needs, sends them, and keeps the replies still running until their owner has
// handled them. It reads no reply: every finished reply goes through the access manager's finished signal
// to the main window, whose web-service client calls OnFinished when done.
//
// Safety: certificate checks stay as Qt sets them; Basic credentials go only with https requests or to a
// loopback host, and nothing here logs a header; every request has a transfer time-out, so a silent peer
// still ends its reply.
//
// Threads: the UI thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QHttpMultiPart;
class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QObject;
class QUrl;
class QUrlQuery;

namespace vesk {

class CHttpManager
{
public:
    static constexpr int kTransferTimeoutMs = 30000;

    CHttpManager() = default;
    CHttpManager(const CHttpManager&) = delete;
    CHttpManager& operator=(const CHttpManager&) = delete;

    // Creates the access manager under the parent when there is none yet; true only when it made it, so
    // the caller connects the finished signal once.
    bool Init(QObject* parent);
    void SetBasicAuth(const QString& user, const QString& password);
    // Forgets the reply and deletes it once control returns to the event loop; false (and the reply is left
    // alone) when it was not sent here.
    bool OnFinished(QNetworkReply* reply);

    // Each returns the reply, listed in replies; null, sending nothing, before Init. A multipart becomes a
    // child of its reply (without a reply it is deleted). The two texts of the four-argument forms are
    // not used.
    QNetworkReply* Get(const QUrl& url);
    QNetworkReply* Post(const QUrl& url, const QByteArray& body);
    QNetworkReply* Post(const QUrl& url, const QByteArray& body, const QString& unused1,
                        const QString& unused2);
    QNetworkReply* Post(const QUrl& url, const QByteArray& headerName, const QByteArray& headerValue,
                        const QByteArray& body);
    QNetworkReply* Post(const QUrl& url, const QUrlQuery& query);
    QNetworkReply* Post(const QUrl& url, QHttpMultiPart* multiPart);
    QNetworkReply* Post(const QUrl& url, QHttpMultiPart* multiPart, const QString& unused1,
                        const QString& unused2);
    QNetworkReply* Post(const QUrl& url, const QByteArray& headerName, const QByteArray& headerValue,
                        QHttpMultiPart* multiPart);
    QNetworkReply* Post(const QUrl& url, const QJsonObject& json);

    QNetworkAccessManager* manager = nullptr; // owned by the parent given to Init
    QList<QNetworkReply*> replies;            // in sending order
    bool useBasicAuth = false;
    QString basicUser;
    QString basicPassword;
    // How long a transfer may stall before its reply ends with a time-out error.
    int transferTimeoutMs = kTransferTimeoutMs;

private:
    QNetworkRequest Request(const QUrl& url) const;
    QNetworkReply* Keep(QNetworkReply* reply);
    QNetworkReply* PostMultiPart(QNetworkRequest request, QHttpMultiPart* multiPart);
};

} // namespace vesk
