#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/canvas/widget_canvas.h"
#include "app/online/dialog_ad.h"
#include "app/online/dialog_post_pixiv.h"
#include "app/online/dialog_post_vormel.h"
#include "app/online/dialog_store.h"
#include "app/online/web_view.h"
#include "app/shell/main_window_form.h"
#include "app/strings/translation.h"
#include "engine/base/dovid.h"
#include "tests/app/online/online_fixture.h"
#include "tests/app/strings/language_scope.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// A page that reaches the program through the web channel as a store page does.
QByteArray StorePage(const char* script)
{
    QFile js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    EXPECT_TRUE(js.open(QIODevice::ReadOnly));
    return "<html><head><title>store</title><script>" + js.readAll() +
           "</script></head><body><script>new QWebChannel(qt.webChannelTransport, function(ch) {" + script +
           "});</script></body></html>";
}

TRawResponse Html(const QByteArray& body)
{
    TRawResponse r;
    r.body = body;
    return r;
}

QList<QByteArray> Targets(const CLoopbackHttps& server, const QByteArray& prefix)
{
    QList<QByteArray> out;
    for (const TRawRequest& r : server.seen)
        if (r.target.startsWith(prefix)) out << r.target;
    return out;
}

using WebDialogs = OnlineClient;

// The sharing post: the exact form body (raw Base64, the chosen duration, the UI language's names, dark
// mode last) sent by the dialog's own view, which ends titled "Done".
TEST_F(WebDialogs, PostVormelSendsTheExactBody)
{
    DialogPostVormelParam param(nullptr);
    const int seconds[] = {180, 10800, 259200, 2851200};
    for (int i = 0; i < 4; ++i) {
        param.comboDuration->setCurrentIndex(i);
        EXPECT_EQ(param.getSec(), seconds[i]);
    }
    NewCanvas(30, 20);
    const bool dark = CDovid::DarkMode();
    CDovid::SetDarkMode(true);
    product.handler = [](const TRawRequest&) { return Html("<html><body>posted</body></html>"); };
    DialogPostVormel dialog(nullptr);
    NTrustForPage(dialog.view->page(), NTestCertificate(QStringLiteral("trusted")).certificate);
    dialog.sec = 2851200;
    dialog.trans = true;
    dialog.show();
    ASSERT_TRUE(NWaitUntil([&] { return dialog.windowTitle() == QStringLiteral("Done"); }));
    CDovid::SetDarkMode(dark);
    ASSERT_EQ(Targets(product, "/p/").size(), 1);
    const TRawRequest& r = product.seen[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.headers.value("content-type"), "application/x-www-form-urlencoded");
    ASSERT_TRUE(r.body.startsWith("base64="));
    const qsizetype end = r.body.indexOf("&s=");
    ASSERT_GT(end, 0);
    const QByteArray base64 = r.body.mid(7, end - 7);
    EXPECT_FALSE(base64.contains('%')) << "the Base64 goes unencoded";
    QImage png;
    ASSERT_TRUE(png.loadFromData(QByteArray::fromBase64(base64), "PNG"));
    EXPECT_EQ(png.size(), QSize(30, 20));
    EXPECT_TRUE(png.hasAlphaChannel());
    EXPECT_EQ(r.body.mid(end), "&s=2851200&language=English&country=United States&uuid=" +
                                   VormelNet::InstallationId().toLatin1() +
                                   "&service=VormelGET&app=Kestvormel&product_kind=kv&ui_color=dark");
    EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
    // The names follow the UI language, not the system's.
    const vesk::NLanguage language = Trans()->Language();
    Trans()->SetLanguage(vesk::NLanguage(1));
    const QByteArray japanese = DialogPostVormel::PostBody("x", 180);
    Trans()->SetLanguage(language);
    EXPECT_TRUE(japanese.contains("&s=180&language=Japanese&country=Japan&")) << japanese.constData();
    EXPECT_TRUE(QDir(AQ()->dataFolder).entryList({QStringLiteral("vormel_get_tmp_*")}).isEmpty());
}

