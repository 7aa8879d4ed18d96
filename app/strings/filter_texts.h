// The texts of the built-in filter dialogs and of the dialog that aligns selected layers.
#pragma once

#include <QString>

// Each dialog reads its own block of ids (its Str(n) adds its base).
QString Trans_StrFilter(int id);
// The label of the preview check box the filter dialogs share.
QString Trans_StrFilter_Preview();
