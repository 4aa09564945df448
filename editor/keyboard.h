// The author's keyboard as the editor reads it: waiting for one key without
// echo, and a line typed after a prompt. Every wait shows the screen first
// and then sleeps on the console's descriptor, so an idle editor uses no CPU.
#pragma once

#include <string>
#include <string_view>

#include "editor/editor.h"
#include "term/key.h"

namespace editor {

using term::plain::kBackspace;
using term::plain::kEnter;
using term::plain::kEscape;

// Called when a poll found no key: shows the screen and waits up to a quarter
// of a second for the console.
// Throws TerminalGone once the terminal has hung up.
void IdleTurn(Editor& e);

// Shows the screen and holds it for `ms` milliseconds, so that a text the
// author is meant to read is seen before the next step clears it. A key
// pressed meanwhile ends the hold early and is kept for what comes next.
void ShowAndHold(Editor& e, int ms);

// Waits for one key without echo.
term::Key WaitKey(Editor& e);

// Writes `prompt` at the cursor and reads a line, echoed as it is typed;
// Backspace takes back the last character, ENTER ends the line and moves to
// the next one. Other control and extended keys are ignored.
std::string LineInput(Editor& e, std::string_view prompt);

}  // namespace editor
