/*
 * Tests RunBatch with fake stages and private data and settings folders. The fake recording stage
 * stores the options it was given and can consult the job's check; the later stages always
 * succeed. Each run prints into a temporary file, and the test searches that text for expected
 * fragments. The first test covers exit codes, printed steps and questions, the thinning of frame
 * counters, and the paths given to the image writer. The second checks that saved settings apply
 * unless a flag overrides them, and that flags never reach the settings file.
 */
#include "batch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <memory>

#include "app_paths.h"
#include "app_test_support.h"
#include "scoped_env.h"
#include "settings_store.h"
#include "translations.h"

namespace slidora {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Batch runs against fake stages, with private data and settings folders; no display.
class BatchTest : public ::testing::Test, protected test::ShellUser {
  protected:
    // The catalogues install on the one application object, so it must exist before any fixture
    // builds Translations.
    static void SetUpTestSuite() { test::EnsureCoreApplication(); }

    void SetUp() override {
        stages.record = [this](const std::string&, const WorkTree& tree, JobView&,
                               const RecordingCheck& check, const RecordingOptions& options) {
            // Each call overwrites recorded, so after a run it holds what the last recording was
            // asked for.
            recorded = options;
            if (check && checkBeforeRecording) {
                refusal = check(segmentSeconds);
                // A non-empty answer from the check ends the recording as a failure with zero
                // segments.
                if (!refusal.empty()) {
                    return Recording{false, 0, {}};
                }
            }
            // On success there are always two segments, with their file paths taken from the work
            // tree for n = 1 and 2.
            Recording recording{true, 2, {}};
            for (int n = 1; n <= 2; ++n) {
                recording.segments.push_back({tree.segmentAvi(n), tree.segmentMpg(n)});
            }
            return recording;
        };
        test::SucceedingLaterStages(stages);
    }

    // The parts are rebuilt on every call and refer to fixture members, so changes a test makes to
    // settings or stages are seen by the next run.
    BatchParts Parts() {
        return BatchParts{
            settings, *store, *translations, stages,
            JobEnvironment{[this] { return appData; }, [this] { return programFolder; }, [](bool) {}}};
    }

    // What the run printed.
    struct Capture {
        // text() flushes and rewinds before reading, so it returns the whole output each time and
        // can be called repeatedly.
        std::FILE* file = std::tmpfile();
        ~Capture() { std::fclose(file); }
        std::string text() {
            std::fflush(file);
            std::rewind(file);
            std::string content;
            for (int c; (c = std::fgetc(file)) != EOF;) {
                content += static_cast<char>(c);
            }
            return content;
        }
    };

