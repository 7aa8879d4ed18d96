// Every engine suite runs with what the program installs at start-up, as the program does, and inside the
// widget application the program makes first: no test's order decides which kind of application exists.
#include <gtest/gtest.h>

#include "engine/command/engine_startup.h"
#include "tests/engine/support/widget_app.h"

namespace {

class EngineStartup : public ::testing::Environment
{
public:
    void SetUp() override
    {
        vesk::test::WidgetApp();
        vesk::NInstallEngine();
    }
};

const auto* const g_startup = ::testing::AddGlobalTestEnvironment(new EngineStartup);

} // namespace
