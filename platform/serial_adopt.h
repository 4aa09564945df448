// A serial line the BBS has already opened and hands the door by its
// descriptor (DOOR32.SYS comm type 1).
#pragma once

#include <memory>

#include "platform/caller_line.h"

namespace platform {

// Takes over the open terminal device `fd`: raw bytes, the speed and
// framing the BBS set are kept, and DTR stays up when the door lets go of
// it. Throws FileError when `fd` is no open terminal device.
std::unique_ptr<CallerLine> AdoptSerialLine(int fd);

}  // namespace platform
