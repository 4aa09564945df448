// The manual page and the README list vorrel's options and settings as
// the programs' tables have them: an option or setting added, renamed or
// dropped in one place and not the others fails here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/options.h"
#include "machine/settings.h"
#include "tests/support/doc_lists.h"

namespace {

using test_support::Described;

// Both texts are read once, during static initialisation, and shared by the tests. The page comes
// from the build tree, so a stale build compares an old page.
const std::string kPage = test_support::FileText(VORREL_BINARY_DIR "/man/vorrel.6");
const std::string kReadme = test_support::FileText(VORREL_SOURCE_DIR "/README.md");

std::set<std::string> TableSettings() {
  std::set<std::string> keys;
  // The set sorts the keys and drops repeats, so the table's order does not matter.
  for (const machine::SettingSpec& spec : machine::kSettings) keys.insert(std::string(spec.key));
  return keys;
}

TEST(OptionsDocs, TheManualPageListsEveryOptionWithItsForms) {
  // An empty page stops here, before every option is reported missing.
  ASSERT_FALSE(kPage.empty());
  const test_support::OptionForms table = test_support::FormsOf(game::kOptions);
  const test_support::OptionForms page = test_support::ManOptions(kPage);
  for (const auto& [name, forms] : table) {
    auto it = page.find(name);
    // A missing option is recorded and skipped, so `it` is never dereferenced at the end and one
    // run names every gap.
    if (it == page.end()) {
      ADD_FAILURE() << name << " is not in the manual page's OPTIONS";
      continue;
    }
    EXPECT_EQ(Described(it->second), Described(forms)) << name;
  }
  // The other direction: the loop above walks the table and cannot see an option only the page
  // has.
  for (const auto& [name, forms] : page)
    EXPECT_TRUE(table.count(name)) << name << " is in the manual page but no option";
}

TEST(OptionsDocs, TheReadmeNamesEveryOptionOnTheCommandLine) {
  const std::string section = test_support::MarkdownSection(kReadme, "### The command line");
  ASSERT_FALSE(section.empty());
  // A form named in several code spans counts once.
  std::set<std::string> named;
  for (const std::string& span : test_support::CodeSpans(section))
    for (const std::string& word : test_support::OptionWords(span)) named.insert(word);
  EXPECT_EQ(Described(named),
            Described(test_support::AllForms(test_support::FormsOf(game::kOptions))));
}

TEST(OptionsDocs, TheManualPageAndTheReadmeListEverySetting) {
  const std::string keys = Described(TableSettings());
  // EXPECT rather than ASSERT, so the README is still checked when the page differs.
  EXPECT_EQ(Described(test_support::ManSettings(kPage)), keys) << "the manual page's SETTINGS";
  EXPECT_EQ(Described(test_support::ReadmeSettings(kReadme)), keys)
      << "the README's settings tables";
}

}  // namespace
