// A caller whose terminal speaks UTF-8 instead of CP437, on any line.
#pragma once

#include <memory>

#include "machine/caller_line.h"

namespace term {

// Sends CP437 as UTF-8 and reads a typed UTF-8 character as its CP437 byte
// ('?' where there is none; bytes that are not UTF-8 are dropped).
std::unique_ptr<machine::CallerLine> Utf8Line(std::unique_ptr<machine::CallerLine> inner);

}  // namespace term
