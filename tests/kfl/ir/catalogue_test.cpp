/*
 * Compares the message table, the UI text table, their name lookups and the reader for JSON string
 * tables with literal expected texts. UserErrorText turns a thrown UserError into its text, so
 * refusals are compared as plain strings. The current language is state shared by the tests:
 * SetLanguage changes it, and ResourceString, UIResourceString and the error texts follow it. A
 * test that switches the language therefore ends by setting English again, which the expected
 * error texts elsewhere rely on.
 */
#include "kfl/ir/errors.h"
#include "kfl/ir/messages.h"
#include "kfl/ir/strings_json.h"
#include "kfl/ir/ui_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace kfl_resource;

namespace {

// Sorted because a translation may use the placeholders in another order: message 161 has {1}
// before {0} in Japanese and {0} before {1} in English, and both give {0}, {1}. Duplicates are
// kept, so a placeholder used twice in only one language shows up as a difference.
std::vector<std::string> Placeholders(const std::string& text)
{
    // Matches one digit only, so "{10}" would not be collected.
    static const std::regex re("\\{[0-9]\\}");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs f and returns the text of the UserError it throws, copied into a string because what() dies
// with the exception. A normal return gives "(no error)", so a refusal that fails to happen
// appears as a text mismatch. Other exception types pass through and fail the test.
template <class F> std::string UserErrorText(F f)
{
    try {
        f();
    } catch (const kfl_internal::UserError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(KflMessages, TextByIdAndLanguage)
{
    // Ids outside the table, such as -1 and 166, give an empty text instead of an error. Languages
    // 7, 9 and 13 get the English text.
    const struct
    {
        int32_t id;
        int32_t language;
        const char* text;
    } cases[] = {
        {78, 1, "Metal kernel wait error: '{0}'."},
        {58, 0, "NYI"},
        {58, 1, "NYI"},
        {166, 0, ""},
        {-1, 1, ""},
        {110, 7, "strings.json parse error: {0}"},
        {110, 13, "strings.json parse error: {0}"},
        {110, 1, "strings.jsonのパースエラー: {0}"},
        {3, 1, "引数が{0}個ある事を期待していますが、実際は{1}個でした。"},
        {161, 1, "ウィジェット「{1}」にサポートされてないparamの型（{0}）が指定されました。"},
        {161, 0, "Unsupported param type ({0}) for widget ({1})."},
        {69, 0, "\"items\" must be a vector of string."},
        {25, 0, "Dulicate global variable definition: {0}."},
        {141, 9, "Unknown identifier in Calllike: {0}."},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ResourceStringGen(c.id, vesk::NLanguage(c.language)), c.text) << c.id;

    SetLanguage(vesk::NLANG_JA);
    EXPECT_STREQ(ResourceString(SIGN_UNSIGN_MISMATCH), "符号付きと符号無しが一致しません。");
    // The fallback to English belongs to the single lookup: the current language stays French, as
    // the check of GetCurrentLanguage shows.
    SetLanguage(vesk::NLANG_FR);
    EXPECT_STREQ(ResourceString(SIGN_UNSIGN_MISMATCH), "Sign-Unsign mismatch.");
    EXPECT_EQ(GetCurrentLanguage(), vesk::NLANG_FR);
    SetLanguage(vesk::NLANG_EN);
}

TEST(KflMessages, LookupByName)
{
    EXPECT_EQ(LookupResId("SWIZLE_OOB"), 112);
    EXPECT_EQ(LookupResId("D3D_CONTEXT_CREATION_FAILURE"), 9);
    EXPECT_EQ(LookupResId("DLL_LOAD_FAIL"), 20);
    EXPECT_EQ(LookupResId("X_OF_INTSLIDER_MUST_BE_INTEGER"), 165);
    // Names match exactly, including case. A failed lookup throws, while ResIdExist answers false
    // for the same kind of input, including an empty name or a trailing space.
    EXPECT_EQ(UserErrorText([] { LookupResId("swizle_oob"); }), "Unknown resource id: 'swizle_oob'.");
    EXPECT_TRUE(ResIdExist("GENERAL_NYI"));
    EXPECT_FALSE(ResIdExist(""));
    EXPECT_FALSE(ResIdExist("GENERAL_NYI "));
}

TEST(KflMessages, TokenTypeNames)
{
    EXPECT_EQ(kfl_parser::TokenTypeToStr(0), "UNKNOWN");
    EXPECT_EQ(kfl_parser::TokenTypeToStr(30), "HALF_OPEN_RANGE");
    EXPECT_EQ(kfl_parser::TokenTypeToStr(50), "END_OF_LINE");
    EXPECT_EQ(kfl_parser::TokenTypeToStr(kfl_parser::kTokenEndOfInput), "END_OF_INPUT");
    // Written as a try block because the message contains the refused number, which EXPECT_THROW
    // could not compare. ADD_FAILURE is reached only if nothing was thrown.
    for (int32_t bad : {99, 52, -1}) {
        try {
            kfl_parser::TokenTypeToStr(bad);
            ADD_FAILURE() << bad;
        } catch (const kfl_internal::InternalError& e) {
            EXPECT_EQ(std::string(e.what()), "Unknown TT, never reached here: " + std::to_string(bad));
        }
    }
}

// FormatArgs throws an InternalError when an argument has no placeholder, so a translation that
// lost one would fail only in that language and only when the message is used. Walking over all
// ids finds it here.
TEST(KflMessages, TranslationsCarryExactlyTheEnglishPlaceholders)
{
    for (int32_t id = 0; id < RESID_COUNT; ++id) {
        const std::string ja = ResourceStringGen(id, vesk::NLANG_JA);
        // Needed besides the comparison below: for an English text without placeholders, an empty
        // translation would compare equal.
        EXPECT_FALSE(ja.empty()) << id;
        EXPECT_EQ(Placeholders(ja), Placeholders(ResourceStringGen(id, vesk::NLANG_EN))) << id;
    }
    for (int32_t id = 0; id < UIRESID_COUNT; ++id) {
        const std::string ja = UIResourceStringGen(id, vesk::NLANG_JA);
        EXPECT_FALSE(ja.empty()) << id;
        EXPECT_EQ(Placeholders(ja), Placeholders(UIResourceStringGen(id, vesk::NLANG_EN))) << id;
    }
}

TEST(KflUITexts, TextByIdAndName)
{
    EXPECT_STREQ(UIResourceStringGen(44, vesk::NLANG_JA), "強さ");
    EXPECT_STREQ(UIResourceStringGen(44, vesk::NLANG_EN), "Strength");
    // Russian falls back to English here, as the messages do.
    EXPECT_STREQ(UIResourceStringGen(44, vesk::NLANG_RU), "Strength");
    EXPECT_STREQ(UIResourceStringGen(76, vesk::NLANG_JA), "ノイズ除去（重み付きメディアンフィルター）");
    EXPECT_STREQ(UIResourceStringGen(79, vesk::NLANG_EN), "");
    EXPECT_STREQ(UIResourceStringGen(-1, vesk::NLANG_JA), "");
    EXPECT_STREQ(UIResourceStringGen(COMMENT_EDGE_LEN_ACCM, vesk::NLANG_EN),
                 "accm:\nIf first pixel is not edge, -1.\nNote -1 also include END_FOUND_MASK.\n\n"
                 "Else length of bottomPositive or rightPositive + END_FOUND_MASK.");
    EXPECT_EQ(LookupUIResId("TITLE_ZIGZAG"), 78);
    // Zero is a valid id, so a caller cannot treat it as "not found"; an unknown name throws
    // instead.
    EXPECT_EQ(LookupUIResId("COMMENT_BOTTOM_RIGHT_POS"), 0);
    EXPECT_EQ(UserErrorText([] { LookupUIResId("Title_Zigzag"); }), "Unknown resource id: 'Title_Zigzag'.");
    SetLanguage(vesk::NLANG_JA);
    EXPECT_STREQ(UIResourceString(LABEL_STRENGTH), "強さ");
    SetLanguage(vesk::NLANG_EN);
    EXPECT_STREQ(UIResourceString(LABEL_STRENGTH), "Strength");
}

TEST(KflStringsJson, LanguageCodes)
{
    EXPECT_EQ(kfl::StringToNLanguage("zh_Hant"), vesk::NLANG_ZH_HANT);
    EXPECT_EQ(kfl::StringToNLanguage("en"), vesk::NLANG_EN);
    EXPECT_EQ(kfl::StringToNLanguage("pl"), vesk::NLANG_PL);
    // A hyphen for the underscore, upper case and an empty code are all refused, so codes are
    // matched literally.
    for (const char* bad : {"zh-Hant", "EN", ""})
        EXPECT_EQ(UserErrorText([&] { kfl::StringToNLanguage(bad); }),
                  std::string("Unknown language name: '") + bad + "'");
}

TEST(KflStringsJson, RefusalsInVisitingOrder)
{
    // The brackets are never closed, yet the expected error is the nesting limit: depth has to be
    // refused before the end of the text is reached. The pair of 33 and 32 balanced brackets
    // further down marks the exact border.
    const std::string deep(100000, '[');
    const struct
    {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "Invalid json format: 'syntax error at line 1 near: '"},
        {"  \n ", "Invalid json format: 'syntax error at line 2 near: '"},
        {"{\"en\": {\"a\": \"b\"", "Invalid json format: 'syntax error at line 1 near: '"},
        {"[]", "Root is not object."},
        {"\"text\"", "Root is not object."},
        // "en" is visited before the unknown code that sorts after it.
        {R"({"zz": {}, "en": 5})", "The value of locale string key is not an object."},
        {R"({"xx": {}})", "Unknown language name: 'xx'"},
        {R"({"en": {"a": "b", "n": 1}})", "Non string object for string key value map."},
        {R"({"en": {"a": null}})", "Non string object for string key value map."},
        // A number past the range of a double is refused as unreadable, not as a wrong value.
        {R"({"en": {"a": 1e999}})", "Invalid json format: 'number out of range'"},
        {R"({"en": {"a": -1e400}})", "Invalid json format: 'number out of range'"},
        {deep, "Invalid json format: 'nested deeper than 32 levels'"},
        {std::string(33, '[') + std::string(33, ']'), "Invalid json format: 'nested deeper than 32 levels'"},
        // 32 levels reach the reader, which reads the array.
        {std::string(32, '[') + std::string(32, ']'), "Root is not object."},
        {std::string(kfl::kStringsJsonMaxBytes + 1, ' '),
         "Invalid json format: 'text larger than 1048576 bytes'"},
    };
    // Only the first 40 characters are printed on failure, since two of the texts are 100000
    // characters and more than a million bytes long.
    for (const auto& c : cases)
        EXPECT_EQ(UserErrorText([&] { kfl::JsonToResStringMap(c.text); }), c.error) << c.text.substr(0, 40);
}

TEST(KflStringsJson, ReadsLanguagesAndKeys)
{
    EXPECT_TRUE(kfl::JsonToResStringMap("{}").empty());
    // The LABEL text holds unbalanced brackets and an escaped quote, so the reader must not take
    // that quote for the end of the text. "de" has no keys but still gets an entry with an empty
    // map.
    const kfl::ResStringMap map = kfl::JsonToResStringMap(
        R"({"ja": {"TITLE": "渦巻き"}, "en": {"TITLE": "Swirl", "LABEL": "[{\"x"}, "de": {}})");
    const kfl::ResStringMap expected = {
        {vesk::NLANG_EN, {{"LABEL", "[{\"x"}, {"TITLE", "Swirl"}}},
        {vesk::NLANG_JA, {{"TITLE", "渦巻き"}}},
        {vesk::NLANG_DE, {}},
    };
    EXPECT_EQ(map, expected);
    // Brackets inside texts do not count as nesting.
    EXPECT_EQ(kfl::JsonToResStringMap(R"({"en": {"k": ")" + std::string(40, '[') + "\"}}")
                  .at(vesk::NLANG_EN)
                  .at("k"),
              std::string(40, '['));
    // The errors follow the message language.
    SetLanguage(vesk::NLANG_JA);
    EXPECT_EQ(UserErrorText([] { kfl::JsonToResStringMap("[]"); }), "ルートがオブジェクトではありません。");
    SetLanguage(vesk::NLANG_EN);
}
