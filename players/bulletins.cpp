// The score bulletins. A Bulletin is gathered from the data files in one
// pass over each (the message file may hold a hundred thousand records, so
// only the announcements are decoded), then drawn as lines of coloured spans
// for the three text files and as a page of its own for the web.
//
// The text files are what a BBS's bulletin reader prints top to bottom:
// lines of at most 79 columns ending in CR LF, colour changes and nothing
// else (no cursor moves, no clearing, no form feeds).
#include "players/bulletins.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "door/drop_file.h"
#include "door/start_up.h"
#include "machine/basic_text.h"
#include "machine/errors.h"
#include "machine/record_file.h"
#include "machine/settings.h"
#include "machine/unique_fd.h"
#include "mazefile/maze_files.h"
#include "players/messages.h"
#include "term/cp437.h"

namespace players {
namespace {

using door::Colour;

// Every text line is measured against this width: the rules fill it, the date in the heading ends
// on it, and Fit and Wrapped cut to it. Text is CP437 at that stage, so one byte counts as one
// column.
constexpr size_t kWidth = 79;
constexpr const char* kTitle = "Vorrel!";
// Compared byte for byte with the sender field in ReadNews, so a changed spelling here would drop
// all league announcements.
constexpr const char* kLeagueControl = "League Control";
// The trailing blank is part of the prefix: NewsOf cuts exactly this many characters, so the BBS
// name starts right after it.
constexpr const char* kReportedBy = "reported by ";

// The fields read straight from the records (decoding each record would
// cost seven strings a message, and the whole file is read).
constexpr size_t kPlayerName = player_layout::kName, kPlayerMaze = player_layout::kMazeInPlay,
                 kPlayerLevel = player_layout::kLevel, kPlayerGold = player_layout::kGold,
                 kPlayerPoints = player_layout::kPoints, kPlayerKills = player_layout::kKills,
                 kNameWidth = player_layout::kNameWidth;
constexpr size_t kMessageTo = message_layout::kToOffset, kMessageFrom = message_layout::kFromOffset,
                 kMessageDate = message_layout::kDateOffset,
                 kMessageLine1 = message_layout::kLine1Offset,
                 kMessageLine2 = message_layout::kLine2Offset,
                 kMessageLine3 = message_layout::kLine3Offset,
                 kMessageNumber = message_layout::kNumberOffset,
                 kDateWidth = message_layout::kDateWidth, kLineWidth = message_layout::kLineWidth;

// Control bytes (below 0x20, and 0x7F) as blanks, trailing blanks removed.
std::string Clean(std::string_view text) {
  // Controls become blanks before the trimming, so control bytes at the end of a field go as well.
  // Leading blanks are kept; callers that mind them strip them on their own.
  return machine::TrimRight(machine::ControlsAsBlanks(text));
}

// Clean leaves nothing of a text made of blanks and control bytes, so the search finds no
// character; an empty text counts as blank too.
bool Blank(std::string_view text) {
  return Clean(text).find_first_not_of(' ') == std::string::npos;
}

// Whether a stored text equals `what` padded with blanks to `width`.
bool FieldIs(std::string_view rec, size_t offset, size_t width, std::string_view what) {
  // Works on views without copying, since ReadNews calls it for each message record. The rest of
  // the field must be blanks: "ALL" matches "ALL" plus padding, while "ALLEN" or a field padded
  // with zero bytes does not.
  std::string_view f = rec.substr(offset, width);
  if (f.substr(0, what.size()) != what) return false;
  return f.substr(what.size()).find_first_not_of(' ') == std::string_view::npos;
}

// Checks the shape alone, as in 12-31-1999, not whether the month or day exists. The length is
// tested first, which keeps the fixed indexes below in range.
bool DateLike(std::string_view d) {
  if (d.size() != 10 || d[2] != '-' || d[5] != '-') return false;
  for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (d[static_cast<size_t>(i)] < '0' || d[static_cast<size_t>(i)] > '9') return false;
  return true;
}

// A whole file mapped for reading: the message file may be tens of
// megabytes, of which the bulletins decode a few records. Only a regular
// file is mapped; anything else reads as empty.
class MappedFile {
 public:
  // A file that does not exist leaves the object empty, so a game without players or messages
  // still gets a bulletin. Other failures to open or map throw FileError.
  explicit MappedFile(const std::string& path) {
    // A mapping stays valid after its descriptor is closed, so the descriptor is needed during
    // construction only.
    machine::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
      if (errno == ENOENT) return;
      // Saved first, because building the message strings below may allocate and change errno.
      const int e = errno;
      throw machine::FileError(machine::ErrorNumberFromErrno(e), path + ": " + std::strerror(e));
    }
    struct stat st {};
    // The size test matters as well as the file type: mmap refuses a length of zero, so an empty
    // file has to leave here with data_ still null.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
    // The callers walk the whole file, so MAP_POPULATE brings the pages in up front instead of
    // faulting on them one by one during the scan.
    void* at = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ,
                      MAP_PRIVATE | MAP_POPULATE, fd.Get(), 0);
    if (at == MAP_FAILED) {
      const int e = errno;
      throw machine::FileError(machine::ErrorNumberFromErrno(e), path + ": " + std::strerror(e));
    }
    data_ = static_cast<const char*>(at);
    size_ = static_cast<size_t>(st.st_size);
  }
  // Views taken from Bytes end with this object. ReadPlayers and ReadNews therefore keep it alive
  // for their whole run and put strings, not views, into the Bulletin.
  ~MappedFile() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
  }
  // A copy would hold the same address, and the second destructor would unmap it again.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  // With nothing mapped this is a view of zero length on a real pointer, so the record counts come
  // out as 0 and the loops do not run.
  std::string_view Bytes() const { return {data_ ? data_ : "", size_}; }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
};

