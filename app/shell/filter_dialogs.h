// The start-up step that gives the filter launchers of the command handlers their dialogs.
#pragma once

void NInstallFilterDialogs();
