#include "app/strings/kv_texts.h"

#include <limits>

#include "app/strings/engine_texts.h"
#include "app/strings/string_table.h"
#include "app/strings/translation.h"

namespace {

constexpr int kGradientBase = 3000;

} // namespace

QString Trans_StrKV(int id)
{
    return kv::strings::NLookup(kv::strings::kTable_kv, id);
}

std::wstring GName(int n)
{
    // An n that would overflow the base has no text rather than wrapping onto another id.
    if (n > std::numeric_limits<int>::max() - kGradientBase) return {};
    return kv::strings::NToWide(Trans_StrKV(kGradientBase + n));
}
