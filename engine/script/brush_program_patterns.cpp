// The pattern functions of brush scripts: string.find, string.match, string.gmatch and string.gsub with the
// interpreter's own pattern language and results, run by a matcher of ours so that its work counts against
// the calling script's budget. The interpreter's own matcher backtracks inside one native call, where
// neither the instruction hook nor the allocator ever runs, so a pattern such as ".-.-.-.-b" over a few
// thousand characters would freeze the program.
//
// Lua raises its errors with a long jump, past any destructor: nothing here owns memory or holds an object
// with a destructor while it may raise (the matcher's state is a plain struct on the C stack, strings stay
// on the Lua stack, results go through luaL_Buffer).
#include "engine/script/brush_program.h"

#include <lua.hpp>

#include <cctype>
#include <cstddef>
#include <cstring>

namespace vesk {

namespace {

constexpr int kMaxCaptures = 32;
constexpr ptrdiff_t kOpen = -1;     // a capture whose ')' is not reached yet
constexpr ptrdiff_t kPosition = -2; // "()": the position, not a text
// Steps are handed to the budget in batches, as the instruction hook counts in batches, so that a short
// match costs the host nothing but an increment per step.
constexpr int64_t kStepBatch = 1000;
// Comparing or scanning this many bytes at once counts as one step, as the allocator counts bytes.
constexpr size_t kBytesPerStep = 16;
// The matcher recurses once per quantified item, capture and optional item it passes; a pattern of tens of
// thousands of them would overflow the C stack. Far beyond any real pattern, far below any thread's stack.
constexpr int kMaxDepth = 2000;
// A pattern without any of these is searched for as plain text.
const char kSpecials[] = "^$*+?.([%-";

struct TCapture
{
    const char* start;
    ptrdiff_t len;
};

// One match attempt over the subject [begin, end). Patterns end at their first zero byte, as the
// interpreter's do; a Lua string always has a zero byte after its last one, so p[1] past an item is safe.
struct TMatcher
{
    lua_State* L;
    const char* begin;
    const char* end;
    int level = 0; // captures begun
    int depth = 0;
    int64_t pending = 0;
    TCapture caps[kMaxCaptures];

    TMatcher(lua_State* state, const char* s, size_t n) : L(state), begin(s), end(s + n) {}

    void Step(int64_t n = 1)
    {
        pending += n;
        if (pending >= kStepBatch) Flush();
    }
    void Flush()
    {
        const int64_t n = pending;
        pending = 0;
        CDovidBrushProgram::ChargeSteps(L, n);
    }

    static bool ClassHas(unsigned char c, unsigned char cls)
    {
        bool in = false;
        switch (std::tolower(cls)) {
        case 'a':
            in = std::isalpha(c);
            break;
        case 'c':
            in = std::iscntrl(c);
            break;
        case 'd':
            in = std::isdigit(c);
            break;
        case 'l':
            in = std::islower(c);
            break;
        case 'p':
            in = std::ispunct(c);
            break;
        case 's':
            in = std::isspace(c);
            break;
        case 'u':
            in = std::isupper(c);
            break;
        case 'w':
            in = std::isalnum(c);
            break;
        case 'x':
            in = std::isxdigit(c);
            break;
        case 'z':
            in = c == 0;
            break;
        default:
            return cls == c; // an escaped character stands for itself
        }
        return std::isupper(cls) ? !in : in;
    }

    // A set: open at its '[', close at its ']'.
    static bool SetHas(unsigned char c, const char* open, const char* close)
    {
        const char* p = open + 1;
        bool wanted = true;
        if (*p == '^') {
            wanted = false;
            ++p;
        }
        for (; p < close; ++p) {
            if (*p == '%') {
                ++p;
                if (ClassHas(c, static_cast<unsigned char>(*p))) return wanted;
            } else if (p[1] == '-' && p + 2 < close) {
                if (static_cast<unsigned char>(p[0]) <= c && c <= static_cast<unsigned char>(p[2]))
                    return wanted;
                p += 2;
            } else if (static_cast<unsigned char>(*p) == c) {
                return wanted;
            }
        }
        return !wanted;
    }