// A picture that cannot be written posts nothing and says so.
TEST_F(WebDialogs, PostVormelWithoutItsPictureSendsNothing)
{
    DialogPostVormel dialog(nullptr);
    EXPECT_FALSE(dialog.doPost(180)) << "no canvas";
    NewCanvas(30, 20);
    const QString data = AQ()->dataFolder;
    AQ()->dataFolder = data + QStringLiteral("missing/folder/");
    modal.clearSeen();
    modal.pressButton(QMessageBox::Ok);
    EXPECT_FALSE(dialog.doPost(180));
    AQ()->dataFolder = data;
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].text, QStringLiteral("Failed to allocate memory for share."));
    QTest::qWait(100);
    EXPECT_TRUE(Targets(product, "/p/").isEmpty());
}

// The brush store: the page's bridge starts the download it names; the same call from another site's page
// does nothing; the search text goes encoded and Clear loads the page without it.
TEST_F(WebDialogs, BrushStoreBridgeAndSearch)
{
    CLoopbackHttps other(NTestCertificate(QStringLiteral("trusted")));
    const QByteArray page =
        StorePage("if (location.search.indexOf('search=') < 0) ch.objects.dialogStore.brush_dl(7);");
    product.handler = [&](const TRawRequest& r) {
        return r.target.startsWith("/kv_material/") ? Html(page) : TRawResponse();
    };
    other.handler = [&](const TRawRequest&) { return Html(page); };
    DialogBrushStore store(nullptr);
    NTrustForPage(store.view->page(), NTestCertificate(QStringLiteral("trusted")).certificate);
    store.show();
    ASSERT_TRUE(NWaitUntil([&] { return !Targets(product, "/kv_request?").isEmpty(); }));
    const QStringList pairs = Pairs(Targets(product, "/kv_material/?").value(0));
    ASSERT_FALSE(pairs.isEmpty());
    EXPECT_EQ(pairs.first(), QStringLiteral("mode=brush"));
    EXPECT_TRUE(pairs.last().startsWith(QStringLiteral("uuid=")));
    EXPECT_TRUE(Pairs(Targets(product, "/kv_request?")[0]).contains(QStringLiteral("id=7")));
    EXPECT_EQ(log.count(QStringLiteral("brush_dl: 7")), 1);
    ASSERT_TRUE(Settle());

    EXPECT_FALSE(store.search->buttonSearch->isEnabled());
    QTest::keyClicks(store.search->edit, QStringLiteral("a&id=9"));
    EXPECT_TRUE(store.search->buttonSearch->isEnabled());
    QTest::mouseClick(store.search->buttonSearch, Qt::LeftButton);
    ASSERT_TRUE(NWaitUntil([&] { return Targets(product, "/kv_material/?").size() == 2; }));
    const QByteArray searched = Targets(product, "/kv_material/?")[1];
    EXPECT_TRUE(searched.endsWith("&search=a%26id%3D9")) << searched.constData();
    EXPECT_TRUE(Pairs(searched)[Pairs(searched).size() - 2].startsWith(QStringLiteral("uuid=")));
    QTest::mouseClick(store.search->buttonClear, Qt::LeftButton);
    ASSERT_TRUE(NWaitUntil([&] { return Targets(product, "/kv_material/?").size() == 3; }));
    EXPECT_FALSE(Targets(product, "/kv_material/?")[2].contains("search="));
    EXPECT_TRUE(store.search->edit->text().isEmpty());
    EXPECT_FALSE(store.search->buttonSearch->isEnabled());
    ASSERT_TRUE(NWaitUntil([&] { return log.count(QStringLiteral("brush_dl: 7")) == 2; }));
    ASSERT_TRUE(Settle());

    // A new window asked for by the page goes to the browser; a browser that refuses is logged.
    store.view->page()->runJavaScript(QStringLiteral("window.open('https://127.0.0.1:1/new');"));
    ASSERT_TRUE(NWaitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.last(), QUrl(QStringLiteral("https://127.0.0.1:1/new")));
    EXPECT_EQ(log.count(QStringLiteral("onBroswer: https://127.0.0.1:1/new")), 1);
    EXPECT_EQ(log.count(QStringLiteral("openUrl failed")), 0);
    VormelNet::gOpenUrl = [](const QUrl&) { return false; };
    store.onBroswer(QUrl(QStringLiteral("https://127.0.0.1:1/refused")));
    EXPECT_EQ(log.count(QStringLiteral("openUrl failed")), 1);

    const int downloads = Targets(product, "/kv_request?").size();
    store.view->load(other.url(QStringLiteral("/kv_material/?mode=brush")));
    ASSERT_TRUE(NWaitUntil([&] { return log.count(QStringLiteral("brush_dl ignored")) == 1; }));
    QTest::qWait(100);
    EXPECT_EQ(Targets(product, "/kv_request?").size(), downloads);
    EXPECT_EQ(log.count(QStringLiteral("brush_dl: 7")), 2);
}

