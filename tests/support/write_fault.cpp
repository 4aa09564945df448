// The test build's definition of the write-fault point: it replaces the
// programs' weak one, which never fails a write.

#include "machine/write_fault.h"

#include "tests/support/write_fault.h"

namespace test_support {
namespace {

WriteFault& Fault() {
  static WriteFault fault;
  return fault;
}

}  // namespace

void SetWriteFault(WriteFault fault) {
  Fault() = std::move(fault);
}

}  // namespace test_support

namespace machine {

int InjectedWriteFault(const std::string& path) {
  const test_support::WriteFault& fault = test_support::Fault();
  return fault ? fault(path) : 0;
}

}  // namespace machine
