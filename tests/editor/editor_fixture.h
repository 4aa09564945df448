// A roomwright run on fakes: scripted keys, a hand-advanced clock, a scripted
// random source and a temporary data directory. The run ends when the script
// has no key left (or when the editor itself ends).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "machine/clock.h"
#include "machine/random.h"
#include "mazefile/maze_files.h"
#include "term/console.h"
#include "term/cp437.h"
#include "term/key.h"
#include "term/screen.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_random.h"
#include "tests/support/room_file.h"

namespace editor_test {

using term::Extended;
using term::Key;
using term::Plain;

// Keys as the author types them. `at` follows the cursor, so that To() can
// walk to a room from wherever the script left it.
class Script {
 public:
  std::vector<Key> keys;
  editor::GridPos at;

  // Where the cursor is when the script starts (room 1 unless said).
  Script& From(int room) {
    at = editor::PosOfRoom(room);
    return *this;
  }
  Script& Press(Key k) {
    keys.push_back(k);
    return *this;
  }
  Script& Type(std::string_view text) {
    for (unsigned char c : text) keys.push_back(Plain(c));
    return *this;
  }
  // A line input answered: the text and ENTER.
  Script& Line(std::string_view text) { return Type(text).Press(Plain(13)); }
  Script& Up(int n = 1) { return Arrow(term::scan::kUp, n, -1, 0); }
  Script& Down(int n = 1) { return Arrow(term::scan::kDown, n, 1, 0); }
  Script& Left(int n = 1) { return Arrow(term::scan::kLeft, n, 0, -1); }
  Script& Right(int n = 1) { return Arrow(term::scan::kRight, n, 0, 1); }
  // Rows first, then columns.
  Script& To(int room) {
    const editor::GridPos p = editor::PosOfRoom(room);
    if (p.row > at.row) Down(p.row - at.row);
    if (p.row < at.row) Up(at.row - p.row);
    if (p.column > at.column) Right(p.column - at.column);
    if (p.column < at.column) Left(at.column - p.column);
    return *this;
  }
  // ENTER on the grid, then the name, the password and the abort question.
  Script& Save(std::string_view name, std::string_view password, char abort = 'Y') {
    return Press(Plain(13)).Line(name).Line(password).Type(std::string(1, abort));
  }

 private:
  Script& Arrow(uint8_t code, int n, int drow, int dcolumn) {
    for (int i = 0; i < n; ++i) {
      keys.push_back(Extended(code));
      at.row += drow;
      at.column += dcolumn;
    }
    return *this;
  }
};

class EditorRun : public ::testing::Test {
 protected:
  EditorRun() {
    console.end_when_keys_run_out = true;
    // INT(0.5 * 159) + 1: the key of every save whose password allows all keys.
    random.fallback = 0.5;
  }
  ~EditorRun() override { std::filesystem::remove_all(dir); }

  // Runs the editor on the script (plus one key for the title page unless
  // `past_title` is false). True when the editor ended by itself.
  bool Run(const Script& script, bool past_title = true) {
    if (past_title) console.Press(Plain(' '));
    for (Key k : script.keys) console.Press(k);
    try {
      editor::Run(editor);
      return true;
    } catch (const test_support::KeysRanOut&) {
      return false;
    }
  }

  // More keys for the same run, from where the last script stopped.
  bool Continue(const Script& script) {
    for (Key k : script.keys) console.Press(k);
    try {
      return editor::MainLoop(editor) == editor::Outcome::Quit;
    } catch (const test_support::KeysRanOut&) {
      return false;
    }
  }

  std::string File(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void PutFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }

  uint8_t At(editor::ScreenPos p) const { return screen.CharAt(p.Row, p.Column); }
  uint8_t RoomChar(int room) const {
    const editor::GridPos p = editor::PosOfRoom(room);
    return screen.CharAt(p.ScreenRow(), p.ScreenColumn());
  }
  // The text of row `row` as CP437 bytes.
  std::string Row(int row) const {
    std::string out;
    for (int c = 1; c <= term::kColumns; ++c)
      out.push_back(static_cast<char>(screen.CharAt(row, c)));
    return out;
  }

