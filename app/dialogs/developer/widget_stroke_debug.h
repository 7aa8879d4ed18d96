// The stroke log under the document area: the raw pen, mouse and touch events that reach a canvas and the
// samples of the last stroke, one paragraph each, so that a developer sees what the tablet delivers. It
// keeps lines only while it is shown; nothing of it is saved.
//
// Threads: the UI thread.
#pragma once

#include <QWidget>

#include "app/widgets/debug_sinks.h"

class QLabel;
class QPushButton;
class QTextEdit;

class WidgetStrokeDebug : public QWidget, public CStrokeLogView
{
    Q_OBJECT

public:
    explicit WidgetStrokeDebug(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    bool IsShown() const override { return isVisible(); }
    // Appends the line as a new paragraph while the panel is visible.
    void addDebug(const QString& line) override;
    // Empties the log; a visible panel then starts with one empty line.
    void clearLog();
    // The log as plain text, paragraphs joined by line breaks.
    QString LogText() const;

    QLabel* title = nullptr;
    QTextEdit* log = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* copyButton = nullptr;

public Q_SLOTS:
    void onClear(bool);
    void onCopy(bool);

private:
    bool mHasLines = false; // a paragraph has been handed in since the last clear
};