// One pass fills two lists: the roster takes every sound record and feeds the Man to Beat line,
// while in_maze takes those that qualify for the top table. Problems found on the way are added to
// the Bulletin and do not stop the pass.
void ReadPlayers(const std::string& dir, Bulletin& b) {
  const MappedFile file(dir + "/" + kPlayerFileName);
  const std::string_view bytes = file.Bytes();
  const std::vector<std::string> mazes = mazefile::ReadMazeList(dir);
  // The division rounds down, so a partial record at the end is reported below but not read.
  const size_t count = bytes.size() / kPlayerRecordLength;
  if (bytes.size() % kPlayerRecordLength != 0)
    b.Problems.push_back(std::string(kPlayerFileName) + " ends in a partial record of " +
                         std::to_string(bytes.size() % kPlayerRecordLength) + " bytes");

  std::vector<RosterEntry> roster;
  std::vector<BulletinEntry> in_maze;
  for (size_t i = 0; i < count; ++i) {
    const std::string_view rec = bytes.substr(i * kPlayerRecordLength, kPlayerRecordLength);
    const std::string where = std::string(kPlayerFileName) + " record " + std::to_string(i + 1);
    // A record the game could not have written is left out, as everywhere.
    if (!SoundPlayerRecord(rec)) {
      b.Problems.push_back(where + " is damaged: left out");
      continue;
    }
    const int maze = machine::GetInt16(rec, kPlayerMaze);
    const float points = machine::GetSingle(rec, kPlayerPoints),
                kills = machine::GetSingle(rec, kPlayerKills),
                gold = machine::GetSingle(rec, kPlayerGold);
    // The roster gets the name as stored; the cleaning function is handed to ManToBeatLine along
    // with the roster. The table entry is cleaned here.
    const std::string name = machine::GetText(rec, kPlayerName, kNameWidth);
    roster.push_back({name, 0, maze, points});
    // As in the league table: a character ranks once it has scored.
    if (maze == 0 || !(points > 0)) continue;
    // Past this point points are above 0. The test is written as a negation so that a NaN fails it
    // too; a NaN would break the ordering the sort below relies on.
    std::string maze_name;
    // Mazes are numbered from 1 and the list from 0, so maze 3 is mazes[2]. The cast turns a
    // negative number into a huge one, which fails the test and leaves the name empty.
    if (static_cast<size_t>(maze) <= mazes.size()) maze_name = Clean(mazes[maze - 1]);
    // Covers both a number beyond the list and a list entry without visible text: with five mazes
    // listed, a player in maze 7 is shown in "Maze #7".
    if (Blank(maze_name)) maze_name = "Maze #" + std::to_string(maze);
    in_maze.push_back(BulletinEntry{0, Clean(name), points, machine::GetInt16(rec, kPlayerLevel),
                                    kills, gold, maze_name});
  }
  // Best first; file order among equals, so the first is the Man to Beat.
  std::stable_sort(
      in_maze.begin(), in_maze.end(),
      [](const BulletinEntry& x, const BulletinEntry& y) { return x.Points > y.Points; });
  // Cutting has to follow the sorting, or the table would hold the first characters in the file
  // and not the best ones.
  if (in_maze.size() > kBulletinTop) in_maze.resize(kBulletinTop);
  // Ranks run from 1 without gaps, so equal scores still get different ranks. The page also builds
  // its element ids from them, which keeps those ids unique.
  for (size_t i = 0; i < in_maze.size(); ++i) in_maze[i].Rank = static_cast<int>(i) + 1;
  b.Top = std::move(in_maze);
  // Takes the full roster and not the shortened table, so records outside the table are still
  // there for ManToBeatLine to weigh.
  b.ManToBeat = ManToBeatLine(roster, [](std::string_view s) { return Clean(s); });
}

// Just enough to order the announcements and find them again. ReadNews collects these for the
// whole file and decodes text for the few that KeepNewest leaves.
struct Found {
  float number;
  size_t offset;
};

