/*
 * Checks how placeholders are filled and how the exception classes carry the result. FormatArgs
 * works on a given format and ResFormat on a text chosen by id, while an exception built from an
 * id and arguments offers its finished text through what(). The last test switches the current
 * language and sets it back to English.
 */
#include "kfl/ir/errors.h"

#include <gtest/gtest.h>

using namespace kfl_internal;
using namespace kfl_resource;

TEST(KflFormat, PlaceholdersByPosition)
{
    // The number decides, not the order in the text: "dot" is argument 0 and 2 is argument 1,
    // although the 2 is printed first.
    EXPECT_EQ(ResFormat(FNAME_ARG_TYPE_DIFFER, "dot", 2), "Type mismatch of arg 2 in 'dot' call.");
    // Only the first occurrence of a placeholder is replaced.
    EXPECT_EQ(FormatArgs("{0}{0}", "a"), "a{0}");
    EXPECT_EQ(FormatArgs("{2}-{0}-{1}", std::string("x"), int32_t(-4), uint64_t(18446744073709551615u)),
              "18446744073709551615-x--4");
    // A placeholder without an argument stays visible.
    EXPECT_EQ(FormatArgs("{0} and {1}", "a"), "a and {1}");
}

// Each argument must find its placeholder, and the lowest missing number is the one reported:
// "{1}{2}" with three arguments complains about {0}.
TEST(KflFormat, MissingPlaceholdersAreInternalErrors)
{
    const struct
    {
        std::string format;
        int args;
        const char* message;
    } cases[] = {
        {"no", 1, "Expect 1 arg, but no {0} in format."},
        {"{1}", 2, "Expect 2 arg, but no {0} in format."},
        {"{0}", 2, "Expect 2 arg, but no {1} in format."},
        {"{1}{2}", 3, "Expect 3 arg, but no {0} in format."},
        {"{0}{2}", 3, "Expect 3 arg, but no {1} in format."},
        {"{1}{0}", 3, "Expect 3 arg, but no {2} in format."},
    };
    for (const auto& c : cases) {
        try {
            // The number of arguments is fixed where the call is written, so the table can only
            // select one of three calls.
            if (c.args == 1) FormatArgs(c.format, "a");
            if (c.args == 2) FormatArgs(c.format, "a", "b");
            if (c.args == 3) FormatArgs(c.format, "a", "b", "c");
            ADD_FAILURE() << c.message;
        } catch (const InternalError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(KflErrors, HierarchyAndFinishedTexts)
{
    EXPECT_THROW(throw kfl_parser::ParseError("m", 3, 1), UserError);
    EXPECT_THROW(throw InternalError(GENERAL_NYI), Error);
    EXPECT_THROW(throw SystemError(METAL_COMPILATION_ERROR, "x"), Error);
    EXPECT_THROW(throw UserError(GENERAL_NYI), std::runtime_error);
    EXPECT_THROW(InternalCheck(false, SORT_ONLY_SUPPORT_1D_INT), InternalError);
    EXPECT_NO_THROW(InternalCheck(true, SORT_ONLY_SUPPORT_1D_INT));

    // This constructor takes a finished text; line and column are kept in fields of their own and
    // do not appear in what().
    const kfl_parser::ParseError at("Unknown character: $", 3, 7);
    EXPECT_EQ(at.line, 3u);
    EXPECT_EQ(at.column, 7u);
    EXPECT_STREQ(at.what(), "Unknown character: $");
    EXPECT_STREQ(SystemError(METAL_COMPILATION_ERROR, "bad").what(), "Metal compilation failure: bad.");

    // The text is finished in the language of the moment it is thrown.
    SetLanguage(vesk::NLANG_JA);
    // Built under Japanese but read after the switch to English, which shows that the text is
    // stored and not looked up again by what().
    const UserError japanese(ARG_NUM_DIFFER, 2, 3);
    SetLanguage(vesk::NLANG_EN);
    EXPECT_STREQ(japanese.what(), "引数が2個ある事を期待していますが、実際は3個でした。");
    EXPECT_STREQ(UserError(ARG_NUM_DIFFER, 2, 3).what(), "Expect 2 args but actual 3.");
}
