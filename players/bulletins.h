// The score bulletins: the standings and the day's news as files a BBS shows
// as they are (an ANSI bulletin, a plain one, a UTF-8 one) and as one page
// for its web site. What they show is gathered once into a Bulletin; each
// file is a rendering of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/clock.h"
#include "players/standings.h"

namespace players {

inline constexpr const char* kBulletinAnsiName = "VORREL.ANS";
inline constexpr const char* kBulletinAsciiName = "VORREL.ASC";
inline constexpr const char* kBulletinUtf8Name = "VORREL.UTF";
inline constexpr const char* kBulletinHtmlName = "vorrel.html";
// How much of each list the bulletins show.
inline constexpr size_t kBulletinTop = 20;
inline constexpr size_t kBulletinNewsPerSender = 20;
inline constexpr size_t kBulletinBbses = 20;

// One line of the top list: a character in a maze with points above 0.
struct BulletinEntry {
  int Rank = 0;
  std::string Name;
  float Points = 0;
  int Level = 0;
  float Kills = 0;
  float Gold = 0;
  std::string Maze;  // the maze's name, or "Maze #N" when the list lacks it
};

// One announcement: the game's own ("Game Control") or another BBS's,
// brought by the league ("League Control").
struct BulletinNews {
  float Number = 0;
  std::string Date;  // MM-DD-YYYY
  std::string Text;
  std::string Bbs;  // the BBS that reported it; empty for the game's own
};

// Everything the bulletins show. Every text is safe to show: control bytes
// are blanks, trailing blanks are gone; the CP437 bytes above 0x7F stay.
struct Bulletin {
  std::string BbsName;
  std::string Date;  // MM-DD-YYYY
  std::string Time;  // HH:MM
  std::vector<BulletinEntry> Top;
  std::string ManToBeat;           // the scoreboard's line
  std::vector<BulletinNews> News;  // newest first
  std::optional<LeagueTable> League;
  // Damaged records that were left out, one line each, for the error log.
  std::vector<std::string> Problems;
};

// The name the heading shows: LEAGUE_BBS_NAME from vorrel.cfg when set, else
// line 1 of the door configuration file BULLETIN_BBS_CFG names (DOOR.CFG when
// unset; a relative path is taken in the data directory), else nothing.
std::string BulletinBbsName(const std::string& dir);

// Reads what the bulletins show from the data directory `dir`: the player
// file, the maze list, the message file; `league` is the league table when a
// league is set up. Damaged records are left out and named in Problems; a
// file that cannot be read throws FileError.
Bulletin GatherBulletin(const std::string& dir, const machine::Clock& clock,
                        std::optional<LeagueTable> league);

std::string BulletinAnsi(const Bulletin& b);   // CP437 with ANSI colour
std::string BulletinAscii(const Bulletin& b);  // plain ASCII
std::string BulletinUtf8(const Bulletin& b);   // the ANSI file in UTF-8
std::string BulletinHtml(const Bulletin& b);   // one self-contained page

// A CP437 text in plain ASCII: box lines as '-', '|' and '+', blocks and
// shades as '#', accented letters as their base letter, anything else above
// 0x7E as '?', control bytes as blanks.
std::string AsciiOf(std::string_view cp437);

// Writes the four files into `out_dir`, each replaced whole (a temporary
// file and a rename). Throws FileError.
void WriteBulletinFiles(const Bulletin& b, const std::string& out_dir);

}  // namespace players