  // Every screen the terminal is sent, as its 25 rows, and the clock then.
  struct Frame {
    std::vector<std::string> rows;
    double at;
  };
  std::vector<Frame> frames;
  void RecordFrames() {
    console.on_present = [this](const term::Screen&) {
      Frame f{{}, clock.now_};
      for (int r = 1; r <= term::kRows; ++r) f.rows.push_back(Row(r));
      frames.push_back(std::move(f));
    };
  }
  // The first frame after `from` that shows `text` at the start of `row`.
  size_t FrameWith(int row, std::string_view text, size_t from = 0) const {
    for (size_t i = from; i < frames.size(); ++i) {
      if (frames[i].rows[static_cast<size_t>(row - 1)].starts_with(text)) return i;
    }
    return frames.size();
  }

  // Rows `first` to `last` with their trailing blanks cut, joined by
  // blanks: a text that wraps reads as it was written.
  std::string RowsText(int first, int last) const {
    std::string out;
    for (int r = first; r <= last; ++r) {
      std::string row = Row(r);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      out += (out.empty() ? "" : " ") + row;
    }
    return out;
  }

  static std::filesystem::path FreshDir() {
    std::filesystem::path d = std::filesystem::temp_directory_path() /
                              ("roomwright_test_" + std::to_string(::getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string name = d.filename().string();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    d.replace_filename(name);
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
  }

  std::filesystem::path dir = FreshDir();
  term::Screen screen;
  test_support::FakeConsole console;
  test_support::FakeClock clock;
  test_support::FakeRandom random;
  editor::Editor editor{screen, console, clock, random, dir.string()};
};

// What a room file should hold, built field by field, independently of the
// code that writes it.
struct ExpectedMaze {
  mazefile::RoomTable t;

  // A two-way passage between grid neighbours a < b.
  ExpectedMaze& Passage(int a, int b) {
    if (b == a + 1) {
      t.EastRoom[a] = b;
      t.WestRoom[b] = a;
    } else {
      t.SouthRoom[a] = b;
      t.NorthRoom[b] = a;
    }
    return *this;
  }
  // A hole going up from `lower` to `upper`.
  ExpectedMaze& Hole(int lower, int upper) {
    t.UpRoom[lower] = upper;
    t.DownRoom[upper] = lower;
    return *this;
  }

  // The room file, its password shifted by `key`.
  std::string RoomFile(int key, std::string_view password) const {
    return test_support::RoomFileBytes(t, key, password);
  }
};

// Compares two files' bytes and, on a difference, names the first one by
// record and field instead of printing kilobytes.
inline ::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected,
                                            size_t record_length = 16) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  auto byte = [](const std::string& s, size_t i) {
    return i < s.size() ? std::to_string(static_cast<uint8_t>(s[i])) : std::string("end");
  };
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " and " << expected.size() << "; first difference at byte "
         << i << " (record " << i / record_length + 1 << ", offset " << i % record_length
         << "): " << byte(actual, i) << " instead of " << byte(expected, i);
}

// The maze list: each name upper case, blank-padded to 30.
inline std::string MazeList(std::initializer_list<std::string_view> names) {
  std::string out;
  for (std::string_view n : names) out += std::string(n) + std::string(30 - n.size(), ' ');
  return out;
}

// The screen as a golden dump: the 25 rows as UTF-8, then the colour of
// every cell (PC colour number 0..31 as one base-32 digit, blinking ones
// from "g"), then the background colours.
inline std::string GoldenDump(const term::Screen& s) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  std::string out;
  for (int r = 1; r <= term::kRows; ++r) {
    std::string row;
    for (int c = 1; c <= term::kColumns; ++c) row.push_back(static_cast<char>(s.CharAt(r, c)));
    out += term::Cp437ToUtf8(row) + "\n";
  }
  out += "\n";
  for (int r = 1; r <= term::kRows; ++r) {
    for (int c = 1; c <= term::kColumns; ++c) {
      const term::Attribute a = s.At(r, c).attr;
      out.push_back(kDigits[a.foreground + (a.blink ? 16 : 0)]);
    }
    out += "\n";
  }
  out += "\n";
  for (int r = 1; r <= term::kRows; ++r) {
    for (int c = 1; c <= term::kColumns; ++c) out.push_back(kDigits[s.At(r, c).attr.background]);
    out += "\n";
  }
  return out;
}

// Compares with tests/editor/golden/<name>.txt; VORREL_UPDATE_GOLDEN=1
// writes the file instead.
inline void ExpectGolden(const term::Screen& s, const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::path(VORREL_TEST_DIR) / "golden" / (name + ".txt");
  const std::string dump = GoldenDump(s);
  if (std::getenv("VORREL_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << dump;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden screen " << path;
  std::ostringstream want;
  want << in.rdbuf();
  EXPECT_EQ(dump, want.str()) << "screen differs from " << path;
}

}  // namespace editor_test
