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

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/glue/qt_image.h"
#include "app/online/vormel_net.h"
#include "app/strings/main_texts.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/runtime/task.h"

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

// The engine reserves large ranges of address space as it starts and ends the whole process on a trap
// where it gets none. Under a limit on the address space (ulimit -v) it ran from about 1.6 GiB with the
// program around it, on 4 processors as on 15: the room besides the workers' stacks, and never less than
// the least seen to do.
constexpr uint64_t kWebEngineRoom = uint64_t(1424) << 20;
constexpr uint64_t kWebEngineLeast = uint64_t(1664) << 20;

// The sentence that keeps the engine off under a limit too small for it; empty where there is room.
QString AddressSpaceBlocker()
{
    const uint64_t cap = vesk::NAddressSpaceLimit();
    const uint64_t need = std::max(kWebEngineLeast, kWebEngineRoom + vesk::NWorkerStackBytes());
    if (cap == 0 || cap >= need) return QString();
    const qulonglong MiB = 1 << 20;
    return Trans_StrMain(981).arg(qulonglong(cap) / MiB).arg((qulonglong(need) + MiB - 1) / MiB);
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
        if (blocker.isEmpty()) blocker = AddressSpaceBlocker();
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
