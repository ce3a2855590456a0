// The rule for the size of the next piece of a file answer sent by the system.
#include "service/file_transmit.h"

#include <algorithm>

namespace service {

int64_t TransmitPieceAfter(int64_t piece, std::chrono::nanoseconds took,
                           std::chrono::nanoseconds deadline) {
  if (took < deadline / 8)
    piece = piece > kMostTransmitPiece / 2 ? kMostTransmitPiece : piece * 2;
  else if (took > deadline / 4)
    piece /= 2;
  return std::clamp(piece, kLeastTransmitPiece, kMostTransmitPiece);
}

}  // namespace service
