/*
 * Builds the About box and watches it for a hidden gesture. CreditsText puts the credits together
 * from the library table and the licence texts in the program's resources, and the constructor
 * shows them read-only. Each mouse press goes through InHotCorner, and the ones that hit add to
 * one of two counters; the seventh hit on a counter closes the box and emits that counter's
 * signal.
 */
#include "app/dialogs/dialog_about.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>

#include "app/glue/qt_image.h"
#include "app/strings/menu_texts.h"
#include "app/widgets/image_widgets.h"
#include "engine/base/dovid.h"
#include "engine/base/program_version.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitLicenceQrc()
{
    Q_INIT_RESOURCE(licences);
}

namespace {

struct TLibrary
{
    const char* name;
    const char* url;
    const char* package; // its licence text is the resource ":/licences/" + package
};

// The libraries this build links, in the order of the credits.
constexpr TLibrary kLibraries[] = {
    {"Qt", "https://www.qt.io/", "qt6-base-dev"},
    {"Boost", "https://www.boost.org/", "libboost-dev"},
    {"Snappy", "https://github.com/google/snappy", "libsnappy-dev"},
    {"TinyXml", "https://sourceforge.net/projects/tinyxml/", "libtinyxml-dev"},
    {"Little CMS", "https://www.littlecms.com/", "liblcms2-dev"},
    {"Lua", "https://www.lua.org/", "liblua5.1-0-dev"},
    {"PicoJSON", "https://github.com/kazuho/picojson", "picojson-dev"},
    {"zlib", "https://zlib.net/", "zlib1g-dev"},
    {"zstd", "https://facebook.github.io/zstd/", "libzstd-dev"},
    {"FlatBuffers", "https://flatbuffers.dev/", "libflatbuffers-dev"},
    {"xxHash", "https://xxhash.com/", "libxxhash-dev"},
};

// Rounds halves away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(v + 0.5)
// alone would give -2.
int RoundHalfAway(double v)
{
    return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

} // namespace

QString DialogAbout::CreditsText()
{
    // A function-local static runs its initialiser once, so the resources are registered on the
    // first call, before any file below is opened.
    static const bool init = (InitLicenceQrc(), true);
    (void)init;
    QString text;
    for (const TLibrary& lib : kLibraries)
        text += QString::fromLatin1(lib.name) + QStringLiteral(" - ") + QString::fromLatin1(lib.url) +
                QLatin1Char('\n');
    const QString rule(12, QLatin1Char('='));
    for (const TLibrary& lib : kLibraries) {
        QFile file(QStringLiteral(":/licences/") + QString::fromLatin1(lib.package));
        // A licence that cannot be opened leaves its section empty under the heading; the other
        // sections still follow.
        const QString licence =
            file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        text += QLatin1Char('\n') + rule + QLatin1Char('\n') + QString::fromLatin1(lib.name) +
                QLatin1Char('\n') + rule + QLatin1Char('\n') + licence;
    }
    return text;
}

bool DialogAbout::InHotCorner(const QPointF& pos, const QSize& size)
{
    // The cell is one tenth of the box each way; a box too small to split is all one cell.
    const int cellW = std::max(1, size.width() / 10), cellH = std::max(1, size.height() / 10);
    // Rounded first, then divided: in a box 600 wide the cell is 60, so 59.4 becomes 59 and hits,
    // while 59.5 becomes 60 and misses.
    const int x = RoundHalfAway(pos.x()), y = RoundHalfAway(pos.y());
    return x / cellW == 0 && y / cellH == 0;
}

DialogAbout::DialogAbout(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    setWindowTitle(QStringLiteral("ver ") + QString::fromLatin1(vesk::kProgramVersion));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    box->addWidget(new WidgetResource(QStringLiteral(":/images/about_free.png"), this), 0, Qt::AlignCenter);
    auto* label = new QLabel(Trans_StrMenuHelp(201), this);
    label->setContentsMargins(2, 2, 2, 2);
    box->addWidget(label);

    m_credits = new QPlainTextEdit(this);
    m_credits->setFocusPolicy(Qt::NoFocus);
    m_credits->setReadOnly(true);
    m_credits->setPlainText(CreditsText());
    // Puts the cursor at the top so that the box opens on the first library.
    m_credits->moveCursor(QTextCursor::Start);
    m_credits->ensureCursorVisible();
    // The credits take the height the picture, label and buttons leave; the closing stretch gets none.
    box->addWidget(m_credits, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    box->addWidget(buttons);
    box->addStretch();
}

QSize DialogAbout::sizeHint() const
{
    return QSize(1, vesk::CDovid::MagInt(600));
}

// Presses outside the corner neither count nor reset anything. The two counters are separate, so
// six plain presses and one with Shift unlock nothing. Comparing for inequality lets only the
// seventh hit through: an eighth would not emit again.
void DialogAbout::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    if (!InHotCorner(event->position(), size())) return;
    if (event->modifiers() & Qt::ShiftModifier) {
        if (++m_shiftClicks != kUnlockCount) return;
        // Closed before the signal goes out, so the box is already gone from the screen when the
        // receiver opens its window.
        close();
        Q_EMIT benchUnlocked();
    } else {
        if (++m_plainClicks != kUnlockCount) return;
        close();
        Q_EMIT debugUnlocked();
    }
}
