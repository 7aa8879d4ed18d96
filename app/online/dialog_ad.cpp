/*
 * Loads the start-up page in a hidden dialog and shows it modally once it is ready, then calls the
 * caller's follow-up; a second dialog shows the staff page. A run ends in one of two ways, show
 * after a successful load or fail after an error or timeout, and the first to arrive shuts out the
 * other. Both lead to finish, which deletes the dialog, schedules the run's own deletion and calls
 * the follow-up.
 */
#include "app/online/dialog_ad.h"

#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/glue/qt_image.h"
#include "app/online/vormel_net.h"
#include "app/online/web_view.h"
#include "app/strings/kv_texts.h"
#include "app/strings/translation.h"
#include "app/widgets/debug_sinks.h"
#include "engine/base/dovid.h"

namespace {

// Owns the hidden dialog while its page loads; gone, with the dialog, once the run is over.
class CStartPageRun : public QObject
{
public:
    CStartPageRun(QObject* owner, std::function<void()> then, int waitMs,
                  const std::function<void(DialogAd*)>& prepare)
        : QObject(owner), m_then(std::move(then))
    {
        // The owner may be any QObject; only a widget supplies a parent window, otherwise the
        // dialog has none.
        m_ad = new DialogAd(qobject_cast<QWidget*>(owner) ? static_cast<QWidget*>(owner)->window() : nullptr);
        if (prepare) prepare(m_ad);
        // Uses the view without a test, which relies on NRunStartPage having asked
        // NWebEngineAvailable first.
        QObject::connect(m_ad->view->page(), &QWebEnginePage::loadingChanged, this,
                         [this](const QWebEngineLoadingInfo& info) {
                             if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
                                 // Out of the engine's signal before the modal run.
                                 QTimer::singleShot(0, this, [this] { show(); });
                             else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                                 fail(info.errorString());
                             // A load stopped for a newer one (a redirect) waits for that one.
                         });
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this,
                         [this] { fail(QStringLiteral("no answer within %1 ms").arg(m_timer.interval())); });
        m_timer.start(waitMs);
    }
    // Matters when the owner goes before finish has run; afterwards m_ad is null and the delete
    // does nothing.
    ~CStartPageRun() override { delete m_ad; }

private:
    void show()
    {
        // show is queued, so the timeout can get in before it, and another successful load can be
        // reported while the dialog is open. Either way the later call stops here.
        if (m_over) return;
        m_over = true;
        m_timer.stop();
        // exec runs a nested event loop in which the owner, and this run with it, can be
        // destroyed. The guarded pointer is a local, so it can be tested afterwards without
        // touching a member.
        QPointer<CStartPageRun> self(this);
        m_ad->exec();
        if (self) finish();
    }
    void fail(const QString& why)
    {
        if (m_over) return;
        m_over = true;
        const QString text = QStringLiteral("Start page not shown: ") + why;
        NAddDebug(text);
        qInfo("%s", qPrintable(text));
        // Not inside the page's own signal: finishing deletes the page.
        QTimer::singleShot(0, this, [this] { finish(); });
    }
    void finish()
    {
        delete m_ad;
        m_ad = nullptr;
        // Moved into a local because the follow-up may destroy the owner and thereby this object,
        // which would take m_then away in the middle of the call.
        std::function<void()> then = std::move(m_then);
        deleteLater();
        if (then) then();
    }

    DialogAd* m_ad = nullptr;
    QTimer m_timer;
    std::function<void()> m_then;
    bool m_over = false;
};

} // namespace

void NRunStartPage(QObject* owner, std::function<void()> then, int waitMs,
                   std::function<void(DialogAd*)> prepare)
{
    // Here the follow-up runs before the function returns; in the other case it comes later, from
    // the event loop.
    if (!NWebEngineAvailable()) {
        if (then) then();
        return;
    }
    // No pointer is kept: the run belongs to owner and otherwise deletes itself in finish.
    new CStartPageRun(owner, std::move(then), waitMs, prepare);
}

