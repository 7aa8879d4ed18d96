// The words with which brush files store the small enumerations of the brush record. One table per
// enumeration; words are matched exactly and case-sensitively, and a word that is not in the table leaves
// the field as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vesk {

struct TWordEntry
{
    int32_t value;
    const char* word;
};

class CWordTable
{
public:
    template <size_t N> constexpr CWordTable(const TWordEntry (&e)[N]) : entries(e), count(int(N)) {}

    // The word of a value, or "" for a value the table lacks.
    const char* Word(int32_t value) const
    {
        for (int k = 0; k < count; ++k)
            if (entries[k].value == value) return entries[k].word;
        return "";
    }
    bool Find(const std::string& word, int32_t* value) const
    {
        for (int k = 0; k < count; ++k)
            if (word == entries[k].word) {
                *value = entries[k].value;
                return true;
            }
        return false;
    }
    // Sets field to the value of word; an unknown word leaves it and gives false.
    template <class E> bool Set(const std::string& word, E& field) const
    {
        int32_t v = 0;
        if (!Find(word, &v)) return false;
        field = E(v);
        return true;
    }

    const TWordEntry* entries;
    int count;
};

} // namespace vesk
