// Every engine suite runs with what the program installs at start-up, as the program does.
#include <gtest/gtest.h>

#include "engine/command/engine_startup.h"

namespace {

class EngineStartup : public ::testing::Environment
{
public:
    void SetUp() override { vesk::NInstallEngine(); }
};

const auto* const g_startup = ::testing::AddGlobalTestEnvironment(new EngineStartup);

} // namespace
