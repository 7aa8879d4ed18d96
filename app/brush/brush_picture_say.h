// Saying the tip or texture pictures the current brush could not take.
#pragma once

#include <string>

#include <QString>

class QWidget;

// Says over parent the first tip or texture picture a brush load on this thread could not read since it
// was last asked (the file and why), its plain name into *plain (may be null); false when none failed.
// A picture read from the copy made of the painter's file is named as shownAs (when not empty), the file
// the painter chose. Never called under the stroke lock: the message's event loop lets the drawing go on.
bool NSayBrushPictureFailure(QWidget* parent, std::wstring* plain = nullptr, const QString& shownAs = {});
