// The programs as a sysop installs them: this build installed into a
// DESTDIR tree, and everything run from there, never from the build tree.
// `vorrel --init` makes a data directory from the installed share folder,
// keeps what is there on a second run, and a caller plays in it through
// --stdio on a pseudo-terminal with the files it wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "tests/e2e/way_in.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Ran {
  int status = -1;  // the exit status, or -1 when it did not exit
  std::string out, err;
};

// Runs argv with standard input /dev/null, waiting at most 30 seconds.
Ran RunProgram(const std::vector<std::string>& argv, const fs::path& scratch,
               const std::vector<std::pair<std::string, std::string>>& env = {}) {
  const fs::path out = scratch / "run.stdout", err = scratch / "run.stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  Ran r;
  int status = 0;
  for (int waited = 0; waited < 30000 && waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
    usleep(10000);
  }
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    r.status = WEXITSTATUS(status);
  }
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

// One DESTDIR install of this build under /usr, as the package has it.
class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorrel_install_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "scratch");
    // The default component, so the build's own install_manifest.txt (a
    // sysop's `make uninstall` reads it) is left alone. The component's
    // manifest is written into the shared build folder: tests running at
    // the same time take turns, and each keeps its own copy.
    const int lock = ::open((fs::path(VORREL_BINARY_DIR) / "install_test.lock").c_str(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ::flock(lock, LOCK_EX);
    const Ran r = RunProgram({VORREL_CMAKE_COMMAND, "--install", VORREL_BINARY_DIR, "--prefix",
                              "/usr", "--component", "Unspecified"},
                             root_ / "scratch", {{"DESTDIR", (root_ / "dest").string()}});
    std::error_code copied;
    fs::copy_file(fs::path(VORREL_BINARY_DIR) / "install_manifest_Unspecified.txt",
                  Scratch() / "manifest.txt", fs::copy_options::overwrite_existing, copied);
    ::close(lock);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_FALSE(copied) << copied.message();
    prefix_ = root_ / "dest" / "usr";
    ASSERT_TRUE(fs::exists(Vorrel())) << r.out;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path Vorrel() const { return prefix_ / "games" / "vorrel"; }
  fs::path Share() const { return prefix_ / "share" / "vorrel"; }
  Ran Init(const fs::path& dir) {
    return RunProgram({Vorrel().string(), "--init", dir.string()}, Scratch());
  }
  fs::path Scratch() const { return root_ / "scratch"; }

  fs::path root_, prefix_;
};

TEST_F(Installed, TheTreeHoldsTheProgramsTheirDataTheManualPagesAndTheReadme) {
  for (const char* f :
       {"games/vorrel", "games/roomwright", "share/vorrel/MAZES.DAT", "share/vorrel/1.MAZ",
        "share/vorrel/RMVIEWS.VRL", "share/vorrel/LOSER.VRL", "share/man/man6/vorrel.6.gz",
        "share/man/man6/roomwright.6.gz", "share/doc/vorrel/README.md",
        "share/doc/vorrel/copyright", "share/doc/vorrel/changelog.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix_ / f)) << f;
  }
  EXPECT_EQ(Slurp(Share() / "SCR.VRL"), Slurp(fs::path(VORREL_SOURCE_DIR) / "data" / "SCR.VRL"));
}

// `make uninstall` takes away exactly what the manifest lists, and the
// program's own folders once they are empty; anything else stays.
TEST_F(Installed, UninstallRemovesWhatWasInstalledAndNothingElse) {
  const fs::path manifest = Scratch() / "manifest.txt";  // this test's own install
  { std::ofstream(prefix_ / "share" / "man" / "man6" / "other.6") << "another program's page"; }
  { std::ofstream(prefix_ / "games" / "other") << "another program"; }
  const Ran r = RunProgram({"sh", std::string(VORREL_SOURCE_DIR) + "/tools/uninstall.sh",
                            manifest.string(), (root_ / "dest").string()},
                           Scratch());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> left;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(prefix_)) {
    left.push_back(fs::relative(e.path(), prefix_).string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"games", "games/other", "share", "share/doc",
                                            "share/lintian", "share/lintian/overrides", "share/man",
                                            "share/man/man6", "share/man/man6/other.6"}));
  EXPECT_FALSE(fs::exists(manifest)) << "a finished uninstall forgets its manifest";
}

