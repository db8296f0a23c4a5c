/*
 * Decides whether a job may write to an output path. It returns a translated reason for refusing,
 * or an empty string to allow the write.
 */
#include "output_guard.h"

#include <filesystem>

#include "translations.h"

namespace slidora {

namespace fs = std::filesystem;

std::string OutputRefusal(const std::string& output, const std::string& presentation, bool overwrite) {
    std::error_code error;
    const fs::file_status status = fs::status(output, error);
    // A missing output, or one whose status cannot be read, is allowed because there is nothing to
    // write over.
    if (!fs::exists(status))
        return "";
    // This test comes before the folder test and the overwrite flag, so the presentation is
    // refused even when overwrite is set. A failed comparison counts as a different file.
    if (fs::equivalent(output, presentation, error) && !error)
        return Tr("The output %1 is the presentation itself; it is never written over.")
            .arg(QString::fromStdString(output))
            .toStdString();
    if (fs::is_directory(status))
        return Tr("The output %1 is a folder.").arg(QString::fromStdString(output)).toStdString();
    if (!overwrite)
        return Tr("The output %1 exists; give --overwrite to replace it.")
            .arg(QString::fromStdString(output))
            .toStdString();
    return "";
}

}  // namespace slidora
