// Inputs the fuzz targets found to break the platform's parsers and number
// texts, kept so the faults stay mended.
#include <gtest/gtest.h>

#include <limits>

#include "machine/basic_text.h"

namespace term {
namespace {

using machine::NumberText;
using machine::Val;

// A double past the single range used to become an infinite single, whose
// text has no exponent to split off: NumberText threw std::out_of_range.
TEST(FuzzRegressions, NumbersPastTheSingleRangeShowAsTheLargestSingle) {
  const std::pair<double, const char*> cases[] = {
      {1e39, " 3.402823E+38"},
      {-1e39, "-3.402823E+38"},
      {std::numeric_limits<double>::max(), " 3.402823E+38"},
      {std::numeric_limits<double>::infinity(), " 3.402823E+38"},
      {Val("1e39"), " 3.402823E+38"},
  };
  for (auto [v, want] : cases) EXPECT_EQ(NumberText(v), want) << v;
}

}  // namespace
}  // namespace term
