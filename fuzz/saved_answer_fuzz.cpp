// The saved list answer's reader over any bytes: as they come (almost always refused by the
// hash), and resealed (the hash made right for the bytes), so the fuzzer reaches every field of
// the trailer. Whatever reads must be the very bytes the writer makes of what was read.
//
// Seeds are written by the real writer: run the target with MH_SAVED_SEEDS=<folder> and it
// writes them there and exits (fuzz/seeds-saved_answer_fuzz.sh does, for scripts/fuzz.sh): an
// empty answer, a small one, and one that fills the run's -max_len of a MiB to the byte.
//
// The answer's text is never parsed, only hashed and cut to its length, so what the reader
// decides depends on the trailer and the lengths alone: a MiB reaches every branch at a few
// thousand runs a second, where inputs of the format's 64 MiB cap ran once a second under the
// sanitizers. The unit tests read and refuse answers at the cap to the byte.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/saved_answer.h"

namespace {

const catalogue::SavedOwner kOwner{"fuzz/1", "fuzz-user"};

std::string resealed(std::string bytes) {
  if (bytes.size() < 8) return bytes;
  const uint64_t hash = catalogue::SavedHash(std::string_view(bytes).substr(0, bytes.size() - 8));
  for (int i = 0; i < 8; ++i)
    bytes[bytes.size() - 8 + i] = static_cast<char>((hash >> (8 * i)) & 0xFF);
  return bytes;
}

void check(const std::string& bytes) {
  std::optional<catalogue::SavedAnswer> read = catalogue::ReadSavedAnswer(bytes, kOwner);
  if (!read) return;
  if (!read->text || read->families < 0) std::abort();
  if (catalogue::SavedAnswerOf(*read->text, read->key, read->families, read->files, kOwner) !=
      bytes)
    std::abort();
}

void writeSeeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::vector<std::string> thousands;
  for (int i = 0; i < 3000; ++i)
    thousands.push_back("/usr/share/fonts/truetype/family-" + std::to_string(i) + ".ttf");
  const std::vector<std::string> few = {"/home/u/.local/share/fonts/a.ttf", "C:\\Windows\\x.ttf"};
  // Text filled so that the whole answer is the run's -max_len to the byte.
  const std::string mib((1u << 20) - catalogue::SavedAnswerOf("", 0, 0, few, kOwner).size(), 'm');
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> files;
  } seeds[] = {
      {"empty", "", {}},
      {"small", R"({"app":"Morvanta Helper","version":"0.1","os":"linux","families":[]})", few},
      {"thousands-of-files", "{}", thousands},
      {"a-mib", mib, few},
  };
  for (const auto& seed : seeds)
    std::ofstream(folder / seed.name, std::ios::binary)
        << catalogue::SavedAnswerOf(seed.text, 0x0123456789ABCDEFull, 50000, seed.files, kOwner);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("MH_SAVED_SEEDS")) {
    writeSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  check(bytes);
  check(resealed(bytes));
  return 0;
}
