// One string table as the build writes it from its data file: constant data only, readable from any
// thread without set-up.
#pragma once

#include <cstdint>

#include "app/strings/string_tables_list.h"

namespace kv::strings {

// Columns of a table, in the order of the language values 0 (English) to 9 (Russian); the languages after
// them have no texts of their own.
constexpr int kTableLanguages = 10;

struct TStringTable
{
    const int32_t* ids; // ascending
    int32_t count;
    const int32_t (*offsets)[kTableLanguages]; // per id and language: offset into pool, -1 for none
    const char* pool;                          // NUL-terminated UTF-8 texts

    // The index of the id, -1 when the table has no row for it.
    int Find(int id) const
    {
        int lo = 0, hi = count;
        while (lo < hi) {
            const int mid = (lo + hi) >> 1;
            if (ids[mid] < id)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < count && ids[lo] == id ? lo : -1;
    }
    // The stored UTF-8 text of a row in a language column, null when the column has none.
    const char* Text(int index, int language) const
    {
        const int32_t off = offsets[index][language];
        return off < 0 ? nullptr : pool + off;
    }
};

#define KV_STRING_TABLE_DECLARE(name) extern const TStringTable kTable_##name;
KV_STRING_TABLES(KV_STRING_TABLE_DECLARE)
#undef KV_STRING_TABLE_DECLARE

} // namespace kv::strings
