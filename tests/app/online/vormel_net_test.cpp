#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/canvas/widget_canvas.h"
#include "app/document/dialog_new.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/online/dialog_post_pixiv.h"
#include "app/online/vormel_net.h"
#include "app/shell/main_window.h"
#include "app/strings/translation.h"
#include "engine/document/engine.h"
#include "engine/select/select_command.h"
#include "formats/resource/brush_xml.h"
#include "tests/app/online/loopback_server.h"
#include "tests/app/online/online_fixture.h"
#include "tests/app/shell/shell_test_log.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Hosts, written once with mode 0600 and read back; values that are no plain host keep their defaults.
TEST_F(OnlineClient, NetworkSettingsFileIsPrivateAndChecked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Network.ini"));
    ASSERT_TRUE(VormelNet::LoadNetworkSettings(dir.path()));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const TNetworkSettings d = VormelNet::DefaultNetworkSettings();
    EXPECT_EQ(VormelNet::gNet.primaryHost, d.primaryHost);
    EXPECT_EQ(VormelNet::gNet.signingSecret.size(), 12);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[General]\nprimaryHost=127.0.0.1:4433\nsecondaryHost=evil.example/path?x\nsketchHost=a@b\n"
            "signingSecret=short\n");
    f.close();
    VormelNet::LoadNetworkSettings(dir.path());
    EXPECT_EQ(VormelNet::gNet.primaryHost, QStringLiteral("127.0.0.1:4433"));
    EXPECT_EQ(VormelNet::gNet.secondaryHost, d.secondaryHost);
    EXPECT_EQ(VormelNet::gNet.sketchHost, d.sketchHost);
    EXPECT_EQ(VormelNet::gNet.signingSecret, d.signingSecret);
    EXPECT_EQ(VormelNet::PrimaryWebViewURL(), QStringLiteral("https://127.0.0.1:4433/"));

    // The server choice: index 1 is the secondary host, everything else the primary one.
    for (int i : {0, 2, -1})
        EXPECT_EQ(VormelNet::WebViewDomain(i), VormelNet::gNet.primaryHost);
    VormelNet::gWebViewDomain = VormelNet::WebViewDomain(1);
    EXPECT_EQ(VormelNet::WebViewDomainIndex(), 1);
    EXPECT_EQ(VormelNet::PrimaryWebViewURL(), QStringLiteral("https://127.0.0.1:4433/"));
    VormelNet::gWebViewDomain = QStringLiteral("other.example");
    EXPECT_EQ(VormelNet::WebViewDomainIndex(), 0);
    EXPECT_EQ(VormelNet::UrlParam({}), QString());
    EXPECT_EQ(VormelNet::UrlParam({QStringLiteral("a=1")}), QStringLiteral("a=1"));
}

