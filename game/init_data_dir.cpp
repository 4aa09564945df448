// `vorrel --init DIR`. Every file is made with O_EXCL, so a file that is
// there already (a sysop's own maze, a redrawn display file, the players'
// records, even a dangling link) is never touched: running it again after
// an upgrade only adds what is new.
#include "game/init_data_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>
#include <vector>

#include "machine/data_lock.h"
#include "machine/unique_fd.h"

namespace game {
namespace fs = std::filesystem;

namespace {

constexpr const char kMazeList[] = "MAZES.DAT";
constexpr const char kDoorConfig[] = "DOOR.CFG";
constexpr const char kSampleDrop[] = "DOOR32.SYS";
constexpr const char kStartScript[] = "vorrel-door.sh";
constexpr const char kTalismanScript[] = "vorrel-talisman.sh";

enum class Made { Created, Kept };

// Creates `path` with `contents` unless something of that name exists.
// A file left half-written by a failure is removed again.
Made CreateNew(const fs::path& path, const std::string& contents, mode_t mode = 0666) {
  machine::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd) {
    if (errno == EEXIST) return Made::Kept;
    throw std::system_error(errno, std::generic_category(), path.string());
  }
  size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd.Get(), contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : EIO;
      fd.Reset();
      ::unlink(path.c_str());
      throw std::system_error(e, std::generic_category(), path.string());
    }
    done += static_cast<size_t>(n);
  }
  if (!fd.Close()) {
    const int e = errno;
    ::unlink(path.c_str());
    throw std::system_error(e, std::generic_category(), path.string());
  }
  return Made::Created;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) throw std::system_error(EIO, std::generic_category(), path.string());
  return text.str();
}

// A path as a shell word: bare when it needs no quoting, else in single quotes.
std::string ShellWord(const std::string& text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+,:=@%", c);
  });
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The door configuration file: its line 4 names the drop file beside it,
// line 5 anything but 19200, so a serial port opens at the caller's speed.
std::string DoorConfig(const fs::path& dir) {
  return "the BBS\r\n\r\n\r\n" + (dir / kSampleDrop).string() + "\r\n38400\r\n";
}

// A DOOR32.SYS for a trial call: comm type 0, so `vorrel DOOR.CFG` plays at
// the console and `vorrel --stdio DOOR.CFG` as a caller on this terminal.
// The caller is an ordinary player, never SYSOP: a BBS set up to write its
// own drop file elsewhere must not hand every caller the sysop's rights.
std::string SampleDropFile() {
  return "0\r\n-1\r\n38400\r\nvorrel --init\r\n1\r\nTrial Caller\r\nTRIAL CALLER\r\n"
         "10\r\n60\r\n1\r\n1\r\n";
}

// The wrapper some BBSes need, since the door must start in its directory.
std::string StartScript(const fs::path& program, const fs::path& dir) {
  return "#!/bin/sh\n"
         "# Starts vorrel in its data directory (it works on the files of the\n"
         "# current directory); the arguments go to vorrel unchanged.\n"
         "cd " +
         ShellWord(dir.string()) + " || exit 1\nexec " + ShellWord(program.string()) + " \"$@\"\n";
}

void Report(std::ostream& out, Made made, const char* verb, const std::string& name,
            const std::string& what = "") {
  if (made == Made::Kept) {
    out << "  kept    " << name << " (it is there already)\n";
  } else {
    out << "  " << verb << std::string(8 - std::strlen(verb), ' ') << name << what << "\n";
  }
}

// The display files, the maze list and the room files; a build tree's
// data/ holds notes and sources beside them.
bool IsSampleFile(const fs::path& name) {
  const std::string ext = name.extension().string();
  return ext == ".VRL" || ext == ".DAT" || ext == ".MAZ";
}

