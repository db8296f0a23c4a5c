#include "disc_image.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "image_file_device.h"
#include "image_verify.h"
#include "iso9660_reader.h"
#include "tool_process.h"

namespace slidora {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kBlock = 2048;
constexpr int kPrintSizeTimeoutMs = 60000;
constexpr int kToolExitTimeoutMs = 10000;
constexpr auto kStallLimit = std::chrono::seconds(120);  // no progress this long ends the write

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string Upper(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// DVD players want each title set's files in this order: IFO, menu VOB, title VOBs, BUP. Other files
// follow by name.
std::tuple<int, int, std::string> DiscOrder(const DataItem& item) {
    std::string name = Upper(fs::path(item.discPath).filename().string());
    std::string dir = Upper(fs::path(item.discPath).parent_path().string());
    int set = 1000;
    if (name.rfind("VIDEO_TS.", 0) == 0)
        set = 0;
    else if (name.size() >= 12 && name.rfind("VTS_", 0) == 0)
        set = std::atoi(name.substr(4, 2).c_str());
    std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
    int kind = ext == ".IFO" ? 0 : ext == ".VOB" ? 1 : ext == ".BUP" ? 2 : 3;
    return {set, kind, dir + "/" + name};
}

std::string LastLine(const std::string& text) {
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    return last;
}

// Cuts text to at most max bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t max) {
    if (text.size() <= max)
        return text;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// A libburn disc with one session holding one data track.
class BurnDiscLayout {
  public:
    explicit BurnDiscLayout(burn::burn_source* source) {
        disc_ = burn::burn_disc_create();
        session_ = burn::burn_session_create();
        track_ = burn::burn_track_create();
        burn::burn_disc_add_session(disc_, session_, BURN_POS_END);
        burn::burn_track_define_data(track_, 0, 0, 1, BURN_MODE1);
        burn::burn_track_set_source(track_, source);
        burn::burn_session_add_track(session_, track_, BURN_POS_END);
    }
    ~BurnDiscLayout() {
        burn::burn_disc_free(disc_);
        burn::burn_session_free(session_);
        burn::burn_track_free(track_);
    }
    BurnDiscLayout(const BurnDiscLayout&) = delete;
    BurnDiscLayout& operator=(const BurnDiscLayout&) = delete;
    burn::burn_disc* disc() const { return disc_; }

  private:
    burn::burn_disc* disc_;
    burn::burn_session* session_;
    burn::burn_track* track_;
};

WriteError DeviceError(uint32_t code, std::string text, std::string device) {
    WriteError e;
    e.kind = kDeviceError;
    e.deviceCode = code;
    e.deviceTexts[1] = std::move(text);
    e.deviceTexts[2] = std::move(device);
    return e;
}

WriteError FileErrorOf(int kind, uint32_t code, std::string what, std::string path) {
    WriteError e;
    e.kind = kind;
    e.file = {code, std::move(what), std::move(path)};
    return e;
}

}  // namespace

// Names the file being written from how far the image has got: the files lie in disc order after the
// image's header, each rounded up to whole blocks.
class FileProgress {
  public:
    FileProgress(const std::vector<DataItem>& files, uint64_t imageBytes) : files_(files) {
        uint64_t dataBytes = 0;
        for (const auto& f : files) {
            std::error_code ec;
            starts_.push_back(dataBytes);
            dataBytes += (fs::file_size(f.sourcePath, ec) + kBlock - 1) / kBlock * kBlock;
        }
        header_ = imageBytes > dataBytes ? imageBytes - dataBytes : 0;
    }
    // The next file the write has entered with `written` bytes, or null; index() is its number from 1.
    const DataItem* entered(uint64_t written) {
        if (next_ >= files_.size() || written <= header_ + starts_[next_])
            return nullptr;
        return &files_[next_++];
    }
    long index() const { return static_cast<long>(next_); }