// The filter store's page starts "mode=filter" and its bridge asks for the package.
TEST_F(WebDialogs, FilterStoreBridge)
{
    const QByteArray page = StorePage("ch.objects.dialogStore.filter_dl(12);");
    product.handler = [&](const TRawRequest& r) {
        return r.target.startsWith("/kv_material/") ? Html(page) : TRawResponse();
    };
    DialogKFLStore store(nullptr);
    NTrustForPage(store.view->page(), NTestCertificate(QStringLiteral("trusted")).certificate);
    store.show();
    ASSERT_TRUE(NWaitUntil([&] { return !Targets(product, "/kv_request?").isEmpty(); }));
    EXPECT_EQ(Pairs(Targets(product, "/kv_material/?")[0]).first(), QStringLiteral("mode=filter"));
    EXPECT_TRUE(Pairs(Targets(product, "/kv_request?")[0]).contains(QStringLiteral("kind=filter")));
    EXPECT_TRUE(Pairs(Targets(product, "/kv_request?")[0]).contains(QStringLiteral("id=12")));
    ASSERT_TRUE(Settle());
}

// The template page starts "mode=template"; its bridge has the main window download the template, but
// only while the view shows a page of the product server; clicked links and new windows go to the browser.
TEST_F(WebDialogs, TemplateStoreBridgeAndLinks)
{
    CLoopbackHttps other(NTestCertificate(QStringLiteral("trusted")));
    const QByteArray page = StorePage("ch.objects.dialogStore.template_dl(7);");
    product.handler = [&](const TRawRequest& r) {
        if (r.target.startsWith("/kv_material/")) return Html(page);
        if (r.target.startsWith("/links"))
            return Html("<html><body><a id='l' href='/elsewhere'>x</a></body></html>");
        return TRawResponse();
    };
    other.handler = [&](const TRawRequest&) { return Html(page); };
    DialogNewTemplate store(w.get());
    EXPECT_EQ(store.windowTitle(), QStringLiteral("New Template"));
    NTrustForPage(store.view->page(), NTestCertificate(QStringLiteral("trusted")).certificate);
    store.show();
    ASSERT_TRUE(NWaitUntil([&] { return !Targets(product, "/kv_request?").isEmpty(); }));
    const QStringList pairs = Pairs(Targets(product, "/kv_material/?").value(0));
    ASSERT_GE(pairs.size(), 3);
    EXPECT_EQ(pairs[0], QStringLiteral("mode=template"));
    EXPECT_TRUE(pairs[1].startsWith(QStringLiteral("lang=")));
    EXPECT_TRUE(pairs.last().startsWith(QStringLiteral("uuid=")));
    const QStringList request = Pairs(Targets(product, "/kv_request?")[0]);
    EXPECT_TRUE(request.contains(QStringLiteral("kind=template"))) << request.join('&').toStdString();
    EXPECT_TRUE(request.contains(QStringLiteral("id=7")));
    ASSERT_TRUE(Settle());

    // The same page from another host asks in vain.
    const int downloads = Targets(product, "/kv_request?").size();
    store.view->load(other.url(QStringLiteral("/kv_material/?mode=template")));
    ASSERT_TRUE(NWaitUntil([&] { return log.count(QStringLiteral("template_dl ignored")) == 1; }));
    QTest::qWait(100);
    EXPECT_EQ(Targets(product, "/kv_request?").size(), downloads);

    // A clicked link leaves the page where it is; a new window is no window.
    store.view->load(product.url(QStringLiteral("/links")));
    ASSERT_TRUE(NWaitUntil([&] { return store.view->page()->url().path() == QStringLiteral("/links"); }));
    QTest::qWait(200);
    store.view->page()->runJavaScript(QStringLiteral("document.getElementById('l').click();"));
    ASSERT_TRUE(NWaitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.last().path(), QStringLiteral("/elsewhere"));
    EXPECT_EQ(store.view->page()->url().path(), QStringLiteral("/links"));
    store.view->page()->runJavaScript(QStringLiteral("window.open('https://127.0.0.1:1/new');"));
    ASSERT_TRUE(NWaitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.last(), QUrl(QStringLiteral("https://127.0.0.1:1/new")));
}

