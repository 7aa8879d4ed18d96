#include "app/online/dialog_ad.h"

#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/glue/qt_image.h"
#include "app/online/vormel_net.h"
#include "app/online/web_view.h"
#include "app/strings/kv_texts.h"
#include "app/strings/translation.h"
#include "engine/base/dovid.h"

DialogAd::DialogAd(QWidget* parent) : QDialog(parent)
{
    initKV();
    vesk::RemoveQuestion(this);
}

DialogAd::~DialogAd()
{
    delete view;
}

void DialogAd::setPostData(QByteArray& data)
{
    const QByteArray random = QUuid::createUuid().toString(QUuid::WithBraces).toLatin1();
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
    view = new QWebEngineView(this);
    NConnectPageLinks(view->page(), true);
    view->load(QUrl(StartUrl(), QUrl::TolerantMode));
    box->addWidget(view);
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
    view = new QWebEngineView(this);
    NConnectPageLinks(view->page(), true);
    view->load(QUrl(VormelNet::WebViewURL() + QStringLiteral("kv_page?kind=staff_pc")));
    box->addWidget(view);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

QString DialogStaff::Str(int n)
{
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
