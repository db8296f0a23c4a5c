/*
 * Turns file-writing failures into WriteFailure exceptions whose translated message names the file
 * and the system's reason. WriteFileBytes writes a whole buffer through POSIX calls and removes
 * the partial file on any error. WritePicture encodes into memory first and hands the bytes on to
 * WriteFileBytes. FolderWriteProblem inspects a folder afterwards to find a reason when only a
 * bare code is known.
 */
#include "write_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QBuffer>

#include "job_text.h"

namespace slidora {

// The text goes through Tr, with %1 the path and %2 the cause.
WriteFailure::WriteFailure(const std::string& path, const std::string& cause)
    : std::runtime_error(Tr("Cannot write %1: %2.")
                             .arg(QString::fromStdString(path), QString::fromStdString(cause))
                             .toStdString()),
      path_(path) {}

// The checks run in order: the folder exists, is a folder, allows writing and entering, and has
// free blocks for unprivileged users. The first check that fails gives the text. If statvfs itself
// fails, the space check is skipped.
std::string FolderWriteProblem(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return std::strerror(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return std::strerror(errno);
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0)
        return std::strerror(ENOSPC);
    return {};
}

void WriteFileBytes(const std::string& path, const void* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw WriteFailure(path, std::strerror(errno));
    const char* bytes = static_cast<const char*>(data);
    int error = 0;
    // Partial writes move the pointer on, and EINTR retries. A write of zero bytes counts as a
    // full disk.
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            error = put < 0 ? errno : ENOSPC;
            break;
        }
        bytes += put;
        size -= std::size_t(put);
    }
    // A full disk may show only when the data is flushed.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // A close failure counts only when writing itself succeeded. The partly written file is
    // removed before throwing.
    if (error != 0) {
        ::unlink(path.c_str());
        throw WriteFailure(path, std::strerror(error));
    }
}

// Encoding in memory first means a picture that cannot be encoded throws a plain runtime_error and
// leaves any existing file untouched.
void WritePicture(const QImage& picture, const char* format, const std::string& path) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, format))
        throw std::runtime_error("Cannot encode the picture " + path);
    WriteFileBytes(path, encoded.constData(), std::size_t(encoded.size()));
}

}  // namespace slidora