// The start-up address: "a2/&" and no "?", a fresh random id each time with a digest the server can
// recompute, the same installation id; a link click goes to the browser, a script redirect stays.
TEST_F(WebDialogs, StartPageRequestAndLinks)
{
    for (int i = 0; i < 2; ++i) {
        const QString url = DialogAd::StartUrl();
        EXPECT_TRUE(url.startsWith(VormelNet::PrimaryWebViewURL() + QStringLiteral("a2/&language=")));
        EXPECT_FALSE(url.contains(QLatin1Char('?')));
    }
    // The first page moves itself on by script as it loads; the second holds a link.
    int pages = 0;
    product.handler = [&](const TRawRequest& r) {
        if (r.target.startsWith("/a2/&") && pages++ == 0)
            return Html("<html><body><script>location.href = '/moved';</script></body></html>");
        if (r.target.startsWith("/a2/&"))
            return Html("<html><body><a id='l' href='https://127.0.0.1:1/elsewhere'>x</a></body></html>");
        return Html("<html><body>moved</body></html>");
    };
    QStringList randoms, uuids;
    for (int i = 0; i < 2; ++i) {
        DialogAd ad(nullptr);
        NTrustForPage(ad.view->page(), NTestCertificate(QStringLiteral("trusted")).certificate);
        ad.show();
        ASSERT_TRUE(NWaitUntil([&] { return Targets(product, "/a2/&").size() == i + 1; }));
        const QByteArray target = Targets(product, "/a2/&")[i];
        QMap<QString, QString> values;
        for (const QByteArray& p : target.mid(5).split('&')) {
            const QString pair = QUrl::fromPercentEncoding(p);
            values[pair.section(QLatin1Char('='), 0, 0)] = pair.section(QLatin1Char('='), 1);
        }
        EXPECT_EQ(values.value(QStringLiteral("language")), QStringLiteral("English"));
        const QString random = values.value(QStringLiteral("random"));
        EXPECT_FALSE(QUuid::fromString(random).isNull());
        EXPECT_EQ(random.size(), 38);
        const QByteArray digest = QCryptographicHash::hash(random.toLatin1() + VormelNet::gNet.signingSecret,
                                                           QCryptographicHash::Md5)
                                      .toHex();
        EXPECT_EQ(values.value(QStringLiteral("h")), QString::fromLatin1(digest));
        randoms << random;
        uuids << values.value(QStringLiteral("uuid"));
        if (i == 0) {
            ASSERT_TRUE(NWaitUntil([&] { return !Targets(product, "/moved").isEmpty(); }));
            EXPECT_TRUE(
                NWaitUntil([&] { return ad.view->page()->url().path() == QStringLiteral("/moved"); }));
            EXPECT_TRUE(opened.isEmpty()) << "a script redirect stays in the view";
        }
        if (i == 1) {
            ASSERT_TRUE(
                NWaitUntil([&] { return ad.view->page()->url().path().startsWith(QStringLiteral("/a2/")); }));
            QTest::qWait(200);
            ad.view->page()->runJavaScript(QStringLiteral("document.getElementById('l').click();"));
            ASSERT_TRUE(NWaitUntil([&] { return !opened.isEmpty(); }));
            EXPECT_EQ(opened.last(), QUrl(QStringLiteral("https://127.0.0.1:1/elsewhere")));
            EXPECT_TRUE(ad.view->page()->url().path().startsWith(QStringLiteral("/a2/"))) << "the page stays";

            // The credit opens the primary server even while the secondary one is chosen.
            VormelNet::gWebViewDomain = VormelNet::gNet.secondaryHost;
            QTest::mouseClick(ad.credit, Qt::LeftButton);
            ASSERT_EQ(opened.size(), 2);
            EXPECT_EQ(opened.last(), QUrl(VormelNet::PrimaryWebViewURL()));
        }
    }
    EXPECT_NE(randoms[0], randoms[1]);
    EXPECT_EQ(uuids[0], uuids[1]);
}

