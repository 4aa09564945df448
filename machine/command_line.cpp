// The command-line parser and help printer (see command_line.h).
#include "machine/command_line.h"

#include <algorithm>

#include "machine/version.h"

namespace machine {
namespace {

const CommandOption* Find(const CommandLineProgram& program, std::string_view word) {
  for (const CommandOption& o : program.options)
    if (word == o.name || (!o.short_form.empty() && word == o.short_form)) return &o;
  return nullptr;
}

bool Optional(const CommandOption& o) {
  return o.argument.size() > 1 && o.argument.front() == '[';
}

bool LooksLikeOption(std::string_view word) {
  return word.size() > 1 && word[0] == '-';
}

// The command at args[0] with what follows it.
CommandLine ReadCommand(const CommandLineProgram& program, const CommandOption& o,
                        const std::vector<std::string>& args) {
  CommandLine line;
  line.command = &o;
  const std::string shown = args[0] + (o.argument.empty() ? "" : " " + std::string(o.argument)) +
                            (o.flag.empty() ? "" : " [" + std::string(o.flag) + "]");
  for (size_t i = 1; i < args.size(); ++i) {
    if (!o.flag.empty() && args[i] == o.flag) {
      line.flag = true;
    } else if (!o.argument.empty() && !line.argument) {
      line.argument = args[i];
    } else {
      line.error = shown + " stands alone: \"" + args[i] + "\" is one argument too many";
      return line;
    }
  }
  if (!line.argument && !o.argument.empty() && !Optional(o)) {
    line.error = args[0] + " needs " + std::string(o.argument) + ": " + std::string(program.name) +
                 " " + shown;
  } else if (line.argument && o.highest > 0 &&
             !(line.number = WholeNumber(*line.argument, o.lowest, o.highest))) {
    std::string_view name = o.argument;
    if (Optional(o)) name = name.substr(1, name.size() - 2);
    line.error = args[0] + " " + std::string(name) + ": \"" + *line.argument +
                 "\" is not a number from " + std::to_string(o.lowest) + " to " +
                 std::to_string(o.highest);
  }
  return line;
}

// The options before the door configuration file, which is the last word.
CommandLine ReadBeforeFile(const CommandLineProgram& program,
                           const std::vector<std::string>& args) {
  CommandLine line;
  const size_t last = args.size() - 1;
  // An option alone has lost its configuration file; as a file name it
  // would only end in "not found". (A file whose name begins with "-" is
  // still reached as ./-name.)
  if (args.size() == 1 && LooksLikeOption(args[0])) {
    const CommandOption* o = Find(program, args[0]);
    line.error =
        o ? args[0] + " goes before the door configuration file" : args[0] + ": no such option";
    return line;
  }
  for (size_t i = 0; i < last; ++i) {
    const std::string& word = args[i];
    const CommandOption* o = Find(program, word);
    if (o && o->use == OptionUse::kBeforeFile) {
      CommandLine::Given given{o, ""};
      if (!o->argument.empty()) {
        // A value may not be the last argument: that is the configuration file.
        if (i + 1 == last) {
          line.error =
              word + " needs " + std::string(o->argument) + " before the door configuration file";
          return line;
        }
        given.value = args[++i];
      }
      line.before_file.push_back(std::move(given));
    } else if (o) {
      line.error = word + " stands alone on the line, without the door configuration file";
      return line;
    } else if (LooksLikeOption(word)) {
      line.error = word + ": no such option";
      return line;
    } else {
      line.error = word + ": the door configuration file goes last, after the options";
      return line;
    }
  }
  line.file = args[last];
  return line;
}

void AddRows(std::string& out, const CommandLineProgram& program, OptionUse use,
             std::string_view heading) {
  if (!heading.empty()) out += std::string(heading) + "\n";
  const std::string indent(2 + program.help_column, ' ');
  for (const CommandOption& o : program.options) {
    if (o.use != use) continue;
    const std::string left = Synopsis(o);
    out += "  " + left;
    if (left.size() < program.help_column)
      out += std::string(program.help_column - left.size(), ' ');
    else
      out += "\n" + indent;
    for (char c : o.help) {
      out += c;
      if (c == '\n') out += indent;
    }
    out += "\n";
  }
}

}  // namespace

CommandLine ParseCommandLine(const CommandLineProgram& program,
                             const std::vector<std::string>& args) {
  if (args.empty()) return {};
  const CommandOption* first = Find(program, args[0]);
  if (first && first->use == OptionUse::kAlone) return ReadCommand(program, *first, args);
  if (program.takes_file) return ReadBeforeFile(program, args);
  CommandLine line;
  line.error = LooksLikeOption(args[0]) ? args[0] + ": no such option"
                                        : "\"" + args[0] + "\" is no option; " +
                                              std::string(program.name) + " takes no file name";
  return line;
}

std::string Synopsis(const CommandOption& o) {
  std::string text(o.name);
  if (!o.short_form.empty()) text += ", " + std::string(o.short_form);
  if (!o.argument.empty()) text += " " + std::string(o.argument);
  if (!o.flag.empty()) text += " [" + std::string(o.flag) + "]";
  return text;
}

std::string HelpText(const CommandLineProgram& program) {
  std::string out(program.help_head);
  const bool both = std::any_of(program.options.begin(), program.options.end(),
                                [](const auto& o) { return o.use == OptionUse::kBeforeFile; });
  if (both) AddRows(out, program, OptionUse::kBeforeFile, program.before_file_heading);
  AddRows(out, program, OptionUse::kAlone, program.alone_heading);
  out += program.help_tail;
  return out;
}

std::optional<int> AnswerHelpOrVersion(const CommandLineProgram& program, const CommandLine& line,
                                       std::ostream& out) {
  if (!line.command) return std::nullopt;
  if (line.command->action == kPrintHelp) {
    out << HelpText(program);
    return 0;
  }
  if (line.command->action == kPrintVersion) {
    out << program.name << " " << kReleaseVersion << "\n";
    return 0;
  }
  return std::nullopt;
}

std::optional<int64_t> WholeNumber(std::string_view text, int64_t lowest, int64_t highest) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  int64_t n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  if (n < lowest || n > highest) return std::nullopt;
  return n;
}

}  // namespace machine
