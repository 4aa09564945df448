// A random source for tests: hands out scripted values in order; once they
// run out, `fallback`.
#pragma once

#include <deque>

#include "machine/random.h"

namespace test_support {

class FakeRandom final : public machine::Random {
 public:
  void Seed(double) override { ++seeds; }
  double Rnd() override {
    ++draws;
    if (values.empty()) return fallback;
    double v = values.front();
    values.pop_front();
    return v;
  }
  void Push(double v) { values.push_back(v); }
  std::deque<double> values;
  double fallback = 0.0;
  int seeds = 0;
  int draws = 0;
};

}  // namespace test_support
