/*
 * Shows the brush, filter and template stores, each as a dialog around a web view on a
 * "kv_material" page of the product server. A constructor builds the view, hangs a bridge object
 * on the page's web channel and loads the address from StoreUrl. When the page's script calls the
 * bridge, the bridge checks the view's current address and passes the id to its dialog, which
 * hands it to the main services for download. The brush store adds a search row that reaches its
 * dialog through g_dialogBrushStore. If no web view can be made, the dialog still opens, without a
 * page.
 */
#include "app/online/dialog_store.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/glue/qt_image.h"
#include "app/online/vormel_net.h"
#include "app/online/web_view.h"
#include "app/strings/kv_texts.h"
#include "app/strings/translation.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "vesk/core/wait_cursor.h"

// Set at the start of the DialogBrushStore constructor and cleared by the destructor of the same
// dialog, so the search row has to test it before each use.
DialogBrushStore* g_dialogBrushStore = nullptr;

namespace {

// Whether the view shows a page of the product server now (the page's own address, not what it links to).
bool OnProductPage(const QWebEngineView* view)
{
    // A null view counts as a foreign page, so a bridge without a view refuses the call.
    return view && VormelNet::IsProductUrl(view->page()->url());
}

// The dialog owns the channel. The name registered here is the one the page's script looks up, and
// the bridge's public slots are what it can call, so a slot added to a bridge class is open to the
// page too and needs the same address test.
void SetBridge(QDialog* dialog, QWebEngineView* view, QObject* bridge)
{
    auto* channel = new QWebChannel(dialog);
    channel->registerObject(QStringLiteral("dialogStore"), bridge);
    view->page()->setWebChannel(channel);
}

} // namespace

// The dialog is the Qt parent and frees the bridge. Its destructor deletes the view first, so the
// bridge is still there for as long as the page can call it.
WebClass::WebClass(DialogBrushStore* dialog, QWebEngineView* view)
    : QObject(dialog), dialog(dialog), view(view)
{
}

void WebClass::brush_dl(int id)
{
    // Tested at each call and not once at the start, since the view may have moved to another site
    // after the store page was loaded.
    if (!OnProductPage(view)) {
        NAddDebug(QStringLiteral("brush_dl ignored: not a store page"));
        return;
    }
    dialog->brush_dl(id);
}

WebClassKFL::WebClassKFL(DialogKFLStore* dialog, QWebEngineView* view)
    : QObject(dialog), dialog(dialog), view(view)
{
}

void WebClassKFL::filter_dl(int id)
{
    if (!OnProductPage(view)) {
        NAddDebug(QStringLiteral("filter_dl ignored: not a store page"));
        return;
    }
    dialog->filter_dl(id);
}

WebClass2::WebClass2(DialogNewTemplate* dialog, QWebEngineView* view)
    : QObject(dialog), dialog(dialog), view(view)
{
}

void WebClass2::template_dl(int id)
{
    if (!OnProductPage(view)) {
        NAddDebug(QStringLiteral("template_dl ignored: not a store page"));
        return;
    }
    dialog->template_dl(id);
}

// The row holds no link to its dialog: both buttons go through g_dialogBrushStore. The closing
// updateControl() makes the search button start disabled, as the field is still empty.
WidgetBrushStoreSearch::WidgetBrushStoreSearch(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    edit = new QLineEdit(this);
    buttonSearch = new QPushButton(DialogBrushStore::Str(10), this);
    buttonClear = new QPushButton(DialogBrushStore::Str(11), this);
    row->addWidget(edit);
    row->addWidget(buttonSearch);
    row->addWidget(buttonClear);
    row->addStretch();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(buttonSearch, &QPushButton::clicked, this, &WidgetBrushStoreSearch::onButtonSearch);
    connect(buttonClear, &QPushButton::clicked, this, &WidgetBrushStoreSearch::onButtonClear);
    // textEdited fires for the user's typing but not for changes made by code, which is why
    // onButtonClear has to call updateControl() itself.
    connect(edit, &QLineEdit::textEdited, this, &WidgetBrushStoreSearch::onEdit);
    updateControl();
}

