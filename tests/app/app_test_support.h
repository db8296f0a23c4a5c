#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "app_paths.h"
#include "convert_job.h"
#include "settings_store.h"
#include "temp_folder.h"
#include "translations.h"

namespace slidora::test {

namespace fs = std::filesystem;

// The application object the catalogues install on, made once for the whole test program.
inline void EnsureCoreApplication() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        static QCoreApplication app(argc, argv);
    }
}

// A folder of its own under $TMPDIR, removed with everything in it.
class TempDir {
  public:
    const fs::path& path() const { return path_; }
    std::string str(const std::string& sub = "") const {
        return sub.empty() ? path_.string() : (path_ / sub).string();
    }

  private:
    TempFolder folder_{"slidora-app"};
    fs::path path_{folder_.path()};
};

inline void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names below root, sorted, '/' after folders: the shape of a tree in one comparable value.
inline std::vector<std::string> TreeOf(const fs::path& root) {
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string name = fs::relative(it->path(), root).string();
        if (it->is_directory() && !it->is_symlink()) {
            name += '/';
        }
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The shell's user in a test: private data and settings folders, the built program's folder with its
// catalogues, and a presentation file.
struct ShellUser {
    ShellUser()
        : appData(temp.str("data")),
          programFolder(ProgramFolderOf(ProgramFile())),
          presentation(temp.str("talk.ppt")),
          store(std::make_unique<SettingsStore>(temp.str("config/Slidora For PowerPoint.conf"))),
          translations(std::make_unique<Translations>(programFolder + "translations")) {
        fs::create_directories(appData);
        WriteFile(presentation, "slides");
    }

    TempDir temp;
    std::string appData, programFolder, presentation;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<Translations> translations;
};

// Stages after the recording that succeed: each conversion reports a run of 50 frame counters, and the
// authoring leaves the tool's marker line in the log and the video manager on disk.
inline void SucceedingLaterStages(JobStages& stages) {
    stages.convertSegment = [](const RecordedSegment&, const VideoFormat&, JobView& view) {
        for (int frame = 1; frame <= 50; ++frame) {
            view.reportStatus("Frame: " + std::to_string(frame) + ", Sample: 0");
        }
    };
    stages.runAuthoring = [](AuthoringJob& job) {
        job.authoringLog.append("INFO: Scanning " + job.tree.dvd + "/VIDEO_TS/VTS_01_0.IFO\r\n");
        WriteFile(job.tree.dvd + "/VIDEO_TS/VIDEO_TS.IFO", "ifo");
    };
}

// The main window without widgets: records what the job does to it, in order, into `events`.
class FakeWindow : public JobWindow {
  public:
    explicit FakeWindow(std::vector<std::string>& events) : events_(events) {}

    std::string presentation, outputRoot, mode = "NTSC", aspect = "4:3";
    bool convertEnabled = true;
    bool answerOk = true;
    std::vector<std::string> messages;
    std::vector<QImage> previews;

    std::string presentationText() const override { return presentation; }
    std::string outputRootText() const override { return outputRoot; }
    void setOutputRootText(const std::string& text) override { outputRoot = text; }
    std::string modeText() const override { return mode; }
    std::string aspectText() const override { return aspect; }
    void setConvertEnabled(bool enabled) override {
        convertEnabled = enabled;
        events_.push_back(enabled ? "enable" : "disable");
    }
    void showPreviewPanel() override { events_.push_back("preview panel"); }
    void showMainWindow() override { events_.push_back("main window"); }
    void showMessage(const std::string& text) override {
        messages.push_back(text);
        events_.push_back("message: " + text);
    }
    bool confirmBurn(const std::string& text) override {
        events_.push_back("confirm: " + text);
        return answerOk;
    }
    void showPreview(const QImage& frame) override {
        previews.push_back(frame);
        events_.push_back("preview");
    }
    void setSegmentPercent(int percent) override { events_.push_back("percent " + std::to_string(percent)); }
    void setTotalProgress(int step, int max) override {
        events_.push_back("total " + std::to_string(step) + "/" + std::to_string(max));
    }
    void showAuthoringPanel() override { events_.push_back("authoring panel"); }
    void setBusyCursor(bool) override {}
    void processEvents() override {}
    void reportStatus(const std::string&) override {}

  private:
    std::vector<std::string>& events_;
};

}  // namespace slidora::test
