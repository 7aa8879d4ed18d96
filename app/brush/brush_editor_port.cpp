/*
 * Keeps the editor's maker and the current editor in two file-level pointers that the free
 * functions read and replace.
 */
#include "app/brush/brush_editor_port.h"

namespace {
TBrushEditorMaker gMaker = nullptr;
CBrushEditorPort* gEditor = nullptr;
} // namespace

void NSetBrushEditorMaker(TBrushEditorMaker maker)
{
    gMaker = maker;
}

TBrushEditorMaker NBrushEditorMaker()
{
    return gMaker;
}

CBrushEditorPort* NBrushEditor()
{
    return gEditor;
}

void NSetBrushEditor(CBrushEditorPort* editor)
{
    gEditor = editor;
}
