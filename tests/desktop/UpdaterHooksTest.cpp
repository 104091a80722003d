#include "agent/configuration/UpdaterHooks.h"
#include "common/TestSupport.h"

#include <gmock/gmock.h>

using agent::I4jConfiguration;
using agent::LauncherRuntime;
using namespace testing;

namespace {

class MockRuntime : public LauncherRuntime {
public:
    MOCK_METHOD(support::Text, getCompilerVariable, (const std::string&), (override));
    MOCK_METHOD(UpdateDescriptor, getUpdateDescriptor, (const support::Text&, DisplayMode), (override));
    MOCK_METHOD(void, launchApplication, (const std::string&, Callback), (override));
    MOCK_METHOD(void, hideSplashScreen, (), (override));
};

const LauncherRuntime::UpdateDescriptor UPDATE{.entries = {"1.0", "1.1"}, .possibleUpdateEntry = "1.1"};

class LauncherHook : public Test {
protected:
    NiceMock<MockRuntime> runtime_;
    int exits_ = 0;
    std::unique_ptr<I4jConfiguration::Launcher> hook_ = I4jConfiguration::i4jLauncher(runtime_, [this] { ++exits_; });
    test::LogCapture log_;
};

} // namespace

TEST_F(LauncherHook, StartsTheUpdaterWhichThenEndsTheAgent) {
    const support::Text url = "https://me:secret@updates.example/u.xml";
    LauncherRuntime::Callback callback;
    ON_CALL(runtime_, getCompilerVariable("sys.updatesUrl")).WillByDefault(Return(url));
    EXPECT_CALL(runtime_, getUpdateDescriptor(url, LauncherRuntime::DisplayMode::GUI)).WillOnce(Return(UPDATE));
    EXPECT_CALL(runtime_, launchApplication("1116", _)).WillOnce(SaveArg<1>(&callback));

    ASSERT_TRUE(hook_->checkAndForceUpdate());
    callback.exited(3);
    EXPECT_EQ(exits_, 0);
    callback.prepareShutdown();
    EXPECT_EQ(exits_, 1);
    EXPECT_THAT(log_.lines(),
                ElementsAre("INFO check for update : null", "INFO check for update : https://updates.example/u.xml",
                            "DEBUG descriptor : 2", "INFO ####### update finished", "INFO ####### prepare shutdown"));
}

TEST_F(LauncherHook, FailuresOfTheRuntimeAreOnlyWarnings) {
    EXPECT_CALL(runtime_, getUpdateDescriptor)
        .WillOnce(Throw(LauncherRuntime::IoFailure("unreachable")))
        .WillOnce(Throw(LauncherRuntime::Cancelled("cancelled")))
        .WillOnce(Return(UPDATE));
    EXPECT_CALL(runtime_, launchApplication).WillOnce(Throw(LauncherRuntime::IoFailure("no updater")));
    EXPECT_CALL(runtime_, hideSplashScreen).WillOnce(Throw(LauncherRuntime::IoFailure("no splash screen")));

    EXPECT_FALSE(hook_->checkAndForceUpdate());
    EXPECT_FALSE(hook_->checkAndForceUpdate());
    EXPECT_TRUE(hook_->checkAndForceUpdate());
    EXPECT_THAT(log_.lines(), IsSupersetOf({"WARN unreachable", "WARN cancelled", "WARN no updater"}));
    hook_->onApplicationEvent();
    EXPECT_EQ(log_.lines().back(), "INFO splash screen hide");
}

TEST_F(LauncherHook, FindsNoUpdateWithoutALauncher) {
    agent::NullLauncherRuntime none;
    EXPECT_FALSE(I4jConfiguration::i4jLauncher(none, {})->checkAndForceUpdate());
    EXPECT_EQ(log_.lines().back(), "INFO no need to update");
}
