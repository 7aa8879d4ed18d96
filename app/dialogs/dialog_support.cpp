/*
 * Gives dialogs their shared behaviour: an OK and Cancel row, a remembered window place, and a
 * minimum width that fits the title. The title fitting works through an event filter on the
 * application, so a dialog needs no code of its own for it. DialogOptionFrame ties the place
 * functions to show and hide through pointers to variables its subclass supplies.
 */
#include "app/dialogs/dialog_support.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/glue/qt_image.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"

namespace {

// The room a title needs in the bar: the text in the bar's font, bold as many window systems write it, and
// the bar's icon, its buttons (help, minimise, maximise, close) and the frame's edges.
int TitleRoom(const QString& title)
{
    if (title.isEmpty()) return 0;
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    constexpr int kBarButtons = 128;
    return QFontMetrics(font).horizontalAdvance(title) + kBarButtons;
}

// Widens a dialog before it shows (ahead of its own show handling, which places it by its size).
class CTitleFit : public QObject
{
public:
    using QObject::QObject;

    // An application filter runs before the dialog's own handler. It returns false on each path,
    // so the event still gets there.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || qobject_cast<QMessageBox*>(dialog)) return false;
        // QWIDGETSIZE_MAX is the largest size Qt allows a widget.
        const int room = std::min(TitleRoom(dialog->windowTitle()), QWIDGETSIZE_MAX);
        // The maximum is raised first so that the new minimum cannot exceed it. Widths are not
        // reduced: a title needing 428 lifts a minimum of 200 but leaves one of 500.
        if (room > dialog->maximumWidth()) dialog->setMaximumWidth(room);
        if (room > dialog->minimumWidth()) dialog->setMinimumWidth(room);
        return false;
    }
};

} // namespace

void NFitDialogTitles()
{
    // The filter is a child of the application and dies with it; the QPointer then turns null
    // instead of dangling.
    static QPointer<CTitleFit> fit;
    if (fit || !qApp) return;
    fit = new CTitleFit(qApp);
    qApp->installEventFilter(fit);
}

QDialogButtonBox* NOkCancel(QDialog* dialog, QVBoxLayout* box)
{
    auto* row = new QHBoxLayout;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    row->addWidget(buttons);
    box->addLayout(row);
    return buttons;
}

void NPlaceDialog(QDialog* dialog, int x, int y, bool init)
{
    // With no remembered place and no main window, the dialog is not moved.
    if (init)
        dialog->move(x, y);
    else if (QWidget* main = MainAsQWidget())
        vesk::InitDialogPos(dialog, main);
}

void NRememberDialog(const QDialog* dialog, int& x, int& y, bool& init)
{
    // For a window x() and y() include the frame, as move() does, so the place survives the round
    // trip.
    x = dialog->x();
    y = dialog->y();
    init = true;
}

// The pointers in place are borrowed and must outlive the dialog.
DialogOptionFrame::DialogOptionFrame(QWidget* parent, TPlace place, QSize design)
    : QDialog(parent), place(place), design(design)
{
    vesk::RemoveQuestion(this);
}

QSize DialogOptionFrame::sizeHint() const
{
    if (!design.isValid()) return QDialog::sizeHint();
    return QSize(vesk::CDovid::MagInt(design.width()), vesk::CDovid::MagInt(design.height()));
}

void DialogOptionFrame::placeOnScreen()
{
    NPlaceDialog(this, *place.x, *place.y, *place.init);
}

void DialogOptionFrame::showEvent(QShowEvent* event)
{
    placeOnScreen();
    QDialog::showEvent(event);
}

void DialogOptionFrame::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, *place.x, *place.y, *place.init);
    QDialog::hideEvent(event);
}