TEST_F(Installed, InitMakesADataDirectoryAndAgainKeepsEveryFileThatIsThere) {
  const fs::path dir = root_ / "bbs" / "vorrel data";  // a new folder, with a blank
  const Ran first = Init(dir);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  for (const fs::directory_entry& e : fs::directory_iterator(Share())) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(Slurp(dir / name), Slurp(e.path())) << name;
    EXPECT_NE(first.out.find("copied  " + name), std::string::npos) << first.out;
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "VORREL.LCK"));
  EXPECT_EQ(Slurp(dir / "DOOR.CFG"),
            "the BBS\r\n\r\n\r\n" + (dir / "DOOR32.SYS").string() + "\r\n38400\r\n");
  EXPECT_TRUE(fs::is_regular_file(dir / "DOOR32.SYS"));
  // The BBS lines are filled in with the real paths, quoted for the shell.
  const std::string quoted_dir = "'" + dir.string() + "'";
  EXPECT_NE(first.out.find("Command Line        " + Vorrel().string() +
                           " --stdio --drop %n/DOOR32.SYS '" + (dir / "DOOR.CFG").string() + "'"),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("Start-up Directory  " + quoted_dir), std::string::npos);
  EXPECT_NE(Slurp(dir / "vorrel-door.sh")
                .find("cd " + quoted_dir + " || exit 1\nexec " + Vorrel().string() + " \"$@\"\n"),
            std::string::npos);

  // A sysop's own maze and configuration stay; a display file gone since
  // comes back.
  { std::ofstream(dir / "1.MAZ", std::ios::binary | std::ios::trunc) << "MINE"; }
  { std::ofstream(dir / "DOOR.CFG", std::ios::binary | std::ios::trunc) << "My BBS\r\n"; }
  fs::remove(dir / "SCR.VRL");
  const Ran again = Init(dir);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Slurp(dir / "1.MAZ"), "MINE");
  EXPECT_EQ(Slurp(dir / "DOOR.CFG"), "My BBS\r\n");
  EXPECT_EQ(Slurp(dir / "SCR.VRL"), Slurp(Share() / "SCR.VRL"));
  for (const char* kept : {"1.MAZ", "DOOR.CFG", "VORREL.LCK", "DOOR32.SYS", "vorrel-door.sh"}) {
    EXPECT_NE(again.out.find(std::string("kept    ") + kept + " (it is there already)"),
              std::string::npos)
        << kept << "\n"
        << again.out;
  }
  EXPECT_NE(again.out.find("copied  SCR.VRL"), std::string::npos) << again.out;
}

TEST_F(Installed, EveryMazeInitCopiedCanBeWon) {
  const fs::path dir = root_ / "mazes";
  ASSERT_EQ(Init(dir).status, 0);
  const fs::path roomwright = prefix_ / "games" / "roomwright";
  const std::string cd_and_check =
      "cd '" + dir.string() + "' && '" + roomwright.string() + "' --check";
  const Ran all = RunProgram({"/bin/sh", "-c", cd_and_check}, Scratch());
  EXPECT_EQ(all.status, 0) << all.out << all.err;
  EXPECT_NE(all.out.find("every one can be won"), std::string::npos) << all.out;
  // A room file gone is a maze that cannot be played: the check says so.
  fs::remove(dir / "2.MAZ");
  const Ran broken = RunProgram({"/bin/sh", "-c", cd_and_check + " 2"}, Scratch());
  EXPECT_EQ(broken.status, 1) << broken.out << broken.err;
}

