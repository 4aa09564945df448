// The option and setting lists of the manual pages and the README, as the
// tests that hold them to the programs' tables read them.
#pragma once

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "machine/command_line.h"
#include "machine/record_file.h"

namespace test_support {

// Each option by its name, with every word that belongs to it: the name,
// the short form, the flag it takes ("--league-run" -> --league-run, -v).
using OptionForms = std::map<std::string, std::set<std::string>>;

inline OptionForms FormsOf(std::span<const machine::CommandOption> table) {
  OptionForms forms;
  for (const machine::CommandOption& o : table) {
    std::set<std::string>& f = forms[std::string(o.name)];
    f.insert(std::string(o.name));
    if (!o.short_form.empty()) f.insert(std::string(o.short_form));
    if (!o.flag.empty()) f.insert(std::string(o.flag));
  }
  return forms;
}

inline std::set<std::string> AllForms(const OptionForms& forms) {
  std::set<std::string> all;
  for (const auto& [name, f] : forms) all.insert(f.begin(), f.end());
  return all;
}

// Roff as plain text: "\-" a hyphen, font changes and quotes gone.
inline std::string PlainRoff(std::string line) {
  line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
  line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
  line = std::regex_replace(line, std::regex(R"(^\.[A-Z]+ ?)"), "");
  line = std::regex_replace(line, std::regex("\""), "");
  return line;
}

// The option words of TEXT in their order: "--stdio", "-v".
inline std::vector<std::string> OptionWords(const std::string& text) {
  std::vector<std::string> words;
  static const std::regex word(R"((?:^|[^A-Za-z0-9-])(--?[a-z0-9][a-z0-9-]*))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator();
       ++it)
    words.push_back((*it)[1]);
  return words;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The tags (the line after each .TP) of a manual page's SECTION, as plain text.
inline std::vector<std::string> ManTags(const std::string& page, const std::string& section) {
  std::vector<std::string> tags;
  const std::vector<std::string> lines = Lines(page);
  bool in = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(".SH", 0) == 0) in = lines[i] == ".SH " + section;
    if (in && lines[i] == ".TP" && i + 1 < lines.size()) tags.push_back(PlainRoff(lines[i + 1]));
  }
  return tags;
}

// Each tag of a manual page's OPTIONS section by its first option word.
inline OptionForms ManOptions(const std::string& page) {
  OptionForms forms;
  for (const std::string& tag : ManTags(page, "OPTIONS")) {
    std::vector<std::string> words = OptionWords(tag);
    if (!words.empty()) forms[words[0]].insert(words.begin(), words.end());
  }
  return forms;
}

// The keys of a manual page's SETTINGS section: "THIN" of "THIN=1".
inline std::set<std::string> ManSettings(const std::string& page) {
  std::set<std::string> keys;
  static const std::regex key("^([A-Z][A-Z0-9_]*)");
  for (const std::string& tag : ManTags(page, "SETTINGS")) {
    std::smatch m;
    if (std::regex_search(tag, m, key)) keys.insert(m[1]);
  }
  return keys;
}

// The text of the README section that starts with HEADING, to the next of
// its level or above.
inline std::string MarkdownSection(const std::string& readme, const std::string& heading) {
  const size_t start = readme.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  const size_t level = heading.find(' ');
  size_t end = start + 1;
  while ((end = readme.find("\n#", end + 1)) != std::string::npos) {
    const size_t hashes = readme.find_first_not_of('#', end + 1) - (end + 1);
    if (hashes <= level) break;
  }
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The code spans (`...`) of TEXT outside fenced blocks.
inline std::vector<std::string> CodeSpans(const std::string& text) {
  std::vector<std::string> spans;
  bool fenced = false;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    size_t at = 0;
    while ((at = line.find('`', at)) != std::string::npos) {
      const size_t end = line.find('`', at + 1);
      if (end == std::string::npos) break;
      spans.push_back(line.substr(at + 1, end - at - 1));
      at = end + 1;
    }
  }
  return spans;
}

// The names in the first column of every README table headed "| Setting |".
inline std::set<std::string> ReadmeSettings(const std::string& readme) {
  std::set<std::string> keys;
  bool in_table = false;
  for (const std::string& line : Lines(readme)) {
    if (line.rfind("| Setting |", 0) == 0) {
      in_table = true;
      continue;
    }
    if (line.rfind("|", 0) != 0) in_table = false;
    if (!in_table || line.rfind("|---", 0) == 0) continue;
    const std::string first = line.substr(1, line.find('|', 1) - 1);
    for (const std::string& span : CodeSpans(first)) keys.insert(span);
  }
  return keys;
}

inline std::string Described(const std::set<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

inline std::string FileText(const std::string& path) {
  return machine::ReadWholeFile(path).value_or("");
}

}  // namespace test_support