DialogAd::DialogAd(QWidget* parent) : QDialog(parent)
{
    initKV();
    vesk::RemoveQuestion(this);
}

DialogAd::~DialogAd()
{
    // Runs ahead of the base class destructor; Qt takes the view off the child list, so it is not
    // deleted twice.
    delete view;
}

// The first pair is written without a leading "&", so data should come in empty or already end in
// a separator.
void DialogAd::setPostData(QByteArray& data)
{
    const QByteArray random = QUuid::createUuid().toString(QUuid::WithBraces).toLatin1();
    // The hash covers the random id, braces included, followed directly by the constant, and
    // becomes 32 hex characters. The same id goes out as the random field, so the two must stay in
    // step.
    const QByteArray digest =
        QCryptographicHash::hash(random + VormelNet::gNet.signingSecret, QCryptographicHash::Md5).toHex();
    data += "language=" + QLocale::languageToString(Trans()->Locale().language()).toLatin1();
    data += "&" + VormelNet::CountryPair().toUtf8();
    data += "&" + VormelNet::RevisionPair().toUtf8();
    data += "&" + VormelNet::VersionPair().toUtf8();
    data += "&" + VormelNet::OsPair().toUtf8();
    data += "&" + VormelNet::OsVerPair().toUtf8();
    data += "&uuid=" + VormelNet::InstallationId().toUtf8();
    data += "&random=" + random;
    data += "&h=" + digest;
}

// The result ends like "a2/&language=English&...", the "&" coming from here and not from
// setPostData.
QString DialogAd::StartUrl()
{
    QByteArray params;
    setPostData(params);
    return VormelNet::PrimaryWebViewURL() + QStringLiteral("a2/&") + QString::fromUtf8(params);
}

void DialogAd::initKV()
{
    setWindowTitle(QStringLiteral("Kestvormel"));
    setContentsMargins(0, 0, 0, 0);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    view = NNewWebView(this, box);
    // Without a web view the dialog still gets its bottom row, so it can be closed with OK.
    if (view) {
        NConnectPageLinks(view->page(), true);
        // Tolerant parsing, since the parameters hold raw characters such as the braces around the
        // random id.
        view->load(QUrl(StartUrl(), QUrl::TolerantMode));
    }
    auto* row = new QHBoxLayout;
    credit = new QLabel(QStringLiteral("Ads by ") + VormelNet::PrimaryWebViewURL(), this);
    credit->setMargin(3);
    credit->setCursor(Qt::PointingHandCursor);
    row->addWidget(credit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    row->addWidget(buttons);
    box->addLayout(row);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // QLabel has no clicked signal, so the press is picked up in eventFilter, which then passes it
    // on to the base class.
    credit->installEventFilter(this);
}

bool DialogAd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == credit && event->type() == QEvent::MouseButtonPress)
        NOpenInBrowser(QUrl(VormelNet::PrimaryWebViewURL()));
    return QDialog::eventFilter(watched, event);
}

QSize DialogAd::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(800), vesk::CDovid::MagInt(600));
}

void DialogAd::onLink(const QUrl& url)
{
    NOpenInBrowser(url);
}

DialogStaff::DialogStaff(QWidget* parent) : QDialog(parent)
{
    initWeb();
    vesk::RemoveQuestion(this);
}

DialogStaff::~DialogStaff()
{
    delete view;
}

void DialogStaff::initWeb()
{
    setWindowTitle(QStringLiteral("Kestvormel Development Staff"));
    setContentsMargins(0, 0, 0, 0);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    view = NNewWebView(this, box);
    if (view) {
        NConnectPageLinks(view->page(), true);
        view->load(QUrl(VormelNet::WebViewURL() + QStringLiteral("kv_page?kind=staff_pc")));
    }
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

QString DialogStaff::Str(int n)
{
    // n counts from 2800 in the text table: Str(5) fetches text 2805.
    return Trans_StrKV(n + 2800);
}

QSize DialogStaff::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(500), vesk::CDovid::MagInt(500));
}

void DialogStaff::onLink(const QUrl& url)
{
    NOpenInBrowser(url);
}
