/*
 * Tests the HTTP client over real sockets against a small loopback server that records what
 * arrives on the wire. A test starts a request, Wait() turns the event loop until the reply has
 * finished, and OnFinished() is then called by hand, since the fixture connects no handler for the
 * finished signal. Client and server share one thread, so neither makes progress unless the event
 * loop runs. Where a request names another host, a substitute network manager records it and
 * answers locally.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

#include "app/glue/http_manager.h"
#include "canvas_fixture.h"

namespace vesk::test {
namespace {

// One request as the server saw it: method, header fields by lower-case name, body.
struct TSeenRequest
{
    QByteArray method;
    // A field that occurs twice keeps its last value, since the parser assigns by name.
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

// A loopback HTTP server that records every request and answers 200 with an empty body, or stays silent.
class CLoopbackServer
{
public:
    explicit CLoopbackServer(bool silent = false) : silent(silent)
    {
        // Port 0 lets the system pick a free port, so test programs running side by side do not
        // collide. Url() asks the server for the number it got.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied here.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // TCP may deliver a request in pieces, so the bytes of each connection are
                // collected in its own buffer. The lambda below shares ownership of it, which
                // keeps it alive as long as that connection exists.
                auto buffer = std::make_shared<QByteArray>();
                // The socket is also the context object, so the handler is disconnected when the
                // socket is destroyed.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    Parse(s, *buffer);
                });
            }
        });
    }
    QUrl Url(const char* path = "/api") const
    {
        return QUrl(QString("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path));
    }
    QList<TSeenRequest> seen;

private:
    // Called after every arrival with all the bytes collected so far. It returns without touching
    // the buffer while the header or the body is incomplete, and the next arrival parses again
    // from the start.
    void Parse(QTcpSocket* s, QByteArray& buffer)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        TSeenRequest r;
        // Splitting at the line feed leaves a carriage return at the end of a line; trimmed()
        // removes it from the values below.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        r.method = lines.first().split(' ').first();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        // A request without a body may lack this field and then counts as length 0.
        const qsizetype length = r.headers.value("content-length", "0").toLongLong();
        // The 4 is the length of the blank-line separator. With the header ending at 100 and a
        // body of 7, nothing is recorded before 111 bytes have arrived.
        if (buffer.size() < end + 4 + length) return;
        r.body = buffer.mid(end + 4, length);
        // Removes just the request that was read, so bytes after it stay in the buffer.
        buffer.remove(0, end + 4 + length);
        seen.append(r);
        // The zero length completes the reply with its header, so the client need not wait for the
        // connection to close.
        if (!silent) s->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }

    QTcpServer server;
    bool silent;
};

// Records each request and answers it from a data URL, so nothing leaves the process.
class CLocalOnlyManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    QList<QNetworkRequest> seen;

protected:
    // QNetworkAccessManager sends its get and post calls through this virtual method, so
    // overriding it catches them all. The substitute request carries none of the original's header
    // fields; those can be read from seen only.
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        seen.append(request);
        return QNetworkAccessManager::createRequest(op, QNetworkRequest(QUrl("data:,")), data);
    }
};

class HttpManager : public ::testing::Test
{
protected:
    // Declared before http and therefore destroyed after it.
    QObject parent;
    CHttpManager http;

    HttpManager()
    {
        GlueApp();
        EXPECT_TRUE(http.Init(&parent));
        // Keeps loopback requests off any proxy set for the application.
        http.manager->setProxy(QNetworkProxy::NoProxy);
    }
    // Runs the event loop until the reply has finished (or the limit ran out); true when it finished.
    static bool Wait(QNetworkReply* reply, int limitMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        // Each round handles events for at most about 20 ms, then looks at the reply and the limit
        // again. The reply must not be null.
        while (!reply->isFinished() && t.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return reply->isFinished();
    }
    // Takes one reply through its whole life: wait, check for success, hand it to OnFinished().
    // The record is taken out of the server's list, so the next call finds its own. A null reply
    // fails the test and gives an empty record instead of a crash.
    TSeenRequest Send(CLoopbackServer& server, QNetworkReply* reply)
    {
        EXPECT_NE(reply, nullptr);
        if (reply == nullptr) return {};
        EXPECT_TRUE(Wait(reply));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
        EXPECT_TRUE(http.OnFinished(reply));
        return server.seen.isEmpty() ? TSeenRequest() : server.seen.takeLast();
    }
};

TEST_F(HttpManager, HeadersAndBodyOfEachKindOfRequest)
{
    CLoopbackServer server;
    const QByteArray form = "application/x-www-form-urlencoded";

    TSeenRequest get = Send(server, http.Get(server.Url()));
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.headers.value("content-type"), form);

    TSeenRequest post = Send(server, http.Post(server.Url(), QByteArray("a=1&b=2")));
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.headers.value("content-type"), form);
    EXPECT_EQ(post.body, "a=1&b=2");

    // The client adds no content type of its own here (Qt's transport fills in its default on the wire).
    QNetworkReply* rawReply =
        http.Post(server.Url(), QByteArray("X-Token"), QByteArray("t0k"), QByteArray("payload"));
    // The request is examined before Send(), which hands the reply to OnFinished() and so gives it
    // up for deletion.
    ASSERT_NE(rawReply, nullptr);
    EXPECT_FALSE(rawReply->request().hasRawHeader("Content-Type"));
    EXPECT_FALSE(rawReply->request().header(QNetworkRequest::ContentTypeHeader).isValid());
    TSeenRequest raw = Send(server, rawReply);
    EXPECT_EQ(raw.headers.value("x-token"), "t0k");
    EXPECT_EQ(raw.body, "payload");

    QUrlQuery query;
    query.addQueryItem("name", "a b&c");
    TSeenRequest q = Send(server, http.Post(server.Url(), query));
    EXPECT_EQ(q.headers.value("content-type"), form);
    // The space and the ampersand inside the value are percent-encoded, otherwise "b&c" would
    // split into a second field.
    EXPECT_EQ(q.body, "name=a%20b%26c");

    QJsonObject json;
    json["k"] = 1;
    TSeenRequest j = Send(server, http.Post(server.Url(), json));
    EXPECT_EQ(j.headers.value("accept"), "application/json");
    EXPECT_EQ(j.headers.value("content-type"), "application/json");
    EXPECT_EQ(j.body, "{\"k\":1}");

    // No call switched Basic authorization on.
    for (const TSeenRequest* r : {&get, &post, &raw, &q, &j})
        EXPECT_FALSE(r->headers.contains("authorization"));
    // Every reply above went through OnFinished() in Send(), which takes it off the list.
    EXPECT_TRUE(http.replies.isEmpty());
}

TEST_F(HttpManager, MultipartTravelsWithItsReplyAndGoesWithIt)
{
    CLoopbackServer server;
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"file\"");
    part.setBody("PIXELS");
    multi->append(part);
    // Becomes null by itself when the multipart object is deleted, which the last check relies on.
    QPointer<QHttpMultiPart> watch(multi);

    QNetworkReply* reply =
        http.Post(server.Url(), QByteArray("Authorization"), QByteArray("Bearer x"), multi);
    ASSERT_NE(reply, nullptr);
    // As a child of the reply, the multipart data stays alive while it is being sent and is
    // deleted together with the reply.
    EXPECT_EQ(multi->parent(), reply);
    ASSERT_TRUE(Wait(reply));
    ASSERT_EQ(server.seen.size(), 1);
    EXPECT_EQ(server.seen[0].headers.value("authorization"), "Bearer x");
    // The boundary is generated for each message, so only the text before it can be compared.
    EXPECT_TRUE(server.seen[0].headers.value("content-type").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(server.seen[0].body.contains("PIXELS"));

    EXPECT_TRUE(http.OnFinished(reply));
    EXPECT_FALSE(http.OnFinished(reply)); // already forgotten
    // Deletion requested with deleteLater() waits for the event loop. This delivers those events
    // at once, and until here the reply pointer was still valid for the second OnFinished() call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(HttpManager, BasicAuthorizationOnlyWhereItCannotBeOverheard)
{
    CLoopbackServer server;
    http.SetBasicAuth("abc", "");
    // Plain HTTP, but to the loopback interface, so the credentials are sent.
    TSeenRequest r = Send(server, http.Get(server.Url()));
    EXPECT_EQ(r.headers.value("authorization"), "Basic YWJjOg==");

    // Requests to other hosts are only looked at, never sent: the manager answers them from a local data
    // URL. A plain-text one goes without the credentials, an encrypted one with them.
    auto* local = new CLocalOnlyManager(&parent);
    http.manager = local;
    // In order: plain to another host, encrypted to the same host, then plain to loopback by name
    // and by IPv6 address. Only the first must lack the header. Waiting for each reply keeps one
    // request finished before the next starts.
    for (const char* url :
         {"http://192.0.2.1/x", "https://192.0.2.1/x", "http://localhost:1/x", "http://[::1]:1/x"})
        Wait(http.Get(QUrl(url)));
    // An ASSERT, because the checks below index all four records.
    ASSERT_EQ(local->seen.size(), 4);
    EXPECT_FALSE(local->seen[0].hasRawHeader("Authorization"));
    EXPECT_EQ(local->seen[1].rawHeader("Authorization"), "Basic YWJjOg==");
    EXPECT_EQ(local->seen[2].rawHeader("Authorization"), "Basic YWJjOg==");
    EXPECT_EQ(local->seen[3].rawHeader("Authorization"), "Basic YWJjOg==");
}

TEST_F(HttpManager, ForeignReplyIsLeftAlone)
{
    CLoopbackServer server;
    QNetworkAccessManager other;
    other.setProxy(QNetworkProxy::NoProxy);
    QPointer<QNetworkReply> foreign(other.get(QNetworkRequest(server.Url())));
    ASSERT_TRUE(Wait(foreign));
    // This reply came from another manager, so http has no record of it and must refuse it.
    EXPECT_FALSE(http.OnFinished(foreign));
    // Had OnFinished() scheduled the reply for deletion, it would disappear here and the next
    // check would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(foreign.isNull());
    delete foreign;
}

TEST_F(HttpManager, InitTwiceConnectsOnce)
{
    CLoopbackServer server;
    QNetworkAccessManager* first = http.manager;
    int finished = 0;
    // As the main window binds it: connect only when Init made the manager.
    auto bind = [&] {
        if (http.Init(&parent))
            QObject::connect(http.manager, &QNetworkAccessManager::finished,
                             [&](QNetworkReply*) { ++finished; });
    };
    CHttpManager fresh;
    EXPECT_TRUE(fresh.Init(&parent));
    EXPECT_FALSE(fresh.Init(&parent));
    http.manager = nullptr; // take the fixture's manager through the start-up road again
    // The first call makes a manager and connects the counter. The second finds one in place, so
    // Init() returns false and no second connection is made.
    bind();
    bind();
    EXPECT_NE(http.manager, first);
    // The fixture's proxy setting belonged to the previous manager, so the new one needs its own.
    http.manager->setProxy(QNetworkProxy::NoProxy);
    Send(server, http.Get(server.Url()));
    QCoreApplication::processEvents();
    // One request with two connections would have counted 2.
    EXPECT_EQ(finished, 1);
}

TEST_F(HttpManager, BeforeInitNothingIsSent)
{
    CHttpManager idle;
    QPointer<QHttpMultiPart> multi(new QHttpMultiPart());
    EXPECT_EQ(idle.Get(QUrl("http://127.0.0.1:1/")), nullptr);
    EXPECT_EQ(idle.Post(QUrl("http://127.0.0.1:1/"), QByteArray("x")), nullptr);
    // Ownership passes with the call even though it returns null, so the caller must not delete or
    // reuse the multipart object.
    EXPECT_EQ(idle.Post(QUrl("http://127.0.0.1:1/"), multi.data()), nullptr);
    EXPECT_TRUE(multi.isNull()); // handed over with the call, freed without a reply
    EXPECT_TRUE(idle.replies.isEmpty());
}

TEST_F(HttpManager, SilentServerTimesOut)
{
    CLoopbackServer server(/*silent=*/true);
    EXPECT_EQ(http.transferTimeoutMs, CHttpManager::kTransferTimeoutMs);
    // Set before the request starts and far below the 5000 ms limit of Wait(), so it is the
    // client's own timeout that ends the request.
    http.transferTimeoutMs = 300;
    QNetworkReply* reply = http.Get(server.Url());
    ASSERT_NE(reply, nullptr);
    ASSERT_TRUE(Wait(reply, 5000));
    // Qt reports an expired transfer timeout as a cancelled operation.
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    // A failed reply is still on record and goes through OnFinished() like a successful one.
    EXPECT_TRUE(http.OnFinished(reply));
}

} // namespace
} // namespace vesk::test
