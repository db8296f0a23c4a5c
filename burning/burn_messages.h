#pragma once

#include <string>

#include "burn_device.h"
#include "burn_events.h"

namespace slidora {

class DiscImage;

// The user's message for a write error, by its kind.
std::string WriteErrorMessage(const WriteError& error);

// The message for a file that auto-verify found faulty; empty for a matched file.
std::string VerifyMessage(int fvStatus, const DataItem& item);

// A number as a general floating-point text: 8, 2.4, 1.328125.
std::string GeneralNumber(double value);

// The check before a write: empty when the medium can take the image, else the message saying why not.
std::string MediaCheck(BurnDevice& device, DiscImage& image);

}  // namespace slidora
