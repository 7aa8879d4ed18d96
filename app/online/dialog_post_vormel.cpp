/*
 * Uploads the active canvas as a PNG to the product server and shows the answering page in a
 * dialog. NShareVormelGet first asks for duration and transparency, copies both into the posting
 * dialog and then runs it. The first show event starts the post, which renders to a temporary
 * file, reads it back and sends it as a form request through the web view; onPostDone ends the
 * waiting state.
 */
#include "app/online/dialog_post_vormel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_qt.h"
#include "app/online/vormel_net.h"
#include "app/online/web_view.h"
#include "app/strings/kv_texts.h"
#include "app/strings/translation.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"

namespace {

struct TDuration
{
    int textId;
    int seconds;
};
// The order is that of the combo box entries, because getSec uses the current index to look up the
// seconds. They come to 3 minutes, 3 hours, 3 days and 33 days.
constexpr TDuration kDurations[] = {{12, 180}, {13, 10800}, {14, 259200}, {15, 2851200}};

} // namespace

DialogPostVormelParam::DialogPostVormelParam(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Trans_StrKV(10));
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Trans_StrKV(11), this), 1);
    comboDuration = new QComboBox(this);
    for (const TDuration& d : kDurations)
        comboDuration->addItem(Trans_StrKV(d.textId));
    comboDuration->setCurrentIndex(0);
    row->addWidget(comboDuration, 2);
    box->addLayout(row);
    checkTrans = new QCheckBox(Trans_StrKV(17), this);
    box->addWidget(checkTrans);
    NOkCancel(this, box);
    vesk::RemoveQuestion(this);
}

int DialogPostVormelParam::getSec() const
{
    const int i = comboDuration->currentIndex();
    // The index is -1 when nothing is selected; the fallback of 180 equals the first entry. Index
    // 2 gives 259200.
    return i >= 0 && i < int(std::size(kDurations)) ? kDurations[i].seconds : 180;
}

bool DialogPostVormelParam::transBG() const
{
    return checkTrans->isChecked();
}

QSize DialogPostVormelParam::sizeHint() const
{
    return QSize(1, 1);
}

DialogPostVormel::DialogPostVormel(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Trans_StrKV(20));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    vesk::RemoveQuestion(this);
    view = NNewWebView(this, box);
    // The dialog stays usable without a view; doPost then returns false before rendering anything.
    if (!view) return;
    NConnectPageLinks(view->page(), false);
    // Connected here because the load starts only in showEvent, so its end cannot be missed. The
    // wait cursor set below lasts until onPostDone.
    connect(view, &QWebEngineView::loadFinished, this, &DialogPostVormel::onPostDone);
    setCursor(Qt::WaitCursor);
}

DialogPostVormel::~DialogPostVormel()
{
    delete view;
}

// Asked twice: before the posting dialog is opened and again in doPost, right before the work
// starts.
bool DialogPostVormel::checkMem()
{
    CMainServices* m = MainServices();
    return m && m->AC();
}

QByteArray DialogPostVormel::PostBody(const QByteArray& png, int seconds)
{
    const QLocale locale = Trans()->Locale();
    QByteArray body = "base64=" + png.toBase64();
    body += "&s=" + QByteArray::number(seconds);
    body += "&language=" + QLocale::languageToString(locale.language()).toLatin1();
    body += "&country=" + QLocale::territoryToString(locale.territory()).toLatin1();
    body += "&uuid=" + VormelNet::InstallationId().toLatin1();
    body += "&service=VormelGET";
    body += "&app=Kestvormel";
    // The pair texts are appended whole, so only the "&" is added in front of them.
    body += "&" + VormelNet::ProductPair().toUtf8();
    body += "&" + VormelNet::DarkLightPair().toUtf8();
    return body;
}

bool DialogPostVormel::doPost(int seconds)
{
    if (!view || !checkMem()) return false;
    // The tick count in the name keeps posts made at different times from sharing a file.
    const QString path = vesk::AQ()->dataFolder + QStringLiteral("vormel_get_tmp_") +
                         QString::number(vesk::NTick()) + QStringLiteral(".png");
    if (!NRenderActiveCanvasPng(trans, path, this)) return false;
    QByteArray png;
    {
        vesk::CWaitCursorScope wait;
        png = VormelNet::getFileByteArray(path);
    }
    // The bytes are in memory by now, so the file is removed before the request goes out and does
    // not depend on how the load ends.
    QFile::remove(path);
    vesk::CWaitCursorScope wait;
    QWebEngineHttpRequest request(QUrl(VormelNet::PrimaryWebViewURL() + QStringLiteral("p/")),
                                  QWebEngineHttpRequest::Post);
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setPostData(PostBody(png, seconds));
    view->load(request);
    // True means that the request was handed to the view, not that the server took it; the load
    // finishes later.
    return true;
}

QSize DialogPostVormel::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(490), vesk::CDovid::MagInt(510));
}

// Runs whether or not the load succeeded, so the wait cursor does not stay after a failure.
void DialogPostVormel::onPostDone(bool)
{
    setWindowTitle(Trans_StrKV(21));
    setCursor(Qt::ArrowCursor);
}

void DialogPostVormel::onLink(const QUrl& url)
{
    NOpenInBrowser(url);
}

void DialogPostVormel::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The post goes once, when the dialog first shows.
    if (posted) return;
    // Set before doPost, so that another show event arriving during the rendering cannot start a
    // second post.
    posted = true;
    doPost(sec);
}

void NShareVormelGet()
{
    DialogPostVormelParam param(Main());
    if (param.exec() != QDialog::Accepted) return;
    DialogPostVormel dialog(Main());
    // Both values have to be in place before exec, since showing the dialog already starts the
    // post.
    dialog.sec = param.getSec();
    dialog.trans = param.transBG();
    if (DialogPostVormel::checkMem()) dialog.exec();
}
