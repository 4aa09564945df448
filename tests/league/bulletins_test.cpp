// The score bulletins: the four files of a fixed data directory byte for
// byte, what a bulletin reader may be sent, the ANSI and UTF-8 files as one
// terminal shows them, damaged records, where the BBS's name comes from,
// and when BULLETINS= writes them.
#include "players/bulletins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vterm.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "league/bulletin_files.h"
#include "term/cp437.h"
#include "tests/league/bulletin_world.h"
#include "tests/support/as_nobody.h"

namespace {

namespace fs = std::filesystem;
using test_support::DataDirTest;

const char* const kFiles[] = {"VORREL.ANS", "VORREL.ASC", "VORREL.UTF", "vorrel.html"};

class Bulletins : public DataDirTest {
 protected:
  Bulletins() : DataDirTest("vorrel-bulletins") {}
  void SetUp() override {
    bulletin_test::MakeWorld(dir);
    fs::create_directory(dir / "out");
  }
  std::vector<std::string> Write() { return league::WriteBulletins(dir, Path("out"), clock); }
  std::string Out(const std::string& name) const { return Get("out/" + name); }
  test_support::FakeClock clock = bulletin_test::FixedClock();
};

TEST_F(Bulletins, MatchTheGoldenFilesByteForByte) {
  Write();
  for (const char* name : kFiles) {
    const fs::path golden = fs::path(VORREL_TEST_DIR) / "golden" / "bulletins" / name;
    if (std::getenv("VORREL_UPDATE_GOLDEN")) {
      std::ofstream(golden, std::ios::binary) << Out(name);
      continue;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "no golden file " << golden;
    std::ostringstream want;
    want << in.rdbuf();
    EXPECT_EQ(Out(name), want.str()) << name << " differs from " << golden;
  }
}

TEST_F(Bulletins, LeaveDamagedRecordsOutAndSayWhichInTheLog) {
  const std::vector<std::string> problems = Write();
  const std::vector<std::string> want = {
      "VORREL.USR record 5 is damaged: left out",  // no name
      "VORREL.USR record 7 is damaged: left out",  // points that are no number
      "VORREL.MSG ends in a partial record of 4 bytes",
      "VORREL.MSG record 8 (an announcement) is damaged: left out",  // no sound number
      "VORREL.MSG record 10 (an announcement) has no date: left out",
  };
  EXPECT_EQ(problems, want);
  const std::string log = Get("VORREL.ERR");
  for (const std::string& p : want)
    EXPECT_NE(log.find("Vorrel! bulletins: " + p + " on 12-31-2026 at 21:30:00\r\n"),
              std::string::npos)
        << log;
  // Everything sound is still there.
  EXPECT_NE(Out("VORREL.ASC").find("TIE"), std::string::npos);
}

// The lines of a text file, split at CR LF; false when a line ends otherwise.
std::vector<std::string> CrLfLines(const std::string& text, bool& only_crlf) {
  std::vector<std::string> out;
  only_crlf = true;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    out.push_back(text.substr(at, end - at));
  out.push_back(text.substr(at));
  for (const std::string& l : out)
    if (l.find_first_of("\r\n") != std::string::npos) only_crlf = false;
  return out;
}

// Columns of a line once its colour changes are taken out; the reason when
// it holds anything but text and SGR sequences.
size_t Columns(const std::string& line, bool utf8, std::string& wrong) {
  size_t n = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == 0x1b) {
      size_t end = line.find_first_not_of("0123456789;", i + 2);
      if (line.compare(i, 2, "\x1b[") != 0 || end == std::string::npos || line[end] != 'm')
        wrong = "an escape sequence other than a colour change";
      i = end == std::string::npos ? line.size() : end;
    } else if (c < 0x20 || c == 0x7f) {
      wrong = "control byte " + std::to_string(c);
    } else if (!utf8 || (c & 0xC0) != 0x80) {
      ++n;
    }
  }
  return n;
}

