/*
 * Turns burn results into texts for the user: a line for each write error by its kind, a line for
 * each failed verify status, and a check of the loaded medium against the data image's size.
 * VerifyMessage and MediaCheck return an empty string when there is nothing to report.
 */
#include "burn_messages.h"

#include <cstdio>

#include "disc_image.h"

namespace slidora {

std::string WriteErrorMessage(const WriteError& e) {
    switch (e.kind) {
        case kDeviceError:
            // Device errors join all three device texts. File errors quote the path held in text2.
            return "Device Error: (" + std::to_string(e.deviceCode) + ")   " + e.deviceTexts[0] +
                   e.deviceTexts[1] + " - " + e.deviceTexts[2];
        case kOutputFileError:
            return "Output File Error: (" + std::to_string(e.file.code) + ")   " + e.file.text1 + "\"" +
                   e.file.text2 + "\"";
        case kSourceFileError:
            return "Source File Error: (" + std::to_string(e.file.code) + ")   " + e.file.text1 + "\"" +
                   e.file.text2 + "\"";
        case kSystemError:
            return "System Error: (" + std::to_string(e.systemCode) + ")   " + e.description;
        default:
            return "Write Error: (" + std::to_string(e.kind) + ")   " + e.description;
    }
}

std::string VerifyMessage(int fvStatus, const DataItem& item) {
    std::string head;
    switch (fvStatus) {
        case 0:
            head = "Verify Error - Could not read Source file from disc: ";
            break;
        case 1:
            head = "Verify Error - Could not read Destination file from disc: ";
            break;
        case 2:
            head = "Verify Error - Source and Destination file did not match: ";
            break;
        case 3:
        // Statuses 3, 4 and 5 share the size text. Status 6 (matched) and above, and any negative
        // status, give an empty string.
        case 4:
        case 5:
            head = "Verify Error - Size of Source and Destination file did not match: ";
            break;
        default:
            return "";
    }
    return head + item.discPath + " (disc)" + item.sourcePath + " (source)";
}

std::string GeneralNumber(double value) {
    char buf[64];
    // Uses up to 15 significant digits and drops trailing zeros, so 4482.625 prints as "4482.625"
    // and 100.0 prints as "100".
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

std::string MediaCheck(BurnDevice& device, DiscImage& image) {
    // Passes -1 so that presence, writability and free blocks are all refreshed before they are
    // read.
    device.QueryMedia(-1);
    MediaState media = device.MediaInfo();
    if (!media.MediaPresent || !media.MediaWritable)
        return "Please Insert Writable Media before continuing!";
    // Computed in double, so a large block count cannot overflow. For example, 2295104 free blocks
    // × 2048 = 4700372992 bytes, which the message shows as 4482.625 MB.
    double freeBytes = static_cast<double>(device.FreeBlocks(-1)) * image.BlockSize();
    double required = image.ImageSize();
    if (freeBytes < required)
        return "Free Space on the loaded disc is " + GeneralNumber(freeBytes / 1024 / 1024) + " MB!" +
               "This data image requires " + GeneralNumber(required / 1024 / 1024) + " MB of Free Space!";
    // An empty string means the medium is present, writable and large enough.
    return "";
}

}  // namespace slidora
