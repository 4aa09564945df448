// Record codecs against hand-made bytes, and the record and whole-file writes.
#include "machine/record_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "machine/errors.h"
#include "tests/support/write_fault.h"

namespace machine {
namespace {

// Fixed-length records are checked from single fields up to whole files. The codec tests work on
// strings in memory; the others use a fresh directory each and compare what is on disk after
// writes that succeed or fail. Failures come from an injected write fault or from a lowered file
// size limit, and both act beyond one call, so each must be undone before later work. The last
// tests cover replacing a file whole, through symbolic links and where it must be refused.
TEST(RecordCodecs, MatchHandMadeBytes) {
  std::string rec(16, '\0');
  PutInt16(rec, 0, -2);
  PutInt16(rec, 2, 0x1234);
  PutSingle(rec, 4, 1.0f);
  PutSingle(rec, 8, -2.5f);
  PutText(rec, 12, 4, "AB");
  // Numbers are stored low byte first: -2 is FE FF, 0x1234 is 34 12, and 1.0f, 3F800000 in hex,
  // ends in 80 3F. The explicit length 16 is needed because the literal holds zero bytes.
  EXPECT_EQ(rec, std::string("\xfe\xff\x34\x12\x00\x00\x80\x3f\x00\x00\x20\xc0"
                             "AB  ",
                             16));
  EXPECT_EQ(GetInt16(rec, 0), -2);
  EXPECT_EQ(GetInt16(rec, 2), 0x1234);
  EXPECT_EQ(GetSingle(rec, 4), 1.0f);
  EXPECT_EQ(GetSingle(rec, 8), -2.5f);
  EXPECT_EQ(GetText(rec, 12, 4), "AB  ");
  PutText(rec, 12, 4, "TOOLONG");
  EXPECT_EQ(GetText(rec, 12, 4), "TOOL");
}

TEST(RecordCodecs, ImpossibleValuesReadAsZero) {
  EXPECT_EQ(GetSingle(std::string("\x00\x00\xc0\x7f", 4), 0), 0.0f);  // NaN
  EXPECT_EQ(GetSingle(std::string("\x00\x00\x80\xff", 4), 0), 0.0f);  // minus infinity
  EXPECT_EQ(GetInt16("x", 0), 0);                                     // past the record's end
  // Only "B" is left from offset 1, so the missing two characters are read as blanks.
  EXPECT_EQ(GetText("AB", 1, 3), "B  ");
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "recordXXXXXX";
    // mkdtemp writes the unique name over the X's in place, so the string is copied to dir_ only
    // afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // Cleared here too, so a test that stops early cannot leave its fault to the next one.
    test_support::SetWriteFault(nullptr);
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  // Lists the top level only and in no fixed order, so it suits comparisons with at most one name.
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      out.push_back(e.path().filename());
    return out;
  }
  std::string dir_;
};

TEST_F(TempDir, RecordsWholePaddedAndCounted) {
  RecordFile f(Path("T.DAT"), 4);
  EXPECT_EQ(f.Count(), 0);
  f.Write(1, "AB");
  // Records count from 1, so this one starts at byte 4; the text is cut to the record length,
  // where "AB" was padded to it.
  f.Write(2, "WXYZ12");
  EXPECT_EQ(f.Count(), 2);
  EXPECT_EQ(f.Read(1), "AB  ");
  EXPECT_EQ(f.Read(2), "WXYZ");
  EXPECT_EQ(f.Read(3), std::nullopt);
  EXPECT_EQ(f.Read(0), std::nullopt);
  f.Write(1, "CD");
  EXPECT_EQ(ReadWholeFile(Path("T.DAT")), "CD  WXYZ");

  AppendToFile(Path("T.DAT"), "Q");  // a torn tail, as an older crash might have left
  // Nine bytes at 4 a record make 2 whole records; the odd byte is neither counted nor readable.
  EXPECT_EQ(f.Count(), 2);
  EXPECT_EQ(f.Read(3), std::nullopt);
}

TEST_F(TempDir, ReadOnlyOfMissingFileCreatesNothing) {
  RecordFile f = RecordFile::ReadOnly(Path("NONE.DAT"), 8);
  EXPECT_EQ(f.Count(), 0);
  EXPECT_EQ(f.Read(1), std::nullopt);
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(ReadWholeFile(Path("NONE.DAT")), std::nullopt);
}

TEST_F(TempDir, FailedWritesThrowTheirNumber) {
  RecordFile f(Path("T.DAT"), 4);
  // The hook returns an error number for a path, and 0 lets the write through; this one fails
  // every path.
  test_support::SetWriteFault([](const std::string&) { return ENOSPC; });
  try {
    f.Write(1, "AB");
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.number, err::kDiskFull);
  }
  EXPECT_EQ(f.Count(), 0);
}

TEST_F(TempDir, AppendCutShortByAFullDiskLeavesNoPartialRecord) {
  RecordFile f(Path("T.DAT"), 88);
  for (int n = 1; n <= 11; ++n) f.Write(n, std::string(88, static_cast<char>('a' + n)));
  // A file size limit stands in for the full disk: record 12 can only half fit.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Passing the limit raises SIGXFSZ, which would end the process by default; when ignored, the
  // write reports an error instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old_limit;
  // Eleven records take 968 bytes, so only 32 of the next 88 fit. The hard limit stays as it was,
  // which lets the soft one be raised again.
  limit.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  int number = 0;
  try {
    f.Write(12, std::string(88, 'z'));
  } catch (const FileError& e) {
    number = e.number;
  }
  // The limit holds for the whole process, so it is lifted before any check can fail and print to
  // a file.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(number, err::kDiskFull);
  EXPECT_EQ(std::filesystem::file_size(Path("T.DAT")), 11u * 88u);
  EXPECT_EQ(f.Count(), 11);
}