// The staff page comes from the server in use.
TEST_F(WebDialogs, StaffPage)
{
    DialogStaff staff(nullptr);
    NTrustForPage(staff.view->page(), NTestCertificate(QStringLiteral("trusted")).certificate);
    staff.show();
    ASSERT_TRUE(NWaitUntil([&] { return !Targets(product, "/kv_page?").isEmpty(); }));
    EXPECT_EQ(Targets(product, "/kv_page?")[0], "/kv_page?kind=staff_pc");
}

} // namespace

namespace {

// The program opens each web dialog from its own command: the Help and Filter menus, the brush list's store
// entry and the canvas's share menu. Where the web engine cannot run, each still opens and says so in place
// of its page.
TEST_F(WebDialogs, CommandsOpenTheirDialogs)
{
    NewCanvas(20, 10);
    const QStringList expected = {QStringLiteral("DialogStaff"), QStringLiteral("DialogNewTemplate"),
                                  QStringLiteral("DialogKFLStore"), QStringLiteral("DialogBrushStore"),
                                  QStringLiteral("DialogPostVormelParam")};
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked" : "available");
        if (blocked) NSetWebEngineBlockerForTest(QStringLiteral("no pages here"));
        modal.clearSeen();
        QStringList notices;
        for (int i = 0; i < 4; ++i)
            modal.answer([&](QWidget* dialog) {
                if (auto* notice = dialog->findChild<QLabel*>(QStringLiteral("webEngineNotice")))
                    notices << notice->text();
                EXPECT_EQ(dialog->findChild<QWebEngineView*>() == nullptr, blocked);
                static_cast<QDialog*>(dialog)->reject();
            });
        modal.reject();
        w->form()->action_HelpStaff->trigger();
        w->form()->action_FileNewTemplate->trigger();
        w->form()->action_FilterKFLStore->trigger();
        NBrushDock()->List()->AddBrushStore();
        w->AC()->onActVormelGetShare();
        QStringList classes;
        for (const TModalSeen& s : modal.seen())
            classes << s.className;
        EXPECT_EQ(classes, expected);
        EXPECT_EQ(modal.seen()[0].title, QStringLiteral("Kestvormel Development Staff"));
        EXPECT_EQ(modal.seen()[1].title, QStringLiteral("New Template"));
        EXPECT_EQ(modal.seen()[3].title, QStringLiteral("Brush Store"));
        EXPECT_EQ(notices, blocked ? QStringList(4, QStringLiteral("no pages here")) : QStringList());
    }
    NSetWebEngineBlockerForTest(std::nullopt);
}

