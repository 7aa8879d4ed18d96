// A stand-in for the developer debug dialog that keeps every line the debug sinks write, so that tests can
// read what the code under test logged and in which order.
#pragma once

#include <QString>
#include <QStringList>

#include "app/widgets/debug_sinks.h"

namespace vesk::test {

class CRecordedLog : public CDebugLogView
{
public:
    CRecordedLog() { NSetDebugLogView(this); }
    ~CRecordedLog() override { NSetDebugLogView(nullptr); }
    bool IsShown() const override { return true; }
    bool AddLogChecked() const override { return true; }
    bool AddWMLogChecked() const override { return false; }
    QString FilterText() const override { return QString(); }
    void AddEdit(const QString& text) override
    {
        if (!text.isEmpty()) lines << text;
    }
    void SetLabel(int, const QString&) override {}

    // How many lines hold the text, and the position of the first one after `from` (-1 none).
    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& l : lines)
            if (l.contains(text)) ++n;
        return n;
    }
    int indexOf(const QString& text, int from = 0) const
    {
        for (int i = from; i < lines.size(); ++i)
            if (lines[i].contains(text)) return i;
        return -1;
    }

    QStringList lines;
};

} // namespace vesk::test
