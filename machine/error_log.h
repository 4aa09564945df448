// The error log of a data directory, "VORREL.ERR": one line for each
// failure, with the date and time it was written.
#pragma once

#include <string>
#include <string_view>

#include "machine/clock.h"

namespace machine {

inline constexpr const char* kErrorLogName = "VORREL.ERR";

// Appends "Vorrel! TEXT on DATE at TIME" to DIR's error log. The log is the
// report of last resort: false when even it cannot be written, which the
// caller may say elsewhere.
bool AppendErrorLog(const std::string& dir, std::string_view text, const Clock& clock) noexcept;

}  // namespace machine