// Offline, each web dialog opened from its command shows its own sentence, in the interface's language, in
// place of the page the engine could not load; the brush store's next search loads the page again.
TEST_F(WebDialogs, UnreachablePagesSaySoInTheInterfacesLanguage)
{
    NewCanvas(20, 10);
    // A closed port of the loopback address: the engine's connection is refused as on a machine offline
    // (port 1 would not do: the engine refuses it as an unsafe port before it tries).
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    VormelNet::gNet.primaryHost = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    VormelNet::gWebViewDomain = VormelNet::gNet.primaryHost;
    product.handler = [](const TRawRequest&) { return Html("<html><body>store</body></html>"); };
    const QString english =
        QStringLiteral("The page could not be loaded. Check the network connection and try again.");
    const QString german = QStringLiteral("Die Seite konnte nicht geladen werden. Prüfen Sie die "
                                          "Netzwerkverbindung und versuchen Sie es erneut.");
    for (const auto& [lang, sentence] : {std::pair{0, english}, std::pair{7, german}}) {
        const strings_test::LanguageScope scope(lang);
        QStringList said, classes;
        const auto look = [&](QWidget* dialog) {
            classes << QString::fromLatin1(dialog->metaObject()->className());
            auto* notice = dialog->findChild<QLabel*>(QStringLiteral("webPageNotice"));
            auto* view = dialog->findChild<QWebEngineView*>();
            if (!notice || !view) {
                ADD_FAILURE() << "no page and no notice";
                static_cast<QDialog*>(dialog)->reject();
                return;
            }
            if (NWaitUntil([&] { return notice->isVisible(); })) said << notice->text();
            EXPECT_FALSE(view->isVisible()) << "the engine's own error page stays out of sight";
            if (auto* store = qobject_cast<DialogBrushStore*>(dialog)) {
                VormelNet::gWebViewDomain = product.host();
                NTrustForPage(store->view->page(), NTestCertificate(QStringLiteral("trusted")).certificate);
                QTest::keyClicks(store->search->edit, QStringLiteral("ink"));
                QTest::mouseClick(store->search->buttonSearch, Qt::LeftButton);
                EXPECT_TRUE(NWaitUntil([&] {
                    return view->isVisible() && view->page()->url().host() == QStringLiteral("127.0.0.1") &&
                           view->page()->url().port() == product.url(QString()).port();
                }));
                EXPECT_TRUE(NWaitUntil([&] { return !notice->isVisible(); }));
                VormelNet::gWebViewDomain = VormelNet::gNet.primaryHost;
            }
            static_cast<QDialog*>(dialog)->reject();
        };
        modal.clearSeen();
        for (int i = 0; i < 4; ++i)
            modal.answer(look);
        modal.accept();
        modal.answer(look);
        w->form()->action_HelpStaff->trigger();
        w->form()->action_FileNewTemplate->trigger();
        w->form()->action_FilterKFLStore->trigger();
        NBrushDock()->List()->AddBrushStore();
        w->AC()->onActVormelGetShare();
        EXPECT_EQ(classes, QStringList({QStringLiteral("DialogStaff"), QStringLiteral("DialogNewTemplate"),
                                        QStringLiteral("DialogKFLStore"), QStringLiteral("DialogBrushStore"),
                                        QStringLiteral("DialogPostVormel")}));
        EXPECT_EQ(said, QStringList(5, sentence));
    }
}

// The delayed start shows the start-up page only once its page has loaded, and before it opens the files
// asked for meanwhile; a page that does not load shows nothing and keeps nothing waiting.
TEST_F(WebDialogs, StartPageShowsOnlyALoadedPage)
{
    ASSERT_TRUE(NWaitUntil([&] { return w->startupDone(); }));
    product.handler = [](const TRawRequest&) { return Html("<html><body>news</body></html>"); };
    bool done = false;
    QString loadedUrl;
    modal.answer([&](QWidget* dialog) {
        auto* ad = qobject_cast<DialogAd*>(dialog);
        ASSERT_NE(ad, nullptr);
        loadedUrl = ad->view->page()->url().path();
        EXPECT_FALSE(done) << "the start waits for the dialog";
        ad->reject();
    });
    NRunStartPage(
        w.get(), [&] { done = true; }, 10000,
        [](DialogAd* ad) {
            NTrustForPage(ad->view->page(), NTestCertificate(QStringLiteral("trusted")).certificate);
            EXPECT_FALSE(ad->isVisible()) << "nothing shows while the page loads";
        });
    ASSERT_TRUE(NWaitUntil([&] { return done; }));
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].className, QStringLiteral("DialogAd"));
    EXPECT_TRUE(loadedUrl.startsWith(QStringLiteral("/a2/"))) << loadedUrl.toStdString();

    // The program's own start against a server that refuses: no dialog, the start completes.
    VormelNet::gNet.primaryHost = QStringLiteral("127.0.0.1:1");
    modal.clearSeen();
    const QByteArray saved = qgetenv("KV_NO_START_PAGE");
    qunsetenv("KV_NO_START_PAGE");
    MainWindow second;
    second.show();
    const bool started = NWaitUntil([&] { return second.startupDone(); });
    qputenv("KV_NO_START_PAGE", saved);
    ASSERT_TRUE(started);
    EXPECT_TRUE(modal.seen().empty());
    EXPECT_EQ(log.count(QStringLiteral("Start page not shown: ")), 1) << log.lines.join('\n').toStdString();
}

