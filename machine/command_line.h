// Command lines read from a table of options: both programs describe their
// options once (name, short form, argument, help text) and this one parser
// reads the line, words the errors and prints --help from that table.
//
// Two kinds of option: a command stands alone on the line with its own
// argument and flag (`vorrel --league-import DIR -v`, `roomwright --check
// 2`); the door's session options go before the door configuration file,
// which is always the last argument (`vorrel --stdio --drop FILE DOOR.CFG`).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

enum class OptionUse {
  kAlone,       // a command of its own, alone on the line
  kBeforeFile,  // before the door configuration file
};

struct CommandOption {
  std::string_view name = {};        // "--drop"
  std::string_view short_form = {};  // "-h", or empty
  // What follows the option ("FILE"); in brackets when it may be left out
  // ("[NODE]"); empty for none.
  std::string_view argument = {};
  // The one flag a command takes anywhere after it ("-v"), or empty.
  std::string_view flag = {};
  // The text beside it in --help; each "\n" starts a line under the last.
  std::string_view help = {};
  OptionUse use = OptionUse::kAlone;
  // What the option does, in the program's own numbering (0 and up), for
  // its dispatch; or one of the two every program answers alike.
  int action = 0;
  // When `highest` is above 0 the argument is a whole number in
  // [lowest, highest].
  int64_t lowest = 0;
  int64_t highest = 0;
};

// The actions of --help and --version (see AnswerHelpOrVersion).
inline constexpr int kPrintHelp = -1;
inline constexpr int kPrintVersion = -2;

struct CommandLineProgram {
  std::string_view name = {};        // "vorrel"
  std::string_view usage_line = {};  // said after every error, "usage: ..."
  std::string_view help_head = {};   // --help: before the options
  std::string_view help_tail = {};   // --help: after them
  // Heading of each group in --help ("Options (before it):"); a group
  // without a heading lists its options under the head.
  std::string_view before_file_heading = {};
  std::string_view alone_heading = {};
  // Where the help text starts, counted from the option's first column; a
  // longer option has its text on the line below.
  size_t help_column = 0;
  bool takes_file = false;  // the last argument is the door configuration file
  std::span<const CommandOption> options = {};
};

struct CommandLine {
  const CommandOption* command = nullptr;  // the command given, if any
  std::optional<std::string> argument;     // the command's argument
  std::optional<int64_t> number;           // that argument, when it is a number
  bool flag = false;                       // the command's flag was given
  struct Given {
    const CommandOption* option;
    std::string value;  // its argument, when it takes one
  };
  std::vector<Given> before_file;   // in the order given
  std::optional<std::string> file;  // the door configuration file
  std::string error;                // what is wrong with the line, or empty
};

// Reads ARGS (without the program's name) by PROGRAM's table. On a wrong
// line `error` says what is wrong, in words that name the word at fault.
CommandLine ParseCommandLine(const CommandLineProgram& program,
                             const std::vector<std::string>& args);

// The option's form in the help and in errors: "--league-run [-v]",
// "--help, -h", "--drop FILE".
std::string Synopsis(const CommandOption& option);

// --help as printed: the head, each group of options, the tail.
std::string HelpText(const CommandLineProgram& program);

// For a LINE that asks for the help or the version: prints it on OUT and
// gives the exit status (0); nothing for any other line.
std::optional<int> AnswerHelpOrVersion(const CommandLineProgram& program, const CommandLine& line,
                                       std::ostream& out);

// TEXT as a whole number of LOWEST to HIGHEST, decimal digits and nothing
// else (no sign, no blanks); nothing when it is not one.
std::optional<int64_t> WholeNumber(std::string_view text, int64_t lowest, int64_t highest);

}  // namespace machine