TEST_F(Installed, InitRefusesWithoutTheShareFolderOrWithAFileInTheWay) {
  // The program moved away from its share folder finds no sample data.
  const fs::path lone = root_ / "elsewhere" / "games" / "vorrel";
  fs::create_directories(lone.parent_path());
  fs::copy_file(Vorrel(), lone);
  const Ran moved = RunProgram({lone.string(), "--init", (root_ / "d1").string()}, Scratch());
  EXPECT_EQ(moved.status, 1);
  EXPECT_NE(moved.err.find("vorrel: --init: no sample data in " +
                           (root_ / "elsewhere" / "share" / "vorrel").string()),
            std::string::npos)
      << moved.err;
  EXPECT_FALSE(fs::exists(root_ / "d1"));

  { std::ofstream(root_ / "plain") << "x"; }
  const Ran blocked = Init(root_ / "plain");
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err.rfind("vorrel: --init " + (root_ / "plain").string() + ": ", 0), 0u)
      << blocked.err;
  EXPECT_NE(blocked.err.find("Not a directory; give a folder that exists or can be made"),
            std::string::npos)
      << blocked.err;
  EXPECT_EQ(Slurp(root_ / "plain"), "x");

  const Ran bare = RunProgram({Vorrel().string(), "--init"}, Scratch());
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.err.find("usage: vorrel"), std::string::npos) << bare.err;
}

TEST_F(Installed, ACallerPlaysThroughStandardIoInTheDirectoryInitMade) {
  PtyHarness h;
  ASSERT_EQ(Init(h.Dir()).status, 0);
  DoorStart how;
  how.program = Vorrel().string();
  how.args = {"--stdio", "DOOR.CFG"};
  how.stdio_on_pty = true;
  h.StartDoor(how);
  auto answer = [&](const std::string& keys, const std::string& next) {
    h.Mark();
    h.SendKeys(keys);
    ASSERT_TRUE(h.WaitForBytes(next)) << "after " << keys << ": " << h.Describe();
  };
  ASSERT_TRUE(PlayToRoomPrompt(h));
  answer("6", "Your Command: ");  // a turn to the right
  answer("Q", " to continue: ");
  answer(" ", "reloads . . .");
  ASSERT_TRUE(h.WaitForBytes(" to continue: ")) << h.Describe();
  h.SendKeys(" ");
  EXPECT_EQ(h.WaitForExit(10000), std::optional<int>(0)) << h.Describe();
  EXPECT_NE(h.Screen().find("Returning to the BBS."), std::string::npos) << h.Screen();
  // The sample caller's record is kept, and nothing went wrong.
  const std::string players = h.ReadFile("VORREL.USR").value_or("");
  ASSERT_EQ(players.size(), 88u);
  EXPECT_EQ(players.rfind("TRIAL CALLER", 0), 0u);
  EXPECT_FALSE(h.ReadFile("VORREL.ERR")) << *h.ReadFile("VORREL.ERR");
}

// The block a sysop pastes, cut from --init's report: from the line
// `opening` to the closing brace at its indent.
std::string PastedBlock(const std::string& report, const std::string& opening) {
  const size_t start = report.find(opening);
  if (start == std::string::npos) return "";
  const std::string close = "\n" + opening.substr(0, opening.find_first_not_of(' ')) + "}\n";
  const size_t end = report.find(close, start);
  return end == std::string::npos ? "" : report.substr(start, end + close.size() - start);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A DOOR32.SYS as a BBS writes it for one call, in a node folder of its own.
fs::path NodeDropFile(const fs::path& folder, const std::string& alias, int comm_type = 2,
                      int handle = -1, const std::string& name = "DOOR32.SYS") {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary) << comm_type << "\r\n"
                                                 << handle << "\r\n38400\r\nThe BBS\r\n7\r\n"
                                                 << alias << "\r\n"
                                                 << alias << "\r\n20\r\n60\r\n1\r\n1\r\n";
  return folder / name;
}