// The newest `keep` of `found`, newest first.
void KeepNewest(std::vector<Found>& found, size_t keep) {
  // Among equal numbers the record later in the file counts as newer.
  auto newer = [](const Found& x, const Found& y) {
    return x.number != y.number ? x.number > y.number : x.offset > y.offset;
  };
  // nth_element brings the newest `keep` to the front in no particular order without sorting the
  // rest, and the sort then handles those few. With numbers 5, 9, 7 and a keep of 2, the 5 is
  // dropped and the result is 9, 7. A list no longer than `keep` is just sorted.
  if (found.size() > keep) {
    std::nth_element(found.begin(), found.begin() + static_cast<long>(keep), found.end(), newer);
    found.resize(keep);
  }
  std::sort(found.begin(), found.end(), newer);
}

// Expects a record that has passed the checks in ReadNews. The three stored lines become one
// paragraph for the writers to wrap afresh. In league news a line such as "reported by Some Board"
// goes to Bbs as "Some Board" and stays out of the text; a second such line is kept as text.
BulletinNews NewsOf(std::string_view rec, float number, bool league) {
  BulletinNews n;
  n.Number = number;
  n.Date = machine::GetText(rec, kMessageDate, kDateWidth);
  n.Text = Clean(machine::GetText(rec, kMessageLine1, kLineWidth));
  for (size_t offset : {kMessageLine2, kMessageLine3}) {
    std::string line = Clean(machine::GetText(rec, offset, kLineWidth));
    // Blanks at the start are cut here and those at the end by Clean, so the lines join with a
    // single blank. A blank line is skipped and adds nothing.
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    line = line.substr(start);
    // The league's own note of where the announcement came from.
    if (league && n.Bbs.empty() && line.rfind(kReportedBy, 0) == 0)
      n.Bbs = line.substr(std::strlen(kReportedBy));
    else
      n.Text += " " + line;
  }
  return n;
}

// Gathers candidates from both senders by number and offset, trims each list to its newest, and
// decodes those alone before merging them into one list.
void ReadNews(const std::string& dir, Bulletin& b) {
  const MappedFile file(dir + "/" + kMessageFileName);
  const std::string_view bytes = file.Bytes();
  const size_t count = bytes.size() / kMessageRecordLength;
  if (bytes.size() % kMessageRecordLength != 0)
    b.Problems.push_back(std::string(kMessageFileName) + " ends in a partial record of " +
                         std::to_string(bytes.size() % kMessageRecordLength) + " bytes");
  std::vector<Found> game, league;
  for (size_t i = 0; i < count; ++i) {
    const size_t offset = i * kMessageRecordLength;
    const std::string_view rec = bytes.substr(offset, kMessageRecordLength);
    // The cheapest test comes first: a message to a single player is passed over after one field
    // comparison, with no string built and no soundness check.
    if (!FieldIs(rec, kMessageTo, kNameWidth, "ALL")) continue;
    const bool from_game = FieldIs(rec, kMessageFrom, kNameWidth, kGameControl);
    if (!from_game && !FieldIs(rec, kMessageFrom, kNameWidth, kLeagueControl)) continue;
    const float number = machine::GetSingle(rec, kMessageNumber);
    // The tests run in order and the first to fail gives the reason, so a record is reported once
    // at most. The date and text are looked at only in a record found sound.
    std::string problem;
    if (!SoundMessageRecord(rec))
      problem = "is damaged";
    else if (!DateLike(rec.substr(kMessageDate, kDateWidth)))
      problem = "has no date";
    else if (Blank(rec.substr(kMessageLine1, kLineWidth)))
      problem = "has no text";
    // Rejected records are dropped before the newest are picked, so a damaged announcement does
    // not use up a place that an older good one could fill.
    if (!problem.empty()) {
      b.Problems.push_back(std::string(kMessageFileName) + " record " + std::to_string(i + 1) +
                           " (an announcement) " + problem + ": left out");
      continue;
    }
    (from_game ? game : league).push_back({number, offset});
  }
  // Each sender has its own quota, so a burst of game announcements cannot push the league's news
  // out, or the reverse.
  KeepNewest(game, kBulletinNewsPerSender);
  KeepNewest(league, kBulletinNewsPerSender);
  // The offsets point into the mapping made at the top of this function, which is still alive
  // here.
  for (const Found& f : game)
    b.News.push_back(NewsOf(bytes.substr(f.offset, kMessageRecordLength), f.number, false));
  for (const Found& f : league)
    b.News.push_back(NewsOf(bytes.substr(f.offset, kMessageRecordLength), f.number, true));
  // Interleaves the two lists by number. The sort is stable and the game's news was added first,
  // so on equal numbers the game's item precedes the league's.
  std::stable_sort(b.News.begin(), b.News.end(), [](const BulletinNews& x, const BulletinNews& y) {
    return x.Number > y.Number;
  });
}

// ---------------------------------------------------------------------------
// The text files: lines of coloured spans of CP437.

struct Span {
  Colour colour;
  std::string text;
};
using Line = std::vector<Span>;

