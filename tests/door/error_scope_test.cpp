// The place the error trap reports: a scope gives it back on a normal
// return, and a failure leaves it where the failure arose.
#include "door/error_scope.h"

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "machine/errors.h"

namespace door_test {
namespace {

using door::ErrorScope;
using door::ErrorStep;
namespace where = door::where;

class ErrorPlace : public DoorTest {};

TEST_F(ErrorPlace, ScopesGiveThePlaceBackOnANormalReturnAndStepsStay) {
  ErrorStep(s, where::kGame);
  {
    ErrorScope files(s, where::kDisplayFiles);
    {
      ErrorScope mail(s, where::kMessageFile);
      EXPECT_EQ(s.end.ErrorLocation, where::kMessageFile);
    }
    EXPECT_EQ(s.end.ErrorLocation, where::kDisplayFiles);
    {
      // A step taken inside a holding scope does not outlast it.
      ErrorScope held(s);
      ErrorStep(s, where::kPlayerFile);
    }
    EXPECT_EQ(s.end.ErrorLocation, where::kDisplayFiles);
    {
      ErrorScope kept(s, where::kRoomFile);
      kept.Keep();
    }
    EXPECT_EQ(s.end.ErrorLocation, where::kRoomFile);
  }
  EXPECT_EQ(s.end.ErrorLocation, where::kGame);
}

TEST_F(ErrorPlace, AFailureLeavesThePlaceWhereItArose) {
  ErrorStep(s, where::kGame);
  try {
    ErrorScope mail(s, where::kMessageFile);
    ErrorScope held(s);
    ErrorStep(s, where::kPlayerFile);
    throw machine::FileError(61, "disk full");
  } catch (const machine::FileError&) {
    // What the trap reports for a failure that carries no place of its own.
    EXPECT_EQ(s.end.ErrorLocation, where::kPlayerFile);
  }
  // A scope that ends normally while a failure is being handled still
  // gives its place back.
  try {
    throw machine::FileError(53, "missing");
  } catch (const machine::FileError&) {
    { ErrorScope files(s, where::kDisplayFiles); }
    EXPECT_EQ(s.end.ErrorLocation, where::kPlayerFile);
  }
}

}  // namespace
}  // namespace door_test