TEST_F(Bulletins, TextFilesHoldOnlyWhatABulletinReaderPrintsTopToBottom) {
  Write();
  for (const char* name : {"VORREL.ANS", "VORREL.UTF", "VORREL.ASC"}) {
    SCOPED_TRACE(name);
    const std::string text = Out(name);
    bool only_crlf = false;
    const std::vector<std::string> lines = CrLfLines(text, only_crlf);
    EXPECT_TRUE(only_crlf);
    EXPECT_GT(lines.size(), 40u);
    for (const std::string& line : lines) {
      std::string wrong;
      EXPECT_LE(Columns(line, name == std::string("VORREL.UTF"), wrong), 79u) << line;
      EXPECT_EQ(wrong, "") << line;
    }
    // A player's "@CLS@" would be a BBS's @-code in a display file.
    EXPECT_EQ(text.find('@'), std::string::npos);
    if (name == std::string("VORREL.ASC")) {
      for (char c : text) EXPECT_TRUE((c >= 0x20 && c <= 0x7e) || c == '\r' || c == '\n') << int(c);
    }
  }
}

// What libvterm shows of `bytes` (UTF-8) on a screen tall enough for all
// of it: every cell's character and colours.
std::vector<std::string> Rendered(const std::string& utf8) {
  constexpr int kRows = 200, kCols = 80;
  VTerm* vt = vterm_new(kRows, kCols);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, utf8.data(), utf8.size());
  std::vector<std::string> out;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
      std::string text;
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
        term::AppendUtf8(text, cell.chars[i]);
      VTermColor fg = cell.fg, bg = cell.bg;
      vterm_screen_convert_color_to_rgb(screen, &fg);
      vterm_screen_convert_color_to_rgb(screen, &bg);
      std::ostringstream o;
      o << row << "," << col << " '" << text << "' fg " << int(fg.rgb.red) << "/"
        << int(fg.rgb.green) << "/" << int(fg.rgb.blue) << " bg " << int(bg.rgb.red) << "/"
        << int(bg.rgb.green) << "/" << int(bg.rgb.blue) << (cell.attrs.bold ? " bold" : "")
        << (cell.attrs.blink ? " blink" : "");
      out.push_back(o.str());
    }
  }
  vterm_free(vt);
  return out;
}

TEST_F(Bulletins, AnsiAndUtf8FilesShowTheSameCellsInATerminal) {
  Write();
  // A CP437 terminal: every byte that is not a control byte is its glyph.
  std::string ansi_seen;
  for (char c : Out("VORREL.ANS")) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80)
      ansi_seen += c;
    else
      term::AppendUtf8(ansi_seen, term::Cp437ToUnicode(u));
  }
  const std::vector<std::string> ansi = Rendered(ansi_seen), utf8 = Rendered(Out("VORREL.UTF"));
  ASSERT_EQ(ansi.size(), utf8.size());
  int differ = 0;
  for (size_t i = 0; i < ansi.size() && differ < 5; ++i)
    if (ansi[i] != utf8[i]) {
      ADD_FAILURE() << "ANSI " << ansi[i] << "\nUTF-8 " << utf8[i];
      ++differ;
    }
  // And the picture is the bulletin: the box-drawn rule under the heading
  // and the CP437 letter in a name, as their glyphs.
  auto shows = [&](const std::string& cell) {
    return std::any_of(utf8.begin(), utf8.end(),
                       [&](const std::string& c) { return c.rfind(cell, 0) == 0; });
  };
  EXPECT_TRUE(shows("2,0 '\xE2\x95\x90'"));
  EXPECT_TRUE(shows("9,8 '\xC3\xA9'"));  // CAF\x82
}

// A device where a data file should be (a sysop's link to /dev/zero) is no
// file of records: it reads as empty rather than without end.
TEST_F(Bulletins, ReadADeviceInPlaceOfADataFileAsEmpty) {
  for (const char* f : {"VORREL.USR", "VORREL.MSG"}) {
    fs::remove(Path(f));
    fs::create_symlink("/dev/zero", Path(f));
  }
  Write();
  const std::string text = Out("VORREL.ASC");
  EXPECT_NE(text.find("Nobody wants to play... <POUT!>"), std::string::npos) << text;
  EXPECT_NE(text.find("No news yet."), std::string::npos) << text;
}