// Copies every sample file that the directory does not have yet.
void CopySamples(const fs::path& samples, const fs::path& dir, std::ostream& out) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(samples)) {
    if (e.is_regular_file() && IsSampleFile(e.path())) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    const std::string name = f.filename().string();
    // The content is read only when it is to be written.
    const bool there = fs::exists(fs::symlink_status(dir / name));
    Report(out, there ? Made::Kept : CreateNew(dir / name, ReadWhole(f)), "copied", name);
  }
}

// Talisman's RUNDOOR runs its data with the node number and the caller's
// socket as arguments and writes the node's door32.sys under its temp/
// folder; this hands the door that drop file.
std::string TalismanScript(const fs::path& program, const fs::path& dir) {
  return "#!/bin/sh\n"
         "# For Talisman's RUNDOOR, which runs this with the node number first (and\n"
         "# the caller's socket, which door32.sys names as well). TALISMAN is the\n"
         "# folder Talisman is installed in: change the default here if need be.\n"
         "TALISMAN=${TALISMAN:-/talisman}\n"
         "cd " +
         ShellWord(dir.string()) + " || exit 1\nexec " + ShellWord(program.string()) +
         " --drop \"$TALISMAN/temp/$1/door32.sys\" DOOR.CFG\n";
}

// A string as hjson (and JSON) quotes it.
std::string QuotedString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The BBS set-ups the README describes, filled in with the real paths and
// every field each BBS requires of an entry.
void PrintBbsLines(const fs::path& program, const fs::path& dir, std::ostream& out) {
  const std::string p = ShellWord(program.string()), d = ShellWord(dir.string());
  const std::string cfg = ShellWord((dir / kDoorConfig).string());
  const std::string script = ShellWord((dir / kStartScript).string());
  if (::geteuid() == 0) {
    out << "\nThese files belong to root now: give them to the user the BBS runs as,\n"
        << "for example: chown -R bbs " << d << "\n";
  }
  out << "\nTry it here: cd " << d << " && " << p << " DOOR.CFG        (a game at this console)\n"
      << "         or: cd " << d << " && " << p << " --stdio DOOR.CFG (as a caller sees it)\n"
      << "\nTo add the door to a BBS (check your version's manual for the field names;\n"
      << "the BBS's user needs write access to " << d << "; for several nodes give\n"
      << "each node's own DOOR32.SYS with --drop):\n"
      << "  Synchronet: SCFG, External Programs, Online Programs (Doors), a section,\n"
      << "  a new program:\n"
      << "    Name                Vorrel!\n"
      << "    Internal Code       VORREL\n"
      << "    Start-up Directory  " << d << "\n"
      << "    Command Line        " << p << " --stdio --drop %n/DOOR32.SYS " << cfg << "\n"
      << "    I/O Method Standard (older versions: Intercept I/O Yes), Native Executable\n"
      << "    Yes, BBS Drop File Type DOOR32.SYS, Place Drop File In Node Directory\n"
      << "  Mystic: a menu command D3 with a hotkey and text of your choice, and the data\n"
      << "    " << script << " --drop %P/door32.sys " << cfg << "\n"
      << "  ENiGMA\u00bd: in its doors menu file (config/menus/*-doors.hjson), this item in\n"
      << "  the submit list of doorsMainMenu\n"
      << "    {\n"
      << "      value: { command: \"VORREL\" }\n"
      << "      action: @menu:doorVorrel\n"
      << "    }\n"
      << "  and this menu beside doorsMainMenu under menus:\n"
      << "    doorVorrel: {\n"
      << "      desc: Playing Vorrel!\n"
      << "      module: abracadabra\n"
      << "      config: {\n"
      << "        name: Vorrel\n"
      << "        dropFileType: DOOR32\n"
      << "        cmd: " << QuotedString(program.string()) << "\n"
      << "        cwd: " << QuotedString(dir.string()) << "\n"
      << "        io: stdio\n"
      << "        args: [ \"--stdio\", \"--drop\", \"{dropFilePath}\", "
      << QuotedString((dir / kDoorConfig).string()) << " ]\n"
      << "      }\n"
      << "    }\n"
      << "  Talisman: a menu item in one of its menus/*.toml files (" << kTalismanScript << "\n"
      << "  finds the node's door32.sys under TALISMAN, /talisman unless you set it):\n"
      << "    [[menuitem]]\n"
      << "    command = \"RUNDOOR\"\n"
      << "    data = " << QuotedString((dir / kTalismanScript).string()) << "\n"
      << "    hotkey = \"V\"\n"
      << "  WWIV: wwivconfig, Chains, a new chain: Description Vorrel!, exec mode\n"
      << "  standard I/O, Filename\n"
      << "    " << script << " --stdio --drop %E " << cfg << "\n";
}

}  // namespace

