// Placeholder until the interpreter is written.
#include "platform/ansi_interpreter.h"

namespace platform {
AnsiInterpreter::AnsiInterpreter(Screen& screen) : screen_(screen) {}
void AnsiInterpreter::Feed(std::string_view bytes) { screen_.Print(bytes); }
void AnsiInterpreter::Reset() {}
}  // namespace platform
