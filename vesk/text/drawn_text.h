#pragma once

#include <functional>

#include "vesk/core/base.h"

namespace vesk {

// The captions the program paints into pixels itself (the brush list's rows, the rulers' numbers, the
// panels' labels) are held by no widget as text. Each such drawing passes its text here, and a watcher, when
// one is set, hears every one of them: a check of the interface's words reads them as it reads the widgets'
// own texts. Without a watcher a note costs one relaxed load.
using TDrawnTextWatcher = std::function<void(const nstring& text)>;
void NSetDrawnTextWatcher(TDrawnTextWatcher watcher);
void NNoteDrawnText(const nstring& text);

} // namespace vesk
