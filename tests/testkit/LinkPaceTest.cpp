/*
 * Checks how the simulated link spaces its units: each takes one period, starting at its arrival
 * or when the link becomes free, whichever is later.
 */
#include "writersim/LinkPace.h"

#include <gtest/gtest.h>

#include "writersim/SimSerialTransport.h"

namespace velmora {

namespace {

using namespace std::chrono_literals;
using writersim::CLinkPace;

TEST(LinkPaceTest, UnitsTakeTheNextFreeSlotsWhicheverWayTheyGo) {
  CLinkPace pace;
  pace.SetPeriod(1ms);
  const CLinkPace::Clock::time_point t0{};
  EXPECT_EQ(pace.Take(t0), t0 + 1ms);
  EXPECT_EQ(pace.Take(t0), t0 + 2ms) << "queued behind the first";
  EXPECT_EQ(pace.Take(t0 + 10ms), t0 + 11ms) << "an idle link starts at the arrival";
  // The link is busy until 11 ms, so three units end at 12, 13 and 14 ms.
  EXPECT_EQ(pace.Take(t0 + 10500us, 3), t0 + 14ms);
  EXPECT_EQ(pace.Units(), 6u);
}

TEST(LinkPaceTest, UnpacedLinkOnlyCounts) {
  CLinkPace pace;
  const CLinkPace::Clock::time_point t0 = CLinkPace::Clock::now();
  EXPECT_EQ(pace.Take(t0, 65), t0);
  EXPECT_EQ(pace.Units(), 65u);
  EXPECT_EQ(writersim::BytePeriod(115200), 86805ns);
}

}  // namespace

}  // namespace velmora
