#pragma once
// Size texts in the windows, in the number format of the interface's locale.
#include <cstdint>
#include <string>

#include "platform/size_text.h"

namespace qm {

// "n bytes" below 1,024, "%.2n KB" below 1,048,576, else "%.2n MB".
std::string FormatSizeText(int64_t bytes);

}  // namespace qm
