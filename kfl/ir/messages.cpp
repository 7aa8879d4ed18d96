/*
 * Serves message texts in the current language, maps message names to ids and back, and names
 * parser tokens. One table, generated from the message list, backs the texts and both lookups,
 * with the id as its index. The language is the only state that changes after start-up; the name
 * map is built on first use and then only read.
 */
#include "kfl/ir/messages.h"

#include "kfl/ir/errors.h"

#include <atomic>
#include <map>

namespace kfl_resource {

namespace {

struct TMessage
{
    const char* name;
    const char* en;
    const char* ja;
};

constexpr TMessage kMessages[] = {
#define KFL_MESSAGE(name, en, ja) {#name, en, ja},
#include "kfl/ir/message_table.inc"
#undef KFL_MESSAGE
};
// This checks the count alone; the order matters too, since entry i is taken as ResId i.
static_assert(std::size(kMessages) == RESID_COUNT);

// Read while filters compile, written when the filter-language dialog opens: an atomic, so a compile on
// another thread reads a whole value.
std::atomic<int32_t> g_language{vesk::NLANG_EN};

const std::map<std::string, ResId>& NameTable()
{
    // Initialisation of a local static runs once even when several threads arrive together. Were a
    // name listed twice, emplace would keep the lower id.
    static const std::map<std::string, ResId> table = [] {
        std::map<std::string, ResId> t;
        for (int32_t i = 0; i < RESID_COUNT; ++i)
            t.emplace(kMessages[i].name, ResId(i));
        return t;
    }();
    return table;
}

} // namespace

void SetLanguage(vesk::NLanguage language)
{
    // Relaxed order is enough because no other data is published along with the language.
    g_language.store(language, std::memory_order_relaxed);
}

vesk::NLanguage GetCurrentLanguage()
{
    return vesk::NLanguage(g_language.load(std::memory_order_relaxed));
}

const char* ResourceStringGen(int32_t id, vesk::NLanguage language)
{
    // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295.
    if (uint32_t(id) >= uint32_t(RESID_COUNT)) return "";
    // The Japanese column of the kernel-wait error repeats its English text.
    return language == vesk::NLANG_JA ? kMessages[id].ja : kMessages[id].en;
}

const char* ResourceString(int32_t id)
{
    return ResourceStringGen(id, GetCurrentLanguage());
}

const char* ResIdName(int32_t id)
{
    return uint32_t(id) < uint32_t(RESID_COUNT) ? kMessages[id].name : "";
}

ResId LookupResId(const std::string& name)
{
    const auto& table = NameTable();
    const auto it = table.find(name);
    // An unknown name throws an error that carries it; ResIdExist answers the same question
    // without throwing.
    if (it == table.end()) throw kfl_internal::UserError(UNKNOWN_RESOURCE_ID, name);
    return it->second;
}

bool ResIdExist(const std::string& name)
{
    return NameTable().count(name) != 0;
}

} // namespace kfl_resource

namespace kfl_parser {

std::string TokenTypeToStr(int32_t tokenType)
{
    // A token's code is its position here, so a new token type needs its name at the matching
    // place.
    static const char* const names[] = {
        "UNKNOWN", "ATMARK", "DEF", "LET", "BY", "IDENTIFIER", "INTEGER", "UINTEGER", "HEX", "UHEX", "FLOAT",
        "BAR", "BAR2", "PIPE_OP", "AMPERSAND", "AMPERSAND2", "DOLLAR", "BLANK_ID", "L_BRACE", "R_BRACE",
        "L_SBRACKET", "R_SBRACKET", "L_PAREN", "R_PAREN", "COMMA", "COLON", "DOT", "DOT3", "HAT", "BANG",
        "HALF_OPEN_RANGE", "EQUAL", "EQEQ", "NEQ", "GTGT", "GT", "GTEQ", "LTLT", "LT", "LTEQ", "MINUS",
        "PLUS", "ASTER", "SLASH", "PERCENT", "SPACE", "STRING", "FN", "MUT", "ESCAPED_EOL", "END_OF_LINE",
        // A script that ends where another token was expected names this in its message.
        "END_OF_INPUT"};
    static_assert(std::size(names) == size_t(kTokenEndOfInput) + 1);
    // A negative code turns into a large unsigned value and is caught here as well.
    if (uint32_t(tokenType) >= std::size(names))
        throw kfl_internal::InternalError(
            kfl_internal::FormatArgs("Unknown TT, never reached here: {0}", tokenType));
    return names[tokenType];
}

} // namespace kfl_parser
