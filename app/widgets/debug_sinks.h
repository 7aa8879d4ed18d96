// The diagnostics sinks that code all over the application reports to: a free-text debug log, nine
// numbered debug labels, a window-manager log and a benchmark log. They show in the two developer dialogs,
// which exist only once a developer has opened them; while a dialog is missing or hidden a call costs a
// pointer and a visibility test and writes nothing, so the calls may sit on hot paths.
//
// The sinks see the dialogs only through the two narrow views below, which the dialogs implement.
//
// Threads: the UI thread (the calls touch widgets).
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// What the sinks use of the developer debug dialog.
class CDebugLogView
{
public:
    virtual ~CDebugLogView() = default;
    virtual bool IsShown() const = 0;
    virtual bool AddLogChecked() const = 0;   // "Add Log"
    virtual bool AddWMLogChecked() const = 0; // "Add WM Log"
    virtual QString FilterText() const = 0;
    // Appends one paragraph to the log.
    virtual void AddEdit(const QString& text) = 0;
    // Label 0-8 shows the text; other indices are ignored.
    virtual void SetLabel(int index, const QString& text) = 0;
};

// What the sinks use of the developer benchmark dialog.
class CBenchLogView
{
public:
    virtual ~CBenchLogView() = default;
    virtual bool IsShown() const = 0;
    virtual void AddEdit(const QString& text) = 0;
};

// What the canvas widget uses of the stroke log panel under the document area.
class CStrokeLogView
{
public:
    virtual ~CStrokeLogView() = default;
    virtual bool IsShown() const = 0;
    // One paragraph; the panel drops it while hidden.
    virtual void addDebug(const QString& line) = 0;
};

// The dialogs register themselves when they are created; they are never unregistered before exit (null
// unregisters, for tests).
void NSetDebugLogView(CDebugLogView* view);
void NSetBenchLogView(CBenchLogView* view);
CDebugLogView* NDebugLogView();
// The panel's host registers it for its own lifetime.
void NSetStrokeLogView(CStrokeLogView* view);
CStrokeLogView* NStrokeLogView();
// True while the stroke log panel exists and is shown: the stroke listing is built only then.
bool NStrokeLogShown();
// One line to the stroke log panel, when it is shown.
void NAddStrokeLog(const QString& line);
CBenchLogView* NBenchLogView();

// One numbered line ("[n] text", then an empty paragraph) when the debug dialog is shown, "Add Log" is
// checked and the filter is empty or found in the text (case-sensitive). Only written lines take numbers.
void NAddDebug(const QString& text);
// NAddDebug of text immediately followed by ms and " [ms]".
void NAddDebugMs(const QString& text, unsigned long ms);
// A window-manager line: numbered from the same counter, gated by "Add WM Log", never filtered.
void NAddDebugWM(const QString& text);
// NAddDebug of each element, in order.
void NAddDebug(const std::vector<std::wstring>& lines);
// One NAddDebug of a line break followed by every element and a line break each, decoded as UTF-8.
void NAddDebugMerge(const std::vector<std::string>& lines);
// Label index of the debug dialog, whenever the dialog exists (shown or not).
void NSetDebug(int index, const QString& text);
// True while the debug dialog exists and is shown: per-sample label texts are built only then.
bool NDebugShown();
// "text: ms ms -> fps fps" with fps = 1000 / ms for 1 <= ms <= 1000, else 0.
void NSetDebugFps(int index, const QString& text, unsigned long ms);
int NFpsOfMs(unsigned long ms);

// The end of a benchmark span that began at tick beginMs: the milliseconds since then, in every case; when
// the benchmark dialog is shown, text + ms + " [ms]" is appended to it.
uint64_t NEndBench(const QString& text, uint64_t beginMs);
// Each element appended to the benchmark dialog when it is shown.
void NAddBench(const std::vector<std::wstring>& lines);
void NAddBench(const QString& text);

// The number the next debug line gets; for tests.
uint32_t NDebugLineCounter();
