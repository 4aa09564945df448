// The command-line parser, on a table of its own: every kind of word in
// every place, and the errors that name what is wrong.
#include "machine/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using machine::CommandOption;
using machine::OptionUse;

// One option table drives both the parser and the help text, so the tests feed it to two programs,
// one that takes a file name and one that does not. ParseCommandLine sorts the words into options
// before the file, the file itself, or a single command with its argument and flag; a non-empty
// error tells that the line was refused. HelpText lays the same rows out in two groups, split by
// whether an option goes before the file.
constexpr CommandOption kTable[] = {
    {.name = "--quiet", .help = "say less", .use = OptionUse::kBeforeFile},
    {.name = "--from", .argument = "FILE", .help = "read FILE", .use = OptionUse::kBeforeFile},
    {.name = "--make", .argument = "DIR", .flag = "-v", .help = "make DIR"},
    {.name = "--show", .argument = "[N]", .help = "show N,\nor all", .lowest = 1, .highest = 99},
    {.name = "--a-very-long-option", .help = "below"},
    {.name = "--help", .short_form = "-h", .help = "this text"},
};

constexpr machine::CommandLineProgram kWithFile{
    .name = "prog",
    .usage_line = "usage: prog\n",
    .help_head = "head\n",
    .help_tail = "tail\n",
    .before_file_heading = "Before:",
    .alone_heading = "Alone:",
    .help_column = 12,
    .takes_file = true,
    .options = kTable,
};

// The table is shared with the program above; only takes_file changes how a stray word such as
// "file" is answered.
constexpr machine::CommandLineProgram kWithoutFile{
    .name = "prog", .help_column = 12, .takes_file = false, .options = kTable};

TEST(CommandLine, ReadsCommandsAndTheOptionsBeforeTheFile) {
  machine::CommandLine l = machine::ParseCommandLine(kWithFile, {});
  EXPECT_TRUE(l.error.empty() && !l.command && !l.file);

  // A repeated option is kept, not overwritten: entry 1 holds "a" and entry 2 holds "b", after
  // --quiet at entry 0.
  l = machine::ParseCommandLine(kWithFile, {"--quiet", "--from", "a", "--from", "b", "CFG"});
  ASSERT_EQ(l.error, "");
  EXPECT_EQ(l.file, "CFG");
  ASSERT_EQ(l.before_file.size(), 3u);
  EXPECT_EQ(l.before_file[0].option->name, "--quiet");
  EXPECT_EQ(l.before_file[2].value, "b") << "each in the order given";

  l = machine::ParseCommandLine(kWithFile, {"--quiet", "--help"});
  EXPECT_EQ(l.file, "--help") << "the last word is the file, whatever it looks like";

  // The flag is matched by its text and does not use up DIR's place, so "out" is still the
  // argument.
  l = machine::ParseCommandLine(kWithFile, {"--make", "-v", "out"});
  ASSERT_EQ(l.error, "");
  EXPECT_EQ(l.command->name, "--make");
  EXPECT_EQ(l.argument, "out");
  EXPECT_TRUE(l.flag) << "the flag anywhere after the command";

  l = machine::ParseCommandLine(kWithoutFile, {"--show"});
  EXPECT_TRUE(l.error.empty() && !l.argument);
  // The brackets in "[N]" make the number optional, as the call before shows; leading zeros do not
  // matter, so "07" reads as 7.
  l = machine::ParseCommandLine(kWithoutFile, {"--show", "07"});
  EXPECT_EQ(l.number, 7);
  l = machine::ParseCommandLine(kWithoutFile, {"-h"});
  EXPECT_EQ(l.command->name, "--help");
}

TEST(CommandLine, EachErrorSaysWhatIsWrong) {
  struct Case {
    const machine::CommandLineProgram* program;
    std::vector<std::string> args;
    std::string error;
  };
  // Errors are compared as whole texts, so the wording is part of the contract. In "--from CFG"
  // the last word is already taken as the file, which leaves --from without its value. The message
  // for -h repeats the spelling typed, not the long name.
  const Case cases[] = {
      {&kWithFile, {"--bogus"}, "--bogus: no such option"},
      {&kWithFile, {"-x", "CFG"}, "-x: no such option"},
      {&kWithFile, {"--quiet"}, "--quiet goes before the door configuration file"},
      {&kWithFile, {"--from", "CFG"}, "--from needs FILE before the door configuration file"},
      {&kWithFile,
       {"word", "CFG"},
       "word: the door configuration file goes last, after the options"},
      {&kWithFile,
       {"--quiet", "--make", "CFG"},
       "--make stands alone on the line, without the door configuration file"},
      {&kWithFile, {"--make"}, "--make needs DIR: prog --make DIR [-v]"},
      {&kWithFile,
       {"--make", "a", "b"},
       "--make DIR [-v] stands alone: \"b\" is one argument too many"},
      {&kWithFile, {"-h", "x"}, "-h stands alone: \"x\" is one argument too many"},
      {&kWithFile, {"--show", "0"}, "--show N: \"0\" is not a number from 1 to 99"},
      {&kWithFile, {"--show", "1x"}, "--show N: \"1x\" is not a number from 1 to 99"},
      {&kWithoutFile, {"--nope"}, "--nope: no such option"},
      {&kWithoutFile, {"file"}, "\"file\" is no option; prog takes no file name"},
  };
  for (const Case& c : cases) {
    // The trace reads the first word, so every case needs at least one argument.
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(machine::ParseCommandLine(*c.program, c.args).error, c.error);
  }
}

TEST(CommandLine, HelpListsTheTableInItsGroups) {
  // Help starts after two blanks and a 12-wide column. "--from FILE" is 11 wide and fits with one
  // blank; "--make DIR [-v]" is 15 wide, so its help moves to the next line. A line break inside a
  // help text is indented to the same column.
  EXPECT_EQ(machine::HelpText(kWithFile),
            "head\n"
            "Before:\n"
            "  --quiet     say less\n"
            "  --from FILE read FILE\n"
            "Alone:\n"
            "  --make DIR [-v]\n"
            "              make DIR\n"
            "  --show [N]  show N,\n"
            "              or all\n"
            "  --a-very-long-option\n"
            "              below\n"
            "  --help, -h  this text\n"
            "tail\n");
}

TEST(CommandLine, AWholeNumberIsDigitsInItsRange) {
  EXPECT_EQ(machine::WholeNumber("65535", 1, 65535), 65535);
  EXPECT_EQ(machine::WholeNumber("007", 1, 9), 7);
  // The twenty nines must be refused as too large, not wrap round into the range.
  for (const char* bad : {"", "0", "65536", "+1", " 1", "1 ", "1e3", "99999999999999999999"})
    EXPECT_EQ(machine::WholeNumber(bad, 1, 65535), std::nullopt) << bad;
}

}  // namespace