// Counts bytes, which equal columns as long as the text is CP437. The UTF-8 conversion comes after
// all layout for this reason.
size_t Width(const Line& line) {
  size_t n = 0;
  for (const Span& s : line) n += s.text.size();
  return n;
}

// Right-aligns `text` in `width` columns.
std::string Right(const std::string& text, size_t width) {
  // A text too long for its column is returned whole and pushes the rest of the line to the right;
  // Fit then cuts at the line's end.
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Rounds down before formatting, so 99.9 points are shown as 99 and a score is not rounded up to
// one the player has yet to reach.
std::string Number(float v) {
  return machine::Digits(std::floor(v));
}

// Cuts the line's last spans so it fits in 79 columns.
void Fit(Line& line) {
  // Stays at or below kWidth, because a span that would pass it ends the loop; the subtraction
  // below therefore cannot wrap around.
  size_t used = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (used + line[i].text.size() > kWidth) {
      // With spans of 70 and 15 columns the second keeps its first 9, and the spans after it are
      // dropped. Trimming keeps the cut from leaving blanks at the end.
      line[i].text = machine::TrimRight(line[i].text.substr(0, kWidth - used));
      line.resize(i + 1);
      return;
    }
    used += line[i].text.size();
  }
}

// Word-wrapped spans: the first line begins with `lead`, every further one
// with as many blanks; a word too long for a line is cut.
std::vector<Line> Wrapped(const Line& lead, const Line& body) {
  // Splitting the body into single coloured characters lets a line break fall anywhere without
  // regard to span borders; the spans are put together again line by line.
  struct Cell {
    Colour colour;
    char c;
  };
  std::vector<Cell> cells;
  for (const Span& s : body)
    for (char c : s.text) cells.push_back({s.colour, c});
  // The lead must be narrower than kWidth, or room would be 0 or wrap around and the loop could
  // not advance properly. News items lead with a ten-character date and two blanks, which leaves
  // 67 columns.
  const size_t indent = Width(lead), room = kWidth - indent;
  std::vector<Line> out;
  size_t at = 0;
  // The end test is at the bottom, so an empty body still produces one line holding the lead.
  while (true) {
    // No blank opens a continuation line.
    while (!out.empty() && at < cells.size() && cells[at].c == ' ') ++at;
    size_t end = std::min(cells.size(), at + room);
    // The search starts at the character just past the room, so a word that fills the line exactly
    // still fits. With room for 5, "hello world" breaks at index 5 into "hello" and "world".
    if (end < cells.size()) {
      // Break after the last blank that fits, if the line has one.
      size_t cut = end;
      while (cut > at && cells[cut].c != ' ') --cut;
      // No blank found means cut came back to the line's start. The end then stays at the full
      // room and the word is split, which also guarantees that the loop moves forward.
      if (cut > at) end = cut;
    }
    Line line = out.empty() ? lead : Line{{Colour::White, std::string(indent, ' ')}};
    for (size_t i = at; i < end; ++i) {
      // A new span opens where the colour changes. White text on a continuation line joins the
      // white indent before it.
      if (line.empty() || line.back().colour != cells[i].colour)
        line.push_back({cells[i].colour, ""});
      line.back().text += cells[i].c;
    }
    // Drops spans of nothing but blanks from the end, then trims the last one left, so lines carry
    // no trailing blanks. One span is kept, since the next step uses the last.
    while (!line.empty() && machine::TrimRight(line.back().text).empty() && line.size() > 1)
      line.pop_back();
    if (!line.empty()) line.back().text = machine::TrimRight(line.back().text);
    out.push_back(std::move(line));
    at = end;
    if (at >= cells.size()) break;
  }
  return out;
}

// The double and single horizontal lines of CP437. AsciiOf turns both into '-', so in the plain
// file the two rules look alike.
constexpr char kDoubleRule = '\xCD', kSingleRule = '\xC4';

Line Rule(char c) {
  return {{Colour::Green, std::string(kWidth, c)}};
}

void Section(std::vector<Line>& out, const std::string& title) {
  out.push_back({{Colour::LightCyan, title}});
  out.push_back(Rule(kSingleRule));
}

