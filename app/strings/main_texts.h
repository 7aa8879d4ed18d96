// The main window's texts: tool names, the undo and snap bar, the option bars, dock titles, and the
// messages the application shows outside any particular dialog.
#pragma once

#include <QString>

#include <cstdint>

// Id 52 (a file that is already open) takes the file name from the translation manager's string parameter:
// every "%1" of the text becomes the parameter, in one pass, so a name holding "%1" is not expanded again.
// No other id reads the parameter; ids with "%1" of their own (92, 604, 722) are left for their callers to
// fill.
QString Trans_StrMain(int id);

// The id of the form of a text that fits count in the language it is shown in. English and the languages
// that count as it does take one for a count of 1 and many for any other; Russian takes one for 1, 21,
// 31, ... (not 11), few for 2-4, 22-24, ... (not 12-14) and many for the rest. A few of 0 (a text with no
// such form) takes many. Where the form's row has no text of the language, English shows, by English's
// rule.
int Trans_StrMainCountForm(int64_t count, int one, int few, int many);

// The id of the text that says how many of a file's layers were added (added of added + leftOut, leftOut
// past what a document holds left out): the count added, the file's total after "of" and the count left out
// each in the form its language gives that count there.
int Trans_StrMainAddedLayersForm(int64_t added, int64_t leftOut);
// The id of "%1 of its %2 rows are missing", the total of rows in the form its language gives it there.
int Trans_StrMainMissingRowsForm(int64_t rows);
