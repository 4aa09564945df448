// What the BBS hands the door, as text: the five-line door configuration
// file, the classic drop file of up to 35 entries, and DOOR32.SYS. Parsing
// only: no file is opened here and nothing throws, so any bytes at all can
// be handed in (a fuzzer does exactly that).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace door {

// A text's lines; CR LF and LF both end a line, and no line keeps its CR. A
// last line without an ending still counts; an empty text has no lines.
std::vector<std::string> SplitLines(std::string_view text);

// Lines 1 to 5 of the door configuration file at [0..4]; missing lines are
// empty, further lines are dropped.
std::array<std::string, 5> ParseDoorConfig(std::string_view text);

// Drop-file entries 1 to 35 at [1..35] ([0] stays empty); missing entries
// are empty, lines past entry 35 are dropped.
std::array<std::string, 36> ParseDropFile(std::string_view text);

// DOOR32.SYS: a drop file of eleven lines that tells a 32-bit door how the
// caller is connected (by an inherited descriptor) and who the caller is.
enum class CommType { Local = 0, Serial = 1, Telnet = 2 };

inline constexpr int kNoHandle = -1;
inline constexpr int kRemoteMinutes = 35;  // the most a remote caller gets

struct Door32 {
  // Line 1; none when missing or not 0, 1 or 2 (nothing can go on then).
  std::optional<CommType> comm_type;
  // Line 2: the inherited descriptor, kNoHandle (-1) when the BBS passes
  // none, when the line is missing or is no descriptor number.
  int handle = kNoHandle;
  std::string baud;       // line 3, as written ("0" or empty when unknown)
  std::string bbs_id;     // line 4
  std::string real_name;  // line 6
  // Line 7, or the real name when the alias is empty; may still be empty.
  std::string caller_name;
  // Line 9 as a whole number, none when missing or not a number.
  std::optional<long long> time_left;
  // Line 10; none when missing or not a number. 0 is plain text; 1 (ANSI),
  // 2 (Avatar), 3 (RIP) and 4 (the richest) all include ANSI colour, and so
  // does any larger value a newer BBS may write. No value means UTF-8.
  std::optional<long long> emulation;
  int node = 1;  // line 11; 1 when missing or not a positive number
  // What was missing or out of range and the default taken, for the
  // sysop's log; empty for a well-formed file.
  std::vector<std::string> notes;
};

// Whether a drop file is DOOR32.SYS: by its file name (the last part of
// the path, in any case), or by its content: eleven lines, the first a
// comm type 0, 1 or 2. Trailing empty lines do not count.
bool IsDoor32Name(std::string_view path);
bool LooksLikeDoor32(std::string_view text);

Door32 ParseDoor32(std::string_view text);

// Minutes a remote caller may play: the smaller of 35 and the BBS's time
// left. A time left of 0 or less, or none, is no allowance a BBS would
// start a door with (unset fields come out as 0): the caller gets the 35.
int RemoteAllowance(const Door32& d);

// Whether the emulation asks for ANSI colour; a missing one does, since a
// caller who reaches a telnet door today has an ANSI terminal.
bool WantsColour(const Door32& d);

// A whole decimal number, blanks around it allowed; none for anything else
// (an empty text, other characters, a value beyond long long).
std::optional<long long> ParseWholeNumber(std::string_view text);

}  // namespace door