std::optional<fs::path> FindSampleData(const fs::path& program) {
  const fs::path games = program.parent_path();
  std::error_code ec;
  const fs::path installed = games.parent_path() / "share" / "vorrel";
  if (fs::is_regular_file(installed / kMazeList, ec)) return installed;
#ifdef VORREL_SOURCE_DATA_DIR
  // A build tree holds CMake's cache beside the programs.
  const fs::path source = VORREL_SOURCE_DATA_DIR;
  if (fs::is_regular_file(games / "CMakeCache.txt", ec) &&
      fs::is_regular_file(source / kMazeList, ec)) {
    return source;
  }
#endif
  return std::nullopt;
}

int InitDataDirectory(const fs::path& program, const fs::path& samples, const std::string& dir_arg,
                      std::ostream& out, std::ostream& err) {
  try {
    fs::path dir = fs::absolute(dir_arg).lexically_normal();
    if (!dir.has_filename() && dir.has_parent_path()) dir = dir.parent_path();  // "data/"
    const bool made = fs::create_directories(dir);
    out << (made ? "Made the data directory " : "The data directory ") << dir.string()
        << (made ? ":\n" : ", where files are added and never replaced:\n");
    CopySamples(samples, dir, out);
    // Empty, as the door makes it: only its flock() matters.
    Report(out, CreateNew(dir / machine::kLockFileName, ""), "created", machine::kLockFileName,
           " (the lock the nodes share)");
    Report(out, CreateNew(dir / kDoorConfig, DoorConfig(dir)), "wrote", kDoorConfig,
           " (its line 4 names " + (dir / kSampleDrop).string() + ")");
    Report(out, CreateNew(dir / kSampleDrop, SampleDropFile()), "wrote", kSampleDrop,
           " (a sample drop file for a trial call; a BBS writes its own)");
    Report(out, CreateNew(dir / kStartScript, StartScript(program, dir), 0777), "wrote",
           kStartScript, " (starts vorrel in this directory)");
    Report(out, CreateNew(dir / kTalismanScript, TalismanScript(program, dir), 0777), "wrote",
           kTalismanScript, " (the same for Talisman)");
    PrintBbsLines(program, dir, out);
    return 0;
  } catch (const fs::filesystem_error& e) {
    // Said as a sysop reads it, not as the library words it.
    err << "vorrel: --init " << dir_arg << ": " << e.path1().string() << ": " << e.code().message()
        << "; give a folder that exists or can be made\n";
    return 1;
  } catch (const std::exception& e) {
    // Our own writes say which path failed.
    err << "vorrel: --init " << dir_arg << ": " << e.what() << "\n";
    return 1;
  }
}

int InitDataDirectoryCommand(const std::string& dir) {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::cerr << "vorrel: --init: cannot tell where this program is (/proc/self/exe: "
              << ec.message() << ")\n";
    return 1;
  }
  const std::optional<fs::path> samples = FindSampleData(program);
  if (!samples) {
    std::cerr << "vorrel: --init: no sample data in "
              << (program.parent_path().parent_path() / "share" / "vorrel").string()
              << "; install vorrel with `make install` or its package, or copy the data files "
                 "into the directory by hand\n";
    return 1;
  }
  return InitDataDirectory(program, *samples, dir, std::cout, std::cerr);
}

}  // namespace game
