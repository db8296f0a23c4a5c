#pragma once

#include <string>

namespace slidora {

// The program's saved settings: string values in one section of a per-user INI file: "Language",
// "Disc" ("dvd5" or "dvd9", the disc the DVD must fit; written by hand for now) and "Sound" (show,
// microphone or none).
class SettingsStore {
  public:
    // $XDG_CONFIG_HOME (else ~/.config) + "/quillmark/Slidora For PowerPoint.conf".
    static std::string DefaultFilePath();

    explicit SettingsStore(std::string filePath);

    const std::string& filePath() const { return filePath_; }

    // A missing value, file or an unreadable file all read as the empty text.
    std::string ReadSetting(const std::string& name) const;

    // Replaces the file in one step (other lines are kept). Throws std::runtime_error with the file's
    // path and the reason when the folder or the file cannot be written.
    void WriteSetting(const std::string& name, const std::string& value);

  private:
    std::string filePath_;
};

}  // namespace slidora
