/*
 * Connects the program to the burn engine in two ways. OpenBurner builds an engine from the
 * options and shows the burner dialog modally on it. WriteDvdImage runs without a window: it
 * checks the DVD folder, asks the engine for the image file writer alone, fills the image root
 * with AUDIO_TS and VIDEO_TS, starts the write, then alternates WaitForEvents and PollEvents,
 * which hand each event to a BatchEvents, until an end status arrives or the deadline passes.
 * BurnerOptions turns two settings into the options OpenBurner takes.
 */
#include "open_burner.h"

#include <QApplication>
#include <chrono>
#include <filesystem>

#include "burn_engine.h"
#include "burn_messages.h"
#include "image_file_device.h"
#include "numedia_form.h"

namespace slidora {
namespace {

// Status lines for batch mode, and the outcome of the write.
class BatchEvents : public BurnEventHandler {
  public:
    // Keeps a reference to progress, not a copy; in WriteDvdImage the parameter outlives the
    // handler built from it.
    explicit BatchEvents(const std::function<void(const std::string&)>& progress) : progress_(progress) {}

    bool done = false;
    // Stays -1 until OnWriteStatus sees Completed, Cancelled or Error, the same moment done turns
    // true.
    int endStatus = -1;
    std::string errors;
    long matched = -1, checked = -1;

    void OnWriteStatus(int status, int percent) override {
        switch (status) {
            case kStatusPreparing:
                say("Preparing Image....");
                break;
            case kStatusWriting:
                // Only the first percent reported in each tenth is printed: after 29 comes 31,
                // printed as tenth 3, while a later 35 or 39 prints nothing.
                if (percent / 10 != lastTenth_) {
                    lastTenth_ = percent / 10;
                    say("Writing image: " + std::to_string(percent) + "%");
                }
                break;
            case kStatusCompleted:
            case kStatusCancelled:
            case kStatusError:
                done = true;
                endStatus = status;
                say(status == kStatusCompleted   ? "Write Completed!"
                    : status == kStatusCancelled ? "Write Cancelled!"
                                                 : "Write Error!");
                break;
            default:
                break;
        }
    }
    void OnTrackFileStatus(int, long, const std::string&) override {}
    void OnTrackFileWarning(const FileError& w) override { say("File Warning: " + w.text1 + w.text2); }
    void OnWriteError(const WriteError& e) override {
        std::string text = WriteErrorMessage(e);
        // Errors gather one per line, and WriteDvdImage reports them all when a write fails
        // without a time-out.
        errors += (errors.empty() ? "" : "\n") + text;
        say(text);
    }
    void OnFileVerifyStart(long count) override {
        say("Auto-Verify... " + std::to_string(count) + " new files.");
    }
    void OnFileVerify(int status, const DataItem& item, long, long) override {
        if (std::string text = VerifyMessage(status, item); !text.empty())
            say(text);
    }
    void OnFileVerifyComplete(long m, long n) override {
        matched = m;
        checked = n;
        say("Auto-Verify...Complete (" + std::to_string(m) + " of " + std::to_string(n) + " MATCHED)");
    }
    void OnItemAdded(const DataItem&) override {}
    void OnItemReplaceFile(const DataItem&) override {}
    void OnLayoutReset() override {}

  private:
    void say(const std::string& line) {
        if (progress_)
            progress_(line);
    }
    const std::function<void(const std::string&)>& progress_;
    int lastTenth_ = -1;
};

}  // namespace

BurnEngineOptions BurnerOptions(const SettingReader& readSetting) {
    auto on = [&](const std::string& name) {
        const std::string v = readSetting(name);
        // Only the exact lowercase texts 0, false and no turn a writer off; an absent setting
        // reads as empty and so is on, and False or No also count as on.
        return !(v == "0" || v == "false" || v == "no");
    };
    BurnEngineOptions options;
    options.imageWriter = on("BurnerImageWriter");
    options.scanDrives = on("BurnerScanDrives");
    return options;
}

void OpenBurner(const std::string& dvdFolder, const BurnEngineOptions& options) {
    // The form is declared after the engine, so it is destroyed first, as the dialog requires.
    BurnEngine engine(options);
    Tnumediaform form(engine, QApplication::activeWindow());
    form.SourceFolder = dvdFolder;
    form.exec();
}

bool WriteDvdImage(const std::string& dvdFolder, const std::string& isoFile, std::string& error,
                   const std::function<void(const std::string&)>& progress) {
    try {
        namespace fs = std::filesystem;
        std::error_code ec;
        // The error_code overload turns a failed check into false instead of an exception.
        if (!fs::is_directory(fs::path(dvdFolder) / "VIDEO_TS", ec)) {
            error = "The DVD folder holds no VIDEO_TS folder: " + dvdFolder;
            return false;
        }
        BurnEngineOptions options;
        options.scanDrives = false;
        BurnEngine engine(options);
        // Only the image file writer is asked for, and it works also where libburn cannot start.
        engine.InitializeDevices(0);
        if (engine.DeviceCount() != 1) {
            error = "Devices Cannot be initialized...Contact support!";
            return false;
        }
        // The count check above makes index 0 the image writer, which this cast relies on.
        auto& device = static_cast<ImageFileDevice&>(engine.DeviceAt(0));
        device.SetTargetFile(isoFile);
        DiscImage& image = engine.DataImage();
        image.RootFolder().ClearItems();
        for (const char* name : {"AUDIO_TS", "VIDEO_TS"})
            image.RootFolder().AddFiles(dvdFolder + "/" + name + "/*.*", std::string("/") + name);
        image.GetVolumeDescriptor().SetVolumeId("New Disc");
        if (std::string why = MediaCheck(device, image); !why.empty()) {
            error = why;
            return false;
        }
        // Nobody watches a batch run: read the image back before calling it done.
        image.SetAutoVerify(true);
        image.SetFinalizeDisc(true);
        image.SetWriteMode(kWriteModeDiscAtOnce);
        BatchEvents events(progress);
        if (!image.StartWrite(device)) {
            error = "Disc Write could not be started.";
            return false;
        }
        // Generous, but bounded: ten minutes plus two seconds per megabyte.
        auto limit =
            std::chrono::minutes(10) + std::chrono::seconds(static_cast<long>(image.ImageSize() / 500000));
        auto deadline = std::chrono::steady_clock::now() + limit;
        bool timedOut = false;
        while (!events.done) {
            // Waits up to half a second, then dispatches what arrived to events; an end status is
            // the only normal way out of the loop.
            image.WaitForEvents(500);
            image.PollEvents(events);
            if (!timedOut && std::chrono::steady_clock::now() > deadline) {
                timedOut = true;
                image.AbortWrite();
                // After the abort, one more minute is allowed for the engine to report the end
                // before giving up.
                deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            } else if (timedOut && std::chrono::steady_clock::now() > deadline) {
                break;  // the destructor ends the write
            }
        }
        if (events.endStatus == kStatusCompleted)
            return true;
        // A time-out outranks gathered errors, and those outrank the bare end status; a break
        // always comes with timedOut set, even if endStatus is still -1.
        if (timedOut)
            error = "Writing the image took too long and was stopped.";
        else if (!events.errors.empty())
            error = events.errors;
        else
            error = events.endStatus == kStatusCancelled ? "Write Cancelled!" : "Write Error!";
        return false;
    } catch (const std::exception& e) {
        // A thrown std::exception from the filesystem or engine ends in false with its message as
        // the error.
        error = e.what();
        return false;
    }
}

}  // namespace slidora
