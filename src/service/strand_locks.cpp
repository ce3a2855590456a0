// The hash that picks a new strand's lock takes a counter as well as the strand's address, so
// strands made and dropped one after another (often at one address) still reach every lock.
// 4,096 of them miss one of the 193 with a chance of about 1 in 10^7 even if the picks were
// random; they take a few milliseconds, once per io_context.
#include "service/strand_locks.h"

#include <boost/asio/strand.hpp>

namespace service {

void ReserveStrandLocks(boost::asio::io_context& context) {
  constexpr int kStrands = 4096;
  for (int i = 0; i < kStrands; ++i) {
    auto strand = boost::asio::make_strand(context);
  }
}

}  // namespace service
