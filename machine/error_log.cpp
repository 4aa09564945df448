// The error log (see error_log.h).
#include "machine/error_log.h"

#include <exception>

#include "machine/record_file.h"

namespace machine {

// Builds one line ending in CR LF and hands it to AppendToFile; a FileError from there turns into
// false, since an exception leaving a noexcept function would end the program.
bool AppendErrorLog(const std::string& dir, std::string_view text, const Clock& clock) noexcept {
  try {
    AppendToFile(dir + "/" + kErrorLogName, "Vorrel! " + std::string(text) + " on " +
                                                clock.DateText() + " at " + clock.TimeText() +
                                                "\r\n");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace machine