    // Where the single-character item at p ends (its quantifier, if any, stands there).
    const char* ItemEnd(const char* p) const
    {
        const char c = *p++;
        if (c == '%') {
            if (*p == '\0') luaL_error(L, "malformed pattern (ends with '%%')");
            return p + 1;
        }
        if (c == '[') {
            if (*p == '^') ++p;
            // The first character is a member even when it is ']'.
            do {
                if (*p == '\0') luaL_error(L, "malformed pattern (missing ']')");
                const char member = *p++;
                if (member == '%' && *p != '\0') ++p;
            } while (*p != ']');
            return p + 1;
        }
        return p;
    }

    static bool ItemHas(unsigned char c, const char* p, const char* itemEnd)
    {
        switch (*p) {
        case '.':
            return true;
        case '%':
            return ClassHas(c, static_cast<unsigned char>(p[1]));
        case '[':
            return SetHas(c, p, itemEnd - 1);
        default:
            return static_cast<unsigned char>(*p) == c;
        }
    }

    bool ItemHasAt(const char* s, const char* p, const char* itemEnd) const
    {
        return s < end && ItemHas(static_cast<unsigned char>(*s), p, itemEnd);
    }

    // Where the match of pattern p from s ends; null when there is none.
    const char* Match(const char* s, const char* p)
    {
        if (++depth > kMaxDepth) luaL_error(L, "pattern too complex");
        const char* e = MatchHere(s, p);
        --depth;
        return e;
    }

    const char* MatchHere(const char* s, const char* p)
    {
        for (;;) {
            Step();
            switch (*p) {
            case '\0':
                return s;
            case '(':
                if (p[1] == ')') return Begin(s, p + 2, kPosition);
                return Begin(s, p + 1, kOpen);
            case ')':
                return Close(s, p + 1);
            case '$':
                if (p[1] == '\0') return s == end ? s : nullptr;
                break; // elsewhere a plain '$'
            case '%':
                if (p[1] == 'b') {
                    s = Balanced(s, p + 2);
                    if (!s) return nullptr;
                    p += 4;
                    continue;
                }
                if (p[1] == 'f') {
                    p += 2;
                    if (*p != '[') luaL_error(L, "missing '[' after '%%f' in pattern");
                    const char* itemEnd = ItemEnd(p);
                    const unsigned char before = s == begin ? 0 : static_cast<unsigned char>(s[-1]);
                    const unsigned char at = s < end ? static_cast<unsigned char>(*s) : 0;
                    if (SetHas(before, p, itemEnd - 1) || !SetHas(at, p, itemEnd - 1)) return nullptr;
                    p = itemEnd;
                    continue;
                }
                if (std::isdigit(static_cast<unsigned char>(p[1]))) {
                    s = SameAsCapture(s, p[1]);
                    if (!s) return nullptr;
                    p += 2;
                    continue;
                }
                break;
            default:
                break;
            }
            const char* itemEnd = ItemEnd(p);
            const bool here = ItemHasAt(s, p, itemEnd);
            switch (*itemEnd) {
            case '?':
                if (here) {
                    if (const char* e = Match(s + 1, itemEnd + 1)) return e;
                }
                p = itemEnd + 1;
                continue;
            case '*':
                return Longest(s, p, itemEnd);
            case '+':
                return here ? Longest(s + 1, p, itemEnd) : nullptr;
            case '-':
                return Shortest(s, p, itemEnd);
            default:
                if (!here) return nullptr;
                ++s;
                p = itemEnd;
                continue;
            }
        }
    }

    // As many repeats as there are, then one fewer at a time until the rest matches.
    const char* Longest(const char* s, const char* p, const char* itemEnd)
    {
        ptrdiff_t n = 0;
        while (ItemHasAt(s + n, p, itemEnd)) {
            ++n;
            Step();
        }
        for (; n >= 0; --n)
            if (const char* e = Match(s + n, itemEnd + 1)) return e;
        return nullptr;
    }

    // As few repeats as the rest allows.
    const char* Shortest(const char* s, const char* p, const char* itemEnd)
    {
        for (;;) {
            if (const char* e = Match(s, itemEnd + 1)) return e;
            if (!ItemHasAt(s, p, itemEnd)) return nullptr;
            ++s;
        }
    }

    const char* Begin(const char* s, const char* p, ptrdiff_t kind)
    {
        if (level >= kMaxCaptures) luaL_error(L, "too many captures");
        caps[level].start = s;
        caps[level].len = kind;
        ++level;
        const char* e = Match(s, p);
        if (!e) --level;
        return e;
    }

