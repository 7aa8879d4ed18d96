/*
 * Sends web-service calls through one access manager and tracks their replies until the owner
 * reports them handled. Init has to come first, as the senders return null without a manager.
 * Request gives each call its time-out and, where permitted, the credentials; the sender adds its
 * own headers, and Keep lists the reply. OnFinished ends that path. Credentials and time-out are
 * read when a request is built, so a change affects later calls only.
 */
#include "app/glue/http_manager.h"

#include <QHostAddress>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

namespace vesk {

namespace {

const QByteArray kFormType = QByteArrayLiteral("application/x-www-form-urlencoded");

// Credentials never cross the network in the clear: only encrypted, or to this machine.
bool MayCarryCredentials(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) return true;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool CHttpManager::Init(QObject* parent)
{
    // A later call keeps the first manager and its parent, even when given another parent.
    if (manager != nullptr) return false;
    manager = new QNetworkAccessManager(parent);
    return true;
}

void CHttpManager::SetBasicAuth(const QString& user, const QString& password)
{
    useBasicAuth = true;
    basicUser = user;
    basicPassword = password;
}

bool CHttpManager::OnFinished(QNetworkReply* reply)
{
    const qsizetype at = replies.indexOf(reply);
    // Also the way out for a second call with the same reply, which has left the list by then.
    if (at < 0) return false;
    replies.removeAt(at);
    // Deferred because the call may come from within the reply's own finished signal, where
    // deleting it at once would pull the sender from under the running emission.
    reply->deleteLater();
    return true;
}

QNetworkRequest CHttpManager::Request(const QUrl& url) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    if (useBasicAuth && MayCarryCredentials(url)) {
        // User "a" with password "b" gives "a:b" and the header "Basic YTpi". The first colon
        // separates the two at the receiver, so the user name must not contain one.
        const QByteArray pair = (basicUser + QLatin1Char(':') + basicPassword).toLocal8Bit();
        request.setRawHeader("Authorization", "Basic " + pair.toBase64());
    }
    return request;
}

QNetworkReply* CHttpManager::Keep(QNetworkReply* reply)
{
    if (reply != nullptr) replies.append(reply);
    return reply;
}

QNetworkReply* CHttpManager::Get(const QUrl& url)
{
    if (manager == nullptr) return nullptr;
    QNetworkRequest request = Request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, kFormType);
    return Keep(manager->get(request));
}

QNetworkReply* CHttpManager::Post(const QUrl& url, const QByteArray& body)
{
    if (manager == nullptr) return nullptr;
    QNetworkRequest request = Request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, kFormType);
    return Keep(manager->post(request, body));
}

QNetworkReply* CHttpManager::Post(const QUrl& url, const QByteArray& body, const QString&, const QString&)
{
    return Post(url, body);
}

QNetworkReply* CHttpManager::Post(const QUrl& url, const QByteArray& headerName,
                                  const QByteArray& headerValue, const QByteArray& body)
{
    if (manager == nullptr) return nullptr;
    QNetworkRequest request = Request(url);
    // Raw headers replace earlier ones of the same name, so passing "Authorization" here overrides
    // the Basic header from Request. No form type is set in this variant.
    request.setRawHeader(headerName, headerValue);
    return Keep(manager->post(request, body));
}

QNetworkReply* CHttpManager::Post(const QUrl& url, const QUrlQuery& query)
{
    // Full encoding leaves plain ASCII: a value "x y" is sent as "x%20y".
    return Post(url, query.toString(QUrl::FullyEncoded).toUtf8());
}

QNetworkReply* CHttpManager::PostMultiPart(QNetworkRequest request, QHttpMultiPart* multiPart)
{
    if (manager == nullptr) {
        // The caller handed the multipart over with the call; without a reply nothing else would free it.
        delete multiPart;
        return nullptr;
    }
    QNetworkReply* reply = manager->post(request, multiPart);
    if (reply != nullptr)
        multiPart->setParent(reply);
    else
        delete multiPart;
    return Keep(reply);
}

QNetworkReply* CHttpManager::Post(const QUrl& url, QHttpMultiPart* multiPart)
{
    return PostMultiPart(Request(url), multiPart);
}

QNetworkReply* CHttpManager::Post(const QUrl& url, QHttpMultiPart* multiPart, const QString&, const QString&)
{
    return Post(url, multiPart);
}

QNetworkReply* CHttpManager::Post(const QUrl& url, const QByteArray& headerName,
                                  const QByteArray& headerValue, QHttpMultiPart* multiPart)
{
    // There is no manager test here on purpose: returning early would leak the multipart, which
    // PostMultiPart frees in that case.
    QNetworkRequest request = Request(url);
    request.setRawHeader(headerName, headerValue);
    return PostMultiPart(request, multiPart);
}

QNetworkReply* CHttpManager::Post(const QUrl& url, const QJsonObject& json)
{
    if (manager == nullptr) return nullptr;
    QNetworkRequest request = Request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json");
    // QJsonObject keeps its keys sorted, so the body follows that order and not the order of
    // insertion.
    return Keep(manager->post(request, QJsonDocument(json).toJson(QJsonDocument::Compact)));
}

} // namespace vesk