// Starts the door as `how` says, on the harness's pseudo-terminal as its
// standard I/O and with nothing of the sysop's environment (as a BBS's
// node process has its own), and answers its questions up to the mailbox
// check: by then the caller named in the drop file has a record.
void PlayToTheMailbox(PtyHarness& h, DoorStart how, const std::string& caller) {
  how.wrapper = {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin"};
  how.stdio_on_pty = true;
  h.StartDoor(how);
  ASSERT_TRUE(PlayTo(h, Prompt::kMailbox));
  EXPECT_EQ(h.ReadFile("VORREL.USR").value_or("").rfind(caller, 0), 0u)
      << "the caller of the drop file the BBS wrote";
}

// The ENiGMA½ entry --init prints is what ENiGMA½'s hjson parser reads and
// its abracadabra module requires (name and cmd among them), and the door
// starts from it as ENiGMA½ starts it: its cmd with its args, the drop file
// path filled in, in its cwd, with nothing of the sysop's environment.
TEST_F(Installed, TheEnigmaEntryParsesWithItsRequiredFieldsAndStartsTheDoor) {
  PtyHarness h;
  const Ran init = Init(h.Dir());
  ASSERT_EQ(init.status, 0) << init.err;
  const std::string menu = PastedBlock(init.out, "    doorVorrel: {\n");
  const std::string item = PastedBlock(init.out, "    {\n      value:");
  ASSERT_NE(menu, "") << init.out;
  ASSERT_NE(item, "") << init.out;
  { std::ofstream(Scratch() / "menu.hjson") << menu; }
  { std::ofstream(Scratch() / "item.hjson") << item; }
  const std::string check =
      "python3 " + std::string(VORREL_SOURCE_DIR) + "/tests/e2e/enigma_entry.py";
  const std::string in_scratch = "cd '" + Scratch().string() + "' && hjson-cli -j ";
  const Ran item_check =
      RunProgram({"/bin/sh", "-c", in_scratch + "item.hjson | " + check + " --submit"}, Scratch());
  EXPECT_EQ(item_check.status, 0) << item_check.err << item;
  const Ran parsed = RunProgram({"/bin/sh", "-c", in_scratch + "menu.hjson | " + check}, Scratch());
  ASSERT_EQ(parsed.status, 0) << parsed.err << menu;
  std::vector<std::string> fields = Lines(parsed.out);
  ASSERT_GE(fields.size(), 2u) << parsed.out;
  EXPECT_EQ(fields[0], Vorrel().string());
  EXPECT_EQ(fields[1], h.Dir());

  DoorStart how;
  how.program = fields[0];
  how.args.assign(fields.begin() + 2, fields.end());
  const fs::path drop = NodeDropFile(Scratch() / "node4", "ENIGMA CALLER");
  for (std::string& a : how.args) {
    if (a == "{dropFilePath}") a = drop.string();
  }
  PlayToTheMailbox(h, how, "ENIGMA CALLER");
}

// The standard I/O entries of Synchronet and WWIV, their command lines as
// printed with the BBS's code for the node's drop file filled in, run as
// those BBSes run a door: in the start-up directory (Synchronet) or through
// the start script (WWIV), with nothing of the sysop's environment.
TEST_F(Installed, TheStandardIoCommandLinesStartTheDoor) {
  const struct {
    const char* line;  // what the printed command line follows
    const char* code;  // the BBS's code for the drop file
    const char* drop;  // what it stands for, under the node's folder
  } entries[] = {
      {"    Command Line        ", "%n", ""},                   // Synchronet's node directory
      {"  standard I/O, Filename\n    ", "%E", "/DOOR32.SYS"},  // WWIV's DOOR32.SYS path
  };
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.line);
    PtyHarness h;
    const Ran init = Init(h.Dir());
    ASSERT_EQ(init.status, 0) << init.err;
    const size_t at = init.out.find(entry.line);
    ASSERT_NE(at, std::string::npos) << init.out;
    const size_t start = at + std::strlen(entry.line);
    std::istringstream words(init.out.substr(start, init.out.find('\n', start) - start));
    DoorStart how;
    how.args.clear();
    NodeDropFile(Scratch() / "node2", "STDIO CALLER");
    for (std::string word; words >> word;) {
      ASSERT_EQ(word.find_first_of("'\"\\$"), std::string::npos) << "needs a shell: " << word;
      if (const size_t code = word.find(entry.code); code != std::string::npos) {
        word.replace(code, 2, (Scratch() / "node2").string() + entry.drop);
      }
      if (how.program.empty()) {
        how.program = word;
      } else {
        how.args.push_back(word);
      }
    }
    PlayToTheMailbox(h, how, "STDIO CALLER");
  }
}

