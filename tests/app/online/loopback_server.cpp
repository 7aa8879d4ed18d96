#include "tests/app/online/loopback_server.h"

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>

#include <map>

namespace vesk::test {

struct CLoopbackHttps::TConnection
{
    QPointer<QSslSocket> socket;
    QByteArray buffer;
};

const TTestCertificate& NTestCertificate(const QString& name)
{
    static std::map<QString, TTestCertificate> made;
    auto it = made.find(name);
    if (it != made.end()) return it->second;
    TTestCertificate& c = made[name];
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem")),
                  cert = dir.filePath(QStringLiteral("cert.pem"));
    const TChildResult openssl = RunChild(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
         QStringLiteral("/CN=127.0.0.1 ") + name, QStringLiteral("-addext"),
         QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
         QStringLiteral("-out"), cert},
        20000);
    if (!openssl.finished || openssl.exitCode != 0) {
        ADD_FAILURE() << "openssl could not make the test certificate: " << openssl.err.constData();
        return c;
    }
    QFile k(key), p(cert);
    if (k.open(QIODevice::ReadOnly)) c.key = QSslKey(k.readAll(), QSsl::Ec);
    const QList<QSslCertificate> list = QSslCertificate::fromPath(cert);
    if (!list.isEmpty()) c.certificate = list.first();
    return c;
}

void NTrustForQtNetwork(const QSslCertificate& certificate)
{
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    if (c.caCertificates().contains(certificate)) return;
    c.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(c);
}

void NTrustForPage(QWebEnginePage* page, const QSslCertificate& certificate)
{
    QObject::connect(page, &QWebEnginePage::certificateError, page,
                     [certificate](const QWebEngineCertificateError& e) {
                         QWebEngineCertificateError error = e;
                         const QList<QSslCertificate> chain = error.certificateChain();
                         if (!chain.isEmpty() && chain.first() == certificate) {
                             error.acceptCertificate();
                         } else {
                             error.rejectCertificate();
                         }
                     });
}

CLoopbackHttps::CLoopbackHttps(const TTestCertificate& identity)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(identity.certificate);
    conf.setPrivateKey(identity.key);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(conf);
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [this] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            auto c = std::make_shared<TConnection>();
            c->socket = qobject_cast<QSslSocket*>(s);
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, c] {
                c->buffer += c->socket->readAll();
                parse(c);
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

QString CLoopbackHttps::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
}

QUrl CLoopbackHttps::url(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("https://") + host() + pathAndQuery);
}

void CLoopbackHttps::parse(const std::shared_ptr<TConnection>& c)
{
    for (;;) {
        const qsizetype end = c->buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        TRawRequest r;
        const QList<QByteArray> lines = c->buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        const qsizetype length = r.headers.value("content-length", "0").toLongLong();
        if (c->buffer.size() < end + 4 + length) return;
        r.body = c->buffer.mid(end + 4, length);
        c->buffer.remove(0, end + 4 + length);
        seen.append(r);
        if (hold)
            held.append({c, r});
        else
            answer(c, r);
    }
}

void CLoopbackHttps::answer(const std::shared_ptr<TConnection>& c, const TRawRequest& r)
{
    TRawResponse response;
    if (handler) response = handler(r);
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(response.status) + (response.status < 400 ? " OK" : " Error");
    out += "\r\n";
    bool typed = false;
    for (const auto& [name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
        if (name.toLower() == "content-type") typed = true;
    }
    if (!typed) out += "Content-Type: text/html\r\n";
    out += "Content-Length: " +
           QByteArray::number(response.claimedLength >= 0 ? response.claimedLength : response.body.size()) +
           "\r\nConnection: close\r\n\r\n";
    out += response.body;
    if (!c->socket) return;
    c->socket->write(out);
    if (!response.keepOpen) c->socket->disconnectFromHost();
}

void CLoopbackHttps::release(int index)
{
    if (index < 0 || index >= held.size()) return;
    answer(held[index].first, held[index].second);
}

bool CLoopbackHttps::waitFor(int n, int limitMs)
{
    return NWaitUntil([&] { return seen.size() >= n; }, limitMs);
}

bool NWaitUntil(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

} // namespace vesk::test

#if defined(__SANITIZE_ADDRESS__)
// The web engine library frees some of its own objects with a sized delete of another size, inside
// libQt6WebEngineCore; the sanitizer cannot suppress that by library, so this program alone leaves that one
// check off. Every other check stays on.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif
