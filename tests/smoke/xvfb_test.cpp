/*
 * Starts an XvfbServer at depths 24, 16 and 8 in turn. Through Xlib it checks that each display
 * opens with that default depth and a width of 640.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "xvfb_server.h"

TEST(XvfbServer, StartsPrivateDisplaysOfEachDepth) {
    for (int depth : {24, 16, 8}) {
        slidora::test::XvfbServer server(640, 480, depth);
        Display* dpy = XOpenDisplay(server.display().c_str());
        ASSERT_NE(dpy, nullptr) << server.display();
        EXPECT_EQ(DefaultDepth(dpy, DefaultScreen(dpy)), depth);
        EXPECT_EQ(DisplayWidth(dpy, DefaultScreen(dpy)), 640);
        XCloseDisplay(dpy);
    }
}
