/*
 * Holds the shell's globals and plain getters for them. A getter returns whatever is stored, null
 * until a dialog is set, and UpdateBSEditorControl tests its pointer itself, so callers need no
 * check.
 */
#include "app/shell/shell_globals.h"

#include "app/brush_script/dialog_bs.h"

QStringList gMacOpenParam;
uint64_t gBeginBenchMs = 0;
DialogBS* gDialogBS = nullptr;
DialogOnionPlay* gDialogOnionPlay = nullptr;
DialogDebug* gDialogDebug = nullptr;
DialogDebug2* gDialogDebug2 = nullptr;
DialogBench* gDialogBench = nullptr;

QStringList GetMacOpenParam()
{
    return gMacOpenParam;
}

DialogBS* GetDialogBS()
{
    return gDialogBS;
}
DialogOnionPlay* GetDialogOnionPlay()
{
    return gDialogOnionPlay;
}
DialogDebug* GetDialogDebug()
{
    return gDialogDebug;
}
DialogBench* GetDialogBench()
{
    return gDialogBench;
}

void UpdateBSEditorControl()
{
    if (gDialogBS) gDialogBS->updateControl();
}
