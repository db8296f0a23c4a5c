/*
 * Builds the data image's layout from whole top-level folders of one DVD folder. ImageLayout keeps
 * the chosen folders and rescans them into one flat file list in DVD player order after every
 * change. It also builds the genisoimage argv and asks genisoimage for the exact size, caching
 * that size until the next change. ImageFolder checks each requested folder, puts it into the
 * layout and pushes an event for the folder and for each of its files. FileProgress uses the same
 * file list, rounded to blocks after a header, to tell which file a given number of written bytes
 * has reached.
 */
#include "image_layout.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "tool_process.h"
#include "write_events.h"

namespace slidora {
namespace {

namespace fs = std::filesystem;

// Timeout handed to RunTool for the -print-size run in size().
constexpr int kPrintSizeTimeoutMs = 60000;

// Upper-cases a copy byte by byte; the cast to unsigned char keeps negative char values away from
// toupper.
std::string Upper(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// DVD players want each title set's files in this order: IFO, menu VOB, title VOBs, BUP. Other files
// follow by name.
std::tuple<int, int, std::string> DiscOrder(const DataItem& item) {
    // Names and folders are compared upper-cased, so vts_01_0.ifo sorts exactly like VTS_01_0.IFO.
    std::string name = Upper(fs::path(item.discPath).filename().string());
    std::string dir = Upper(fs::path(item.discPath).parent_path().string());
    // Names outside the VIDEO_TS./VTS_ patterns keep set 1000, above any two-digit set number, so
    // they follow every title set; VIDEO_TS.* gets set 0 and comes first.
    int set = 1000;
    // A VTS_ name needs at least 12 bytes, as in VTS_01_0.IFO; bytes 4 and 5 give the set, so
    // VTS_03_1.VOB is set 3.
    if (name.rfind("VIDEO_TS.", 0) == 0)
        set = 0;
    else if (name.size() >= 12 && name.rfind("VTS_", 0) == 0)
        set = std::atoi(name.substr(4, 2).c_str());
    // The extension is the last four bytes; a name of four bytes or fewer has none and gets kind
    // 3.
    std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
    int kind = ext == ".IFO" ? 0 : ext == ".VOB" ? 1 : ext == ".BUP" ? 2 : 3;
    // Tuples compare field by field: set, then kind, then the full upper-case path. So
    // VIDEO_TS.IFO (0,0) precedes VTS_01_0.IFO (1,0), and within one set VTS_01_0.VOB precedes
    // VTS_01_1.VOB by path.
    return {set, kind, dir + "/" + name};
}

// Cuts text to at most max bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t max) {
    if (text.size() <= max)
        return text;
    // Steps back from byte max over continuation bytes (10xxxxxx) to the lead byte of that
    // character and cuts there. For "abc" followed by the two bytes C3 A9 and max 4, byte 4 is A9,
    // so n becomes 3 and "abc" is kept.
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

}  // namespace

void VolumeDescriptor::SetVolumeId(const std::string& id) {
    // The limit counts bytes, not characters.
    id_ = CutUtf8(id, 32);
}

// ---- the layout ----

std::string ImageLayout::root() const {
    // AddFiles only puts folders whose parent matches the current root, so the first entry's
    // parent stands for all of them.
    return entries_.empty() ? std::string() : fs::path(entries_.front().sourceDir).parent_path().string();
}

void ImageLayout::clear() {
    entries_.clear();
    // rescan also empties the file list, zeroes the folder count and drops the cached size.
    rescan();
}

bool ImageLayout::put(const std::string& name, const std::string& sourceDir) {
    // An entry of the same name is removed before the new one is added, so names stay unique and
    // the return value tells the caller to announce a replacement.
    auto old = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
    bool replaced = old != entries_.end();
    if (replaced)
        entries_.erase(old);
    entries_.push_back({name, sourceDir});
    rescan();
    return replaced;
}

void ImageLayout::rescan() {
    // -1 marks the size as unknown, so the next size() runs genisoimage again.
    sizeCache_ = -1;
    files_.clear();
    folders_ = 0;
    // Entries are walked by name, so the counts and the walk order do not depend on the order of
    // put calls.
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const auto& e : entries_) {
        // Each top-level folder counts once, plus every folder found below it.
        ++folders_;
        // A single error_code also receives the errors of symlink_status and relative, so any
        // failure quietly ends the walk of this folder. Files found before the failure stay in the
        // list.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(e.sourceDir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            auto st = it->symlink_status(ec);
            // generic_string gives forward slashes. For example, VTS_01_1.VOB under the VIDEO_TS
            // entry becomes /VIDEO_TS/VTS_01_1.VOB.
            std::string rel = fs::relative(it->path(), e.sourceDir, ec).generic_string();
            // symlink_status does not follow links, so a link is neither a directory nor a regular
            // file here.
            if (fs::is_directory(st))
                ++folders_;
            else if (fs::is_regular_file(st))
                files_.push_back({true, "/" + e.name + "/" + rel, it->path().string()});
            // Links are left out, as genisoimage leaves them out without Rock Ridge.
        }
    }
    // After this sort, VIDEO_TS.IFO, .VOB and .BUP come first, then each VTS set by number in IFO,
    // VOB, BUP order, then all other files.
    std::stable_sort(files_.begin(), files_.end(),
                     [](const DataItem& a, const DataItem& b) { return DiscOrder(a) < DiscOrder(b); });
}

