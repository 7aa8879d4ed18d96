#include "app/strings/layer_texts.h"

#include "app/strings/string_table.h"
#include "app/strings/translation.h"

using kv::strings::NLookup;

QString Trans_StrLayer(int id)
{
    return NLookup(kv::strings::kTable_layer, id);
}

QString Trans_StrLayerBlend(vesk::TBlendMode mode)
{
    // Layer text ids by blend mode value 0 to 24; -1: the mode has no name.
    static constexpr int kIds[] = {315, 310, 311, 312, 335, 330, -1,  328, 313, 314, 316, 317, 318,
                                   329, 319, 320, 332, 333, 321, 322, 323, 324, 325, 326, 334};
    const int m = int(mode);
    if (m < 0 || m >= int(sizeof(kIds) / sizeof(kIds[0])) || kIds[m] < 0) return QString(QLatin1String(""));
    return Trans_StrLayer(kIds[m]);
}
