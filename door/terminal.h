// The door's terminal operations: everything the game shows and reads goes
// through here. Each operation keeps the caller's terminal and the sysop's
// screen in step, and polls the sysop's hot keys, the carrier and the time
// limit as it goes.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "door/key_source.h"
#include "door/session.h"

namespace door {

// Output. Each operation sends the text it is given, at the place it is
// given; nothing is left set for the next one.
// Sends the text and a line break; counts the line, pauses at the 24th,
// runs the time checks.
void SendLine(Session& s, std::string_view text);
// A bell for the caller alone, then an empty line as SendLine sends it.
void SendBellLine(Session& s);
// SendLine without the line break.
void SendPrompt(Session& s, std::string_view text);
// SendPrompt for a line that grows as work goes on (a load's dots): the
// count of lines starts again, so however long it grows it never pauses.
void SendProgress(Session& s, std::string_view text);
// Sets a colour, then sends the text as a fragment (no line break, not counted).
void SendColoured(Session& s, Colour c, std::string_view text);
// SendColoured, then the line ended: a whole line in one colour.
void SendColouredLine(Session& s, Colour c, std::string_view text);
// Switches both screens to a colour and sends no text.
void SetColour(Session& s, Colour c);
// Moves both cursors to row, column and sends the text there.
void SendAt(Session& s, int row, int column, std::string_view text);
// Erases both screens from the cursor to the end of its row (EL), so a
// shorter line leaves nothing of the one it was written over.
void EraseToRowEnd(Session& s);
// Clears both screens, then sends the text as a fragment.
void ClearScreen(Session& s, std::string_view text);
// "Press ANY KEY to continue: ", one key, the prompt erased.
void PauseForKey(Session& s);
// A stored picture line sent unchanged: to the caller, and through the ANSI
// interpreter to the local screen; not counted, whatever the mode.
void SendPicture(Session& s, std::string_view line, bool line_break);
// Sends raw bytes to the caller (remote sessions only) and checks carrier.
void SendToCaller(Session& s, std::string_view bytes);
// Writes what is buffered for the caller and draws the local screen. With
// a thin line the caller's screen may still lag behind.
void Flush(Session& s);
// Flush, and with a thin line the changes that make the caller's screen
// current: called before every wait, so what the caller sees while the door
// waits is all there.
void UpdateCaller(Session& s);
// Draws the caller's whole screen afresh from what the door has sent it
// (Ctrl+R or Ctrl+L at a prompt): with a thin line from its copy of the
// screen, otherwise, for a colour caller, from the copy kept for this.
void RepaintCaller(Session& s);
// A fixed delay that reads no keys (hot keys wait until it is over).
void Delay(Session& s, int milliseconds);

// Input.
// How long a prompt waits for the caller before sending them back; the
// notice that sends them says so.
inline constexpr std::chrono::minutes kIdleLimit{5};
// The prompt a chat or a drop to the shell cut into gets a minute less than
// that from the sysop's return (its notice still says the whole limit).
inline constexpr std::chrono::seconds kIdleAfterSysop = kIdleLimit - std::chrono::minutes{1};

struct AnswerOptions {
  // The answer ends by itself when it is this long; 0: only Enter ends it.
  int max = 0;
  // Typed keys are shown on both screens (and Enter ends the line).
  bool echo = true;
  // An answer that filled `max` ended without Enter: end its line here, so
  // what follows starts on a line of its own.
  bool end_full_line = false;
};
// Sends the prompt, then reads one answer and returns it: what was typed up
// to Enter, or up to `max` keys. "N;E;E" answers N and keeps E, Enter, E,
// Enter typed ahead for the next answers.
std::string ReadAnswer(Session& s, std::string_view prompt, AnswerOptions options = {});
// One key, shown nowhere, upper-cased; empty for Enter alone.
std::string ReadKey(Session& s);
// Returns only while the caller is there (always in local sessions).
void CheckCarrier(Session& s);
// Closes everything, keeps DTR raised and ends the run with status 0.
[[noreturn]] void ReturnToBbs(Session& s);

// Sysop controls and time limit.
void StartClock(Session& s);
void DrawStatusLine(Session& s);
// Puts `note` on the status line's second row in place of the hot keys;
// an empty note puts the hot keys back. The play area is left as it was.
void DrawStatusNote(Session& s, std::string_view note);
void CheckTimeLimit(Session& s);
void CheckTimeWarning(Session& s);
// Prints the notice on both screens, a line of its own.
void ShowNotice(Session& s, std::string_view notice);
// Runs the handler of F10, Alt+D or (remote only) F7, or holds it while its
// own handler runs; false for any other key. The key source calls it once
// the hot keys are on (door/key_source.h reads the keys).
bool ActOnHotKey(Session& s, term::Key key);
void ChatWithCaller(Session& s);
[[noreturn]] void SysopReturn(Session& s);
void DropToShell(Session& s);

// Lower level, for the door's own operations.
// True when a caller is on the line: a remote session whose port is open.
bool Remote(const Session& s);
// Adds bytes to what the next Flush writes to the caller (nothing in local sessions).
void QueueForCaller(Session& s, std::string_view bytes);
// The local foreground and background of a colour name.
void SetLocalColour(Session& s, Colour c);

// The caller's whole minutes left, rounded down: negative once the time is up.
std::chrono::minutes MinutesLeft(const Session& s);
// Minutes as the status line and the warning show them, with a leading
// blank for values of 0 or more.
std::string MinutesText(std::chrono::minutes minutes);

}  // namespace door
