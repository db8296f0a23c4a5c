#include "recording_test_main.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <memory>

#include "office_fixtures.h"
#include "xvfb_server.h"

namespace slidora::test {

int RunRecordingTests(int argc, char** argv, int width, int height, std::string& tempFolder) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();  // test discovery needs no servers
    tempFolder = UsePrivateTempFolder();
    auto xvfb = std::make_unique<XvfbServer>(width, height, 24);
    xvfb->exportDisplay();
    // Meant for the whole run: the recording window opens on the private server.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    xvfb.reset();
    std::error_code ec;
    std::filesystem::remove_all(tempFolder, ec);
    return rc;
}

}  // namespace slidora::test