    // ')' closes the innermost capture still open.
    const char* Close(const char* s, const char* p)
    {
        int k = level - 1;
        while (k >= 0 && caps[k].len != kOpen)
            --k;
        if (k < 0) luaL_error(L, "invalid pattern capture");
        caps[k].len = s - caps[k].start;
        const char* e = Match(s, p);
        if (!e) caps[k].len = kOpen;
        return e;
    }

    // %bxy: an x, then text up to the y that balances it.
    const char* Balanced(const char* s, const char* p)
    {
        if (p[0] == '\0' || p[1] == '\0') luaL_error(L, "unbalanced pattern");
        if (s >= end || *s != p[0]) return nullptr;
        int open = 1;
        while (++s < end) {
            Step();
            if (*s == p[1]) {
                if (--open == 0) return s + 1;
            } else if (*s == p[0]) {
                ++open;
            }
        }
        return nullptr;
    }

    // %1 ... %9: the same text as a capture closed before.
    const char* SameAsCapture(const char* s, char digit)
    {
        const int k = digit - '1';
        if (k < 0 || k >= level || caps[k].len == kOpen) luaL_error(L, "invalid capture index");
        if (caps[k].len == kPosition) return nullptr; // a position is no text to repeat
        const size_t n = size_t(caps[k].len);
        Step(int64_t(n / kBytesPerStep));
        if (size_t(end - s) >= n && std::memcmp(caps[k].start, s, n) == 0) return s + n;
        return nullptr;
    }

    // Capture i of the match [s, e); with no captures at all, capture 0 is the whole match.
    void PushCapture(int i, const char* s, const char* e)
    {
        if (i >= level) {
            if (i != 0) luaL_error(L, "invalid capture index");
            lua_pushlstring(L, s, size_t(e - s));
            return;
        }
        if (caps[i].len == kOpen) luaL_error(L, "unfinished capture");
        if (caps[i].len == kPosition)
            lua_pushinteger(L, lua_Integer(caps[i].start - begin + 1));
        else
            lua_pushlstring(L, caps[i].start, size_t(caps[i].len));
    }

    // The captures, or the whole match when there are none and s is given.
    int PushCaptures(const char* s, const char* e)
    {
        const int n = level == 0 && s ? 1 : level;
        luaL_checkstack(L, n, "too many captures");
        for (int i = 0; i < n; ++i)
            PushCapture(i, s, e);
        return n;
    }
};

// The first place of needle in the subject from s on.
const char* FindPlain(TMatcher& m, const char* s, size_t n, const char* needle, size_t k)
{
    if (k == 0) return s;
    if (k > n) return nullptr;
    const char* last = s + (n - k);
    while (s <= last) {
        const size_t span = size_t(last - s) + 1;
        const char* hit = static_cast<const char*>(std::memchr(s, needle[0], span));
        m.Step(int64_t((hit ? size_t(hit - s) : span) / kBytesPerStep) + 1);
        if (!hit) return nullptr;
        m.Step(int64_t(k / kBytesPerStep));
        if (std::memcmp(hit + 1, needle + 1, k - 1) == 0) return hit;
        s = hit + 1;
    }
    return nullptr;
}

// Where a search starts: 1-based, negative counts from the end; clamped to the subject.
size_t StartOffset(lua_Integer init, size_t len)
{
    if (init < 0) init += lua_Integer(len) + 1;
    ptrdiff_t at = (init >= 0 ? ptrdiff_t(init) : 0) - 1;
    if (at < 0) return 0;
    return size_t(at) > len ? len : size_t(at);
}

int FindOrMatch(lua_State* L, bool find)
{
    size_t ls = 0, lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    const size_t init = StartOffset(luaL_optinteger(L, 3, 1), ls);
    TMatcher m(L, s, ls);
    if (find && (lua_toboolean(L, 4) || !std::strpbrk(p, kSpecials))) {
        const char* hit = FindPlain(m, s + init, ls - init, p, lp);
        m.Flush();
        if (hit) {
            lua_pushinteger(L, lua_Integer(hit - s) + 1);
            lua_pushinteger(L, lua_Integer(hit - s) + lua_Integer(lp));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    const bool anchored = *p == '^';
    if (anchored) ++p;
    for (size_t at = init; at <= ls; ++at) {
        m.level = 0;
        if (const char* e = m.Match(s + at, p)) {
            m.Flush();
            if (!find) return m.PushCaptures(s + at, e);
            lua_pushinteger(L, lua_Integer(at) + 1);
            lua_pushinteger(L, lua_Integer(e - s));
            return m.PushCaptures(nullptr, nullptr) + 2;
        }
        if (anchored) break;
    }
    m.Flush();
    lua_pushnil(L);
    return 1;
}

int Find(lua_State* L)
{
    return FindOrMatch(L, true);
}

int MatchFn(lua_State* L)
{
    return FindOrMatch(L, false);
}

// The iterator gmatch returns: subject, pattern and the next start are its upvalues. A '^' is an ordinary
// character here, as in the interpreter's own gmatch.
int NextMatch(lua_State* L)
{
    size_t ls = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = lua_tostring(L, lua_upvalueindex(2));
    TMatcher m(L, s, ls);
    for (size_t at = size_t(lua_tointeger(L, lua_upvalueindex(3))); at <= ls; ++at) {
        m.level = 0;
        if (const char* e = m.Match(s + at, p)) {
            // After an empty match the next search starts one further on.
            lua_Integer next = lua_Integer(e - s);
            if (e == s + at) ++next;
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            m.Flush();
            return m.PushCaptures(s + at, e);
        }
    }
    m.Flush();
    return 0;
}

int Gmatch(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, NextMatch, 3);
    return 1;
}

// A replacement string: %0 the whole match, %1 ... %9 the captures, % before anything else that thing.
void AddTemplate(TMatcher& m, luaL_Buffer* b, const char* s, const char* e)
{
    size_t n = 0;
    const char* text = lua_tolstring(m.L, 3, &n);
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != '%') {
            luaL_addchar(b, text[i]);
            continue;
        }
        ++i; // a '%' at the very end stands before the string's closing zero byte, which is added
        const char c = text[i];
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            luaL_addchar(b, c);
        } else if (c == '0') {
            luaL_addlstring(b, s, size_t(e - s));
        } else {
            m.PushCapture(c - '1', s, e);
            luaL_addvalue(b);
        }
    }
}