  private:
    const std::vector<DataItem>& files_;
    std::vector<uint64_t> starts_;
    uint64_t header_ = 0;
    size_t next_ = 0;
};

// ---- root folder and volume descriptor ----

void ImageFolder::ClearItems() {
    image_.entries_.clear();
    image_.rescan();
    image_.push(DiscImage::LayoutResetEvent{});
}

void ImageFolder::AddFiles(const std::string& sourcePattern, const std::string& destinationFolder) {
    std::string dir = sourcePattern;
    for (const char* wildcard : {"/*.*", "/*"})
        if (dir.size() > std::strlen(wildcard) && dir.ends_with(wildcard))
            dir.resize(dir.size() - std::strlen(wildcard));
    fs::path source = fs::absolute(fs::path(dir)).lexically_normal();
    std::string name = destinationFolder;
    while (!name.empty() && name.front() == '/')
        name.erase(name.begin());
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    // genisoimage lays a DVD out from the folder that holds VIDEO_TS: only whole top-level folders of
    // one such folder can go into the image.
    if (name.empty() || name.find('/') != std::string::npos || source.filename() != name)
        throw std::invalid_argument("Only whole top-level folders can be added to the image: " +
                                    destinationFolder);
    for (const auto& e : image_.entries_)
        if (fs::path(e.sourceDir).parent_path() != source.parent_path())
            throw std::invalid_argument("The image's folders must come from one folder: " + source.string());
    std::error_code ec;
    if (!fs::is_directory(source, ec))
        return;

    auto old = std::find_if(image_.entries_.begin(), image_.entries_.end(),
                            [&](const DiscImage::Entry& e) { return e.name == name; });
    if (old != image_.entries_.end()) {
        image_.push(DiscImage::ReplaceEvent{{false, "/" + name, source.string()}});
        image_.entries_.erase(old);
    }
    image_.entries_.push_back({name, source.string()});
    image_.rescan();
    image_.push(DiscImage::ItemAddedEvent{{false, "/" + name, source.string()}});
    for (const auto& item : image_.files_)
        if (item.discPath.rfind("/" + name + "/", 0) == 0)
            image_.push(DiscImage::ItemAddedEvent{item});
}

long ImageFolder::FileCount() const {
    return static_cast<long>(image_.files_.size());
}

long ImageFolder::FolderCount() const {
    return image_.folders_;
}

void VolumeDescriptor::SetVolumeId(const std::string& id) {
    id_ = CutUtf8(id, 32);
}

// ---- the image ----

DiscImage::DiscImage() = default;

DiscImage::~DiscImage() {
    abort_ = true;
    if (worker_.joinable())
        worker_.join();
}

void DiscImage::rescan() {
    sizeCache_ = -1;
    files_.clear();
    folders_ = 0;
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const auto& e : entries_) {
        ++folders_;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(e.sourceDir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            auto st = it->symlink_status(ec);
            std::string rel = fs::relative(it->path(), e.sourceDir, ec).generic_string();
            if (fs::is_directory(st))
                ++folders_;
            else if (fs::is_regular_file(st))
                files_.push_back({true, "/" + e.name + "/" + rel, it->path().string()});
            // Links are left out, as genisoimage leaves them out without Rock Ridge.
        }
    }
    std::stable_sort(files_.begin(), files_.end(),
                     [](const DataItem& a, const DataItem& b) { return DiscOrder(a) < DiscOrder(b); });
}

std::vector<std::string> DiscImage::ImageCommand(bool printSize) const {
    // The DVD-Video layout needs VIDEO_TS; a layout without it (while folders are being added) is a
    // plain UDF bridge.
    bool video =
        std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.name == "VIDEO_TS"; });
    std::vector<std::string> argv{"genisoimage", "-quiet", video ? "-dvd-video" : "-udf", "-V",
                                  volume_.VolumeId()};
    if (printSize)
        argv.push_back("-print-size");
    // An image being written into the DVD folder itself must not end up inside the image.
    argv.insert(argv.end(), {"-m", ".*.part-??????"});
    if (entries_.empty())
        return argv;
    fs::path root = fs::path(entries_.front().sourceDir).parent_path();
    std::error_code ec;
    for (const auto& child : fs::directory_iterator(root, ec)) {
        std::string name = child.path().filename().string();
        bool wanted =
            std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
        if (!wanted) {
            argv.push_back("-x");
            argv.push_back(child.path().string());
        }
    }
    argv.push_back(root.string());
    return argv;
}

