#include <winsock2.h>

#include <gtest/gtest.h>

#include "service/listen.h"
#include "service/listen_impl.h"

namespace service {
namespace {

// Wine refuses a second listener on a port whatever the options (it keeps Linux's rule), so
// the refusal test alone cannot show that the port is protected on Windows: check the options
// the listener really carries.
TEST(ListenAtWindows, ThePortIsHeldForExclusiveUse) {
  auto listener = ListenAt(0);
  ASSERT_TRUE(listener) << listener.error();
  const auto socket = listener->impl().acceptor.native_handle();
  auto option = [&](int name) {
    BOOL value = FALSE;
    int size = sizeof value;
    EXPECT_EQ(getsockopt(socket, SOL_SOCKET, name, reinterpret_cast<char*>(&value), &size), 0)
        << WSAGetLastError();
    return value != FALSE;
  };
  EXPECT_TRUE(option(SO_EXCLUSIVEADDRUSE));
  EXPECT_FALSE(option(SO_REUSEADDR));
}

}  // namespace
}  // namespace service
