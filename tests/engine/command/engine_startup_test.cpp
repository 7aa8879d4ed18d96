#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "engine/command/engine_startup.h"
#include "engine/input/event.h"

using namespace vesk;

// The table holds only function pointers, so after the start-up list no word of it may be empty: an entry
// added to the table without an installer in the list shows here.
TEST(EngineStartup, EveryCommandEntryIsInstalled)
{
    static_assert(std::is_standard_layout_v<CDovidEventCommands>);
    static_assert(sizeof(CDovidEventCommands) % sizeof(void (*)()) == 0);
    const CDovidEventCommands saved = CDovidEventCommands::Get();
    CDovidEventCommands::Register(CDovidEventCommands());
    NInstallEngine();
    const CDovidEventCommands& t = CDovidEventCommands::Get();
    constexpr size_t n = sizeof(CDovidEventCommands) / sizeof(void (*)());
    void (*words[n])();
    std::memcpy(words, &t, sizeof(t));
    for (size_t i = 0; i < n; ++i)
        EXPECT_NE(words[i], nullptr) << "entry " << i << " of the command table is not installed";
    CDovidEventCommands::Register(saved);
}
