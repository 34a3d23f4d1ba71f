/*
 * Checks the write-fault helper: it calls the job with k counting up from 1, counts each call
 * returning true, and flags a job that never writes.
 */
#include "support/write_faults.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <vector>

namespace kit {
namespace {

TEST(EveryWriteFails, RefusesEachWriteOnceUntilARunFinishesFirst) {
  std::vector<int> refused;
  const int faults = testing::every_write_fails([&](int k) {
    // Returning false for k of 4 ends the runs, so k takes 1, 2, 3 and three faults are counted.
    if (k > 3) return false;  // a job of three writes
    refused.push_back(k);
    return true;
  });
  EXPECT_EQ(faults, 3);
  EXPECT_EQ(refused, (std::vector<int>{1, 2, 3}));
}

TEST(EveryWriteFails, AJobThatNeverWritesFailsTheTest) {
  // A job returning false at once must produce a nonfatal failure.
  EXPECT_NONFATAL_FAILURE(testing::every_write_fails([](int) { return false; }), "made no write");
}

}  // namespace
}  // namespace kit