TEST_F(TempDir, ReplaceFileIsAllOrNothing) {
  const std::string path = Path("MAZES.DAT");
  ReplaceFile(path, "old contents");
  ::chmod(path.c_str(), 0640);

  // Only the target's own path fails; any other path the write touches gets 0.
  test_support::SetWriteFault([&](const std::string& p) { return p == path ? ENOSPC : 0; });
  EXPECT_THROW(ReplaceFile(path, "new"), FileError);
  test_support::SetWriteFault(nullptr);
  EXPECT_EQ(ReadWholeFile(path), "old contents");
  EXPECT_EQ(Files(), std::vector<std::string>{"MAZES.DAT"});  // no temporary file left

  ReplaceFile(path, "new contents");
  EXPECT_EQ(ReadWholeFile(path), "new contents");
  // The mode 0640 set before must survive the replacement.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  EXPECT_EQ(Files(), std::vector<std::string>{"MAZES.DAT"});
}

TEST_F(TempDir, ReplaceFileFailingMidWriteKeepsTheOldFile) {
  const std::string path = Path("1.MAZ");
  ReplaceFile(path, "old");
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old_limit;
  // The 6880 bytes pass this limit partway, so the failure comes from the system during the write
  // and not from the hook.
  limit.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  bool threw = false;
  try {
    ReplaceFile(path, std::string(6880, 'r'));
  } catch (const FileError&) {
    threw = true;
  }
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(threw);
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_EQ(Files(), std::vector<std::string>{"1.MAZ"});
}

// A sysop's data file linked elsewhere: the file at the end of the link is
// rewritten and every link stays a link.
TEST_F(TempDir, ReplaceFileWritesThroughSymbolicLinks) {
  namespace fs = std::filesystem;
  fs::create_directories(Path("elsewhere/deeper"));
  struct Case {
    const char* what;
    const char* link;
    std::vector<std::pair<const char*, const char*>> chain;  // link name -> link text
    const char* file;  // where the contents must land, from the test directory
  };
  const std::vector<Case> cases = {
      {"absolute target", "1.MAZ", {}, "elsewhere/one"},
      {"relative target", "2.MAZ", {{"2.MAZ", "elsewhere/two"}}, "elsewhere/two"},
      {"chain with a target relative to its own link",
       "3.MAZ",
       {{"3.MAZ", "elsewhere/hop"}, {"elsewhere/hop", "deeper/three"}},
       "elsewhere/deeper/three"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file must exist before the links are used, since a link to nothing is refused.
    ReplaceFile(Path(c.file), "old");
    if (c.chain.empty()) fs::create_symlink(Path(c.file), Path(c.link));
    // Link text is stored as given and resolved from the link's own directory: "deeper/three" in
    // elsewhere/hop means elsewhere/deeper/three.
    for (const auto& [name, text] : c.chain) fs::create_symlink(text, Path(name));
    ReplaceFile(Path(c.link), "new");
    EXPECT_EQ(ReadWholeFile(Path(c.file)), "new");
    EXPECT_TRUE(fs::is_symlink(Path(c.link)));
    for (const auto& [name, text] : c.chain) EXPECT_EQ(fs::read_symlink(Path(name)), text);
  }
  // No temporary file left in either directory.
  for (const auto& e : fs::recursive_directory_iterator(dir_)) {
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
  }
}

TEST_F(TempDir, LinkToNothingIsReportedAndLeftAlone) {
  namespace fs = std::filesystem;
  fs::create_symlink("gone/1.MAZ", Path("1.MAZ"));
  // A link to itself never reaches a file, so it must end in an error and not in endless
  // following.
  fs::create_symlink("loop", Path("loop"));
  for (const char* name : {"1.MAZ", "loop"}) {
    SCOPED_TRACE(name);
    // The check and the replacement must agree, so that a caller can ask first.
    EXPECT_THROW(CheckReplaceable(Path(name)), FileError);
    EXPECT_THROW(ReplaceFile(Path(name), "new"), FileError);
    EXPECT_TRUE(fs::is_symlink(Path(name)));
  }
  EXPECT_FALSE(fs::exists(Path("gone")));
}

TEST_F(TempDir, CheckReplaceableRefusesWhatCannotBeReplaced) {
  namespace fs = std::filesystem;
  EXPECT_NO_THROW(CheckReplaceable(Path("NEW.DAT")));  // a new file in a writable directory
  fs::create_directory(Path("2.MAZ"));
  EXPECT_THROW(CheckReplaceable(Path("2.MAZ")), FileError);
  EXPECT_THROW(CheckReplaceable(Path("no/such/dir/1.MAZ")), FileError);
  EXPECT_EQ(Files(), std::vector<std::string>{"2.MAZ"});  // nothing created
}

TEST_F(TempDir, MissingDirectoryIsAnError) {
  try {
    RecordFile f(Path("no/such/T.DAT"), 4);
    FAIL() << "opened";
  } catch (const FileError& e) {
    // A missing directory gives the file-not-found number, whereas a read-only open of a missing
    // file gives an empty one.
    EXPECT_EQ(e.number, err::kFileNotFound);
  }
}

}  // namespace
}  // namespace machine