// Each printed entry has every field its BBS requires of a door (from that
// BBS's own documentation), and the Talisman script finds the node's drop
// file where Talisman writes it, run as Talisman runs it.
TEST_F(Installed, EveryBbsEntryHasTheFieldsItsBbsRequires) {
  const fs::path dir = root_ / "data";
  const Ran init = Init(dir);
  ASSERT_EQ(init.status, 0) << init.err;
  const std::string d = dir.string();
  const struct {
    const char* bbs;
    std::vector<std::string> fields;
  } entries[] = {
      {"  Synchronet:",
       {"    Name                Vorrel!\n", "    Internal Code       VORREL\n",
        "    Start-up Directory  " + d + "\n",
        "    Command Line        " + Vorrel().string() + " --stdio --drop %n/DOOR32.SYS " + d +
            "/DOOR.CFG\n",
        "BBS Drop File Type DOOR32.SYS"}},
      {"  Mystic:",
       {"a menu command D3 with a hotkey", d + "/vorrel-door.sh --drop %P/door32.sys"}},
      {"  Talisman:",
       {"    command = \"RUNDOOR\"\n", "    data = \"" + d + "/vorrel-talisman.sh\"\n",
        "    hotkey = \"V\"\n"}},
      {"  WWIV:",
       {"Description Vorrel!", d + "/vorrel-door.sh --stdio --drop %E " + d + "/DOOR.CFG"}},
  };
  for (size_t i = 0; i < std::size(entries); ++i) {
    const size_t at = init.out.find(entries[i].bbs);
    ASSERT_NE(at, std::string::npos) << entries[i].bbs << init.out;
    const size_t end =
        i + 1 < std::size(entries) ? init.out.find(entries[i + 1].bbs, at) : std::string::npos;
    const std::string section = init.out.substr(at, end == std::string::npos ? end : end - at);
    for (const std::string& field : entries[i].fields) {
      EXPECT_NE(section.find(field), std::string::npos)
          << entries[i].bbs << " lacks " << field << "\n"
          << section;
    }
  }

  // Talisman: the node number first, then the socket; a socket that is not
  // open ends the door at once, after it has found and read the drop file.
  const fs::path talisman = root_ / "talisman";
  NodeDropFile(talisman / "temp" / "3", "TALISMAN CALLER", 2, 9, "door32.sys");
  const Ran run = RunProgram({"/usr/bin/env", "-i", "PATH=/usr/bin:/bin",
                              "TALISMAN=" + talisman.string(), d + "/vorrel-talisman.sh", "3", "9"},
                             Scratch());
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("(socket 9: no open descriptor)"), std::string::npos) << run.err;
}

