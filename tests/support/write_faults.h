// Refusing each write of a job in turn: the job is run afresh once for every
// write it makes, with that write failing, until a run finishes without
// reaching the refused write.
#pragma once

#include <gtest/gtest.h>

#include <functional>

namespace kit::testing {

// `run(k)` runs the job afresh with its k-th write refused and checks what the
// failed run left; it returns false, after checking the clean result, when
// the job finished before its k-th write. Returns how many writes were
// refused; a job that never writes fails the test, since a loop over no write
// checks nothing.
inline int every_write_fails(const std::function<bool(int k)>& run) {
  constexpr int kMost = 1000000;
  int k = 1;
  while (k < kMost && run(k)) ++k;
  EXPECT_LT(k, kMost) << "the job never finished";
  EXPECT_GT(k, 1) << "the job made no write to refuse";
  return k - 1;
}

}  // namespace kit::testing
