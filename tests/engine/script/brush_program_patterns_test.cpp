// The sandbox's pattern functions against the interpreter's own: every case is evaluated in a brush-script
// interpreter and in a plain one with the standard libraries, and the two printouts (every value with its
// type, or the error text) must be the same.
#include "engine/script/brush_program.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <string>

using namespace vesk;

namespace {

// Defined in both interpreters: Show prints what a pcall gave; G every round of a gmatch loop.
const char* const kHarness = R"(
    function Show(...)
        local t = {}
        for i = 1, select("#", ...) do
            local v = select(i, ...)
            -- a table's address differs between the two interpreters
            t[i] = type(v) .. ":" .. (type(v) == "table" and "" or string.format("%q", tostring(v)))
        end
        return table.concat(t, ",")
    end
    function G(s, p)
        local out = {}
        for a, b, c in string.gmatch(s, p) do out[#out + 1] = Show(a, b, c) end
        return table.concat(out, "|")
    end
    ALL = ""
    for i = 0, 255 do ALL = ALL .. string.char(i) end
    function Classes(f)
        local t = {}
        for _, c in ipairs({"a", "c", "d", "l", "p", "s", "u", "w", "x", "z",
                            "A", "C", "D", "L", "P", "S", "U", "W", "X", "Z", ".", "%", "q"}) do
            t[#t + 1] = f("%" .. c)
        end
        return table.concat(t, "|")
    end
)";

// Wraps one Lua expression list as a chunk that leaves its printout in the global Result. The
// pcall inside the chunk turns a raised error into ordinary data: string.find("hello", "l+")
// yields boolean:"true",number:"3",number:"4", while a malformed pattern yields boolean:"false"
// and the message.
std::string Chunk(const std::string& expression)
{
    // The text has to stay on one line, because Lua puts the line number in its messages and the
    // deep pattern test expects "case:1:". The expression follows return directly, so several
    // values pass through, but a statement would not compile.
    return "Result = Show(pcall(function() return " + expression + " end))";
}

// Fetches what the chunk from Chunk stored. Both callers return early when their chunk fails to
// run, so a Result left over from the previous case is never taken for the current one.
std::string ReadResult(lua_State* L)
{
    lua_getglobal(L, "Result");
    size_t n = 0;
    // Asking for the length keeps a zero byte from cutting the text short. A null pointer, as for
    // a Result that was never set, becomes "<no result>" on the next line, since std::string must
    // not be built from null.
    const char* s = lua_tolstring(L, -1, &n);
    std::string out = s ? std::string(s, n) : std::string("<no result>");
    // The text has been copied by now, so popping the value cannot invalidate it, and the stack is
    // back at its former height for the next case.
    lua_pop(L, 1);
    return out;
}

// What the interpreter's own functions give.
std::string Reference(lua_State* L, const std::string& expression)
{
    const std::string text = Chunk(expression);
    // The call runs only if the load succeeded, and either failure leaves one message on the
    // stack. Errors raised by the tested functions do not arrive here, because the pcall inside
    // the chunk has caught them; a syntax error in a case does.
    if (luaL_loadbuffer(L, text.data(), text.size(), "=case") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        std::string e = lua_tostring(L, -1);
        lua_pop(L, 1);
        // This prefix differs from the one in Sandboxed, so a case that fails to run in both
        // interpreters still compares as unequal instead of passing.
        return "<harness error> " + e;
    }
    return ReadResult(L);
}

// What a brush script gets, run under the host's budget.
std::string Sandboxed(lua_State* L, const std::string& expression)
{
    std::string error;
    // The chunk text and the name "=case" are the same as in Reference, because both can show up
    // in error messages and would otherwise make equal behaviour look different.
    if (!CDovidBrushProgram::Run(L, Chunk(expression), "=case", error)) return "<run error> " + error;
    return ReadResult(L);
}

// Owns one interpreter of each kind for the length of a test. Globals have to outlive a run in
// both: the constructor defines Show, G, ALL and Classes once, and later chunks use them. A copy
// would close both states twice, so keep it a single local.
struct States
{
    lua_State* plain = luaL_newstate();
    // No libraries are opened on this state here, so the string, table, select and pcall functions
    // that the harness and cases call have to come from NewState.
    lua_State* script = CDovidBrushProgram::NewState(nullptr, 0);
    States()
    {
        luaL_openlibs(plain);
        std::string error;
        // The || gives 0 only when both the load and the call return 0, and it skips the call
        // after a failed load. A non-fatal check is used since GoogleTest's fatal assertions
        // cannot be used in a constructor.
        EXPECT_EQ(luaL_loadbuffer(plain, kHarness, std::strlen(kHarness), "=harness") ||
                      lua_pcall(plain, 0, 0, 0),
                  0);
        EXPECT_TRUE(CDovidBrushProgram::Run(script, kHarness, "=harness", error)) << error;
    }
    ~States()
    {
        lua_close(plain);
        // Each state goes back through the counterpart of the function that made it: lua_close for
        // luaL_newstate, CloseState for NewState.
        CDovidBrushProgram::CloseState(script);
    }
};

} // namespace

// No expected values are written down; the linked Lua library supplies them. For example, gsub
// over "abc" with {a = "1", b = false, c = 7} gives "1b7" and 3, since false keeps the matched
// text. New cases must print the same in any state: Show blanks tables only, so a returned
// function would print its address. The ~ in the raw string delimiter is needed because patterns
// such as "%b()" contain )" themselves.
TEST(BrushScriptPatterns, ResultsAndErrorsAreTheInterpretersOwn)
{
    // clang-format off
    const char* const cases[] = {
        // find: plain text, init (negative, zero, past the end), the plain flag, anchors, zero bytes
        R"~(string.find("hello world", "o w"))~",
        R"~(string.find("hello", "l+"))~",
        R"~(string.find("hello", "l", -2))~",
        R"~(("hello"):find("h", -10))~",
        R"~(("hello"):find("", 10))~",
        R"~(("hello"):find("", 6))~",
        R"~(("hello"):find("l", 0))~",
        R"~(("hello"):find("o", 5.9))~",
        R"~(string.find("a.b", ".", 1, true))~",
        R"~(string.find("a+b", "+", 1, 1))~",
        R"~(string.find("a(b", "(", 2, true))~",
        R"~(string.find("abc", "b", nil, false))~",
        R"~(string.find("a\0b", "\0b"))~",
        R"~(string.find("xa\0.", "a\0."))~",
        R"~(string.find("a\0b", "%z"))~",
        R"~(string.find("abc", "^b"))~",
        R"~(string.find("abc", "^a"))~",
        R"~(string.find("abc", "^b", 2))~",
        R"~(string.find("aaa", "^a-$"))~",
        R"~(string.find("abc", "c$"))~",
        R"~(string.find("a$c", "a$c"))~",
        R"~(string.find("  key = value", "(%w+)%s*=%s*(%w+)"))~",
        R"~(string.find("abc", "()b()"))~",
        R"~(string.find(12345, 34))~",
        R"~(string.find(string.rep("a", 30), ".-.-b"))~",
        // match: quantifiers, '-' at the end, captures
        R"~(string.match("hello 123 world", "%d+"))~",
        R"~(("key=val"):match("(%w+)=(%w+)"))~",
        R"~(string.match("aaa", "a-"))~",
        R"~(string.match("aaa", "a-$"))~",
        R"~(string.match("aaab", "a-b"))~",
        R"~(string.match("  trim me  ", "^%s*(.-)%s*$"))~",
        R"~(string.match("color colour", "colou?r", 3))~",
        R"~(string.match("2024-01-02", "(%d+)-(%d+)-(%d+)"))~",
        R"~(string.match("[x]", "%[(.)%]"))~",
        R"~(string.match("a*b", "(*)"))~",
        R"~(string.match("abc", "((a)(b))c"))~",
        // classes over every byte, plain and in sets; sets with ranges, ']' and '^' as members
        R"~(Classes(function(c) return (string.gsub(ALL, c, "")) end))~",
        R"~(Classes(function(c) return (string.gsub(ALL, "[" .. c .. "]", "")) end))~",
        R"~(Classes(function(c) return (string.gsub(ALL, "[^" .. c .. "_]", "")) end))~",
        R"~((string.gsub(ALL, "[a-fA-F0-9]", "")))~",
        R"~((string.gsub(ALL, "[%a-z]", "")))~",
        R"~(string.match("x-y]z", "[%]%-]+"))~",
        R"~(string.match("abc]", "[]]"))~",
        R"~(string.match("]x", "[^]]"))~",
        R"~(string.match("a^b", "[b^]+"))~",
        R"~(string.match("hello", "[^aeiou]+"))~",
        R"~(string.match("a-z", "[a-]+"))~",
        R"~(string.match("f0-9", "[%d-]+"))~",
        // %b, %f and back-references
        R"~(string.match("x(a(b)c)d", "%b()"))~",
        R"~(string.match("((", "%b()"))~",
        R"~(string.match("''x''", "%b''"))~",
        R"~(string.gsub("f(a(b)) g(c)", "%b()", "[]"))~",
        R"~(string.gsub("THE (quick) fox", "%f[%a]%a+", "W"))~",
        R"~(string.find("hello", "%f[%l]"))~",
        R"~(string.find("ab", "%f[%z]"))~",
        R"~(string.find("", "%f[%z]"))~",
        R"~(string.match("abc", "%f[^%z]."))~",
        R"~(string.match("say \"hi\" and 'yo'", "([\"'])(.-)%1"))~",
        R"~(string.find("xabcabc", "(abc)%1"))~",
        R"~(string.match("aa", "()a%1"))~",
        // gmatch: empty matches, '^' (an ordinary character there), captures and positions
        R"~(G("one two  three", "%a+"))~",
        R"~(G("abc", "a*"))~",
        R"~(G("abc", ""))~",
        R"~(G("", ".-"))~",
        R"~(G("^a^a", "^a"))~",
        R"~(G("k1=v1, k2=v2", "(%w+)=(%w+)"))~",
        R"~(G("abc", "()"))~",
        R"~(G("hello", "l-"))~",
        R"~(G("a,b,,c", "([^,]*)"))~",
        R"~(G(123, 2))~",
        // gsub: templates, the limit, anchors, empty matches, tables and functions
        R"~(string.gsub("hello world", "o", "0"))~",
        R"~(string.gsub("hello", "", "-"))~",
        R"~(string.gsub("abc", "%w", "%0%0"))~",
        R"~(string.gsub("abc", "%w", "%%"))~",
        R"~(string.gsub("abc", "b", "x%"))~",
        R"~(string.gsub("abc", "b", "%q"))~",
        R"~(string.gsub("abc", "(a)(b)(c)", "%3%2%1"))~",
        R"~(string.gsub("abc", "b", "%1"))~",
        R"~(string.gsub("abc", "()", "%1"))~",
        R"~(string.gsub("hello world", "%w+", "<%0>", 1))~",
        R"~(string.gsub("abc", ".", "x", 0))~",
        R"~(string.gsub("abc", ".", "x", -1))~",
        R"~(string.gsub("abc", ".", "x", 2.7))~",
        R"~(string.gsub("aaa", "^a", "b"))~",
        R"~(string.gsub("abc", "^", ">"))~",
        R"~(string.gsub("abc", "$", "<"))~",
        R"~(string.gsub("abc", ".-", "-"))~",
        R"~(string.gsub("abc", "b*", "-"))~",
        R"~(string.gsub(123, 2, 5))~",
        R"~(string.gsub("abc", "b", 1.5))~",
        R"~(string.gsub("abc", "%w", {a = "1", b = false, c = 7}))~",
        R"~(string.gsub("abc", "(%w)", {}))~",
        R"~(string.gsub("abc", "%w", function(c) if c == "b" then return nil end return c:upper() end))~",
        R"~(string.gsub("abc", "%w", function(c) return c == "a" and false or 2 end))~",
        R"~(string.gsub("x=1, y=2", "(%w+)=(%w+)", function(k, v) return v .. k end))~",
        R"~(string.gsub("abc", "()(b)()", function(a, b, c) return a .. b .. c end))~",
        R"~(string.gsub("abc", "b", function() error("boom") end))~",
        R"~(string.gsub("abc", "b", function() error({}) end))~",
        // malformed patterns and bad arguments
        R"~(string.find("a", "%"))~",
        R"~(string.find("a", "[a"))~",
        R"~(string.find("a", "[^"))~",
        R"~(string.find("a", "[%"))~",
        R"~(string.find("a", "(a"))~",
        R"~(string.match("a", "a)"))~",
        R"~(string.match("a", "%1"))~",
        R"~(string.match("aa", "(a%1)"))~",
        R"~(string.find("a", "%0"))~",
        R"~(string.find("a", "%b"))~",
        R"~(string.find("a", "%ba"))~",
        R"~(string.find("a", "%fa"))~",
        R"~(string.find("", string.rep("()", 32)))~",
        R"~(string.find("", string.rep("()", 33)))~",
        R"~(string.gsub("abc", "(b)", "%2"))~",
        R"~(string.gsub("abc", "(b", "x"))~",
        R"~(string.gsub("abc", "(b)", {b = true}))~",
        R"~(string.gsub("abc", "b"))~",
        R"~(string.gsub("abc", "b", "x", "y"))~",
        R"~(string.find("abc", "b", "x"))~",
        R"~(("abc"):find({}))~",
        R"~(string.match())~",
        R"~(G("abc", "%"))~",
        R"~(string.gmatch("abc"))~",
    };
    // clang-format on
    States states;
    // All cases share one pair of states and each overwrites Result, so a case should not change
    // the harness globals that later ones read.
    for (const char* expression : cases) {
        const std::string theirs = Reference(states.plain, expression);
        // A mismatch does not stop the loop, and the streamed expression tells which case
        // differed.
        EXPECT_EQ(Sandboxed(states.script, expression), theirs) << expression;
    }
}

// The 100000-item pattern goes to the sandbox alone and is checked against a literal, as the plain
// interpreter is not expected to survive it. The error must be one that the script's own pcall can
// catch, hence boolean:"false" rather than the "<run error>" prefix.
TEST(BrushScriptPatterns, DeepPatternsFailCleanlyAndLongOnesStillMatch)
{
    States states;
    // Tens of thousands of quantified items would recurse past the C stack: an error, not a crash.
    EXPECT_EQ(Sandboxed(states.script, R"~(string.find("aaa", string.rep("a*", 100000)))~"),
              R"~(boolean:"false",string:"case:1: pattern too complex")~");
    // A long pattern of fewer items matches as in the interpreter.
    const char* const longOne = R"~(string.find("aaab", string.rep("a*", 1500) .. "b$"))~";
    EXPECT_EQ(Sandboxed(states.script, longOne), Reference(states.plain, longOne));
    // The literal rules out both sides agreeing on an error. The first a* takes all three letters,
    // the other 1499 match nothing, and b$ takes the fourth character, so the match spans 1 to 4.
    EXPECT_EQ(Sandboxed(states.script, longOne), R"~(boolean:"true",number:"1",number:"4")~");
}