TEST(BulletinAscii, ReplacesWhatPlainTextCannotShow) {
  struct Case {
    const char* what;
    std::string cp437, ascii;
  };
  const Case cases[] = {
      {"plain text stays", "ANN <B> 42!", "ANN <B> 42!"},
      {"box lines", "\xC4\xCD\xB3\xBA", "--||"},
      {"corners and junctions", "\xDA\xBF\xC0\xD9\xC9\xBB\xC8\xBC\xC5\xCE\xB4\xC3", "++++++++++++"},
      {"blocks and shades", "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF", "########"},
      {"accented letters", "\x80\x81\x82\x8E\x90\x99\x9A\xA4\xA5\xA0", "CueAEOUnNa"},
      {"signs and other letters", "\x9C\xE1\xE3\xFB\xAB\x91", "??????"},
      {"control bytes and DEL",
       "A\x01\x1b\x7F"
       "B",
       "A   B"},
  };
  for (const Case& c : cases) EXPECT_EQ(players::AsciiOf(c.cp437), c.ascii) << c.what;
}

TEST_F(Bulletins, NameTheBbsFromTheLeagueFirstThenTheDoorConfiguration) {
  EXPECT_EQ(players::BulletinBbsName(dir), "The Beta Board");
  machine::ReplaceFile(Path("vorrel.cfg"), "BULLETINS=out\n");
  EXPECT_EQ(players::BulletinBbsName(dir), "Door File BBS");
  machine::ReplaceFile(Path("node1.cfg"), "Node \x01One\r\nx\r\n");
  machine::ReplaceFile(Path("vorrel.cfg"), "BULLETIN_BBS_CFG=node1.cfg\n");
  EXPECT_EQ(players::BulletinBbsName(dir), "Node  One");
  machine::ReplaceFile(Path("vorrel.cfg"), "BULLETIN_BBS_CFG=" + Path("missing.cfg") + "\n");
  EXPECT_EQ(players::BulletinBbsName(dir), "");
}

TEST_F(Bulletins, PageTurnsEveryStoredTextIntoTextNotMarkup) {
  Write();
  const std::string page = Out("vorrel.html");
  EXPECT_NE(page.find("&lt;B&gt;&amp;AMP;&lt;/B&gt;"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("Gamma &amp; Sons &lt;BBS&gt;"), std::string::npos);
  EXPECT_NE(page.find("EVE @CLS@"), std::string::npos);  // the web has no @-codes
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<B>"), std::string::npos);
  // Self-contained: nothing is fetched from anywhere.
  for (const char* outside : {"src=", "href=", "url(", "@import"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

TEST_F(Bulletins, AreWrittenOnlyWhereBulletinsIsSet) {
  league::RefreshBulletins(dir, clock);
  EXPECT_FALSE(Exists("out/VORREL.ANS"));

  machine::ReplaceFile(Path("vorrel.cfg"), "BULLETINS=out\n");
  league::RefreshBulletins(dir, clock);
  for (const char* name : kFiles) EXPECT_TRUE(Exists(std::string("out/") + name)) << name;

  // A folder that cannot be written leaves the old files and a line in the log.
  machine::ReplaceFile(Path("vorrel.cfg"), "BULLETINS=" + Path("no/such/folder") + "\n");
  league::RefreshBulletins(dir, clock);
  EXPECT_NE(Get("VORREL.ERR").find("Vorrel! bulletins: not written: "), std::string::npos);
}

TEST_F(Bulletins, AreWrittenAgainAfterALeagueImport) {
  machine::ReplaceFile(Path("vorrel.cfg"), Get("vorrel.cfg") + "BULLETINS=" + Path("out") + "\n");
  fs::create_directory(dir / "inbound");
  std::string problem;
  league::ImportLeague(dir, Path("inbound"), *league::ReadLeagueSettings(dir, problem), clock);
  EXPECT_NE(Out("VORREL.ASC").find("League Table: Test League"), std::string::npos);
}

}  // namespace