// The store GET carries its nine pairs in order, the language code first and the installation id last.
TEST_F(OnlineClient, StoreDownloadSendsTheExactPairs)
{
    CTranslationManager* t = Trans();
    const vesk::NLanguage language = t->Language();
    t->SetLanguage(vesk::NLanguage(2));
    w->onTemplateDownload(31);
    ASSERT_TRUE(product.waitFor(1));
    const QStringList expected = {QStringLiteral("lang=zh_Hans"),
                                  QStringLiteral("kind=template"),
                                  QStringLiteral("id=31"),
                                  VormelNet::CountryPair(),
                                  QStringLiteral("os=mac"),
                                  VormelNet::OsVerPair(),
                                  QStringLiteral("revision=2605"),
                                  QStringLiteral("version=2.16.5"),
                                  QStringLiteral("uuid=") + VormelNet::InstallationId()};
    t->SetLanguage(language);
    EXPECT_EQ(product.seen[0].method, "GET");
    EXPECT_TRUE(product.seen[0].target.startsWith("/kv_request?"));
    EXPECT_EQ(Pairs(product.seen[0].target), expected);
    EXPECT_EQ(product.seen[0].headers.value("content-type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(Settle());
}

// Two downloads answered in reverse order each find their record; the brushes land in reply order.
TEST_F(OnlineClient, RepliesFindTheirOwnRecords)
{
    WidgetBrush* dock = NBrushDock();
    ASSERT_NE(dock, nullptr);
    WidgetBrushList* list = dock->List();
    product.hold = true;
    product.handler = [](const TRawRequest& r) {
        const bool first = Pairs(r.target).contains(QStringLiteral("id=1"));
        return Attachment(first ? "attachment; filename=\"First.qvb\""
                                : "attachment; filename=\"Second.v1.qvb\"",
                          BrushFile(QStringLiteral("server name")));
    };
    w->onBrushDownload(1);
    w->onBrushDownload(2);
    ASSERT_TRUE(product.waitFor(2));
    ASSERT_EQ(VormelNet::gReply.size(), 2);
    product.release(Pairs(product.seen[0].target).contains(QStringLiteral("id=2")) ? 0 : 1);
    ASSERT_TRUE(NWaitUntil([] { return VormelNet::gReply.size() == 1; }));
    EXPECT_EQ(QString::fromStdWString(list->activeBrush()->name), QStringLiteral("Second.v1"));
    product.release(Pairs(product.seen[0].target).contains(QStringLiteral("id=1")) ? 0 : 1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(QString::fromStdWString(list->activeBrush()->name), QStringLiteral("First"));
    EXPECT_EQ(list->activeBrush()->size, 17);
    const int one = log.indexOf(QStringLiteral("1 items remained [store]"));
    EXPECT_GE(one, 0);
    EXPECT_GT(log.indexOf(QStringLiteral("0 items remained [store]"), one), one);
    EXPECT_EQ(log.count(QStringLiteral("Brush Store: ")), 2);

    // A reply that was never registered leaves only its log line.
    log.lines.clear();
    product.hold = false;
    QNetworkReply* loose = VormelNet::gHttp.Get(product.url(QStringLiteral("/loose")));
    ASSERT_NE(loose, nullptr);
    ASSERT_TRUE(NWaitUntil([&] { return log.count(QStringLiteral("/loose")) > 0; }));
    EXPECT_EQ(log.count(QStringLiteral("Finished (0) : ")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Brush Store: ")), 0);
    EXPECT_EQ(log.count(QStringLiteral("items remained")), 0);
}

// A brush set that does not read whole adds nothing; an oversized body is cut off and imports nothing.
TEST_F(OnlineClient, BadOrOversizedDownloadsImportNothing)
{
    WidgetBrushList* list = NBrushDock()->List();
    const CBrushInfo* before = list->activeBrush();
    product.handler = [](const TRawRequest&) {
        return Attachment("attachment; filename=\"Broken.qvb\"", QByteArray("PK\x03\x04 not a brush", 17));
    };
    w->onBrushDownload(3);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(list->activeBrush(), before);
    EXPECT_EQ(log.count(QStringLiteral("did not read")), 1);

    product.handler = [](const TRawRequest&) {
        TRawResponse r = Attachment("attachment; filename=\"Huge.qvb\"", BrushFile(QStringLiteral("x")));
        r.claimedLength = VormelNet::kMaxStoreBytes + 1;
        r.keepOpen = true;
        return r;
    };
    w->onBrushDownload(4);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(list->activeBrush(), before);
    EXPECT_EQ(log.count(QStringLiteral("aborted")), 1);
}

// A server-named path is reduced to its name inside a private folder; the data folder's file is untouched.
TEST_F(OnlineClient, PackageFileStaysInsideItsPrivateFolder)
{
    const QString config = AQ()->dataFolder + QStringLiteral("Config.ini");
    QFile c(config);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly | QIODevice::Truncate));
    c.write("[General]\nkeep=1\n");
    c.close();
    product.handler = [](const TRawRequest&) {
        return Attachment("attachment; filename=\"../../Config.ini\"", "overwritten");
    };
    w->onKFLDownload(9);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll(), QByteArray("[General]\nkeep=1\n"));
    const int at = log.indexOf(QStringLiteral("VormelNet::onKFLStoreReply "));
    ASSERT_GE(at, 0);
    const QString path = log.lines[at].mid(log.lines[at].indexOf(QLatin1Char('/')));
    const QString temp = QString::fromStdString(nstring_to_utf8(NTempPath()));
    EXPECT_TRUE(path.startsWith(temp)) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Config.ini")));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath())) << "the private folder goes too";
    EXPECT_EQ(log.count(QStringLiteral("fileName: Config.ini")), 1);
}

// A template opens as a new untitled canvas, its reader chosen by the name's extension.
TEST_F(OnlineClient, TemplateOpensAsNewCanvas)
{
    QImage picture(24, 16, QImage::Format_ARGB32);
    picture.fill(0xFF204080u);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    product.handler = [&](const TRawRequest&) {
        return Attachment("attachment; filename=\"../Comic A4.png\"", png);
    };
    w->onTemplateDownload(2);
    ASSERT_TRUE(Settle());
    ASSERT_NE(w->AC(), nullptr);
    EXPECT_EQ(w->AC()->Canvas()->Engine()->Width(), 24);
    EXPECT_EQ(w->AC()->Canvas()->Engine()->Height(), 16);
    EXPECT_EQ(QString::fromStdWString(w->AC()->Canvas()->Engine()->FileName()), QStringLiteral("Untitled"));
    EXPECT_EQ(log.count(QStringLiteral("fileName: Comic A4.png")), 1);
}

// A peer whose certificate nobody trusts gives an error line and never sees a request.
TEST_F(OnlineClient, UntrustedPeerIsRefused)
{
    CLoopbackHttps stranger(NTestCertificate(QStringLiteral("untrusted")));
    VormelNet::gWebViewDomain = stranger.host();
    w->onBrushDownload(5);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(stranger.seen.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral(" -> https://") + stranger.host()), 1);
    EXPECT_EQ(log.count(QStringLiteral("bytes -> https://") + stranger.host()), 0);
}

// Only a non-empty string token is kept, and it is never logged.
TEST_F(OnlineClient, TokenReplies)
{
    const char* bodies[] = {"not json", "[\"abc\"]", "42", "{\"token\":\"\"}"};
    for (const char* body : bodies) {
        product.handler = [body](const TRawRequest&) {
            TRawResponse r;
            r.body = body;
            return r;
        };
        w->onPixivSketchToken();
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(VormelNet::pixivSketchTokenEnabled()) << body;
    }
    EXPECT_EQ(product.seen.size(), 4) << "every press asks again while no token is held";
    EXPECT_EQ(product.seen.last().target, "/pixiv_sketch_token.php");
    product.handler = [](const TRawRequest&) {
        TRawResponse r;
        r.body = "{\"token\":\"abc\"}";
        return r;
    };
    w->onPixivSketchToken();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(VormelNet::gPixivSketchToken, "abc");
    w->onPixivSketchToken();
    EXPECT_EQ(product.seen.size(), 5) << "a held token is not asked for again";
    for (const QString& line : log.lines)
        EXPECT_FALSE(line.contains(QStringLiteral("abc"))) << line.toStdString();
}

// Without a token the "not ready" box shows, after OK and after Cancel alike, and nothing is sent.
TEST_F(OnlineClient, PostWithoutTokenShowsNotReady)
{
    for (bool accept : {true, false}) {
        modal.clearSeen();
        if (accept)
            modal.accept();
        else
            modal.reject();
        modal.pressButton(QMessageBox::Ok);
        w->onPixivSketchPost();
        ASSERT_EQ(modal.seen().size(), 2u);
        EXPECT_EQ(modal.seen()[0].className, QStringLiteral("DialogPostPixivParam"));
        EXPECT_TRUE(modal.seen()[1].text.startsWith(QStringLiteral("Your post is not ready.")));
        EXPECT_TRUE(
            modal.seen()[1].text.contains(QLatin1Char('[') + VormelNet::gNet.primaryHost + QLatin1Char(']')));
    }
    EXPECT_TRUE(sketch.seen.isEmpty());
}

// The upload: the multipart with its fixed boundary and two parts, the token header; the reply's address
// goes to the browser, a reply without it nowhere, and an HTTP failure shows its warning.
TEST_F(OnlineClient, SketchUploadAndItsReplies)
{
    NewCanvas(40, 30);
    VormelNet::gPixivSketchToken = "abc";
    DialogPostPixivParam::gType = 0;
    DialogPostPixivParam::gFit = false;
    sketch.handler = [](const TRawRequest&) {
        TRawResponse r;
        r.body = "{\"data\":{\"redirect_url\":\"https://sketch.example/finish/1\"}}";
        return r;
    };
    modal.accept();
    w->onPixivSketchPost();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(sketch.seen.size(), 1);
    const TRawRequest& r = sketch.seen[0];
    const QByteArray boundary = "pma620xdn784cwn671vtj4766904363";
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/temporary_media/?");
    EXPECT_EQ(r.headers.value("x-access-token"), "abc");
    EXPECT_TRUE(r.headers.value("content-type").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(r.headers.value("content-type").contains(boundary));
    EXPECT_EQ(r.body.count("--" + boundary + "\r\n"), 2);
    EXPECT_TRUE(r.body.endsWith("--" + boundary + "--\r\n"));
    EXPECT_EQ(r.body.count("Content-Disposition: form-data; name=\"medium\"; filename=\"KYN_8647.KCX\""), 2);
    EXPECT_EQ(r.body.count("Content-Type: image/png; boundary=\"" + boundary + "\""), 2);
    const qsizetype png = r.body.indexOf("\x89PNG");
    ASSERT_GT(png, r.body.lastIndexOf("KYN_8647.KCX")) << "the picture is in the second part";
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://sketch.example/finish/1")));
    const QStringList left = QDir(AQ()->dataFolder).entryList({QStringLiteral("kestvormel_tmp_*")});
    EXPECT_TRUE(left.isEmpty()) << "the temporary picture is removed once sent";

    // A workspace picture is the main window as it shows, whatever the transparency and limit say.
    DialogPostPixivParam::gType = 1;
    DialogPostPixivParam::gFit = true;
    modal.accept();
    w->onPixivSketchPost();
    ASSERT_TRUE(Settle());
    DialogPostPixivParam::gType = 0;
    DialogPostPixivParam::gFit = false;
    ASSERT_EQ(sketch.seen.size(), 2);
    QImage workspace;
    const QByteArray& upload = sketch.seen[1].body;
    const qsizetype start = upload.indexOf("\x89PNG");
    ASSERT_GT(start, 0);
    ASSERT_TRUE(workspace.loadFromData(upload.mid(start, upload.lastIndexOf("\r\n--") - start), "PNG"));
    EXPECT_EQ(workspace.size(), w->grab().size());
    EXPECT_EQ(opened.size(), 2);
    opened.removeLast();

    sketch.handler = [](const TRawRequest&) {
        TRawResponse r;
        r.body = "{\"data\":{}}";
        return r;
    };
    modal.accept();
    w->onPixivSketchPost();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(opened.size(), 1);

    sketch.handler = [](const TRawRequest&) {
        TRawResponse r;
        r.status = 500;
        return r;
    };
    modal.clearSeen();
    modal.accept();
    modal.pressButton(QMessageBox::Ok);
    w->onPixivSketchPost();
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(NWaitUntil([&] { return modal.seen().size() == 2; }));
    EXPECT_EQ(modal.seen()[1].text, QStringLiteral("Failed to post to pixiv Sketch"));
    EXPECT_EQ(opened.size(), 1);
}

// The canvas picture: cropped to the selection, fitted to a limit but never enlarged, 32-bit with alpha
// when transparent and 24-bit on white otherwise; a file that cannot be written is reported.
TEST_F(OnlineClient, CanvasPictures)
{
    NewCanvas(4000, 3000);
    QString path;
    const NRECT small(0, 0, 800, 800), large(0, 0, 5000, 5000);
    ASSERT_TRUE(VormelNet::getChildPng2(false, &small, path));
    QImage image(path);
    EXPECT_EQ(image.size(), QSize(800, 600));
    EXPECT_FALSE(image.hasAlphaChannel());
    EXPECT_EQ(image.pixel(10, 10), 0xFFFFFFFFu);
    QFile::remove(path);
    ASSERT_TRUE(VormelNet::getChildPng2(true, &large, path));
    image = QImage(path);
    EXPECT_EQ(image.size(), QSize(4000, 3000));
    EXPECT_TRUE(image.hasAlphaChannel());
    QFile::remove(path);

    NewCanvas(64, 48);
    CDovidEvent* event = w->AC()->Canvas()->Event();
    ASSERT_TRUE(EventSelectAll(event));
    ASSERT_TRUE(EventSelectMove(event, 10, 5));
    ASSERT_TRUE(VormelNet::getChildPng(false, path));
    EXPECT_EQ(QImage(path).size(), QSize(54, 43));
    QFile::remove(path);
    ASSERT_TRUE(VormelNet::getChildPng2(false, nullptr, path));
    EXPECT_EQ(QImage(path).size(), QSize(64, 48)) << "the sketch picture ignores the selection";
    QFile::remove(path);

    const QString data = AQ()->dataFolder;
    AQ()->dataFolder = data + QStringLiteral("missing/folder/");
    modal.pressButton(QMessageBox::Ok);
    EXPECT_FALSE(VormelNet::getChildPng(false, path));
    AQ()->dataFolder = data;
    ASSERT_EQ(modal.seen().size(), 3u);
    EXPECT_EQ(modal.seen().back().text, QStringLiteral("Failed to allocate memory for share."));
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
