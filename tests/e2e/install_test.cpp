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
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty_harness.h"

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
        "share/vorrel/RMVIEWS.VRL", "share/vorrel/LOSER.VRL", "share/man/man6/vorrel.6",
        "share/man/man6/roomwright.6", "share/doc/vorrel/README.md"}) {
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
  EXPECT_EQ(left,
            (std::vector<std::string>{"games", "games/other", "share", "share/doc", "share/man",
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
  EXPECT_NE(first.out.find("Command Line        " + Vorrel().string() + " --stdio '" +
                           (dir / "DOOR.CFG").string() + "'"),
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
  ASSERT_TRUE(h.WaitForText("Continue anyway? (Y/n)")) << h.Describe();
  answer("\r", " to continue: ");
  answer(" ", "Would you like instructions? (y/N) ");
  answer("n", "Checking your mailbox...");
  ASSERT_TRUE(h.WaitForBytes(" to continue: ")) << h.Describe();
  answer(" ", " to continue: ");  // the title screen
  answer(" ", "Maze # to run: ");
  answer("1\r", "Your Command: ");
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