double DiscImage::ImageSize() {
    if (entries_.empty())
        return 0;
    if (sizeCache_ >= 0)
        return sizeCache_;
    int exitCode = 0;
    std::string errors;
    std::string out = RunTool(ImageCommand(true), kPrintSizeTimeoutMs, exitCode, errors);
    long long blocks = -1;
    std::istringstream in(out.empty() ? errors : out);
    std::string word;
    while (in >> word)
        if (std::all_of(word.begin(), word.end(), ::isdigit))
            blocks = std::stoll(word);
    if (exitCode != 0 || blocks < 0) {
        std::string why = LastLine(errors);
        throw std::runtime_error("The data image cannot be laid out" +
                                 (why.empty() ? std::string(".") : ": " + why));
    }
    sizeCache_ = static_cast<double>(blocks) * static_cast<double>(kBlock);
    return sizeCache_;
}

void DiscImage::push(Event e) {
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(e));
    }
    queueCv_.notify_all();
}

void DiscImage::fail(WriteError error) {
    push(std::move(error));
}

int DiscImage::PollEvents(BurnEventHandler& h) {
    std::deque<Event> events;
    {
        std::lock_guard lock(queueMutex_);
        events.swap(queue_);
    }
    for (const auto& e : events) {
        std::visit(Overloaded{
                       [&](const StatusEvent& s) { h.OnWriteStatus(s.status, s.progress); },
                       [&](const TrackFileEvent& t) { h.OnTrackFileStatus(t.track, t.index, t.name); },
                       [&](const WarningEvent& w) { h.OnTrackFileWarning(w.warning); },
                       [&](const WriteError& w) { h.OnWriteError(w); },
                       [&](const VerifyStartEvent& v) { h.OnFileVerifyStart(v.count); },
                       [&](const VerifyEvent& v) { h.OnFileVerify(v.status, v.item, v.index, v.count); },
                       [&](const VerifyCompleteEvent& v) { h.OnFileVerifyComplete(v.matched, v.count); },
                       [&](const ItemAddedEvent& i) { h.OnItemAdded(i.item); },
                       [&](const ReplaceEvent& r) { h.OnItemReplaceFile(r.item); },
                       [&](const LayoutResetEvent&) { h.OnLayoutReset(); },
                   },
                   e);
    }
    return static_cast<int>(events.size());
}

bool DiscImage::WaitForEvents(int timeoutMs) {
    std::unique_lock lock(queueMutex_);
    return queueCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !queue_.empty(); });
}

bool DiscImage::StartWrite(BurnDevice& device) {
    if (running_ || entries_.empty())
        return false;
    if (worker_.joinable())
        worker_.join();  // the last write has ended; its thread is finishing
    WriteJob job;
    job.imageBytes = static_cast<uint64_t>(ImageSize());
    job.command = ImageCommand(false);
    job.files = files_;
    job.autoVerify = autoVerify_;
    job.cacheImage = cacheImage_;
    job.testWrite = testWrite_;
    job.finalize = finalize_;
    job.bufferProtection = bufferProtection_;
    job.writeMode = writeMode_;
    job.rootDir = fs::path(entries_.front().sourceDir).parent_path().string();
    abort_ = false;
    verified_ = false;
    running_ = true;
    worker_ = std::thread([this, job = std::move(job), &device]() mutable { run(std::move(job), &device); });
    return true;
}

void DiscImage::AbortWrite() {
    if (running_)
        abort_ = true;
}

