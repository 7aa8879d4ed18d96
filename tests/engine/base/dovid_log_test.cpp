/*
 * Checks the log by writing to a file of its own and reading the lines back. The log is
 * process-wide state: Open starts a file, Begin and End nest indented blocks with their duration,
 * Log adds a line at the current depth, and Close ends the file with a closing line. The fixture
 * closes the log after a test, so that no open file reaches the next one.
 */
#include "engine/base/dovid_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

class DovidLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = fs::path(::testing::TempDir()) /
               ("kv_log_" + std::to_string(getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove(path);
    }
    void TearDown() override
    {
        CDovidLog::Close();
        fs::remove(path);
    }
    bool Open() { return CDovidLog::Open(utf8_to_nstring(path.string())); }
    std::vector<std::string> Lines() const
    {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    fs::path path;
};

TEST_F(DovidLog, NestedBlocksIndentAndCarryTheirDuration)
{
    ASSERT_TRUE(Open());
    CDovidLog::Begin("A");
    CDovidLog::Log("inside A");
    CDovidLog::Begin("B");
    // The indent is two spaces per open block, and A and B are both open.
    EXPECT_EQ(CDovidLog::Indent(), "    ");
    CDovidLog::Log("inside B");
    CDovidLog::End();
    CDovidLog::End();
    CDovidLog::End(); // no open block: nothing
    CDovidLog::Log("after");
    CDovidLog::Close();

    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Begin: A");
    EXPECT_EQ(lines[1], "  inside A");
    EXPECT_EQ(lines[2], "  Begin: B");
    EXPECT_EQ(lines[3], "    inside B");
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(  End: B \[[0-9]+ ms\])"))) << lines[4];
    EXPECT_TRUE(std::regex_match(lines[5], std::regex(R"(End: A \[[0-9]+ ms\])"))) << lines[5];
    EXPECT_EQ(lines[6], "after");
    EXPECT_EQ(lines[7], "* Log Closed *");
    EXPECT_FALSE(CDovidLog::Enabled());
}

TEST_F(DovidLog, DurationIsTheBlocksElapsedMilliseconds)
{
    ASSERT_TRUE(Open());
    CDovidLog::Begin("wait");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    CDovidLog::End();
    const std::vector<std::string> lines = Lines(); // readable before Close: every line is flushed
    ASSERT_EQ(lines.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[1], m, std::regex(R"(End: wait \[([0-9]+) ms\])"))) << lines[1];
    // Just a lower bound: sleep_for waits at least 30 ms, but a busy machine may take longer.
    EXPECT_GE(std::stoi(m[1]), 30);
}

TEST_F(DovidLog, WithoutAnOpenFileEveryCallIsANoOp)
{
    CDovidLog::Begin("A");
    CDovidLog::Log("x");
    CDovidLog::End();
    CDovidLog::Close();
    EXPECT_FALSE(fs::exists(path));

    // The parent directories do not exist, so opening fails, and the log must then stay disabled.
    EXPECT_FALSE(CDovidLog::Open(utf8_to_nstring((path / "no" / "such").string())));
    EXPECT_FALSE(CDovidLog::Enabled());
    CDovidLog::Begin("B");
    EXPECT_EQ(CDovidLog::Indent(), "") << "a disabled Begin opens no block";

    // Blocks left open by one log do not indent the next.
    ASSERT_TRUE(Open());
    CDovidLog::Begin("left open");
    // Opening again without Close drops both the depth and the earlier line in the same file,
    // which is why "fresh" stands alone and unindented.
    ASSERT_TRUE(Open());
    CDovidLog::Log("fresh");
    EXPECT_EQ(Lines(), std::vector<std::string>{"fresh"});
}

TEST_F(DovidLog, LinesOfTwoThreadsStayWhole)
{
    ASSERT_TRUE(Open());
    auto writer = [](const std::string& tag) {
        for (int i = 0; i < 200; ++i) {
            CDovidLog::Begin(tag);
            CDovidLog::End();
        }
    };
    std::thread a(writer, "alpha"), b(writer, "beta");
    a.join();
    b.join();
    CDovidLog::Close();
    const std::vector<std::string> lines = Lines();
    // Two threads times 200 rounds times two lines is 800, plus the closing line.
    ASSERT_EQ(lines.size(), 801u);
    // Indents and the pairing of tags are left open, since blocks of both threads may interleave;
    // what has to hold is that no line is mixed up with another.
    const std::regex whole(R"( *(Begin: (alpha|beta)|End: (alpha|beta) \[[0-9]+ ms\]|\* Log Closed \*))");
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
    EXPECT_EQ(lines.back(), "* Log Closed *");
}

} // namespace
} // namespace vesk
