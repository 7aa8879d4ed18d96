#include "app/online/web_view.h"

#include <QBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cerrno>
#include <mutex>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/glue/qt_image.h"
#include "app/online/vormel_net.h"
#include "app/strings/main_texts.h"
#include "vesk/core/wait_cursor.h"

namespace {

std::optional<QString>& TestBlocker()
{
    static std::optional<QString> blocker;
    return blocker;
}

// What the engine itself reads; the program's "--no-sandbox" option reaches it as its variable (main).
bool SandboxSwitchedOffByUser()
{
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return true;
    return qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
}

// The engine's sandbox puts its helper processes into a new user namespace; a child tries the same.
bool UserNamespacesAvailable()
{
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) _exit(unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

QString NWebEngineBlockerFor(bool root, bool sandboxOff, bool userNamespaces)
{
    if (sandboxOff) return QString();
    if (root) return Trans_StrMain(711);
    if (!userNamespaces) return Trans_StrMain(712);
    return QString();
}

QString NWebEngineBlocker()
{
    if (TestBlocker()) return *TestBlocker();
    static std::once_flag once;
    static QString blocker;
    std::call_once(once, [] {
        const bool root = getuid() == 0 || geteuid() == 0;
        const bool off = SandboxSwitchedOffByUser();
        blocker = NWebEngineBlockerFor(root, off, root || off || UserNamespacesAvailable());
    });
    return blocker;
}

bool NWebEngineAvailable()
{
    return NWebEngineBlocker().isEmpty();
}

void NSetWebEngineBlockerForTest(std::optional<QString> blocker)
{
    TestBlocker() = std::move(blocker);
}

namespace {

QLabel* NewNotice(const QString& text, const QString& name, QWidget* dialog, QBoxLayout* box, int stretch)
{
    auto* notice = new QLabel(text, dialog);
    notice->setObjectName(name);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    notice->setMargin(24);
    box->addWidget(notice, stretch);
    return notice;
}

} // namespace

QWebEngineView* NNewWebView(QWidget* dialog, QBoxLayout* box, int stretch)
{
    const QString blocker = NWebEngineBlocker();
    if (!blocker.isEmpty()) {
        NewNotice(blocker, QStringLiteral("webEngineNotice"), dialog, box, stretch);
        return nullptr;
    }
    auto* view = new QWebEngineView(dialog);
    // The engine's own error page speaks the engine's language and names its internals; where a page does
    // not load, the dialog says so in the interface's language instead, until the next load starts.
    view->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    box->addWidget(view, stretch);
    QLabel* failed = NewNotice(Trans_StrMain(713), QStringLiteral("webPageNotice"), dialog, box, stretch);
    failed->hide();
    QObject::connect(view->page(), &QWebEnginePage::loadingChanged, failed,
                     [view, failed](const QWebEngineLoadingInfo& info) {
                         // A load stopped for a newer one (a redirect, a new search) changes nothing.
                         if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                             failed->hide();
                             view->show();
                         } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
                             view->hide();
                             failed->show();
                         }
                     });
    return view;
}

bool NOpenInBrowser(const QUrl& url)
{
    const int cursor = vesk::BeginWaitCursor();
    const bool ok = VormelNet::gOpenUrl && VormelNet::gOpenUrl(url);
    vesk::EndWaitCursor(cursor);
    return ok;
}

void NConnectPageLinks(QWebEnginePage* page, bool linkClicks)
{
    QObject::connect(page, &QWebEnginePage::newWindowRequested, page,
                     [](QWebEngineNewWindowRequest& request) { NOpenInBrowser(request.requestedUrl()); });
    if (!linkClicks) return;
    QObject::connect(page, &QWebEnginePage::navigationRequested, page,
                     [](QWebEngineNavigationRequest& request) {
                         if (request.navigationType() != QWebEngineNavigationRequest::LinkClickedNavigation)
                             return;
                         request.reject();
                         NOpenInBrowser(request.url());
                     });
}
