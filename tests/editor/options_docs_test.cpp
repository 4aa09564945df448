// The manual page and the README list roomwright's options as its table
// has them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "editor/options.h"
#include "tests/support/doc_lists.h"

namespace {

using test_support::Described;

TEST(OptionsDocs, TheManualPageListsEveryOptionWithItsForms) {
  const std::string page = test_support::FileText(VORREL_BINARY_DIR "/man/roomwright.6");
  // Stops at an empty page, which would otherwise show up below as a long list of differences.
  ASSERT_FALSE(page.empty());
  // Keyed by name, so the order of options in the page does not matter; a name listed twice keeps
  // its last forms.
  std::map<std::string, std::string> listed, table;
  for (const auto& [name, forms] : test_support::ManOptions(page)) listed[name] = Described(forms);
  for (const auto& [name, forms] : test_support::FormsOf(editor::kOptions))
    table[name] = Described(forms);
  EXPECT_EQ(listed, table);
}

TEST(OptionsDocs, TheReadmeShowsEveryOption) {
  const std::string readme = test_support::FileText(VORREL_SOURCE_DIR "/README.md");
  std::set<std::string> shown;
  // A line counts when the command starts at its first column; indented or mid-sentence mentions
  // add nothing.
  for (const std::string& line : test_support::Lines(readme))
    if (line.rfind("/usr/games/roomwright ", 0) == 0)
      for (const std::string& word : test_support::OptionWords(line)) shown.insert(word);
  // Fails both ways: for a form no example shows and for an example word the table lacks.
  EXPECT_EQ(Described(shown),
            Described(test_support::AllForms(test_support::FormsOf(editor::kOptions))));
}

}  // namespace
