#pragma once

#include <stdexcept>
#include <string>

#include <QImage>

namespace slidora {

// A file of the job that could not be written. The first one ends the job: its message names the file and
// the cause, in the user's language, and is all the user is told.
class WriteFailure : public std::runtime_error {
  public:
    WriteFailure(const std::string& path, const std::string& cause);
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Why a file cannot be written in this folder, as the system says it (missing, not a folder, not writable,
// full); empty when nothing is found. For failures reported by a library as a bare code.
std::string FolderWriteProblem(const std::string& folder);

// Writes bytes to a file, replacing it; throws WriteFailure with the system's reason on any failure.
void WriteFileBytes(const std::string& path, const void* data, std::size_t size);

// Encodes the picture in the format ("PNG", "BMP") and writes it like WriteFileBytes.
void WritePicture(const QImage& picture, const char* format, const std::string& path);

}  // namespace slidora