// The one layout behind the ANSI, UTF-8 and ASCII files, so a change here reaches all three; the
// web page has its own in BulletinHtml. The result is CP437 without line ends, and an empty Line
// is a blank line.
std::vector<Line> TextLines(const Bulletin& b) {
  std::vector<Line> out;
  // The heading: the title in shades, the date at the right, the BBS below.
  const std::string when = b.Date + " " + b.Time;
  Line head{{Colour::Green, "\xB0\xB1\xB2"},
            {Colour::LightGreen, std::string(" ") + kTitle + " "},
            {Colour::Green, "\xB2\xB1\xB0"},
            {Colour::LightCyan, "  Score Bulletin"}};
  // The spans so far take 3 + 9 + 3 + 16 = 31 columns, so the date and time are right-aligned in
  // the remaining 48 and the line ends at column 79.
  head.push_back({Colour::Yellow, Right(when, kWidth - Width(head))});
  out.push_back(head);
  if (!b.BbsName.empty()) {
    Line bbs{{Colour::LightRed, b.BbsName}};
    Fit(bbs);
    out.push_back(bbs);
  }
  out.push_back(Rule(kDoubleRule));
  out.push_back({});

  // The top characters.
  Section(out, "Top " + std::to_string(kBulletinTop) + " Characters");
  // Without ranked characters the column heading is left out too, and the Man to Beat line follows
  // the section title directly.
  if (!b.Top.empty()) {
    out.push_back(
        {{Colour::Green, " No. " + machine::PadRight("Name", kNameWidth) + Right("Points", 9) +
                             Right("Level", 6) + Right("Kills", 6) + Right("Gold", 8) + "  Maze"}});
    for (const BulletinEntry& e : b.Top) {
      // These widths must agree with the heading above: 4 + 1 for " No. ", the name field, then 9,
      // 6, 6, 8 and two blanks. The .row grid in kStyle uses similar columns for the page.
      Line line{{Colour::White, Right(std::to_string(e.Rank) + ".", 4) + " "},
                {Colour::BrightWhite, machine::PadRight(e.Name, kNameWidth)},
                {Colour::Yellow, Right(Number(e.Points), 9)},
                {Colour::White, Right(std::to_string(e.Level), 6) + Right(Number(e.Kills), 6) +
                                    Right(Number(e.Gold), 8) + "  "},
                {Colour::LightGreen, e.Maze}};
      // The maze name comes last, so it is the part that gives way when the line is too long.
      Fit(line);
      out.push_back(line);
    }
    out.push_back({});
  }
  out.push_back({{Colour::LightRed, b.ManToBeat}});
  out.push_back({});

  // The news.
  Section(out, "News");
  if (b.News.empty()) out.push_back({{Colour::White, "No news yet."}});
  for (const BulletinNews& n : b.News) {
    Line body;
    // The BBS name is part of the body and not of the lead, so it wraps with the text and
    // continuation lines are indented by the date alone.
    if (!n.Bbs.empty()) body.push_back({Colour::LightCyan, n.Bbs + ": "});
    body.push_back({Colour::White, n.Text});
    for (Line& l : Wrapped({{Colour::Green, n.Date + "  "}}, body)) out.push_back(std::move(l));
  }
  out.push_back({});

  // The league table, as the game shows it.
  if (b.League) {
    Section(out, "League Table: " + b.League->League);
    for (const LeagueTableRow& row : b.League->Rows) {
      out.push_back({});
      Line bbs{{Colour::Yellow, LeagueRowText(row)}};
      Fit(bbs);
      out.push_back(bbs);
      if (row.Best.empty()) out.push_back({{Colour::BrightWhite, kNobodyScored}});
      for (const LeagueTablePlayer& p : row.Best)
        out.push_back({{Colour::BrightWhite, LeaguePlayerText(p)}});
    }
    out.push_back({});
  }
  out.push_back(Rule(kDoubleRule));
  return out;
}

// Text for a BBS's display files. Synchronet expands @-codes (@NAME@, an
// upper-case name between two @) in the text and menu files it shows, with
// the sysop's authority, and refuses to do so in what callers write; the
// bulletins carry what players typed, so no @ reaches these files. The
// bulletins' own text has none.
std::string NoAtCodes(std::string_view text) {
  // One character replaces one, so the columns laid out by TextLines still line up.
  std::string out(text);
  std::replace(out.begin(), out.end(), '@', '?');
  return out;
}

// The colour file, its text through `text` (CP437 as it is, or UTF-8).
std::string ColourFile(const Bulletin& b, std::string (*text)(std::string_view)) {
  std::string out;
  out.reserve(16384);
  // False until the first colour has been sent. The first span with text thus gets a sequence even
  // if it is blank or White, and the file does not depend on the colour the caller's terminal
  // happens to have.
  bool coloured = false;
  Colour current = Colour::White;
  for (const Line& line : TextLines(b)) {
    for (const Span& s : line) {
      if (s.text.empty()) continue;
      // Blanks look the same in every colour here (all are on black).
      if (!coloured ||
          (s.colour != current && s.text.find_first_not_of(' ') != std::string::npos)) {
        out += door::ColourSequence(s.colour);
        current = s.colour;
        coloured = true;
      }
      // Converted after layout, where a character may become several bytes without upsetting the
      // widths.
      out += text(NoAtCodes(s.text));
    }
    out += "\r\n";
  }
  // Resets the attributes, so the last colour does not carry over into what the BBS prints next.
  out += "\x1b[0m";
  return out;
}

// ---------------------------------------------------------------------------
// The page.

