// An invariant check for the fuzz targets: a broken one prints what broke
// and aborts, which libFuzzer reports as a crash with the input saved.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)

// For a check that walks a whole table: its compares are the harness's, not
// the parser's, so they are left out of the coverage instrumentation, which
// would otherwise trace each one and cost more than the parsing checked.
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))
