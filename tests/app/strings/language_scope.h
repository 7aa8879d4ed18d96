// Scopes the string-table tests use to switch the process-wide language and key-name choice, restoring
// what was there before on the way out.
#pragma once

#include "app/strings/translation.h"
#include "platform/keystate/keystate.h"

namespace strings_test {

struct LanguageScope
{
    vesk::NLanguage language = Trans()->Language();
    bool translate = Trans()->DoTranslate();
    explicit LanguageScope(int l, bool on = true)
    {
        Trans()->SetLanguage(vesk::NLanguage(l));
        Trans()->SetDoTranslate(on);
    }
    ~LanguageScope()
    {
        Trans()->SetLanguage(language);
        Trans()->SetDoTranslate(translate);
    }
};

struct MacKeys
{
    bool was = kv::NMacKeyNames();
    explicit MacKeys(bool on) { kv::NSetMacKeyNames(on); }
    ~MacKeys() { kv::NSetMacKeyNames(was); }
};

} // namespace strings_test