std::vector<std::string> ImageLayout::command(bool printSize) const {
    // The DVD-Video layout needs VIDEO_TS; a layout without it (while folders are being added) is a
    // plain UDF bridge.
    bool video =
        std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.name == "VIDEO_TS"; });
    // argv[0] is the tool name; the volume ID goes in with -V, already cut to 32 bytes.
    std::vector<std::string> argv{"genisoimage", "-quiet", video ? "-dvd-video" : "-udf", "-V",
                                  volume_.VolumeId()};
    // With -print-size genisoimage reports a block count instead of writing an image; size()
    // parses it.
    if (printSize)
        argv.push_back("-print-size");
    // An image being written into the DVD folder itself must not end up inside the image.
    argv.insert(argv.end(), {"-m", ".*.part-??????"});
    // With no entries there is no root folder, so the command carries no source path.
    if (entries_.empty())
        return argv;
    fs::path rootDir = root();
    std::error_code ec;
    // genisoimage is given the whole DVD folder, so each sibling that is not a chosen top-level
    // folder is excluded with -x. With only VIDEO_TS put, a sibling JACKET_P adds "-x
    // <root>/JACKET_P". A root that cannot be listed adds no exclusions.
    for (const auto& child : fs::directory_iterator(rootDir, ec)) {
        std::string name = child.path().filename().string();
        bool wanted =
            std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
        if (!wanted) {
            argv.push_back("-x");
            argv.push_back(child.path().string());
        }
    }
    // The DVD folder is the single source path and comes last.
    argv.push_back(rootDir.string());
    return argv;
}

double ImageLayout::size() {
    // An empty layout is 0 bytes without running genisoimage.
    if (entries_.empty())
        return 0;
    if (sizeCache_ >= 0)
        return sizeCache_;
    int exitCode = 0;
    std::string errors;
    std::string out = RunTool(command(true), kPrintSizeTimeoutMs, exitCode, errors);
    long long blocks = -1;
    // The count is read from stdout, or from the error text when stdout is empty; the last
    // all-digit word wins.
    std::istringstream in(out.empty() ? errors : out);
    std::string word;
    while (in >> word)
        if (std::all_of(word.begin(), word.end(), ::isdigit))
            blocks = std::stoll(word);
    // A failed run, or output with no number, throws with genisoimage's last error line, or just
    // ends in a period when there is none.
    if (exitCode != 0 || blocks < 0) {
        std::string why = LastLine(errors);
        throw std::runtime_error("The data image cannot be laid out" +
                                 (why.empty() ? std::string(".") : ": " + why));
    }
    // Blocks times 2048 bytes: 2,000,000 blocks give 4,096,000,000 bytes.
    sizeCache_ = static_cast<double>(blocks) * static_cast<double>(kImageBlockBytes);
    return sizeCache_;
}