void WidgetBrushStoreSearch::updateControl()
{
    buttonSearch->setEnabled(!edit->text().isEmpty());
}

QSize WidgetBrushStoreSearch::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(120), vesk::CDovid::MagInt(24));
}

void WidgetBrushStoreSearch::onButtonSearch(bool)
{
    if (g_dialogBrushStore) g_dialogBrushStore->loadStore();
}

void WidgetBrushStoreSearch::onButtonClear(bool)
{
    // The field must be emptied before loadStore(), which reads its text to build the address; in
    // the other order the old search would be loaded again.
    edit->clear();
    edit->setFocus();
    if (g_dialogBrushStore) g_dialogBrushStore->loadStore();
    updateControl();
}

void WidgetBrushStoreSearch::onEdit(const QString&)
{
    updateControl();
}

// The search row is made before the view because loadStore() reads the row's field for the first
// page as well.
DialogBrushStore::DialogBrushStore(QWidget* parent) : QDialog(parent)
{
    g_dialogBrushStore = this;
    setWindowTitle(Str(0));
    vesk::RemoveQuestion(this);
    setContentsMargins(0, 0, 0, 0);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    search = new WidgetBrushStoreSearch(this);
    box->addWidget(search, 1);
    view = NNewWebView(this, box, 999);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Without a view the dialog keeps its search row, and the buttons do nothing because
    // loadStore() returns at its own check.
    if (!view) return;
    web = new WebClass(this, view);
    SetBridge(this, view, web);
    loadStore();
    // A link that wants a new window is sent to the system browser. The request is not given a
    // page here, so no second window opens inside the program.
    connect(view->page(), &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { onBroswer(request.requestedUrl()); });
}

DialogBrushStore::~DialogBrushStore()
{
    // The view goes here and not with the other child widgets later, so that its page ends while
    // the bridge and the dialog's members still exist.
    delete view;
    // The search row of a later store must not reach a dialog that is gone.
    if (g_dialogBrushStore == this) g_dialogBrushStore = nullptr;
}

QString DialogBrushStore::Str(int n)
{
    // The store texts start at 2800 in the table: Str(10), the search button, is text 2810.
    return Trans_StrKV(n + 2800);
}

// Adds the pairs that all three stores send after their own "mode". The values are added as they
// are; an entry that could hold "&" or "=" must be encoded by whoever adds it, as StoreUrl does
// for the search.
void DialogBrushStore::AppendParams(QStringList& list)
{
    list << QStringLiteral("lang=") + Trans()->LocaleStr() << VormelNet::CountryPair() << VormelNet::OsPair()
         << VormelNet::OsVerPair() << VormelNet::RevisionPair() << VormelNet::VersionPair()
         << VormelNet::ProductPair() << VormelNet::DarkLightPair()
         << QStringLiteral("uuid=") + VormelNet::InstallationId();
}

// A search for "a&b=c" goes out as "search=a%26b%3Dc", still one pair.
QString DialogBrushStore::StoreUrl(const QString& search)
{
    QStringList list = {QStringLiteral("mode=brush")};
    AppendParams(list);
    // Encoded, so that a "&" or "=" typed into the search cannot add pairs of its own.
    if (!search.isEmpty())
        list << QStringLiteral("search=") + QString::fromLatin1(QUrl::toPercentEncoding(search));
    return VormelNet::WebViewURL() + QStringLiteral("kv_material/?") + VormelNet::UrlParam(list);
}

void DialogBrushStore::loadStore()
{
    if (!view) return;
    vesk::CWaitCursorScope wait;
    // Tolerant parsing lets QUrl encode a raw space, such as the one in a country's name, and
    // keeps the percent codes already made for the search.
    view->load(QUrl(StoreUrl(search->edit->text()), QUrl::TolerantMode));
}