    JobSettings settings;
    JobStages stages;
    // English and the C locale make the expected English text stable for the first test.
    const test::ScopedEnv language{"LANGUAGE", "en_US"}, locale{"LC_ALL", "C.UTF-8"};
    const test::ScopedEnv wayland{"WAYLAND_DISPLAY", nullptr};  // --on-screen holds off Wayland only
    bool checkBeforeRecording = false;  // the recording asks the job's check with these lengths
    std::vector<double> segmentSeconds{30.0, 30.0};
    RecordingOptions recorded;  // what the last recording was asked for
    std::string refusal;        // what the check before recording said
};

TEST_F(BatchTest, BatchRunPrintsItsWayAndAnswersWithItsExitCode) {
    struct Case {
        const char* name;
        std::string presentation;
        std::string iso;
        bool writerOk;
        int exitCode;
        std::vector<std::string> printed;
    } cases[] = {
        {"success",
         presentation,
         "",
         true,
         0,
         {"== Converting segment 1 of 2", "== Converting segment 2 of 2", "log| INFO: Scanning ", "log| \n",
          "Question: SLIDORA will start to burn DVD. -> Cancel", "progress: step=recording ",
          "progress: step=converting segment=2/2 ", "progress: step=authoring segment=0/0 percent=100 "}},
        {"missing file",
         temp.str("absent.pptx"),
         "",
         true,
         1,
         {"Message: The PowerPoint file does not exist"}},
        {"image written",
         presentation,
         "out.iso",
         true,
         0,
         {"-> Cancel (the disc image is written instead)",
          "== Disc image written: ", "progress: step=image segment=0/0 percent=100 "}},
        {"image failed", presentation, "out.iso", false, 1, {"Error: no space left"}},
    };
    for (const auto& c : cases) {
        Capture out;
        std::vector<std::string> written;
        // The writer always reports 50% and always sets the error text; only writerOk decides
        // whether the caller sees a failure. That is why "no space left" is expected only in the
        // failing case.
        DvdImageWriter writer = [&](const std::string& dvd, const std::string& iso, std::string& error,
                                    const std::function<void(const std::string&)>& progress) {
            written = {dvd, iso};
            progress("50%");
            error = "no space left";
            return c.writerOk;
        };
        BatchOptions options{c.presentation, "PAL", "16:9", c.iso, false, "", "dvd5", false, {}};
        EXPECT_EQ(RunBatch(Parts(), options, writer, out.file), c.exitCode) << c.name << "\n" << out.text();
        const std::string text = out.text();
        for (const auto& line : c.printed) {
            EXPECT_NE(text.find(line), std::string::npos) << c.name << ": " << line << "\n" << text;
        }
        // A stage's counters are thinned out; everything else is printed.
        std::size_t counters = 0;
        // Searching from at + 1 counts every occurrence. The fake conversion reports 50 counters
        // per segment over two segments, yet at most 6 may be printed. The missing-file case
        // converts nothing, so it must print none.
        for (auto at = text.find("== Frame:"); at != std::string::npos; at = text.find("== Frame:", at + 1)) {
            ++counters;
        }
        const bool converted = c.presentation == presentation;
        EXPECT_LE(counters, converted ? 6u : 0u) << c.name;
        EXPECT_GE(counters, converted ? 1u : 0u) << c.name;
        if (!c.iso.empty()) {
            ASSERT_EQ(written.size(), 2u) << c.name;
            EXPECT_EQ(written[0], appData + "/quillmark/slidora/dvd");
            // A relative iso name is expected to be made absolute against the current folder.
            EXPECT_EQ(written[1], (std::filesystem::current_path() / c.iso).string());
        }
    }
    // The settings keep the format flags of the last case run.
    EXPECT_EQ(settings.video.TvStandard, "PAL");
    EXPECT_EQ(settings.video.AspectCode, 3);
}

// Batch mode starts from the saved choices as the window does; its flags hold for the run and are never
// saved.
TEST_F(BatchTest, SavedSettingsHoldUnlessAFlagSaysOtherwiseAndFlagsAreNeverSaved) {
    store->WriteSetting("ShowOnScreen", "1");
    store->WriteSetting("Sound", "microphone");
    store->WriteSetting("Disc", "dvd9");
    store->WriteSetting("Language", "fr");
    // The file is read after the writes, so each later comparison shows that a run left the saved
    // file untouched.
    const std::string saved = ReadFile(store->filePath());
    struct Case {
        const char* name;
        bool onScreen;
        std::optional<SoundChoice> sound;
        bool recordedOnScreen;
        SoundChoice recordedSound;
    } cases[] = {
        {"no flags", false, std::nullopt, false, SoundChoice::Microphone},
        {"flags", true, SoundChoice::None, true, SoundChoice::None},
    };
    for (const auto& c : cases) {
        Capture out;
        BatchOptions options{presentation, "NTSC", "4:3", "", false, "", "dvd5", false, {}};
        // Without flags, the recording is expected off screen despite the saved "1", while sound
        // falls back to the saved microphone.
        options.onScreen = c.onScreen;
        options.sound = c.sound;
        EXPECT_EQ(RunBatch(Parts(), options, {}, out.file), 0) << c.name << "\n" << out.text();
        EXPECT_EQ(recorded.showOnScreen, c.recordedOnScreen) << c.name;
        EXPECT_EQ(recorded.sound, c.recordedSound) << c.name;
        EXPECT_EQ(settings.Disc, "dvd5") << c.name;  // --disc's default, not the saved dual layer
        // The saved French language applies in both cases.
        EXPECT_NE(out.text().find("Question: SLIDORA va commencer à graver le DVD."), std::string::npos)
            << c.name << "\n"
            << out.text();
        EXPECT_EQ(ReadFile(store->filePath()), saved) << c.name;
    }
    // The application object is shared by the whole test program, so the French selection is
    // undone before other tests run.
    translations->select("");
}

}  // namespace
}  // namespace slidora
