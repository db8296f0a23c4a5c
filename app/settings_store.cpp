/*
 * Keeps the program's settings as name=value lines under one bracketed section of an INI-style
 * file. The whole file is reread on every read and write, so nothing is cached between calls.
 * FindValue scans the lines, tracking whether the current section is ours, and reports both the
 * value's line and where a new entry belongs. WriteSetting then replaces that line, inserts after
 * the section's last non-blank line, or appends a new section. Finally it writes the full line
 * list to a temporary file and renames that file over the original.
 */
#include "settings_store.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace slidora {
namespace {

const std::string kSection = "[Software\\QUILLMARK\\Slidora For PowerPoint]";

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::error_code error;
    // A missing file, or a path that is a folder, reads as no lines at all.
    if (!fs::is_regular_file(path, error)) {
        return lines;
    }
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // Stripping a trailing carriage return lets files with CRLF line ends match names and
        // sections.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

std::string Trim(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsSection(const std::string& line) {
    std::string t = Trim(line);
    // Any line that starts with '[' after trimming ends the previous section, whatever its name.
    return !t.empty() && t.front() == '[';
}

// The value's line inside our section, or -1; *sectionEnd is where a new value goes (-1: no section).
long FindValue(const std::vector<std::string>& lines, const std::string& name, long* sectionEnd) {
    bool inSection = false;
    *sectionEnd = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (IsSection(lines[i])) {
            // The header must equal kSection exactly once trimmed; any other bracketed line turns
            // matching off.
            inSection = Trim(lines[i]) == kSection;
            if (inSection) {
                *sectionEnd = static_cast<long>(i) + 1;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        // Blank lines do not move the insertion point. For lines "[S]", "a=1", "", "[T]",
        // sectionEnd ends at 2, so a new value goes just after "a=1".
        if (!Trim(lines[i]).empty()) {
            *sectionEnd = static_cast<long>(i) + 1;
        }
        auto eq = lines[i].find('=');
        // The first matching name wins. If our section appears twice, sectionEnd points into the
        // last occurrence. Lines without '=' are skipped.
        if (eq != std::string::npos && Trim(lines[i].substr(0, eq)) == name) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

[[noreturn]] void WriteFailed(const std::string& path, const std::string& reason) {
    throw std::runtime_error("Cannot write the settings file " + path + ": " + reason);
}

}  // namespace

std::string SettingsStore::DefaultFilePath() {
    std::string folder;
    // Only absolute paths are taken. An unset or relative XDG_CONFIG_HOME falls back to
    // HOME/.config, and then to /tmp.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        folder = std::string(home) + "/.config";
    } else {
        folder = "/tmp";
    }
    return folder + "/quillmark/Slidora For PowerPoint.conf";
}

SettingsStore::SettingsStore(std::string filePath) : filePath_(std::move(filePath)) {}

std::string SettingsStore::ReadSetting(const std::string& name) const {
    auto lines = ReadLines(filePath_);
    long sectionEnd = -1;
    long at = FindValue(lines, name, &sectionEnd);
    if (at < 0) {
        return "";
    }
    const std::string& line = lines[static_cast<std::size_t>(at)];
    // The value is everything after the first '=', trimmed, so "a = b=c" reads as "b=c".
    return Trim(line.substr(line.find('=') + 1));
}

void SettingsStore::WriteSetting(const std::string& name, const std::string& value) {
    // An '=' or a bracket in the name, or a line break in either part, would change how the line
    // parses on the next read, so such input is refused before the file is touched.
    if (name.find_first_of("=[]\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos) {
        throw std::invalid_argument("A setting cannot hold a line break: " + name);
    }
    auto lines = ReadLines(filePath_);
    long sectionEnd = -1;
    long at = FindValue(lines, name, &sectionEnd);
    const std::string entry = name + "=" + value;
    if (at >= 0) {
        lines[static_cast<std::size_t>(at)] = entry;
    } else if (sectionEnd >= 0) {
        lines.insert(lines.begin() + sectionEnd, entry);
    } else {
        // A blank line separates the new section from earlier content, unless the file already
        // ends with a blank line.
        if (!lines.empty() && !Trim(lines.back()).empty()) {
            lines.push_back("");
        }
        lines.push_back(kSection);
        lines.push_back(entry);
    }

    const fs::path file(filePath_);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) {
        WriteFailed(filePath_, error.message());
    }
    // Written aside and renamed over, so a failed write never leaves half a file.
    const std::string temporary = filePath_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) {
            WriteFailed(filePath_, std::strerror(errno));
        }
        for (const auto& line : lines) {
            out << line << '\n';
        }
        // Flushing before the check makes buffered write errors show up while the temporary file
        // can still be removed.
        out.flush();
        if (!out) {
            fs::remove(temporary, error);
            WriteFailed(filePath_, "the data could not be written");
        }
    }
    // If the rename fails, the original file is left untouched and only the temporary file is
    // removed.
    fs::rename(temporary, file, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        WriteFailed(filePath_, error.message());
    }
}

}  // namespace slidora
