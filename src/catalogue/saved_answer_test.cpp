// The saved list answer: what is written reads back whole; anything that is not one whole file
// of this format, build and user reads as none; the store reads it once and writes a key only
// when the file does not hold that key already.
#include "catalogue/saved_answer.h"

#include <gtest/gtest.h>

#include <functional>

#include "catalogue/scan.h"
#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"

namespace catalogue {
namespace {

const SavedOwner kOwner{"0.1.3/1234:5678", "uid:1000"};

// The trailer's fixed end: format, answer length, magic, hash.
constexpr size_t kFixedEnd = 4 + 8 + 8 + 8;

void put(std::string& bytes, size_t at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// bytes with the closing hash made right for them, so a field's own check is what refuses it.
std::string resealed(std::string bytes) {
  put(bytes, bytes.size() - 8, SavedHash(std::string_view(bytes).substr(0, bytes.size() - 8)), 8);
  return bytes;
}

TEST(SavedAnswerTest, ReadsBackTheTextKeyFamiliesAndFiles) {
  std::vector<std::string> many;
  for (int i = 0; i < 3000; ++i) many.push_back("/usr/share/fonts/f" + std::to_string(i) + ".ttf");
  const struct {
    std::string text;
    std::vector<std::string> files;
  } cases[] = {
      {"", {}},
      {"{\"families\":[]}", {"/f/a.ttf", "/f/\xc3\xa7.otf", ""}},
      {std::string("\0\xff MHANSWER \r\n", 15), {"C:\\Windows\\Fonts\\arial.ttf"}},
      {std::string(70000, 'x'), many},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    const std::string bytes = SavedAnswerOf(c.text, 0xFEDCBA9876543210ull, 41, c.files, kOwner);
    ASSERT_FALSE(bytes.empty());
    std::optional<SavedAnswer> read = ReadSavedAnswer(bytes, kOwner);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->key, 0xFEDCBA9876543210ull);
    EXPECT_EQ(read->families, 41);
    ASSERT_TRUE(read->text);
    EXPECT_TRUE(*read->text == c.text);
    EXPECT_EQ(read->files, c.files);
  }
}

TEST(SavedAnswerTest, WhatIsNotOneWholeFileOfOursReadsAsNone) {
  const std::string good = SavedAnswerOf("{\"a\":1}", 7, 3, {"/f/a.ttf"}, kOwner);
  ASSERT_TRUE(ReadSavedAnswer(good, kOwner));
  const size_t end = good.size() - kFixedEnd;  // where the format field begins
  const size_t familiesAt = 7 + 4 + kOwner.build.size() + 4 + kOwner.user.size() + 8;
  const size_t filesAt = familiesAt + 8;  // the files' count, then the one file's length
  const struct {
    const char* what;
    std::function<std::string()> bytes;
    SavedOwner owner = kOwner;
  } cases[] = {
      {"nothing", [] { return std::string(); }},
      {"the fixed end alone", [&] { return good.substr(good.size() - kFixedEnd); }},
      {"cut by one byte", [&] { return good.substr(0, good.size() - 1); }},
      {"cut at the front", [&] { return good.substr(1); }},
      {"a byte of the answer changed",
       [&] {
         std::string b = good;
         b[2] ^= 1;
         return b;
       }},
      {"a byte more", [&] { return good + "x"; }},
      {"another build", [&] { return good; }, {"0.1.3/1234:9999", kOwner.user}},
      {"another user", [&] { return good; }, {kOwner.build, "uid:1001"}},
      {"no build", [&] { return good; }, {"", kOwner.user}},
      {"no user", [&] { return good; }, {kOwner.build, ""}},
      {"another format",
       [&] {
         std::string b = good;
         put(b, end, kSavedAnswerFormat + 1, 4);
         return resealed(b);
       }},
      {"another magic",
       [&] {
         std::string b = good;
         b[end + 12] = 'X';
         return resealed(b);
       }},
      {"an answer length past the trailer",
       [&] {
         std::string b = good;
         put(b, end + 4, end + 1, 8);
         return resealed(b);
       }},
      {"an answer length one short (the trailer then does not end where it should)",
       [&] {
         std::string b = good;
         put(b, end + 4, 6, 8);
         return resealed(b);
       }},
      {"an answer length one long",
       [&] {
         std::string b = good;
         put(b, end + 4, 8, 8);
         return resealed(b);
       }},
      {"a build length past the end",
       [&] {
         std::string b = good;
         put(b, 7, 0xFFFFFFFF, 4);
         return resealed(b);
       }},
      {"families past the signed range",
       [&] {
         std::string b = good;
         put(b, familiesAt, 0x8000000000000000ull, 8);
         return resealed(b);
       }},
      {"more files than bytes for them",
       [&] {
         std::string b = good;
         put(b, filesAt, 0xFFFFFFFF, 4);
         return resealed(b);
       }},
      {"a file more than there is",
       [&] {
         std::string b = good;
         put(b, filesAt, 2, 4);
         return resealed(b);
       }},
      {"a file length past the end",
       [&] {
         std::string b = good;
         put(b, filesAt + 4, 0xFFFF, 4);
         return resealed(b);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ReadSavedAnswer(c.bytes(), c.owner));
  }
}

// Found by the fuzzer: an empty answer whose trailer is too short for its fields, so that the
// files' count is read from the magic. Measured against the room left after the trailer's end,
// that count once made room for a billion paths; it is refused.
TEST(SavedAnswerTest, ATrailerThatRunsIntoItsFixedEndIsRefused) {
  const SavedOwner owner{"fuzz/1", "fuzz-user"};
  std::string bytes("\x06\0\0\0fuzz/1\x09\0\0\0fuzz-user\xef\xcd\xab\x89\0", 28);
  bytes += std::string("\x01\0\0\0", 4);  // the format, read as the key's last bytes
  bytes += std::string(8, '\0');          // an answer of no bytes
  bytes += "MHANSWER";
  bytes += std::string(8, '\0');
  bytes = resealed(bytes);
  EXPECT_FALSE(ReadSavedAnswer(bytes, owner));
}

TEST(SavedAnswerTest, AnAnswerPastTheCapIsNotWritten) {
  const std::vector<std::string> files = {"/f/a.ttf"};
  const size_t trailer =
      4 + kOwner.build.size() + 4 + kOwner.user.size() + 8 + 8 + 4 + 4 + 8 + kFixedEnd;
  EXPECT_TRUE(
      SavedAnswerOf(std::string(kMaxSavedBytes - trailer + 1, 'x'), 1, 1, files, kOwner).empty());
  const std::string bytes =
      SavedAnswerOf(std::string(kMaxSavedBytes - trailer, 'x'), 1, 1, files, kOwner);
  EXPECT_EQ(bytes.size(), kMaxSavedBytes);
  EXPECT_TRUE(ReadSavedAnswer(bytes, kOwner));
}

TEST(AnswerStoreTest, ReadsOnceStatesItsFilesAndWritesOnlyAKeyTheFileDoesNotHold) {
  fixtures::TempFolder data;
  const std::string path = data.path() + "/fonts.answer";
  const std::string font = data.path() + "/a.ttf";
  fixtures::WriteFile(font, "not much of a font");
  const auto files =
      std::make_shared<const std::vector<std::string>>(std::vector{font, data.path() + "/gone"});
  auto text = [](const char* t) { return std::make_shared<const std::string>(t); };
  {
    AnswerStore none(path, kOwner);
    EXPECT_FALSE(none.take(std::chrono::seconds(10)));  // no file yet
    none.save(5, text("{\"five\":5}"), 5, files);
    ASSERT_TRUE(none.idle(std::chrono::seconds(10)));
    EXPECT_EQ(none.writes(), 1);
    none.save(5, text("{\"five\":5}"), 5, files);
    ASSERT_TRUE(none.idle(std::chrono::seconds(10)));
    EXPECT_EQ(none.writes(), 1);  // that key is on disk already
  }
  {
    AnswerStore store(path, kOwner);
    std::optional<StampedAnswer> read = store.take(std::chrono::seconds(10));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->saved.key, 5u);
    EXPECT_EQ(read->saved.families, 5);
    EXPECT_EQ(*read->saved.text, "{\"five\":5}");
    EXPECT_EQ(read->saved.files, *files);
    // Its files as they stand, and their half of the key.
    ASSERT_EQ(read->stamps.size(), 2u);
    EXPECT_EQ(read->stamps[0], platform::StampOf(font));
    EXPECT_FALSE(read->stamps[1]);
    EXPECT_EQ(read->filesKey, FilesKey(*files, StampsOf(*files)));
    EXPECT_FALSE(store.take(std::chrono::seconds(10)));  // given once
    store.save(5, read->saved.text, 5, files);
    ASSERT_TRUE(store.idle(std::chrono::seconds(10)));
    EXPECT_EQ(store.writes(), 0);
    store.save(6, text("{\"six\":6}"), 6, files);
    ASSERT_TRUE(store.idle(std::chrono::seconds(10)));
    EXPECT_EQ(store.writes(), 1);
  }
  std::optional<StampedAnswer> again = AnswerStore(path, kOwner).take(std::chrono::seconds(10));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->saved.key, 6u);
  EXPECT_EQ(*again->saved.text, "{\"six\":6}");
  // Another build's store neither reads the file nor is kept from writing its own.
  AnswerStore other(path, {"other/1", kOwner.user});
  EXPECT_FALSE(other.take(std::chrono::seconds(10)));
  other.save(6, text("{\"other\":6}"), 6, files);
  ASSERT_TRUE(other.idle(std::chrono::seconds(10)));
  EXPECT_EQ(other.writes(), 1);
  EXPECT_FALSE(AnswerStore(path, kOwner).take(std::chrono::seconds(10)));
}

// The store stats an answer's files before its hash is checked (beside them, for a large one):
// an answer whose bytes were changed after it was written reads as none all the same, small or
// large, and the same file made whole again reads back.
TEST(AnswerStoreTest, AnAnswerWhoseHashDisagreesReadsAsNoneSmallOrLarge) {
  fixtures::TempFolder data;
  const std::string path = data.path() + "/fonts.answer";
  const std::vector<std::string> files{data.path() + "/a.ttf"};
  for (const size_t size : {size_t{100}, size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const std::string text(size, 'x');
    const std::string whole = SavedAnswerOf(text, 7, 1, files, kOwner);
    ASSERT_FALSE(whole.empty());
    std::string changed = whole;
    changed[size / 2] = 'y';  // in the text, which only the hash covers
    fixtures::WriteFile(path, changed);
    EXPECT_FALSE(AnswerStore(path, kOwner).take(std::chrono::seconds(10)));
    fixtures::WriteFile(path, whole);
    std::optional<StampedAnswer> read = AnswerStore(path, kOwner).take(std::chrono::seconds(10));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read->saved.text, text);
    EXPECT_EQ(read->saved.files, files);
    EXPECT_EQ(read->stamps.size(), 1u);
  }
}

TEST(AnswerStoreTest, AFolderThatCannotBeWrittenIsPassedOver) {
  fixtures::TempFolder data;
  AnswerStore store(data.path() + "/no such folder/fonts.answer", kOwner);
  EXPECT_FALSE(store.take(std::chrono::seconds(10)));
  store.save(1, std::make_shared<const std::string>("{}"), 0,
             std::make_shared<const std::vector<std::string>>());
  ASSERT_TRUE(store.idle(std::chrono::seconds(10)));
  EXPECT_EQ(store.writes(), 0);
}

}  // namespace
}  // namespace catalogue
