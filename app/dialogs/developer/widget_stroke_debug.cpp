/*
 * Collects log lines as paragraphs of a text box, with buttons that empty it or copy it to the
 * clipboard. mHasLines links addDebug and clearLog: it tells whether the first paragraph is
 * already taken.
 */
#include "app/dialogs/developer/widget_stroke_debug.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "engine/base/dovid.h"

WidgetStrokeDebug::WidgetStrokeDebug(QWidget* parent) : QWidget(parent)
{
    title = new QLabel(QStringLiteral("Stroke Debug Log (Stylus Event)"), this);
    log = new QTextEdit(this);
    clearButton = new QPushButton(QStringLiteral("Clear Log"), this);
    copyButton = new QPushButton(QStringLiteral("Copy Log (Clipboard)"), this);

    auto* box = new QVBoxLayout(this);
    box->addWidget(title, 1);
    box->addWidget(log, 99);
    auto* row = new QHBoxLayout;
    row->addWidget(clearButton, 0);
    row->addWidget(copyButton, 0);
    row->addStretch();
    box->addLayout(row, 1);
    box->addStretch();
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    connect(clearButton, &QPushButton::clicked, this, &WidgetStrokeDebug::onClear);
    connect(copyButton, &QPushButton::clicked, this, &WidgetStrokeDebug::onCopy);
}

QSize WidgetStrokeDebug::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(1), vesk::CDovid::MagInt(250));
}

void WidgetStrokeDebug::addDebug(const QString& line)
{
    // Lines that arrive while the panel is hidden are dropped, not queued for later.
    if (!isVisible()) return;
    // An empty document already holds one empty paragraph: the first line goes into it, so that a log
    // that starts with an empty line keeps it.
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    if (mHasLines) cursor.insertBlock();
    cursor.insertText(line);
    mHasLines = true;
}

void WidgetStrokeDebug::clearLog()
{
    log->clear();
    mHasLines = false;
    // With the flag just reset, this empty line takes the first paragraph and sets the flag again,
    // so the next line starts a second one. On a hidden panel the call does nothing, and the next
    // line shown takes the first paragraph.
    addDebug(QString());
}

QString WidgetStrokeDebug::LogText() const
{
    return log->toPlainText();
}

void WidgetStrokeDebug::onClear(bool)
{
    clearLog();
}

void WidgetStrokeDebug::onCopy(bool)
{
    QApplication::clipboard()->setText(log->toPlainText());
}
