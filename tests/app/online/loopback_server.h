// A loopback HTTPS server that stands in for the product server and the sketch service: it records every
// raw request and answers from a handler. Its certificate is made by openssl at test time and trusted only
// by the test (added to the default TLS configuration, or accepted by a web page's certificate handler).
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWebEnginePage;

namespace vesk::test {

struct TRawRequest
{
    QByteArray method;
    QByteArray target;                    // path and query as sent
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct TRawResponse
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // A Content-Length larger than the body sent (a peer announcing a huge file), or -1.
    qint64 claimedLength = -1;
    // The connection stays open after the response (a peer still sending).
    bool keepOpen = false;
};

// A key and self-signed certificate for 127.0.0.1, made once per name for the test program.
struct TTestCertificate
{
    QSslCertificate certificate;
    QSslKey key;
    bool valid() const { return !certificate.isNull() && !key.isNull(); }
};
const TTestCertificate& NTestCertificate(const QString& name);
// Trusts the certificate for every request of the process that keeps the default TLS configuration.
void NTrustForQtNetwork(const QSslCertificate& certificate);
// Accepts exactly this certificate when the page meets it; every other certificate error stays refused.
void NTrustForPage(QWebEnginePage* page, const QSslCertificate& certificate);

class CLoopbackHttps
{
public:
    using THandler = std::function<TRawResponse(const TRawRequest&)>;
    explicit CLoopbackHttps(const TTestCertificate& identity);

    // "127.0.0.1:port", as the hosts of the network settings are written.
    QString host() const;
    QUrl url(const QString& pathAndQuery) const;
    bool listening() const { return server.isListening(); }

    THandler handler; // default: 200 with an empty body
    QList<TRawRequest> seen;
    // Requests not answered until released (a silent peer); answered in the order given to release.
    bool hold = false;
    void release(int index);
    // Runs the event loop until n requests were seen (or the limit ran out).
    bool waitFor(int n, int limitMs = 10000);

private:
    struct TConnection;
    void parse(const std::shared_ptr<TConnection>& c);
    void answer(const std::shared_ptr<TConnection>& c, const TRawRequest& r);

    QSslServer server;
    QList<std::pair<std::shared_ptr<TConnection>, TRawRequest>> held;
};

// Runs the event loop until the condition holds or the limit ran out; the condition's last value.
bool NWaitUntil(const std::function<bool()>& condition, int limitMs = 10000);

} // namespace vesk::test