// Every command the README and the manual pages give a sysop to copy names
// the programs by the path the package installs, and the ones a sysop runs
// as root or from cron work there: under `env -i PATH=/usr/bin:/bin`,
// against this install (its paths put for /usr/games and the examples'
// folders).
TEST_F(Installed, TheCopiedCommandsRunUnderRootsAndCronsPath) {
  struct Block {
    std::string where, kind;
    std::vector<std::string> lines;
  };
  std::vector<Block> blocks;
  {
    Block* open = nullptr;
    Block block;
    for (const std::string& line : Lines(Slurp(fs::path(VORREL_SOURCE_DIR) / "README.md"))) {
      const std::string bare = line.substr(std::min(line.find_first_not_of(' '), line.size()));
      if (bare.rfind("```", 0) == 0) {
        if (open) {
          blocks.push_back(*open);
          open = nullptr;
        } else {
          block = Block{"README.md", bare.substr(3), {}};
          open = &block;
        }
      } else if (open) {
        open->lines.push_back(bare);
      }
    }
    for (const char* page : {"vorrel.6.in", "roomwright.6.in"}) {
      Block examples{page, "sh", {}};
      bool in_examples = false, in_nf = false;
      for (std::string line : Lines(Slurp(fs::path(VORREL_SOURCE_DIR) / "man" / page))) {
        if (line.rfind(".SH", 0) == 0) in_examples = line == ".SH EXAMPLES";
        if (line == ".nf") in_nf = true;
        if (line == ".fi") in_nf = false;
        if (!in_examples || !in_nf || line[0] == '.') continue;
        for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
        examples.lines.push_back(line);
      }
      blocks.push_back(examples);
    }
  }
  // A program's name where a shell takes it as the command.
  const std::regex bare_program(R"((^|&& |; |\| |sudo |[*] )(vorrel|roomwright)( |$))");
  int checked = 0;
  for (const Block& b : blocks) {
    if (b.kind != "sh" && b.kind != "crontab") continue;
    for (const std::string& line : b.lines) {
      ++checked;
      EXPECT_FALSE(std::regex_search(line, bare_program))
          << b.where << ": a command that needs /usr/games on PATH: " << line;
    }
  }
  EXPECT_GT(checked, 10);

  // The examples' folders, here.
  const fs::path data = root_ / "srv" / "vorrel", league_data = root_ / "srv" / "bbs" / "vorrel";
  const fs::path spool = root_ / "spool";
  auto here = [&](std::string command) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"/usr/games/", (prefix_ / "games").string() + "/"},
             {"/srv/bbs/vorrel", league_data.string()},
             {"/srv/vorrel", data.string()},
             {"/var/spool/ftn/vorrel", spool.string()},
             {"/var/spool/vorrel", spool.string()}}) {
      for (size_t at = 0; (at = command.find(from, at)) != std::string::npos; at += to.size()) {
        command.replace(at, from.size(), to);
      }
    }
    return command;
  };
  auto run_as_root_does = [&](const std::string& command, const fs::path& cwd) {
    return RunProgram({"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "/bin/sh", "-c",
                       "cd '" + cwd.string() + "' && " + here(command)},
                      Scratch());
  };
  int ran = 0;
  std::vector<std::string> commands;
  for (const Block& b : blocks) {
    if (b.where != "README.md" || b.kind != "sh") continue;
    for (const std::string& line : b.lines) commands.push_back(line.substr(0, line.find("  #")));
  }
  // The data directory first, then what runs in it.
  std::stable_partition(commands.begin(), commands.end(), [](const std::string& c) {
    return c.find(" --init ") != std::string::npos;
  });
  for (const std::string& command : commands) {
    {
      if (command.rfind("sudo /usr/games/vorrel --init ", 0) == 0) {
        // sudo's secure_path is /usr/bin:/bin's kind too: the command after it.
        const Ran r = run_as_root_does(command.substr(5), root_);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.out << r.err;
        EXPECT_TRUE(fs::is_regular_file(data / "MAZES.DAT")) << command;
        ++ran;
      } else if (command.rfind("/usr/games/roomwright --check", 0) == 0) {
        const Ran r = run_as_root_does(command, data);  // "in the data directory"
        EXPECT_EQ(r.status, 0) << command << "\n" << r.out << r.err;
        ++ran;
      }
    }
  }
  EXPECT_EQ(ran, 3) << "the README's --init and its two --check lines";

  // The crontab, as cron runs it: each job through /bin/sh with cron's PATH,
  // unless the crontab sets its own.
  ASSERT_EQ(Init(league_data).status, 0);
  {
    std::ofstream(league_data / "vorrel.cfg")
        << "LEAGUE=Northern Mazes\nLEAGUE_BBS=frostbyte\nLEAGUE_SECRET=a long phrase\n"
        << "LEAGUE_LINK=hub " << (spool / "to-hub").string() << " " << (spool / "from-hub").string()
        << "\n";
  }
  fs::permissions(league_data / "vorrel.cfg", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(spool / "to-hub");
  fs::create_directories(spool / "from-hub");
  std::ofstream(spool / "run.now").close();  // as binkd's flag line leaves it
  int jobs = 0;
  for (const Block& b : blocks) {
    if (b.kind != "crontab") continue;
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    for (const std::string& line : b.lines) {
      if (std::regex_match(line, std::regex("[A-Z_]+=.*"))) {
        if (line.rfind("PATH=", 0) == 0) env[0] = line;
        continue;
      }
      std::istringstream fields(line);
      std::string minute, hour, day, month, weekday;
      fields >> minute >> hour >> day >> month >> weekday;
      std::string command;
      std::getline(fields, command);
      std::vector<std::string> argv = {"/usr/bin/env", "-i"};
      argv.insert(argv.end(), env.begin(), env.end());
      argv.insert(argv.end(), {"/bin/sh", "-c", here(command)});
      const Ran r = RunProgram(argv, root_);
      EXPECT_EQ(r.status, 0) << line << "\n" << r.out << r.err;
      ++jobs;
    }
  }
  EXPECT_EQ(jobs, 2) << "the 30-minute run and the one that follows binkd's flag";
  EXPECT_FALSE(fs::is_empty(spool / "to-hub")) << "the run wrote its packet";
  EXPECT_FALSE(fs::exists(spool / "run.now")) << "the flag was taken";
}

