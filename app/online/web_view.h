// What the web-view dialogs share: whether this process can show web pages at all, making their view (or
// the notice that stands in its place), opening an address in the system browser, and sending a page's
// new-window requests (and, where asked, its link clicks) there instead of into the view.
#pragma once

#include <QString>

#include <optional>

class QBoxLayout;
class QUrl;
class QWebEnginePage;
class QWebEngineView;
class QWidget;

// Why the web engine cannot run in this process with its sandbox on, in one sentence; empty when it can.
// The engine ends the whole process where its sandbox cannot start (as root, or where the system gives no
// user namespaces), so this is decided before any page is made, once per process. The sandbox is never
// switched off here; a sandbox the user switched off himself (the engine's own variable or switch) is his
// choice and leaves nothing to decide (the program hands its "--no-sandbox" option to the engine).
QString NWebEngineBlocker();
bool NWebEngineAvailable();
// The decision itself, from what the process found: running as root, the sandbox switched off by the user,
// user namespaces available.
QString NWebEngineBlockerFor(bool root, bool sandboxOff, bool userNamespaces);
// Tests put a blocker in place (or take it away) without the process's own circumstances.
void NSetWebEngineBlockerForTest(std::optional<QString> blocker);

// The web view of a dialog, added to box with stretch; where no page can be shown, a notice saying so takes
// its place and the answer is null. Where a page of the view fails to load, a sentence saying so stands in
// the view's place until the view starts its next load.
QWebEngineView* NNewWebView(QWidget* dialog, QBoxLayout* box, int stretch = 0);

// Hands the address to the system browser with the wait cursor shown; true when it was taken.
bool NOpenInBrowser(const QUrl& url);

// New-window requests of the page always go to the browser; link clicks too when linkClicks is set
// (every other navigation stays in the view).
void NConnectPageLinks(QWebEnginePage* page, bool linkClicks);
