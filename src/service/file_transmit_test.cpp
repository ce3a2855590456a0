// The size of the next piece of a file answer the system sends: it grows while pieces go fast,
// shrinks when a reader slows, and stays within its bounds, so a slow reader that keeps reading
// always gets pieces it can finish within the idle deadline.
#include "service/file_transmit.h"

#include <gtest/gtest.h>

namespace service {
namespace {

using namespace std::chrono_literals;

TEST(TransmitPiece, FollowsThePaceWithinItsBounds) {
  constexpr auto kDeadline = std::chrono::nanoseconds(8s);
  const struct {
    int64_t piece;
    std::chrono::nanoseconds took;
    int64_t want;
  } cases[] = {
      {kFirstTransmitPiece, 10ms, 2 * kFirstTransmitPiece},      // fast: twice as large
      {kMostTransmitPiece, 10ms, kMostTransmitPiece},            // never past the most
      {3 * kMostTransmitPiece / 4, 10ms, kMostTransmitPiece},    // doubling stops at the most
      {kFirstTransmitPiece, 1s - 1ns, 2 * kFirstTransmitPiece},  // just under an eighth
      {kFirstTransmitPiece, 1s, kFirstTransmitPiece},            // an eighth: kept
      {kFirstTransmitPiece, 2s, kFirstTransmitPiece},            // a quarter: kept
      {kFirstTransmitPiece, 2s + 1ns, kFirstTransmitPiece / 2},  // past a quarter: halved
      {kFirstTransmitPiece, 20s, kFirstTransmitPiece / 2},       // however slow, one step
      {kLeastTransmitPiece, 20s, kLeastTransmitPiece},           // never under the least
      {kLeastTransmitPiece + 1, 20s, kLeastTransmitPiece},
      {0, 20s, kLeastTransmitPiece},  // a size out of bounds comes back within them
      {int64_t{1} << 40, 10ms, kMostTransmitPiece},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.piece) + " bytes in " + std::to_string(c.took.count()) + " ns");
    EXPECT_EQ(TransmitPieceAfter(c.piece, c.took, kDeadline), c.want);
  }
}

// From any size, pieces that keep taking most of the deadline shrink to the least within a few
// steps, and fast ones grow back to the most.
TEST(TransmitPiece, ReachesEitherBoundInAFewSteps) {
  int64_t piece = kMostTransmitPiece;
  int steps = 0;
  while (piece > kLeastTransmitPiece && steps < 100) {
    piece = TransmitPieceAfter(piece, 900ms, 1s);
    ++steps;
  }
  EXPECT_EQ(piece, kLeastTransmitPiece);
  EXPECT_LE(steps, 6);
  steps = 0;
  while (piece < kMostTransmitPiece && steps < 100) {
    piece = TransmitPieceAfter(piece, 1ms, 1s);
    ++steps;
  }
  EXPECT_EQ(piece, kMostTransmitPiece);
  EXPECT_LE(steps, 6);
}

}  // namespace
}  // namespace service
