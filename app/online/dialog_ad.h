// The start-up page, shown once at every program start, and the page of the development staff. Both show a
// page of the product server; a clicked link opens in the system browser and the page stays.
#pragma once

#include <QByteArray>
#include <QDialog>

#include <functional>

class QLabel;
class QWebEngineView;

class DialogAd : public QDialog
{
    Q_OBJECT
public:
    explicit DialogAd(QWidget* parent);
    ~DialogAd() override;

    void initKV();
    // Appends the parameter text of the start-up request: the common pairs, the installation id, a fresh
    // random id and the digest of that id with the signing constant.
    static void setPostData(QByteArray& data);
    // The start-up page's address: the parameters follow "a2/" after an "&", not a "?".
    static QString StartUrl();
    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;

    QWebEngineView* view = nullptr;
    QLabel* credit = nullptr;

public Q_SLOTS:
    void onLink(const QUrl& url);
};

// The delayed start's run of the start-up page. The page loads out of sight and the dialog runs modally
// only once it has loaded; a page that fails to load, or has not loaded within waitMs, is logged and nothing
// is shown, and where no web page can be shown nothing is made. then runs once afterwards, unless owner is
// gone by then. prepare, when given, sees the dialog as soon as it is made.
constexpr int kStartPageWaitMs = 8000;
void NRunStartPage(QObject* owner, std::function<void()> then, int waitMs = kStartPageWaitMs,
                   std::function<void(DialogAd*)> prepare = {});

class DialogStaff : public QDialog
{
    Q_OBJECT
public:
    explicit DialogStaff(QWidget* parent);
    ~DialogStaff() override;

    void initWeb();
    static QString Str(int n);
    QSize sizeHint() const override;

    QWebEngineView* view = nullptr;

public Q_SLOTS:
    void onLink(const QUrl& url);
};