// Where the web engine cannot run, the start makes no page, says why once in the status bar and goes on.
TEST_F(WebDialogs, WithoutTheWebEngineTheStartSaysSoOnce)
{
    ASSERT_TRUE(NWaitUntil([&] { return w->startupDone(); }));
    NSetWebEngineBlockerForTest(QStringLiteral("Web pages are off: test"));
    const QByteArray saved = qgetenv("KV_NO_START_PAGE");
    qunsetenv("KV_NO_START_PAGE");
    modal.clearSeen();
    MainWindow second;
    second.show();
    const bool started = NWaitUntil([&] { return second.startupDone(); });
    qputenv("KV_NO_START_PAGE", saved);
    NSetWebEngineBlockerForTest(std::nullopt);
    ASSERT_TRUE(started);
    EXPECT_TRUE(modal.seen().empty());
    const QList<QLabel*> notices =
        second.statusBar()->findChildren<QLabel*>(QStringLiteral("webEngineNotice"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0]->text(), QStringLiteral("Web pages are off: test"));
    EXPECT_TRUE(notices[0]->isVisible());
    EXPECT_EQ(log.count(QStringLiteral("Web pages are off: test")), 1);
}

TEST(WebEngineBlocker, OnlyWhereTheSandboxCannotStart)
{
    const struct
    {
        bool root, off, namespaces, blocked;
    } cases[] = {
        {false, false, true, false}, {true, false, true, true},   {false, false, false, true},
        {true, true, false, false},  {false, true, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!NWebEngineBlockerFor(c.root, c.off, c.namespaces).isEmpty(), c.blocked)
            << c.root << c.off << c.namespaces;
    EXPECT_NE(NWebEngineBlockerFor(true, false, true), NWebEngineBlockerFor(false, false, false));
    // The notice speaks the interface's language, as every other text of the window does.
    const vesk::NLanguage language = Trans()->Language();
    Trans()->SetLanguage(vesk::NLanguage(7));
    const QString root = NWebEngineBlockerFor(true, false, true);
    const QString namespaces = NWebEngineBlockerFor(false, false, false);
    Trans()->SetLanguage(language);
    EXPECT_EQ(root, QStringLiteral(
                        "Webseiten sind aus: Die Web-Engine kann ihre Sandbox nicht als root ausführen."));
    EXPECT_TRUE(namespaces.startsWith(QStringLiteral("Webseiten sind aus: Dieses System")))
        << namespaces.toStdString();
}

// The sketch settings: a workspace picture disables transparency and the limit; a limit that is not a
// number is no limit and leaves the stored sizes alone.
TEST_F(WebDialogs, SketchSettingsDialog)
{
    // Sizes an earlier post of the run stored would mask what this dialog stores.
    w->settings()->remove(QStringLiteral("pixivSketchDialog"));
    DialogPostPixivParam::gType = 0;
    DialogPostPixivParam::gFit = true;
    DialogPostPixivParam d(nullptr);
    EXPECT_TRUE(d.checkTrans->isEnabled());
    EXPECT_TRUE(d.editWidth->isEnabled());
    EXPECT_EQ(d.editWidth->text(), QStringLiteral("800"));
    d.comboType->setCurrentIndex(1);
    EXPECT_EQ(DialogPostPixivParam::gType, 1);
    EXPECT_FALSE(d.checkTrans->isEnabled());
    EXPECT_FALSE(d.checkLimit->isEnabled());
    EXPECT_FALSE(d.editWidth->isEnabled());
    d.comboType->setCurrentIndex(0);
    QTest::mouseClick(d.checkLimit, Qt::LeftButton);
    EXPECT_FALSE(DialogPostPixivParam::gFit);
    EXPECT_FALSE(d.editHeight->isEnabled());
    d.checkLimit->setChecked(true);

    int width = 0, height = 0;
    d.editWidth->setText(QStringLiteral("640"));
    d.editHeight->setText(QStringLiteral("tall"));
    EXPECT_FALSE(d.getResize(width, height));
    EXPECT_FALSE(w->settings()->contains(QStringLiteral("pixivSketchDialog/width")));
    d.editHeight->setText(QStringLiteral("480"));
    ASSERT_TRUE(d.getResize(width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(w->settings()->value(QStringLiteral("pixivSketchDialog/height")).toInt(), 480);
    DialogPostPixivParam again(nullptr);
    EXPECT_EQ(again.editWidth->text(), QStringLiteral("640"));
    DialogPostPixivParam::gType = 0;
    DialogPostPixivParam::gFit = false;
}

} // namespace
