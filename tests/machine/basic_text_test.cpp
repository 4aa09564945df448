// Numbers and texts as the game shows and reads them.
#include "machine/basic_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace machine {
namespace {

// Tables of input and exact expected result pin the conversions between numbers and text, and
// single checks cover trimming, padding and cutting. Each loop puts the failing input in its
// message, so a new case needs only a new row. The tests share no state and can run in any order.
TEST(BasicText, NumberText) {
  // A blank stands where the minus would, also for -0.0. Plain form ends at seven digits: 9999999
  // stays whole, while 12345678 is rounded to 1.234568E+07.
  const std::pair<double, const char*> cases[] = {
      {0, " 0"},
      {5, " 5"},
      {-1, "-1"},
      {-0.0, " 0"},
      {2.5, " 2.5"},
      {-2.5, "-2.5"},
      {32767, " 32767"},
      {1234567, " 1234567"},
      {9999999, " 9999999"},
      {1e7, " 1E+07"},
      {12345678, " 1.234568E+07"},
      {-15000000, "-1.5E+07"},
      {0.001, " 1E-03"},
      {0.1, " 0.1"},  // single precision shows no 0.1000000014
      {std::nan(""), " 0"},
  };
  for (auto [v, want] : cases) EXPECT_EQ(NumberText(v), want) << v;
  EXPECT_EQ(Digits(42), "42");
  EXPECT_EQ(Digits(-42), "-42");
}

TEST(BasicText, Val) {
  // The longest numeric start counts and the rest is dropped: "1.2.3" gives 1.2 and "1e" gives 1.
  // D works as an exponent letter, and an overflowing exponent gives 0, not infinity.
  const std::pair<const char*, double> cases[] = {
      {" 2", 2},      {"02", 2},    {"2x", 2},  {"-1", -1},  {"2.5", 2.5},  {"1E3", 1000},
      {"", 0},        {"x", 0},     {"+7", 7},  {"1e", 1},   {".5", 0.5},   {"-", 0},
      {"1.2.3", 1.2}, {"3D2", 300}, {"2 3", 2}, {"\t 9", 9}, {"1E+2", 100}, {"1E99999", 0},
  };
  for (auto [text, want] : cases) EXPECT_DOUBLE_EQ(Val(text), want) << '"' << text << '"';
}

TEST(BasicText, ToInt16RoundsHalvesToEvenAndClamps) {
  const std::pair<double, int16_t> cases[] = {
      {2.5, 2},          {3.5, 4},
      {-2.5, -2},        {0.4999, 0},
      {2.51, 3},         {-0.6, -1},
      {1e6, 32767},      {-1e6, -32768},
      {32767.4, 32767},  {std::numeric_limits<double>::infinity(), 32767},
      {std::nan(""), 0},
  };
  for (auto [v, want] : cases) EXPECT_EQ(ToInt16(v), want) << v;
}

TEST(BasicText, TrimTakesOnlyTheGivenBlanksFromBothEnds) {
  EXPECT_EQ(Trim("  q  "), "q");
  EXPECT_EQ(Trim(" a b "), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\tq\t"), "\tq\t");
  EXPECT_EQ(Trim("\t q\r", " \t\r"), "q");
}

TEST(BasicText, ParseDigitsTakesDigitsOnlyWithinTheLength) {
  struct Case {
    const char* text;
    size_t max_length;
    std::optional<uint64_t> value;
  };
  // The limit counts characters, leading zeros included: "00042" just fits in 5, "100000" does
  // not. Nineteen nines still fit in 64 unsigned bits.
  for (const Case& c :
       {Case{"0", 5, 0}, Case{"00042", 5, 42}, Case{"99999", 5, 99999},
        Case{"100000", 5, std::nullopt}, Case{"", 5, std::nullopt}, Case{"+1", 5, std::nullopt},
        Case{"-1", 5, std::nullopt}, Case{" 1", 5, std::nullopt}, Case{"2.5", 5, std::nullopt},
        Case{"2x", 5, std::nullopt}, Case{"9999999999999999999", 19, 9999999999999999999ull}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDigits(c.text, c.max_length), c.value);
  }
}

TEST(BasicText, Texts) {
  EXPECT_EQ(UpperCase("abz AZ 09 \x82\xe1{"), "ABZ AZ 09 \x82\xe1{");  // a to z only
  EXPECT_EQ(TrimRight("NAME   "), "NAME");
  EXPECT_EQ(TrimRight(" \t "), " \t");  // blanks only
  EXPECT_EQ(PadRight("AB", 4), "AB  ");
  EXPECT_EQ(PadRight("ABCDEF", 4), "ABCD");
  EXPECT_EQ(FirstWord("J R. SMITH"), "J");
  EXPECT_EQ(FirstWord("SYSOP"), "SYSOP");
  // The word ends at the first blank, so a leading blank leaves it empty.
  EXPECT_EQ(FirstWord(" X"), "");
}

}  // namespace
}  // namespace machine
