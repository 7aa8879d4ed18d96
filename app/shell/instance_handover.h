// The program's side of the one running program per user and display: a start hands its files to the
// program that runs already and ends, or becomes the program that takes the files of the starts after it,
// which reach the window by the road of every file from outside its open dialog and bring it to the front.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/singleinstance/single_instance.h"

class TabletApplication;

// The display the application object connected to, as a key of the private runtime folder; empty where the
// platform shares no display (offscreen). x11Display is the "-display" option of the command line, if any.
QString NInstanceKey(const QString& x11Display);

// Elects this start or hands paths (absolute; none: a bare start) to the running program. True when they
// were handed over and this start is to end; false when this start runs (as the primary, or alone where no
// hand-over could be made, which it reports on the log).
bool NHandOverToRunningProgram(kv::CSingleInstance& instance, const QStringList& paths, const QString& key);

// The primary's answering: each request's files are posted to app as open-file events, then the main window
// is raised and activated.
void NServeOpenRequests(kv::CSingleInstance& instance, TabletApplication& app);

// The "-display" option's value in the arguments the application object has not seen yet; empty without.
QString NDisplayOption(int argc, char** argv);
