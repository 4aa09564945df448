// `vorrel --bulletins DIR` as cron runs it: the installed program's full
// path, cron's PATH and nothing else in the environment, run in the data
// directory; a damaged record is named on standard error and the rest is
// written all the same.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/data_dir.h"

namespace {

namespace fs = std::filesystem;

class BulletinsCommand : public test_support::DataDirTest {
 protected:
  BulletinsCommand() : DataDirTest("vorrel-bulletins-e2e") {}
  // The exit status; standard error into `err`.
  int Run(const std::string& args, std::string& err) {
    const std::string cmd = "cd '" + dir.string() + "' && env -i PATH=/usr/bin:/bin " +
                            VORREL_BINARY_DIR "/vorrel " + args + " >" + Path("cmd.out") + " 2>" +
                            Path("cmd.err");
    const int status = std::system(cmd.c_str());
    err = Get("cmd.err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(BulletinsCommand, WritesTheFourFilesAndNamesWhatItLeftOut) {
  fs::copy_file(fs::path(VORREL_SOURCE_DIR) / "data" / "MAZES.DAT", Path("MAZES.DAT"));
  std::string players(88, '\0');
  players.replace(0, 20, "ANN                 ");
  players.replace(62, 12, std::string(12, ' '));  // no weapon or armour yet
  players.replace(76, 10, std::string(10, ' '));  // nor a date
  players[20] = 1;                                // in maze 1
  players.replace(46, 4, "\0\0\x9a\x44", 4);      // 1232 points
  players += std::string(88, '\0');               // a record of nothing
  Put("VORREL.USR", players);
  fs::create_directory(dir / "www");

  std::string err;
  EXPECT_EQ(Run("--bulletins " + Path("www"), err), 0) << err;
  EXPECT_EQ(err, "vorrel: VORREL.USR record 2 is damaged: left out\n");
  for (const char* f : {"VORREL.ANS", "VORREL.ASC", "VORREL.UTF", "vorrel.html"})
    EXPECT_TRUE(Exists(std::string("www/") + f)) << f;
  EXPECT_NE(Get("www/VORREL.ASC").find("  1. ANN                      1232"), std::string::npos)
      << Get("www/VORREL.ASC");
  EXPECT_EQ(Get("cmd.out"), "");  // nothing for cron to mail when all is well
  // The page is for a web server: readable by everyone.
  EXPECT_TRUE((fs::status(Path("www/vorrel.html")).permissions() & fs::perms::others_read) !=
              fs::perms::none);
}

TEST_F(BulletinsCommand, RefusesWhatIsNotAFolder) {
  std::string err;
  EXPECT_EQ(Run("--bulletins " + Path("nowhere"), err), 1);
  EXPECT_NE(err.find("nowhere: no such folder"), std::string::npos) << err;
  EXPECT_EQ(Run("--bulletins", err), 2);
  EXPECT_NE(err.find("--bulletins needs DIR: vorrel --bulletins DIR"), std::string::npos) << err;
}

}  // namespace