const char* ColourClass(Colour c) {
  // The names must match the colour classes in kStyle. White and colours without a class of their
  // own share the default.
  switch (c) {
    case Colour::Blue:
      return "blue";
    case Colour::Green:
      return "green";
    case Colour::Red:
      return "red";
    case Colour::LightRed:
      return "lred";
    case Colour::LightGreen:
      return "lgreen";
    case Colour::LightCyan:
      return "lcyan";
    case Colour::Yellow:
      return "yellow";
    case Colour::BrightWhite:
      return "bwhite";
    default:
      return "white";
  }
}

// CP437 as HTML text: every byte its Unicode glyph, the markup characters
// as references, so nothing stored can become markup.
std::string Html(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + 8);
  for (char c : cp437) {
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (machine::IsControlByte(u))
          out += ' ';  // already blanks; kept out of the page all the same
        else if (u < 0x80)
          out += c;
        else
          term::AppendUtf8(out, term::Cp437ToUnicode(u));
    }
  }
  return out;
}

// Passes the text through Html but writes the tag, class and id as they are, so those must come
// from constants and numbers and not from stored data. A cls of "rk" with White gives class="rk
// white"; an empty cls gives the colour alone.
std::string Cell(const char* tag, const std::string& cls, Colour c, const std::string& text,
                 const std::string& id = "") {
  std::string out = std::string("<") + tag;
  if (!id.empty()) out += " id=\"" + id + "\"";
  out += " class=\"" + cls + (cls.empty() ? "" : " ") + ColourClass(c) + "\">" + Html(text) + "</" +
         tag + ">";
  return out;
}

