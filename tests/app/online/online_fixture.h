// The main window with its web-service client pointed at loopback HTTPS servers that stand in for the
// product server and the sketch service; the system browser is replaced by a list of the addresses given.
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "app/document/dialog_new.h"
#include "app/document/new_standard.h"
#include "app/glue/vormel_qt.h"
#include "app/online/vormel_net.h"
#include "app/shell/main_window.h"
#include "formats/resource/brush_xml.h"
#include "tests/app/online/loopback_server.h"
#include "tests/app/shell/shell_test_log.h"
#include "tests/app/support/ui_harness.h"

namespace vesk::test {

// The pairs of a request target's query, each percent-decoded, in order.
inline QStringList Pairs(const QByteArray& target)
{
    const qsizetype q = target.indexOf('?');
    QStringList out;
    if (q < 0) return out;
    for (const QByteArray& p : target.mid(q + 1).split('&'))
        out << QUrl::fromPercentEncoding(p);
    return out;
}

// A brush file of that name as the store sends it, written by our own writer.
inline QByteArray BrushFile(const QString& name)
{
    QTemporaryDir dir;
    CBrushInfo brush;
    brush.name = name.toStdWString();
    brush.size = 17;
    const QString path = dir.filePath(QStringLiteral("b.qvb"));
    const QString folder = dir.path() + QLatin1Char('/');
    EXPECT_TRUE(
        CDovidFileQVB::Export(path.toStdWString(), brush, folder.toStdWString(), folder.toStdWString()));
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline TRawResponse Attachment(const QByteArray& disposition, const QByteArray& body)
{
    TRawResponse r;
    r.headers << std::make_pair(QByteArray("Content-Disposition"), disposition);
    r.headers << std::make_pair(QByteArray("Content-Type"), QByteArray("application/octet-stream"));
    r.body = body;
    return r;
}

class OnlineClient : public UiTest
{
protected:
    OnlineClient()
        : product(NTestCertificate(QStringLiteral("trusted"))),
          sketch(NTestCertificate(QStringLiteral("trusted")))
    {
        // The web engine runs as root in CI, where its sandbox cannot start; the program keeps the sandbox.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        NTrustForQtNetwork(NTestCertificate(QStringLiteral("trusted")).certificate);
        w = std::make_unique<MainWindow>();
        w->resize(900, 700);
        w->show();
        // The window read its own "Network.ini"; the test points every host at its loopback servers.
        VormelNet::gNet.primaryHost = product.host();
        VormelNet::gNet.secondaryHost = QStringLiteral("127.0.0.1:1");
        VormelNet::gNet.sketchHost = sketch.host();
        VormelNet::gWebViewDomain = VormelNet::gNet.primaryHost;
        savedOpener = VormelNet::gOpenUrl;
        VormelNet::gOpenUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        w->initHttp();
    }
    ~OnlineClient() override
    {
        VormelNet::gOpenUrl = savedOpener;
        VormelNet::gPixivSketchToken.clear();
        w.reset();
        VormelNet::gReply.clear();
    }
    // Runs until no request of the client is pending any more.
    bool Settle()
    {
        return NWaitUntil([] { return VormelNet::gReply.isEmpty(); });
    }
    void NewCanvas(int width, int height)
    {
        modal.answer([=](QWidget* widget) {
            auto* d = qobject_cast<DialogNew*>(widget);
            ASSERT_TRUE(d);
            d->tabs->setCurrentIndex(DialogNew::TabStandard);
            d->standard->setWidth(width);
            d->standard->setHeight(height);
            d->accept();
        });
        w->onFileNew();
        ASSERT_NE(w->AC(), nullptr);
    }

    CLoopbackHttps product;
    CLoopbackHttps sketch;
    std::unique_ptr<MainWindow> w;
    QList<QUrl> opened;
    std::function<bool(const QUrl&)> savedOpener;
    CRecordedLog log;
};

} // namespace vesk::test
