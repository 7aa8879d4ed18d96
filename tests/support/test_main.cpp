// The test programs' main. Every test program runs with a home, configuration, data, cache and state folder
// of its own, made here in the temporary folder and removed when the program ends: what a test or the
// toolkit keeps per user (the file dialog's history, recent files, settings) never reaches the folders of
// the user who runs the suite. A test program that a test starts as its child keeps the folders its parent
// gave it (a test may point them somewhere on purpose).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kMarker = "KV_TEST_HOME";

std::string g_home;
pid_t g_maker = 0;

void RemoveHome()
{
    // A forked child that exits through exit() runs this too; the folder is its parent's.
    if (g_home.empty() || ::getpid() != g_maker) return;
    std::error_code ignored;
    std::filesystem::remove_all(g_home, ignored);
}

constexpr const char* kPrefix = "kv-test-home-";

// The homes of test programs that were killed (a test's time ran out) and never removed theirs: the name
// carries the maker's process id.
void RemoveEndedHomes(const std::string& base)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + std::strlen(kPrefix), &end, 10);
        struct stat st;
        if (pid <= 0 || *end != '-' || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

bool MakeHome()
{
    if (std::getenv(kMarker) != nullptr) return true;
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    RemoveEndedHomes(base);
    std::string folder = base + "/" + kPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return false;
    g_home = folder;
    g_maker = ::getpid();
    std::atexit(RemoveHome);
    const std::pair<const char*, const char*> vars[] = {{"HOME", ""},
                                                        {"XDG_CONFIG_HOME", "/config"},
                                                        {"XDG_DATA_HOME", "/data"},
                                                        {"XDG_CACHE_HOME", "/cache"},
                                                        {"XDG_STATE_HOME", "/state"},
                                                        {kMarker, ""}};
    for (const auto& [name, sub] : vars)
        if (::setenv(name, (folder + sub).c_str(), 1) != 0) return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!MakeHome()) {
        std::fprintf(stderr, "cannot make the tests' own home folder in the temporary folder\n");
        return 1;
    }
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
