#include "support/Url.h"

#include <gtest/gtest.h>

TEST(Url, LosesItsUserInformationAndNothingElse) {
    const std::pair<const char*, const char*> cases[] = {
        {"wss://user:secret@host:8443/a", "wss://host:8443/a"},
        {"wss://token@host", "wss://host"},
        {"wss://me@work:p@ss@[::1]:80/a@b", "wss://[::1]:80/a@b"},
        {"wss://user:un/esc?ap ed@host/a", "wss://host/a"},
        {"from ws://a:b@one to ws://c:d@two failed", "from ws://one to ws://two failed"},
        {"https://host:443/a@b?c=d@e", "https://host:443/a@b?c=d@e"},
        {"https://[::1]/a@b", "https://[::1]/a@b"},
        {"me@example.org", "me@example.org"},
        {"://", "://"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(support::withoutUserInfo(text), shown);
}
