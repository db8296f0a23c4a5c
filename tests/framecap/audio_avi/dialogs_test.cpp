/*
 * Drives the Qt output dialogs on the offscreen platform with one QApplication shared by the
 * suite. Round-trip tests set a value on a dialog and read it back. Chooser tests queue an action
 * with WhenShown, which fires inside the modal dialog's own event loop and accepts or rejects it,
 * so the blocking Choose functions return. Widgets are looked up by the object names "tag", "rate"
 * and "codec", which the dialogs must keep.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <functional>

#include "audio/audio_converter.h"
#include "dialogs/output_dialogs.h"
#include "media_tools.h"

namespace slidora::framecap {
namespace {

class Dialogs : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The platform is chosen when QApplication is constructed, so it must be set before that.
        // The offscreen platform needs no display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals.
        static int argc = 1;
        static char name[] = "dialogs_test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() { delete app_; }
    static QApplication* app_;
};
QApplication* Dialogs::app_ = nullptr;

// Runs `act` on the modal dialog once it is shown.
void WhenShown(std::function<void(QWidget*)> act) {
    // A zero-delay timer fires only once an event loop runs, which for a chooser is its modal
    // loop. If no modal widget is active at that moment, `act` is skipped and the chooser keeps
    // waiting.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal)
            act(modal);
    });
}

TEST_F(Dialogs, VideoCompressorChoiceRoundTrips) {
    const VideoCompressorChoice choices[] = {
        {GRAB_FOURCC('q', 'v', 's', 'c'), -1, 80, 0},
        {GRAB_FOURCC('M', 'S', 'V', 'C'), 7500, 15, 500},
        {GRAB_FOURCC('X', 'Y', 'Z', 'W'), 0, 0, 0},  // a code we do not list stays as it is
    };
    // Each choice, including an unlisted code, must come back field for field.
    for (const VideoCompressorChoice& c : choices) {
        VideoCompressorDialog dialog;
        dialog.setChoice(c);
        const VideoCompressorChoice back = dialog.choice();
        EXPECT_EQ(back.codec, c.codec);
        EXPECT_EQ(back.quality, c.quality);
        EXPECT_EQ(back.keyFrameRate, c.keyFrameRate);
        EXPECT_EQ(back.dataRate, c.dataRate);
    }
}

TEST_F(Dialogs, AudioFormatRoundTripsAndFollowsTheChosenTag) {
    const std::vector<uint8_t> formats[] = {
        WaveFormat::Pcm(44100, 2, 8).bytes,
        MakeAudioFormat(0x55, 22050, 1, 64000).bytes,
        MakeAudioFormat(0x02, 11025, 2).bytes,
    };
    for (const auto& f : formats) {
        AudioFormatDialog dialog;
        dialog.setFormat(f);
        EXPECT_EQ(dialog.format(), f);
    }
    AudioFormatDialog dialog;
    auto* tag = dialog.findChild<QComboBox*>("tag");
    // findData returns -1 for a value that is not listed, and setting index -1 clears the
    // selection, so the tag must be among the items.
    tag->setCurrentIndex(tag->findData(0x2000));
    auto* rate = dialog.findChild<QComboBox*>("rate");
    rate->setCurrentIndex(rate->findData(48000));
    // Only tag and rate were picked here, so one channel and 128000 come from the dialog itself
    // following the tag.
    EXPECT_EQ(dialog.format(), MakeAudioFormat(0x2000, 48000, 1, 128000).bytes);
}

TEST_F(Dialogs, ChoosersReturnTheChoiceOnOkAndChangeNothingOnCancel) {
    std::vector<uint8_t> format = WaveFormat::Pcm(22050, 1, 16).bytes;
    WhenShown([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    // A rejected dialog reports Cancelled and leaves `format` untouched.
    EXPECT_EQ(ChooseAudioFormat(0, format), DialogResult::Cancelled);
    EXPECT_EQ(format, WaveFormat::Pcm(22050, 1, 16).bytes);
    WhenShown([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Audio Format");
        auto* tag = w->findChild<QComboBox*>("tag");
        tag->setCurrentIndex(tag->findData(0x06));
        static_cast<QDialog*>(w)->accept();
    });
    EXPECT_EQ(ChooseAudioFormat(0, format), DialogResult::Chosen);
    // Accepting after changing only the tag keeps the rate 22050 and the single channel of the
    // format passed in.
    EXPECT_EQ(format, MakeAudioFormat(0x06, 22050, 1).bytes);

    VideoCompressorChoice choice;
    WhenShown([](QWidget* w) {
        auto* codec = w->findChild<QComboBox*>("codec");
        codec->setCurrentIndex(codec->findData(GRAB_FOURCC('Z', 'M', 'B', 'V')));
        static_cast<QDialog*>(w)->accept();
    });
    EXPECT_EQ(ChooseVideoCompressor(0, choice), DialogResult::Chosen);
    EXPECT_EQ(choice.codec, GRAB_FOURCC('Z', 'M', 'B', 'V'));

    test::TempFolder folder;
    std::string name = "unchanged";
    WhenShown([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(ChooseSaveFileName(0, name), DialogResult::Cancelled);
    EXPECT_EQ(name, "unchanged");
    WhenShown([&folder](QWidget* w) {
        auto* dialog = static_cast<QFileDialog*>(w);
        EXPECT_EQ(dialog->nameFilters(), QStringList{"AVI Files (*.avi)"});
        dialog->setDirectory(QString::fromStdString(folder.path()));
        // The name is selected without an extension, so the chooser must return it with ".avi"
        // added, inside the chosen folder.
        dialog->selectFile("segment");
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(ChooseSaveFileName(0, name), DialogResult::Chosen);
    EXPECT_EQ(name, folder.file("segment.avi"));

    // A path the interface's buffers cannot hold is no choice, and no cancel either.
    const std::string deep = folder.file(std::string(200, 'd')) + "/" + std::string(60, 'e');
    // A 200-character folder plus a 60-character subfolder makes the chosen path too long for the
    // chooser.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(deep)));
    WhenShown([&deep](QWidget* w) {
        auto* dialog = static_cast<QFileDialog*>(w);
        dialog->setDirectory(QString::fromStdString(deep));
        dialog->selectFile("segment");
        static_cast<QDialog*>(dialog)->accept();
    });
    // Unavailable is a third result: `name` keeps the previous choice rather than being cleared or
    // set.
    EXPECT_EQ(ChooseSaveFileName(0, name), DialogResult::Unavailable);
    EXPECT_EQ(name, folder.file("segment.avi"));
}

}  // namespace
}  // namespace slidora::framecap