void DiscImage::run(WriteJob job, BurnDevice* device) {
    auto end = [&](int status) {
        running_ = false;  // before the event: the handler may start the next write at once
        push(StatusEvent{status, 0});
    };
    try {
        push(StatusEvent{kStatusPreparing, 0});
        bool imageFile = device->IsImageFile();
        std::string error;
        int code = 0;
        std::unique_ptr<WriteTarget> target = device->OpenForWrite(error, code);
        if (!target) {
            if (imageFile)
                fail(FileErrorOf(kOutputFileError, static_cast<uint32_t>(code), error + " ",
                                 static_cast<ImageFileDevice*>(device)->TargetFile()));
            else
                fail(DeviceError(0, error, device->DeviceName()));
            end(abort_ ? kStatusCancelled : kStatusError);
            return;
        }
        bool ok = target->drive()
                      ? write(job, *target, imageFile)
                      : writeIntoFile(job, *target, static_cast<ImageFileDevice*>(device)->TargetFile());
        if (abort_) {
            target->finish(false, error);
            end(kStatusCancelled);
            return;
        }
        if (!ok) {
            target->finish(false, error);
            end(kStatusError);
            return;
        }
        if (job.testWrite) {  // nothing was written: nothing to check or keep
            target->finish(false, error);
            end(kStatusCompleted);
            return;
        }
        if (job.autoVerify) {
            bool matched = verify(job, *target);
            if (abort_) {
                target->finish(false, error);
                end(kStatusCancelled);
                return;
            }
            if (!matched) {
                // A copy that does not match its source is not a finished disc image.
                WriteError e;
                e.kind = 6;
                e.description = "Auto-verify found files that did not match their source.";
                fail(e);
                target->finish(false, error);
                end(kStatusError);
                return;
            }
        }
        if (!target->finish(true, error)) {
            fail(FileErrorOf(kOutputFileError, 0, "Cannot keep the image file: " + error + " ", job.rootDir));
            end(kStatusError);
            return;
        }
        verified_ = job.autoVerify;
        end(kStatusCompleted);
    } catch (const std::exception& ex) {
        WriteError e;
        e.kind = kSystemError;
        e.systemCode = 0;
        e.description = ex.what();
        fail(e);
        end(kStatusError);
    }
}

bool DiscImage::toolFailed(const ToolProcess& tool, int exitCode, const std::string& rootDir) {
    std::string why = LastLine(tool.errorOutput());
    if (why.empty() && tool.termSignal() != 0)
        why = std::string("ended by ") + strsignal(tool.termSignal());
    fail(FileErrorOf(kSourceFileError, static_cast<uint32_t>(exitCode),
                     "genisoimage could not read the DVD folder" + (why.empty() ? "" : ": " + why) + " ",
                     rootDir));
    return false;
}

void DiscImage::reportWarnings(const ToolProcess& tool) {
    std::istringstream in(tool.errorOutput());
    std::string line;
    while (std::getline(in, line))
        if (line.find("Warning") != std::string::npos || line.find("warning") != std::string::npos)
            push(WarningEvent{{0, line, ""}});
}

