/*
 * Forces the digest's first-use set-up by hashing empty input on a separate thread and discarding
 * the result.
 */
#include "app/digest_set_up.h"

#include <system_error>

#include "platform/crypto.h"

namespace app {

std::jthread SetUpDigestBeside() {
  if (!platform::kDigestSetsUp) return {};
  try {
    return std::jthread([] { (void)platform::Sha256({}); });
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace app