// `make install` as a sysop runs it, under a umask that lets no one else
// read, then the packaging `make deb` does (which rewrites CMake's own
// install manifest with the package's files), then `make uninstall`.
TEST(MakeInstall, InstallsStrippedAndReadableAndUninstallsItsOwnFilesAfterAPackage) {
  char tmpl[] = "/tmp/vorrel_make_install_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl, dest = root / "dest", prefix = dest / "usr" / "local";
  const std::string make = std::string("make -s -C '") + VORREL_SOURCE_DIR + "' BUILD='" +
                           VORREL_BINARY_DIR + "' DESTDIR='" + dest.string() +
                           "' PREFIX=/usr/local INSTALLED='" + (root / "installed.txt").string() +
                           "' ";
  // CMake's manifest in the build folder is shared with the other install
  // tests: they take turns.
  const int lock = ::open((fs::path(VORREL_BINARY_DIR) / "install_test.lock").c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ::flock(lock, LOCK_EX);
  const Ran installed = RunProgram({"/bin/sh", "-c", "umask 077 && " + make + "install"}, root);
  const Ran packaged =
      RunProgram({"cpack", "--config", std::string(VORREL_BINARY_DIR) + "/CPackConfig.cmake", "-B",
                  (root / "package").string()},
                 root);
  ::close(lock);
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  ASSERT_EQ(packaged.status, 0) << packaged.out << packaged.err;

  int files = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(prefix)) {
    const std::string name = fs::relative(e.path(), prefix).string();
    const auto mode = static_cast<int>(e.symlink_status().permissions() & fs::perms::all);
    const bool program = name.rfind("games/", 0) == 0;
    if (e.is_directory()) {
      EXPECT_EQ(mode, 0755) << name;
    } else {
      EXPECT_EQ(mode, program ? 0755 : 0644) << name;
      ++files;
    }
  }
  EXPECT_GT(files, 15);
  for (const char* program : {"vorrel", "roomwright"}) {
    const Ran sections =
        RunProgram({"readelf", "-S", "-W", (prefix / "games" / program).string()}, root);
    ASSERT_EQ(sections.status, 0) << sections.err;
    for (const char* section : {".debug_info", ".symtab", ".comment"}) {
      EXPECT_EQ(sections.out.find(std::string(" ") + section + " "), std::string::npos)
          << program << " keeps " << section;
    }
  }

  const Ran removed = RunProgram({"/bin/sh", "-c", make + "uninstall"}, root);
  EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
  std::vector<std::string> left;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(prefix)) {
    if (!e.is_directory()) left.push_back(fs::relative(e.path(), prefix).string());
  }
  EXPECT_EQ(left, std::vector<std::string>{}) << "make uninstall left what make install put";
  std::error_code ec;
  fs::remove_all(root, ec);
}

// Run from the build tree, --init takes the source tree's sample data, and
// only the files the game reads.
TEST(BuildTreeInit, CopiesTheSourceTreesDisplayFilesAndMazes) {
  char tmpl[] = "/tmp/vorrel_init_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  const Ran r = RunProgram(
      {std::string(VORREL_BINARY_DIR) + "/vorrel", "--init", (root / "data").string()}, root);
  EXPECT_EQ(r.status, 0) << r.err;
  const fs::path source = fs::path(VORREL_SOURCE_DIR) / "data";
  for (const char* f : {"MAZES.DAT", "1.MAZ", "RMVIEWS.VRL", "WINNER.VRL"}) {
    EXPECT_EQ(Slurp(root / "data" / f), Slurp(source / f)) << f;
  }
  EXPECT_FALSE(fs::exists(root / "data" / "README-mazes.txt"));
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace e2e