// ---- the root folder ----

void ImageFolder::ClearItems() {
    // The layout is emptied before the reset event is queued, so a listener reading counts sees
    // zero.
    layout_.clear();
    events_.push(LayoutResetEvent{});
}

void ImageFolder::AddFiles(const std::string& sourcePattern, const std::string& destinationFolder) {
    std::string dir = sourcePattern;
    for (const char* wildcard : {"/*.*", "/*"})
        if (dir.size() > std::strlen(wildcard) && dir.ends_with(wildcard))
            dir.resize(dir.size() - std::strlen(wildcard));
    // Absolute and normalized, so the parent comparison with root() and the filename check use one
    // spelling.
    fs::path source = fs::absolute(fs::path(dir)).lexically_normal();
    std::string name = destinationFolder;
    // Slashes are trimmed at both ends: "/VIDEO_TS/" becomes "VIDEO_TS".
    while (!name.empty() && name.front() == '/')
        name.erase(name.begin());
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    // genisoimage lays a DVD out from the folder that holds VIDEO_TS: only whole top-level folders of
    // one such folder can go into the image.
    if (name.empty() || name.find('/') != std::string::npos || source.filename() != name)
        throw std::invalid_argument("Only whole top-level folders can be added to the image: " +
                                    destinationFolder);
    // Every folder must come from the DVD folder that is already in the layout.
    if (!layout_.empty() && fs::path(layout_.root()) != source.parent_path())
        throw std::invalid_argument("The image's folders must come from one folder: " + source.string());
    std::error_code ec;
    // A missing source folder adds nothing and pushes no event, but only after the name checks
    // have passed.
    if (!fs::is_directory(source, ec))
        return;

    // flag false marks the folder item; the file items from the layout carry true.
    DataItem folder{false, "/" + name, source.string()};
    // When a folder of that name was already there, ReplaceEvent goes out before the
    // ItemAddedEvent.
    if (layout_.put(name, source.string()))
        events_.push(ReplaceEvent{folder});
    events_.push(ItemAddedEvent{folder});
    // Only the files under this folder are announced, in disc order, matched by the "/name/"
    // prefix.
    for (const auto& item : layout_.files())
        if (item.discPath.rfind("/" + name + "/", 0) == 0)
            events_.push(ItemAddedEvent{item});
}

// ---- where the files lie ----

FileProgress::FileProgress(const std::vector<DataItem>& files, uint64_t imageBytes) : files_(files) {
    // Each start is the file's offset within the data area, with every size rounded up to
    // 2048-byte blocks. Files of 1 and 4097 bytes start at 0 and 2048 and use 8192 bytes in total.
    uint64_t dataBytes = 0;
    for (const auto& f : files) {
        std::error_code ec;
        starts_.push_back(dataBytes);
        dataBytes +=
            (fs::file_size(f.sourcePath, ec) + kImageBlockBytes - 1) / kImageBlockBytes * kImageBlockBytes;
    }
    // The header is whatever the image holds beyond the files' blocks; it is 0 when the image is
    // smaller than those blocks.
    header_ = imageBytes > dataBytes ? imageBytes - dataBytes : 0;
}

const DataItem* FileProgress::entered(uint64_t written) {
    // A file counts as entered once written passes header plus its start; with a header of 40960,
    // written 40960 gives null and 40961 gives the first file. Each call returns at most one file,
    // so a jump past several starts is reported over successive calls.
    if (next_ >= files_.size() || written <= header_ + starts_[next_])
        return nullptr;
    return &files_[next_++];
}

}  // namespace slidora
