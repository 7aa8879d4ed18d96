#include <gtest/gtest.h>

#include <QFile>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <optional>

#include "app/shell/main_window.h"
#include "app/shell/shell_globals.h"
#include "app/shell/tablet_application.h"
#include "tests/app/support/ui_harness.h"

namespace vesk::test {
namespace {

// The shell's tests run on the program's own application object.
class ProgramApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_app_shell";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new TabletApplication(argc, argv);
        UiApp();
    }
};
const auto* const kProgramApplication = ::testing::AddGlobalTestEnvironment(new ProgramApplication);

TabletApplication* App()
{
    return qobject_cast<TabletApplication*>(QCoreApplication::instance());
}

class TabletApplicationTest : public UiTest
{
protected:
    void TearDown() override
    {
        App()->setMainWindow(nullptr);
        gMacOpenParam.clear();
    }
};

TEST_F(TabletApplicationTest, ParksOnlyTheLastRequestBeforeStartUpCompletes)
{
    ASSERT_NE(App(), nullptr);
    MainWindow window;
    App()->setMainWindow(&window);
    ASSERT_FALSE(window.startupDone());

    QFileOpenEvent first(data.root() + "/first.qvp");
    QFileOpenEvent second(data.root() + "/second.qvp");
    EXPECT_TRUE(QCoreApplication::sendEvent(App(), &first));
    EXPECT_TRUE(QCoreApplication::sendEvent(App(), &second));
    EXPECT_EQ(GetMacOpenParam(), data.root() + "/second.qvp");
    EXPECT_EQ(window.AC(), nullptr);
}

TEST_F(TabletApplicationTest, ParksRequestsThatComeBeforeTheWindow)
{
    QFileOpenEvent request("/tmp/early.png");
    EXPECT_TRUE(App()->event(&request));
    EXPECT_EQ(GetMacOpenParam(), "/tmp/early.png");
}

class RoundingPolicyFile : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.path() + "/rounding_policy.dat"; }
    void write(const QByteArray& bytes)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(RoundingPolicyFile, ReadsTheFirstByteAndClampsOddValuesToPassThrough)
{
    using P = Qt::HighDpiScaleFactorRoundingPolicy;
    const std::pair<QByteArray, P> cases[] = {
        {QByteArray(1, '\0'), P::PassThrough}, {QByteArray(1, 9), P::PassThrough},
        {QByteArray(1, 6), P::PassThrough},    {QByteArray(1, char(0xFF)), P::PassThrough},
        {QByteArray(1, 1), P::Round},          {QByteArray(1, 2), P::Ceil},
        {QByteArray(1, 3), P::Floor},          {QByteArray(1, 4), P::RoundPreferFloor},
        {QByteArray(1, 5), P::PassThrough},    {QByteArray("\x03\x01", 2), P::Floor},
    };
    for (const auto& [bytes, expected] : cases) {
        write(bytes);
        const auto policy = NReadRoundingPolicy(path());
        ASSERT_TRUE(policy.has_value()) << int(uint8_t(bytes[0]));
        EXPECT_EQ(*policy, expected) << int(uint8_t(bytes[0]));
    }
}

TEST_F(RoundingPolicyFile, MissingOrEmptyFileLeavesThePolicyAlone)
{
    const auto before = QGuiApplication::highDpiScaleFactorRoundingPolicy();
    EXPECT_FALSE(NReadRoundingPolicy(path()).has_value());
    EXPECT_FALSE(NReadRoundingPolicy(QString()).has_value());
    EXPECT_FALSE(NReadRoundingPolicy(dir.path()).has_value()); // a folder, not a file
    write(QByteArray());
    EXPECT_FALSE(NReadRoundingPolicy(path()).has_value());
    NApplyRoundingPolicy(path());
    EXPECT_EQ(QGuiApplication::highDpiScaleFactorRoundingPolicy(), before);
}

} // namespace
} // namespace vesk::test