bool DiscImage::write(const WriteJob& job, WriteTarget& target, bool imageFile) {
    burn::burn_drive* drive = target.drive();
    std::unique_ptr<ToolProcess> tool;
    BurnSourcePtr source;
    std::string cacheFile;
    struct CacheRemover {
        std::string* path;
        ~CacheRemover() {
            if (!path->empty())
                unlink(path->c_str());
        }
    } cacheRemover{&cacheFile};

    auto toolFailed = [&](int exitCode) { return this->toolFailed(*tool, exitCode, job.rootDir); };
    auto reportWarnings = [&] { this->reportWarnings(*tool); };

    if (job.cacheImage) {
        // The whole image is made first, so the writer never waits on the image maker.
        std::string pattern = TempFolder() + "/slidora-image-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            int err = errno;
            fail(FileErrorOf(kOutputFileError, static_cast<uint32_t>(err), std::strerror(err), pattern));
            return false;
        }
        close(fd);
        cacheFile = name.data();
        std::vector<std::string> command = job.command;
        command.insert(command.begin() + 1, {"-o", cacheFile});
        tool = std::make_unique<ToolProcess>(command);
        tool->closeStdout();
        int exitCode = 0;
        while (!tool->exited(exitCode)) {
            if (abort_) {
                tool->kill();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (exitCode != 0)
            return toolFailed(exitCode);
        reportWarnings();
        source.reset(burn::burn_file_source_new(cacheFile.c_str(), nullptr));
    } else {
        tool = std::make_unique<ToolProcess>(job.command);
        source = MakePipeSource(tool->stdoutFd(), static_cast<off_t>(job.imageBytes));
    }
    if (!source) {
        fail(FileErrorOf(kSourceFileError, 0, "The image cannot be read ", job.rootDir));
        return false;
    }
    BurnSourcePtr fifo;
    if (size_t bytes = target.bufferBytes(); bytes > 0) {
        // Flag 1: both our sources deliver any amount per call, so the fifo reads in large pieces.
        fifo.reset(burn::burn_fifo_source_new(source.get(), 2048, static_cast<int>(bytes / 2048), 1));
        if (!fifo) {
            fail(FileErrorOf(kSourceFileError, 0, "No memory for the write buffer ", job.rootDir));
            return false;
        }
    }
    BurnDiscLayout layout(fifo ? fifo.get() : source.get());

    BurnWriteOptsPtr opts(burn::burn_write_opts_new(drive));
    if (!opts)
        throw std::runtime_error("The write options cannot be made.");
    burn::burn_write_opts_set_simulate(opts.get(), job.testWrite ? 1 : 0);
    burn::burn_write_opts_set_underrun_proof(opts.get(), job.bufferProtection ? 1 : 0);
    // Leaving a disc open only means something where the medium can take another session; an image
    // file or a DVD-ROM-like medium is always closed.
    bool keepOpen = false;
    if (!job.finalize) {
        burn::burn_multi_caps* caps = nullptr;
        auto type = job.writeMode == kWriteModeDiscAtOnce ? burn::BURN_WRITE_SAO : burn::BURN_WRITE_TAO;
        if (burn::burn_disc_get_multi_caps(drive, type, &caps, 0) > 0 && caps)
            keepOpen = caps->multi_session == 1;
        burn::burn_disc_free_multi_caps(&caps);
    }
    burn::burn_write_opts_set_multi(opts.get(), keepOpen ? 1 : 0);
    burn::burn_write_opts_set_stdio_fsync(opts.get(), 1);  // one sync at the end, before the rename
    if (job.writeMode == kWriteModeDiscAtOnce)
        burn::burn_write_opts_set_write_type(opts.get(), burn::BURN_WRITE_SAO, burn::BURN_BLOCK_SAO);
    else
        burn::burn_write_opts_set_write_type(opts.get(), burn::BURN_WRITE_TAO, burn::BURN_BLOCK_MODE1);
    char reasons[BURN_REASONS_LEN] = "";
    TakeBurnMessages("NEVER");  // old messages do not belong to this write
    if (burn::burn_precheck_write(opts.get(), layout.disc(), reasons, 1) <= 0) {
        fail(DeviceError(0, std::string("The write was refused: ") + reasons, ""));
        return false;
    }

    // libburn refuses a new write while the worker of the last one is still winding down, which takes a
    // moment after a cancel. Try again for a while; other refusals are reported below.
    constexpr int kStillGoingOn = 0x20102;
    std::vector<BurnMessage> early;
    for (int attempt = 0;; ++attempt) {
        burn::burn_disc_write(opts.get(), layout.disc());
        if (burn::burn_drive_get_status(drive, nullptr) != burn::BURN_DRIVE_IDLE)
            break;
        early = TakeBurnMessages("SORRY");
        bool busy = std::any_of(early.begin(), early.end(),
                                [](const BurnMessage& m) { return m.code == kStillGoingOn; });
        if (!busy || attempt >= 100 || abort_)
            break;
        early.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto lastProgress = std::chrono::steady_clock::now();
    burn::burn_progress progress{};
    // The drive can still read idle for a moment after burn_disc_write() returned (seen right after a
    // cancelled write): wait, bounded, until the write shows, or the pipe was read to its end.
    auto pipeDone = [&] {
        return !job.cacheImage && PipeSourceDelivered(source.get()) >= static_cast<off_t>(job.imageBytes);
    };
    for (auto start = std::chrono::steady_clock::now();
         burn::burn_drive_get_status(drive, nullptr) == burn::BURN_DRIVE_IDLE && !pipeDone() &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(5);)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (burn::burn_drive_get_status(drive, nullptr) == burn::BURN_DRIVE_SPAWNING)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    FileProgress files(job.files, job.imageBytes);
    int lastStatus = kStatusPreparing, lastPercent = -1, lastSector = -1;
    bool cancelSent = false;
    for (;;) {
        auto state = burn::burn_drive_get_status(drive, &progress);
        if (state == burn::BURN_DRIVE_IDLE)
            break;
        if (abort_ && !cancelSent) {
            cancelSent = true;
            burn::burn_drive_cancel(drive);
            if (tool)
                tool->kill();  // unblocks a source waiting on the pipe
        }
        int status = lastStatus;
        switch (state) {
            case burn::BURN_DRIVE_WRITING:
            case burn::BURN_DRIVE_WRITING_SYNC:
            case burn::BURN_DRIVE_WRITING_PREGAP:
                status = kStatusWriting;
                break;
            case burn::BURN_DRIVE_WRITING_LEADIN:
                status = kStatusLeadIn;
                break;
            case burn::BURN_DRIVE_WRITING_LEADOUT:
                status = kStatusLeadOut;
                break;
            case burn::BURN_DRIVE_CLOSING_TRACK:
                status = kStatusClosingTrack;
                break;
            case burn::BURN_DRIVE_CLOSING_SESSION:
                status = kStatusUpdatingVolume;
                break;
            default:
                break;
        }
        int percent =
            progress.sectors > 0
                ? static_cast<int>(std::min<long long>(100, 100LL * progress.sector / progress.sectors))
                : 0;
        if (status != lastStatus || (status == kStatusWriting && percent != lastPercent)) {
            push(StatusEvent{status, percent});
            lastStatus = status;
            lastPercent = percent;
        }
        reportFiles(files, static_cast<uint64_t>(std::max(0, progress.sector)) * kBlock);
        auto now = std::chrono::steady_clock::now();
        // Only the data phase is watched: lead-in, closing and formatting take minutes without moving.
        if (progress.sector != lastSector || status != kStatusWriting) {
            lastSector = progress.sector;
            lastProgress = now;
        } else if (now - lastProgress > kStallLimit && !cancelSent) {
            fail(DeviceError(0, "The write made no progress for two minutes and was stopped.", ""));
            cancelSent = true;
            burn::burn_drive_cancel(drive);
            if (tool)
                tool->kill();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool wroteWell = burn::burn_drive_wrote_well(drive) == 1;
    // Closing our end first: a tool with more to say than the image size ends with SIGPIPE, not a hang.
    int exitCode = 0;
    if (tool && !job.cacheImage) {
        tool->closeStdout();
        exitCode = tool->wait(kToolExitTimeoutMs);
    }
    if (abort_)
        return false;
    if (cancelSent)
        return false;  // stalled: already reported
    // The tool's own failure comes first; a tool cut off by the pipe is a consequence of a failed write.
    bool toolCutOff = tool && !job.cacheImage && exitCode != 0 && tool->termSignal() == SIGPIPE;
    if (tool && !job.cacheImage && exitCode != 0 && !(toolCutOff && !wroteWell))
        return toolFailed(exitCode);
    if (!wroteWell) {
        bool reported = false;
        auto messages = TakeBurnMessages("SORRY");
        messages.insert(messages.begin(), early.begin(), early.end());
        for (const auto& m : messages) {
            if (imageFile && m.osErrno != 0)
                fail(FileErrorOf(kOutputFileError, static_cast<uint32_t>(m.osErrno),
                                 std::string(std::strerror(m.osErrno)) + ": ", m.text));
            else
                fail(DeviceError(static_cast<uint32_t>(m.code), m.text, m.severity));
            reported = true;
        }
        if (!reported)
            fail(DeviceError(0, "The write did not complete.", ""));
        return false;
    }
    if (tool && !job.cacheImage) {
        reportWarnings();
        // Success means every byte of the image went through; anything less must not be kept.
        if (!pipeDone()) {
            fail(DeviceError(0, "The write ended before the whole image was written.", ""));
            return false;
        }
        if (PipeSourceFellShort(source.get())) {
            fail(FileErrorOf(kSourceFileError, 0,
                             "The DVD folder changed while it was written: the image came out short ",
                             job.rootDir));
            return false;
        }
    }
    return true;
}

// Without libburn the image file is written here: the tool's output is copied into the open file.
bool DiscImage::writeIntoFile(const WriteJob& job, WriteTarget& target, const std::string& fileName) {
    ToolProcess tool(job.command);
    FileProgress files(job.files, job.imageBytes);
    std::vector<char> buffer(1 << 20);
    uint64_t written = 0;
    int lastPercent = -1;
    auto lastProgress = std::chrono::steady_clock::now();
    for (;;) {
        if (abort_) {
            tool.kill();
            return false;
        }
        pollfd in{tool.stdoutFd(), POLLIN, 0};
        int ready = poll(&in, 1, 100);
        if (ready < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "Cannot wait for the image");
        if (ready <= 0) {
            if (std::chrono::steady_clock::now() - lastProgress > kStallLimit) {
                tool.kill();
                fail(DeviceError(0, "The write made no progress for two minutes and was stopped.", ""));
                return false;
            }
            continue;
        }
        ssize_t got = read(tool.stdoutFd(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        lastProgress = std::chrono::steady_clock::now();
        // A test write goes through every step but puts nothing into the file.
        for (ssize_t done = 0; !job.testWrite && done < got;) {
            ssize_t put = ::write(target.file(), buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                int err = errno;
                tool.kill();
                fail(FileErrorOf(kOutputFileError, static_cast<uint32_t>(err),
                                 std::string(std::strerror(err)) + ": ", fileName));
                return false;
            }
            done += put;
        }
        written += static_cast<uint64_t>(got);
        int percent = job.imageBytes > 0
                          ? static_cast<int>(std::min<uint64_t>(100, 100 * written / job.imageBytes))
                          : 0;
        if (percent != lastPercent) {
            push(StatusEvent{kStatusWriting, percent});
            lastPercent = percent;
        }
        reportFiles(files, written);
    }
    int exitCode = tool.wait(kToolExitTimeoutMs);
    if (abort_)
        return false;
    if (exitCode != 0)
        return toolFailed(tool, exitCode, job.rootDir);
    reportWarnings(tool);
    if (written != job.imageBytes) {
        fail(FileErrorOf(kSourceFileError, 0,
                         "The DVD folder changed while it was written: the image came out " +
                             std::string(written < job.imageBytes ? "short " : "long "),
                         job.rootDir));
        return false;
    }
    return true;
}

void DiscImage::reportFiles(FileProgress& files, uint64_t written) {
    while (const DataItem* item = files.entered(written))
        push(TrackFileEvent{1, files.index(), item->discPath});
}

bool DiscImage::verify(const WriteJob& job, WriteTarget& target) {
    BlockReader read;
    if (burn::burn_drive* drive = target.drive()) {
        if (burn::burn_drive_get_drive_role(drive) == 1)
            burn::burn_drive_re_assess(drive, 0);
        read = [drive](uint64_t offset, char* buf, size_t len) {
            off_t count = 0;
            return burn::burn_read_data(drive, static_cast<off_t>(offset), buf, static_cast<off_t>(len),
                                        &count, 2) == 1 &&
                   count == static_cast<off_t>(len);
        };
    } else {
        read = [fd = target.file()](uint64_t offset, char* buf, size_t len) {
            return pread(fd, buf, len, static_cast<off_t>(offset)) == static_cast<ssize_t>(len);
        };
    }
    long count = static_cast<long>(job.files.size());
    push(VerifyStartEvent{count});
    long matched = VerifyImageFiles(
        job.files, read,
        [this](int status, const DataItem& item, long index, long n) {
            push(VerifyEvent{status, item, index, n});
        },
        [this] { return abort_.load(); });
    if (matched < 0)
        return false;
    push(VerifyCompleteEvent{matched, count});
    return matched == count;
}

}  // namespace slidora
