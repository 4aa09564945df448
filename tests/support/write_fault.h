// Failed writes on purpose: while a fault is set, it is asked before every
// write to a data file and may return an errno value to make that write
// fail (machine/write_fault.h). Linking this makes the programs' code under
// test ask it.
#pragma once

#include <functional>
#include <string>

namespace test_support {

using WriteFault = std::function<int(const std::string& path)>;
// Nothing (nullptr) for no faults again.
void SetWriteFault(WriteFault fault);

}  // namespace test_support
