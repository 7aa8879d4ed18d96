#include "app/shell/status_line.h"

#include <QEvent>
#include <QLabel>
#include <QStatusBar>

#include <algorithm>

namespace {

const QString kStatusTextName = QStringLiteral("statusText");

// A label two lines high that wraps its words; a notice also keeps itself as narrow as its words allow on
// those two lines. Both measure again when the interface's font changes (the language sets it after the
// window is built).
class TwoLineLabel : public QLabel
{
public:
    TwoLineLabel(const QString& text, bool narrow, QWidget* parent) : QLabel(text, parent), m_narrow(narrow)
    {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The status text takes the room the notices leave and never widens the window for a long text.
        if (!narrow) setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        Fit();
    }

protected:
    void changeEvent(QEvent* e) override
    {
        QLabel::changeEvent(e);
        if (e->type() == QEvent::FontChange) Fit();
    }

private:
    void Fit()
    {
        const QMargins m = contentsMargins();
        // Two lines as tall as the interface's scripts make them: a line with ideographs or Hangul, drawn
        // from a fallback font, stands taller than the font's own line spacing.
        static const QString sample =
            QString::fromUtf8("Ag \u0416y \u56fd\u3042\ud55c\nAg \u0416y \u56fd\u3042\ud55c");
        const QRect room(0, 0, 1 << 16, 1 << 16);
        const int lines = fontMetrics().boundingRect(room, Qt::TextWordWrap, sample).height();
        const int height =
            std::max(2 * fontMetrics().lineSpacing(), lines) + m.top() + m.bottom() + 2 * margin();
        if (!m_narrow) {
            setFixedHeight(height);
            return;
        }
        // The narrowest width at which the words still fit on two lines, searched from half the text's
        // length up.
        const int whole = fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 4;
        const int step = std::max(1, fontMetrics().averageCharWidth());
        int width = std::max(1, whole / 2);
        while (width < whole && heightForWidth(width) > height)
            width += step;
        setFixedSize(std::min(width, whole), height);
    }

    bool m_narrow = false;
};

} // namespace

QLabel* NStatusTextLabel(QStatusBar* bar)
{
    if (!bar) return nullptr;
    if (auto* label = bar->findChild<QLabel*>(kStatusTextName, Qt::FindDirectChildrenOnly)) return label;
    auto* label = new TwoLineLabel(QString(), false, bar);
    label->setObjectName(kStatusTextName);
    bar->addWidget(label, 1);
    return label;
}

void NShowStatusText(QStatusBar* bar, const QString& text)
{
    if (QLabel* label = NStatusTextLabel(bar); label && label->text() != text) label->setText(text);
}

QString NStatusTextShown(const QStatusBar* bar)
{
    const auto* label =
        bar ? bar->findChild<const QLabel*>(kStatusTextName, Qt::FindDirectChildrenOnly) : nullptr;
    return label ? label->text() : QString();
}

QLabel* NAddStatusNotice(QStatusBar* bar, const QString& text, const QString& name)
{
    if (!bar) return nullptr;
    auto* notice = new TwoLineLabel(text, true, bar);
    notice->setObjectName(name);
    bar->addPermanentWidget(notice);
    return notice;
}