// Called by the bridge after its address test. The dialog does not wait for the download and stays
// open; without main services the id is only logged.
void DialogBrushStore::brush_dl(int id)
{
    NAddDebug(QStringLiteral("brush_dl: ") + QString::number(id));
    if (CMainServices* m = MainServices()) m->onBrushDownload(id);
}

QSize DialogBrushStore::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(720), vesk::CDovid::MagInt(500));
}

// Receives the addresses of new-window requests; a failure to open one is logged and not shown to
// the user.
void DialogBrushStore::onBroswer(const QUrl& url)
{
    NAddDebug(QStringLiteral("onBroswer: ") + url.toString());
    if (!NOpenInBrowser(url)) NAddDebug(QStringLiteral("openUrl failed"));
}

DialogKFLStore::DialogKFLStore(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("KFL Store"));
    vesk::RemoveQuestion(this);
    setContentsMargins(0, 0, 0, 0);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    view = NNewWebView(this, box);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    if (!view) return;
    web = new WebClassKFL(this, view);
    SetBridge(this, view, web);
    connect(view->page(), &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { onBroswer(request.requestedUrl()); });
    // Loaded last, after the bridge and the new-window handler are in place, so the page finds
    // both from its start.
    view->load(QUrl(StoreUrl(), QUrl::TolerantMode));
}

DialogKFLStore::~DialogKFLStore()
{
    delete view;
}

QString DialogKFLStore::Str(int n)
{
    return Trans_StrKV(n + 2800);
}

// Same page and pairs as the brush store, told apart by "mode=filter"; there is no search pair.
QString DialogKFLStore::StoreUrl()
{
    QStringList list = {QStringLiteral("mode=filter")};
    DialogBrushStore::AppendParams(list);
    return VormelNet::WebViewURL() + QStringLiteral("kv_material/?") + VormelNet::UrlParam(list);
}

void DialogKFLStore::filter_dl(int id)
{
    // The id goes to the KFL download of the main services, not to the brush one; without services
    // the request is dropped.
    if (CMainServices* m = MainServices()) m->onKFLDownload(id);
}

QSize DialogKFLStore::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(720), vesk::CDovid::MagInt(720));
}

void DialogKFLStore::onBroswer(const QUrl& url)
{
    NOpenInBrowser(url);
}

// Unlike the other two stores, this one leaves the page's links to NConnectPageLinks and does not
// handle newWindowRequested itself.
DialogNewTemplate::DialogNewTemplate(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    setContentsMargins(0, 0, 0, 0);
    setWindowTitle(Str(1));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    view = NNewWebView(this, box);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    if (!view) return;
    view->load(QUrl(StoreUrl(), QUrl::TolerantMode));
    web = new WebClass2(this, view);
    SetBridge(this, view, web);
    // Clicked links and new windows go to the browser; redirects, reloads and typed addresses load here.
    NConnectPageLinks(view->page(), true);
}

DialogNewTemplate::~DialogNewTemplate()
{
    // Deleted ahead of the bridge, as in the other two stores.
    delete view;
}

QString DialogNewTemplate::Str(int n)
{
    return Trans_StrKV(n + 2800);
}

QString DialogNewTemplate::StoreUrl()
{
    QStringList list = {QStringLiteral("mode=template")};
    DialogBrushStore::AppendParams(list);
    return VormelNet::WebViewURL() + QStringLiteral("kv_material/?") + VormelNet::UrlParam(list);
}

QSize DialogNewTemplate::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(1100), vesk::CDovid::MagInt(800));
}

// A public slot of the dialog, but the page reaches it through WebClass2, which does the address
// test; a direct call skips that test.
void DialogNewTemplate::template_dl(int id)
{
    NAddDebug(QStringLiteral("template_dl: ") + QString::number(id));
    if (CMainServices* m = MainServices()) m->onTemplateDownload(id);
}

void DialogNewTemplate::onLink(const QUrl& url)
{
    NOpenInBrowser(url);
}