// The game's palette: the PC's sixteen colours, of which the door uses these.
constexpr const char* kStyle = R"(:root{color-scheme:dark}
*{box-sizing:border-box}
html{background:#000}
body{margin:0;padding:1.25rem .9rem 2rem;background:#000;color:#AAAAAA;font:16px/1.45 "DejaVu Sans Mono","Liberation Mono",Menlo,Consolas,monospace;-webkit-text-size-adjust:100%;text-size-adjust:100%}
main{max-width:80ch;margin:0 auto}
h1,h2,h3,p,ol{margin:0;padding:0;font-size:inherit;font-weight:normal}
ol{list-style:none}
.blue{color:#0000AA}.green{color:#00AA00}.red{color:#AA0000}.lred{color:#FF5555}.white{color:#AAAAAA}
.lgreen{color:#55FF55}.lcyan{color:#55FFFF}.yellow{color:#FFFF55}.bwhite{color:#FFFFFF}
.nm,.tx,.mz,.bbs{white-space:pre-wrap;overflow-wrap:anywhere}
header{border:4px double #00AA00;padding:.7rem 1rem .8rem;text-align:center}
h1{font-size:1.7em;letter-spacing:.06em}
header p{margin-top:.25rem}
.board{font-size:1.15em}
h2{margin:1.7rem 0 .55rem;padding-bottom:.2rem;border-bottom:1px solid #00AA00}
.row{display:grid;grid-template-columns:4ch minmax(0,21ch) 9ch 6ch 6ch 8ch minmax(0,1fr);align-items:baseline;padding:.05rem 0}
.more{display:contents}
.rk,.pt,.lv,.kl,.gd{text-align:right;white-space:nowrap}
.rk{padding-right:1ch}
.mz{padding-left:2ch}
.head{border-bottom:1px solid #00AA00;margin-bottom:.25rem}
.beat{margin-top:1rem}
.news li{display:grid;grid-template-columns:12ch minmax(0,1fr);padding:.15rem 0}
.league section{margin-top:.9rem}
.league h3{display:flex;flex-wrap:wrap;column-gap:2ch}
.league li{display:grid;grid-template-columns:minmax(0,21ch) auto;padding-left:4ch}
.league li .pt{text-align:left}
.league .none{padding-left:4ch}
footer{margin-top:2rem;padding-top:.4rem;border-top:4px double #00AA00;text-align:center;font-size:.85em}
@media (max-width:48rem){
body{font-size:15px}
.row{grid-template-columns:4ch minmax(0,1fr) auto;padding:.3rem 0;border-bottom:1px solid #1c1c1c}
.head{display:none}
.more{display:block;grid-column:2/4;font-size:.88em}
.more span{padding:0;text-align:left}
.lv::before{content:"Level "}.kl::before{content:" \b7  Kills "}.gd::before{content:" \b7  Gold "}
.mz{display:block}
.news li{display:block;padding:.3rem 0}
.news .dt{display:block}
.league li{grid-template-columns:minmax(0,1fr) auto;padding-left:2ch}
.league li .pt{text-align:right}
.league .none{padding-left:2ch}
}
)";

}  // namespace

// Tries the league's BBS name from the settings first, then the first field of the door
// configuration file. When neither yields a name the result is empty, and the writers leave the
// name out of the heading.
std::string BulletinBbsName(const std::string& dir) {
  const machine::Settings settings = machine::SettingsOf(dir);
  const std::string name = settings.Text(machine::setting::kLeagueBbsName);
  if (!Blank(name)) return Clean(name);
  std::string cfg = settings.Text(machine::setting::kBulletinBbsCfg);
  if (cfg.empty()) cfg = "DOOR.CFG";
  // A relative path is taken from the game's directory and not from the process's working
  // directory. The default above ensures there is a first character to test.
  if (cfg[0] != '/') cfg = dir + "/" + cfg;
  try {
    // A result without a value skips the return and falls through to the empty name, the same
    // outcome as an exception.
    if (std::optional<std::string> text = machine::ReadWholeFile(cfg))
      return Clean(door::ParseDoorConfig(*text)[0]);
  } catch (const std::exception&) {
    // A configuration file the door may not read leaves the heading without a name.
  }
  return "";
}

// Collects everything the four writers need, so they draw from one snapshot with one time stamp. A
// FileError from reading the players or messages passes through to the caller. The league table is
// taken by value because it is cleaned in place and then moved.
Bulletin GatherBulletin(const std::string& dir, const machine::Clock& clock,
                        std::optional<LeagueTable> league) {
  Bulletin b;
  b.BbsName = BulletinBbsName(dir);
  b.Date = clock.DateText();
  // Keeps the first five characters, so a time text such as 14:05:33 shows as 14:05.
  b.Time = clock.TimeText().substr(0, 5);
  ReadPlayers(dir, b);
  ReadNews(dir, b);
  if (league) {
    league->League = Clean(league->League);
    // Keeps the rows in the order they were given and drops those past the limit.
    if (league->Rows.size() > kBulletinBbses) league->Rows.resize(kBulletinBbses);
    for (LeagueTableRow& row : league->Rows) {
      row.Name = Clean(row.Name);
      for (LeagueTablePlayer& p : row.Best) p.Name = Clean(p.Name);
    }
    b.League = std::move(league);
  }
  return b;
}

std::string BulletinAnsi(const Bulletin& b) {
  return ColourFile(b, [](std::string_view s) { return std::string(s); });
}

std::string BulletinUtf8(const Bulletin& b) {
  return ColourFile(b, term::Cp437ToUtf8);
}

// Gives one output byte for each input byte, so the columns of the text layout survive the
// conversion.
std::string AsciiOf(std::string_view cp437) {
  // 0x80-0xA7: the accented letters and the signs among them.
  static const char kHigh[] =
      "CueaaaaceeeiiiAA"  // 0x80-0x8F
      "E??ooouuyOU????f"  // 0x90-0x9F
      "aiounN??";         // 0xA0-0xA7
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (machine::IsControlByte(u)) {
      out += ' ';
    } else if (u < 0x7F) {
      out += c;
    } else if (u < 0xA8) {
      // The table has 40 entries for 0x80 to 0xA7, and the test above keeps the index within them:
      // 0x82, an accented e, becomes kHigh[2], which is 'e'.
      out += kHigh[u - 0x80];
    } else if ((u >= 0xB0 && u <= 0xB2) || (u >= 0xDB && u <= 0xDF)) {
      out += '#';  // shades and blocks
    } else if (u == 0xB3 || u == 0xBA) {
      out += '|';
    } else if (u == 0xC4 || u == 0xCD) {
      out += '-';
    } else if (u >= 0xB4 && u <= 0xDA) {
      // This range also contains the straight lines and the blocks, so their tests have to come
      // before it.
      out += '+';  // corners and junctions
    } else {
      out += '?';
    }
  }
  return out;
}

// Joins the spans and so drops the colours. Trimming comes after the conversion, when control
// bytes have already become blanks; a blank line comes out as a bare CR LF.
std::string BulletinAscii(const Bulletin& b) {
  std::string out;
  for (const Line& line : TextLines(b)) {
    std::string text;
    for (const Span& s : line) text += s.text;
    out += machine::TrimRight(AsciiOf(NoAtCodes(text))) + "\r\n";
  }
  return out;
}

// Builds the page from the Bulletin itself, with the sections in the same order as the text files,
// and leaves wrapping and alignment to kStyle. Names and texts reach the page through Html, either
// directly or by way of Cell; new fields must do the same.
std::string BulletinHtml(const Bulletin& b) {
  std::string o;
  o.reserve(32768);
  const std::string title =
      std::string(kTitle) + " Score Bulletin" + (b.BbsName.empty() ? "" : " - " + b.BbsName);
  o += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       "<title>" +
       Html(title) + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n<main>\n";

  o += "<header>\n<h1>" + Cell("span", "", Colour::Green, "\xB0\xB1\xB2") +
       Cell("span", "", Colour::LightGreen, std::string(" ") + kTitle + " ") +
       Cell("span", "", Colour::Green, "\xB2\xB1\xB0") + "</h1>\n";
  if (!b.BbsName.empty())
    o += "<p>" + Cell("span", "board", Colour::LightRed, b.BbsName, "bbs") + "</p>\n";
  o += "<p>" + Cell("span", "", Colour::LightCyan, "Score Bulletin") + " " +
       Cell("span", "", Colour::Yellow, b.Date + " " + b.Time, "when") + "</p>\n</header>\n";

  o += "<section>\n" +
       Cell("h2", "", Colour::LightCyan, "Top " + std::to_string(kBulletinTop) + " Characters") +
       "\n";
  if (!b.Top.empty()) {
    // The "more" span groups the last four columns. On a wide screen display:contents makes them
    // columns of the grid row; on a narrow one they become a second line, and the stylesheet adds
    // the labels that the hidden heading no longer gives.
    o += "<div class=\"top\">\n<div class=\"row head green\"><span class=\"rk\">No.</span>"
         "<span>Name</span><span class=\"pt\">Points</span><span class=\"more\">"
         "<span class=\"lv\">Level</span><span class=\"kl\">Kills</span><span "
         "class=\"gd\">Gold</span>"
         "<span class=\"mz\">Maze</span></span></div>\n";
    for (const BulletinEntry& e : b.Top) {
      const std::string id = "top-" + std::to_string(e.Rank);
      o += "<div class=\"row\" id=\"" + id + "\">" +
           Cell("span", "rk", Colour::White, std::to_string(e.Rank) + ".") +
           Cell("span", "nm", Colour::BrightWhite, e.Name, id + "-name") +
           Cell("span", "pt", Colour::Yellow, Number(e.Points), id + "-points") +
           "<span class=\"more\">" + Cell("span", "lv", Colour::White, std::to_string(e.Level)) +
           Cell("span", "kl", Colour::White, Number(e.Kills)) +
           Cell("span", "gd", Colour::White, Number(e.Gold)) +
           Cell("span", "mz", Colour::LightGreen, e.Maze) + "</span></div>\n";
    }
    o += "</div>\n";
  }
  o += Cell("p", "beat", Colour::LightRed, b.ManToBeat, "man-to-beat") + "\n</section>\n";

  o += "<section>\n" + Cell("h2", "", Colour::LightCyan, "News") + "\n";
  if (b.News.empty()) {
    o += "<p class=\"white\">No news yet.</p>\n";
  } else {
    o += "<ol class=\"news\">\n";
    for (size_t i = 0; i < b.News.size(); ++i) {
      const BulletinNews& n = b.News[i];
      // Numbered by position in the list, newest first, so news-1 is the latest item and an id
      // moves to another item when news arrives.
      const std::string id = "news-" + std::to_string(i + 1);
      o += "<li id=\"" + id + "\">" + Cell("span", "dt", Colour::Green, n.Date, id + "-date") +
           "<span>";
      if (!n.Bbs.empty()) o += Cell("span", "bbs", Colour::LightCyan, n.Bbs + ": ");
      o += Cell("span", "tx", Colour::White, n.Text, id + "-text") + "</span></li>\n";
    }
    o += "</ol>\n";
  }
  o += "</section>\n";

  if (b.League) {
    o += "<section class=\"league\">\n" +
         Cell("h2", "", Colour::LightCyan, "League Table: " + b.League->League) + "\n";
    for (const LeagueTableRow& row : b.League->Rows) {
      o += "<section>\n<h3>" + Cell("span", "bbs", Colour::Yellow, row.Name) +
           Cell("span", "", Colour::Yellow, row.Reported) + "</h3>\n";
      if (row.Best.empty()) {
        // Drops the first four characters of the text used in the text files; the .none class
        // supplies left padding in their place. The trimmed text must have at least four
        // characters, or substr throws.
        o += Cell("p", "none", Colour::BrightWhite, machine::TrimRight(kNobodyScored).substr(4)) +
             "\n";
      } else {
        o += "<ol>\n";
        for (const LeagueTablePlayer& p : row.Best)
          o += "<li>" + Cell("span", "nm", Colour::BrightWhite, p.Name) +
               Cell("span", "pt", Colour::BrightWhite, std::to_string(p.Points)) + "</li>\n";
        o += "</ol>\n";
      }
      o += "</section>\n";
    }
    o += "</section>\n";
  }
  // The byte 0xFA is CP437's middle dot, so this line goes through Html to become UTF-8 like the
  // rest of the page.
  o += "<footer class=\"green\">" + Html(std::string(kTitle) + " \xFA a maze adventure door") +
       "</footer>\n</main>\n</body>\n</html>\n";
  return o;
}

// The files are replaced one after another and not as a set, so a reader may briefly find a new
// text file beside an old page, and an exception partway leaves the later files as they were.
void WriteBulletinFiles(const Bulletin& b, const std::string& out_dir) {
  machine::ReplaceFile(out_dir + "/" + kBulletinAnsiName, BulletinAnsi(b));
  machine::ReplaceFile(out_dir + "/" + kBulletinAsciiName, BulletinAscii(b));
  machine::ReplaceFile(out_dir + "/" + kBulletinUtf8Name, BulletinUtf8(b));
  machine::ReplaceFile(out_dir + "/" + kBulletinHtmlName, BulletinHtml(b));
}

}  // namespace players
