// The server's stamp of a message it kept: where a kept message stands
// beside what this phone sent in the same second.
#include <gtest/gtest.h>
#include <strophe.h>

#include <string>

#include "platform/im/im_wire.h"

namespace platform::im {
namespace {

struct StampCase {
    const char* stamp;
    std::int64_t ms;  // 0: not a time
};

// 2026-12-17T23:34:50Z is 1797550490 s.
constexpr std::int64_t kSecond = 1797550490LL * 1000;

class ImDelayStampTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(ImDelayStampTest, AStampStandsAtTheLastMillisecondItCovers) {
    xmpp_ctx_t* ctx = xmpp_ctx_new(nullptr, nullptr);
    const std::string xml = std::string(
                                "<message from='a@h' to='b@h'><body>x</body><delay xmlns='urn:xmpp:delay' "
                                "from='h' stamp='") +
                            GetParam().stamp + "'/></message>";
    xmpp_stanza_t* stanza = xmpp_stanza_new_from_string(ctx, xml.c_str());
    ASSERT_NE(stanza, nullptr);
    EXPECT_EQ(imDelayStampMs(stanza), GetParam().ms) << GetParam().stamp;
    xmpp_stanza_release(stanza);
    xmpp_ctx_free(ctx);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, ImDelayStampTest,
    ::testing::Values(StampCase{"2026-12-17T23:34:50Z", kSecond + 999},  // the server's whole seconds
                      StampCase{"2026-12-17T23:34:50.5Z", kSecond + 599},
                      StampCase{"2026-12-17T23:34:50.12Z", kSecond + 129},
                      StampCase{"2026-12-17T23:34:50.123Z", kSecond + 123},
                      StampCase{"2026-12-17T23:34:50.123456Z", kSecond + 123}, StampCase{"2026-12-17T23:34:50", 0},
                      StampCase{"2026-12-17T23:34:50+01:00", 0}, StampCase{"2026-13-17T23:34:50Z", 0},
                      StampCase{"yesterday", 0}));

}  // namespace
}  // namespace platform::im
