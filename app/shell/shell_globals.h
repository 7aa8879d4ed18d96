// Process-wide state of the shell, touched on the UI thread only: the open-file requests parked until the
// main window has finished its start-up, the start of the current benchmark span, and the dialogs that live
// for the whole run once a command has made them (parented to the main window, which frees them).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class DialogBS;
class DialogOnionPlay;
class DialogDebug;
class DialogDebug2;
class DialogBench;

extern QStringList gMacOpenParam;
extern uint64_t gBeginBenchMs;
extern DialogBS* gDialogBS;
extern DialogOnionPlay* gDialogOnionPlay;
extern DialogDebug* gDialogDebug;
extern DialogDebug2* gDialogDebug2;
extern DialogBench* gDialogBench;

// A copy of the parked open-file requests, in the order they came; empty when none.
QStringList GetMacOpenParam();

// The long-lived dialogs, possibly null; these never create them.
DialogBS* GetDialogBS();
DialogOnionPlay* GetDialogOnionPlay();
DialogDebug* GetDialogDebug();
DialogBench* GetDialogBench();
// The brush-script editor follows the current brush, when it exists.
void UpdateBSEditorControl();
