// A token of a filter script: its type, where it starts and its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kfl_parser {

struct Token
{
    Token() = default;
    Token(int32_t type, uint64_t start, std::string_view text) : type(type), start(start), text(text) {}
    // A token whose text lives in its own storage points the copy's view into the copy's storage. Moves
    // copy too, since moving a short string moves its bytes.
    Token(const Token& o) : type(o.type), start(o.start), storage(o.storage), text(o.text) { Repoint(o); }
    Token& operator=(const Token& o)
    {
        if (this != &o) {
            type = o.type;
            start = o.start;
            storage = o.storage;
            text = o.text;
            Repoint(o);
        }
        return *this;
    }
    // A token over its own copy of the text, for tokens made outside the tokenizer.
    static Token Owning(int32_t type, uint64_t start, std::string text)
    {
        Token t;
        t.type = type;
        t.start = start;
        t.storage = std::move(text);
        t.text = t.storage;
        return t;
    }

    bool OwnsText() const
    {
        return !storage.empty() && text.data() >= storage.data() &&
               text.data() + text.size() <= storage.data() + storage.size();
    }

    int32_t type = 0;
    uint64_t start = 0;
    // Empty for every scanned token.
    std::string storage;
    std::string_view text;

private:
    void Repoint(const Token& o)
    {
        if (o.OwnsText())
            text = std::string_view(storage.data() + (o.text.data() - o.storage.data()), o.text.size());
    }
};

} // namespace kfl_parser
