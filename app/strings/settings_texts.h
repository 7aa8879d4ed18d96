// The texts of the environment settings dialogs and their pages.
#pragma once

#include <QString>

QString Trans_StrEnv(int id);