void AddReplacement(TMatcher& m, luaL_Buffer* b, const char* s, const char* e)
{
    lua_State* L = m.L;
    switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        AddTemplate(m, b, s, e);
        return;
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int n = m.PushCaptures(s, e);
        lua_call(L, n, 1);
        break;
    }
    default: // a table, checked by the caller
        m.PushCapture(0, s, e);
        lua_gettable(L, 3);
        break;
    }
    if (!lua_toboolean(L, -1)) {
        // false or nil keeps the matched text
        lua_pop(L, 1);
        lua_pushlstring(L, s, size_t(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

int Gsub(lua_State* L)
{
    size_t ls = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checkstring(L, 2);
    const int kind = lua_type(L, 3);
    const int most = luaL_optint(L, 4, int(ls + 1));
    const bool anchored = *p == '^';
    if (anchored) ++p;
    luaL_argcheck(L,
                  kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE,
                  3, "string/function/table expected");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    TMatcher m(L, s, ls);
    const char* at = s;
    int done = 0;
    while (done < most) {
        m.level = 0;
        const char* e = m.Match(at, p);
        if (e) {
            ++done;
            AddReplacement(m, &b, at, e);
        }
        if (e && e > at) {
            at = e;
        } else if (at < m.end) {
            // No match here, or an empty one: the character is kept and the search moves past it.
            luaL_addchar(&b, *at++);
        } else {
            break;
        }
        if (anchored) break;
    }
    luaL_addlstring(&b, at, size_t(m.end - at));
    m.Flush();
    luaL_pushresult(&b);
    lua_pushinteger(L, done);
    return 2;
}

} // namespace

void InstallBrushScriptPatterns(lua_State* L)
{
    const luaL_Reg functions[] = {{"find", Find}, {"match", MatchFn}, {"gmatch", Gmatch}, {"gsub", Gsub}};
    lua_pushstring(L, "string");
    lua_rawget(L, LUA_GLOBALSINDEX);
    for (const luaL_Reg& f : functions) {
        lua_pushstring(L, f.name);
        lua_pushcfunction(L, f.func);
        lua_rawset(L, -3);
    }
    // The old name of gmatch, where the library still offers it, must not lead to the unbudgeted matcher.
    lua_pushstring(L, "gfind");
    lua_rawget(L, -2);
    const bool hasOldName = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (hasOldName) {
        lua_pushstring(L, "gfind");
        lua_pushcfunction(L, Gmatch);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

} // namespace vesk
