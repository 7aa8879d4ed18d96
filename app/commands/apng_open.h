// The animated-PNG choice of File > Open (main_misc_apng.cpp): convert (no canvas), load every frame as a
// layer, or cancel. The load reads within the memory that is free, behind the cancellable progress, and a
// read that stops (cancelled, refused, out of memory) leaves no document. *handled is set when nothing more
// is to be said about the file, *lossy when the document holds less than the file.
#pragma once

#include <QString>

class CMainServices;
class WidgetCanvas;

WidgetCanvas* NOpenApngCanvas(CMainServices* main, const QString& path, bool* handled, bool* lossy);
