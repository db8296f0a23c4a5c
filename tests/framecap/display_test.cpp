// The X connection's queries against a real server, also once it is gone.

#include <gtest/gtest.h>

#include <memory>

#include "x11/display.h"
#include "xvfb_server.h"

namespace slidora::framecap {
namespace {

TEST(XConnectionQueries, ColourMapOfAnEightBitDisplayAndOfALostOne) {
    auto server = std::make_unique<test::XvfbServer>(64, 48, 8);
    XConnection x(server->display());
    ASSERT_TRUE(x.ok());
    ASSERT_EQ(x.pixels(), ScreenPixels::Indexed8);
    const auto table = x.colours();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 256u);
    server.reset();
    // No answer is no colour table: a black one would be recorded as the picture.
    EXPECT_FALSE(x.colours());
    EXPECT_FALSE(x.ok());
}

}  // namespace
}  // namespace slidora::framecap
