/*
 * Passes diagnostic text to up to three registered views, held as plain pointers that are never
 * deleted here. Debug text goes through its tests first and is then numbered by WriteNumbered;
 * bench and stroke lines carry no number. Text sent before a view is registered is dropped, not
 * stored.
 */
#include "app/widgets/debug_sinks.h"

#include "vesk/core/tick.h"

namespace {

CDebugLogView* gDebugView = nullptr;
CBenchLogView* gBenchView = nullptr;
CStrokeLogView* gStrokeView = nullptr;
uint32_t gDebugLine = 0;

// Uses gDebugView unchecked, so callers must have tested it.
void WriteNumbered(const QString& text)
{
    const uint32_t n = gDebugLine++;
    gDebugView->AddEdit(QStringLiteral("[") + QString::number(n) + QStringLiteral("] ") + text);
    gDebugView->AddEdit(QString());
}

} // namespace

void NSetDebugLogView(CDebugLogView* view)
{
    gDebugView = view;
}

void NSetBenchLogView(CBenchLogView* view)
{
    gBenchView = view;
}

CDebugLogView* NDebugLogView()
{
    return gDebugView;
}

void NSetStrokeLogView(CStrokeLogView* view)
{
    gStrokeView = view;
}

CStrokeLogView* NStrokeLogView()
{
    return gStrokeView;
}

bool NStrokeLogShown()
{
    return gStrokeView && gStrokeView->IsShown();
}

void NAddStrokeLog(const QString& line)
{
    if (NStrokeLogShown()) gStrokeView->addDebug(line);
}

CBenchLogView* NBenchLogView()
{
    return gBenchView;
}

void NAddDebug(const QString& text)
{
    if (!gDebugView || !gDebugView->IsShown() || !gDebugView->AddLogChecked()) return;
    const QString filter = gDebugView->FilterText();
    if (!filter.isEmpty() && !text.contains(filter, Qt::CaseSensitive)) return;
    WriteNumbered(text);
}

void NAddDebugMs(const QString& text, unsigned long ms)
{
    // Leaves before building the string. The filter sees the finished text, for example "Load: 12
    // [ms]".
    if (!gDebugView) return;
    NAddDebug(text + QString::number(ms) + QStringLiteral(" [ms]"));
}

void NAddDebugWM(const QString& text)
{
    if (!gDebugView || !gDebugView->IsShown() || !gDebugView->AddWMLogChecked()) return;
    WriteNumbered(text);
}

// Each element is filtered and numbered by itself, so some may be written and others dropped.
void NAddDebug(const std::vector<std::wstring>& lines)
{
    if (!gDebugView) return;
    for (const std::wstring& line : lines)
        NAddDebug(QString::fromStdWString(line));
}

void NAddDebugMerge(const std::vector<std::string>& lines)
{
    if (!gDebugView) return;
    // The elements "a" and "b" become "\na\nb\n" under a single number. The filter tests the
    // joined text, so a match in one element keeps them all.
    std::string joined = "\n";
    for (const std::string& line : lines) {
        joined += line;
        joined += '\n';
    }
    NAddDebug(QString::fromUtf8(joined.data(), qsizetype(joined.size())));
}

void NSetDebug(int index, const QString& text)
{
    if (gDebugView) gDebugView->SetLabel(index, text);
}

bool NDebugShown()
{
    return gDebugView && gDebugView->IsShown();
}

int NFpsOfMs(unsigned long ms)
{
    // The lower bound prevents a division by zero. The division drops the fraction: 16 ms gives
    // 62, and 1001 ms gives 0.
    return ms >= 1 && ms <= 1000 ? int(1000 / ms) : 0;
}

void NSetDebugFps(int index, const QString& text, unsigned long ms)
{
    if (!gDebugView) return;
    gDebugView->SetLabel(index, text + QStringLiteral(": ") + QString::number(ms) +
                                    QStringLiteral(" ms -> ") + QString::number(NFpsOfMs(ms)) +
                                    QStringLiteral(" fps"));
}

uint64_t NEndBench(const QString& text, uint64_t beginMs)
{
    // Measured before the dialog is tested, because callers get the time either way. beginMs must
    // come from NTick too; as the values are unsigned, a later start would wrap to a huge number.
    const uint64_t ms = vesk::NTick() - beginMs;
    if (gBenchView && gBenchView->IsShown())
        gBenchView->AddEdit(text + QString::number(ms) + QStringLiteral(" [ms]"));
    return ms;
}

void NAddBench(const std::vector<std::wstring>& lines)
{
    if (!gBenchView || !gBenchView->IsShown()) return;
    for (const std::wstring& line : lines)
        gBenchView->AddEdit(QString::fromStdWString(line));
}

void NAddBench(const QString& text)
{
    if (gBenchView && gBenchView->IsShown()) gBenchView->AddEdit(text);
}

uint32_t NDebugLineCounter()
{
    return gDebugLine;
}
