// The one point where a write to a data file can be made to fail without a
// full disk: asked before every write of the record files, and of the files
// written whole, with the path about to be written; an errno value other
// than 0 makes that write fail as the system would have failed it.
//
// The programs never fail a write here: the definition in record_file.cpp
// is a weak one that answers 0. The test build links a definition of its
// own (tests/support/write_fault.cpp), which takes the place of the weak
// one at link time and lets a test choose the failures.
#pragma once

#include <string>

namespace machine {

int InjectedWriteFault(const std::string& path);

}  // namespace machine
