// Which shared bodies get a sealed copy, that each gets one only once and the right one, and
// that the copy goes with its bytes.
#include "service/shared_body.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sealed_file.h"

namespace service {
namespace {

std::string readWhole(const fonts::FileRange& range) {
  std::vector<uint8_t> bytes(static_cast<size_t>(range.Length));
  if (!range.File->readAt(range.Offset, bytes)) return "";
  return std::string(bytes.begin(), bytes.end());
}

// Whether this system has sealed files at all: where it has none, no shared body gets one.
bool sealedFiles() {
  return platform::SealedFileOf("x") != nullptr;
}

TEST(SharedBody, EachSetOfBytesGetsItsOwnCopyOnce) {
  auto a = std::make_shared<const std::string>(std::string(kLeastSealedBody, 'a'));
  auto b = std::make_shared<const std::string>(std::string(kLeastSealedBody + 1, 'b'));
  // The same text in another string is other bytes, with a copy of their own.
  auto a2 = std::make_shared<const std::string>(*a);
  auto first = SealedRangeOf(a);
  if (!sealedFiles()) {
    EXPECT_FALSE(first);
    GTEST_SKIP() << "no sealed files on this system";
  }
  ASSERT_TRUE(first);
  auto again = SealedRangeOf(a);
  auto other = SealedRangeOf(b);
  auto twin = SealedRangeOf(a2);
  ASSERT_TRUE(again && other && twin);
  EXPECT_EQ(again->File, first->File) << "made twice";
  EXPECT_NE(other->File, first->File);
  EXPECT_NE(twin->File, first->File);
  for (const auto& [range, bytes] : {std::pair{*first, a}, {*other, b}, {*twin, a2}}) {
    EXPECT_EQ(range.Offset, 0);
    EXPECT_EQ(range.Length, std::ssize(*bytes));
    EXPECT_TRUE(readWhole(range) == *bytes);
  }
}

TEST(SharedBody, SmallOrNoBytesAreSentAsTheyStand) {
  const struct {
    std::shared_ptr<const std::string> bytes;
  } cases[] = {
      {nullptr},
      {std::make_shared<const std::string>()},
      {std::make_shared<const std::string>(std::string(kLeastSealedBody - 1, 's'))},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(SealedRangeOf(c.bytes)) << (c.bytes ? c.bytes->size() : 0);
}

// Bytes that are gone let their copy go at the next call, also when more sets of bytes come and
// go than are kept at once; bytes still in use keep theirs.
TEST(SharedBody, ACopyGoesWithItsBytes) {
  if (!sealedFiles()) GTEST_SKIP() << "no sealed files on this system";
  auto held = std::make_shared<const std::string>(std::string(kLeastSealedBody, 'h'));
  auto heldRange = SealedRangeOf(held);
  ASSERT_TRUE(heldRange);
  std::vector<std::weak_ptr<const platform::ReadOnlyFile>> gone;
  for (int i = 0; i < 3; ++i) {
    auto bytes = std::make_shared<const std::string>(std::string(kLeastSealedBody, 'a' + i));
    auto range = SealedRangeOf(bytes);
    ASSERT_TRUE(range);
    gone.push_back(range->File);
  }
  auto later = std::make_shared<const std::string>(std::string(kLeastSealedBody, 'z'));
  ASSERT_TRUE(SealedRangeOf(later));
  for (const auto& file : gone) EXPECT_TRUE(file.expired()) << "kept after its bytes went";
  auto heldAgain = SealedRangeOf(held);
  ASSERT_TRUE(heldAgain);
  EXPECT_EQ(heldAgain->File, heldRange->File);
}

// Asking never makes a copy: bytes are to be sealed until a call has tried, then sealed (or, on a
// system without sealed files, never tried again); bytes too small are never to be sealed.
TEST(SharedBody, AskingWhetherACopyIsMadeMakesNone) {
  auto bytes = std::make_shared<const std::string>(std::string(kLeastSealedBody + 5, 'q'));
  auto small = std::make_shared<const std::string>(std::string(kLeastSealedBody - 1, 's'));
  for (int i = 0; i < 2; ++i) {
    const Sealing before = SealingOf(bytes);
    EXPECT_FALSE(before.made);
    EXPECT_TRUE(before.toMake);
  }
  for (const auto& none : {small, std::shared_ptr<const std::string>()}) {
    const Sealing never = SealingOf(none);
    EXPECT_FALSE(never.made);
    EXPECT_FALSE(never.toMake);
  }
  const auto made = SealedRangeOf(bytes);
  const Sealing after = SealingOf(bytes);
  EXPECT_FALSE(after.toMake);
  if (!sealedFiles()) {
    EXPECT_FALSE(made || after.made);
    GTEST_SKIP() << "no sealed files on this system";
  }
  ASSERT_TRUE(made && after.made);
  EXPECT_EQ(after.made->File, made->File);
  EXPECT_TRUE(readWhole(*after.made) == *bytes);
}

}  // namespace
}  // namespace service
