// The saved catalogue's reader over any bytes: as they come (almost always refused by the hash),
// and resealed (the length field and the hash made right for the bytes), so the fuzzer reaches
// every field of the entries. Whatever reads must write back to bytes that read as the same
// entries.
//
// Seeds are written by the real writer: run the target with MH_SAVED_SEEDS=<folder> and it
// writes them there and exits (fuzz/seeds-saved_catalogue_fuzz.sh does, for scripts/fuzz.sh).
// Run with -len_control=0 and a -max_len of a MiB or more to reach catalogues of thousands of
// entries.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "catalogue/saved_catalogue.h"

namespace {

const catalogue::SavedOwner kOwner{"fuzz/1", "fuzz-user"};

std::string resealed(std::string bytes) {
  if (bytes.size() < 28) return bytes;
  for (int i = 0; i < 8; ++i) bytes[12 + i] = static_cast<char>((bytes.size() >> (8 * i)) & 0xFF);
  const uint64_t hash = catalogue::SavedHash(std::string_view(bytes).substr(0, bytes.size() - 8));
  for (int i = 0; i < 8; ++i)
    bytes[bytes.size() - 8 + i] = static_cast<char>((hash >> (8 * i)) & 0xFF);
  return bytes;
}

std::string rewritten(const catalogue::SavedCatalogue& saved) {
  catalogue::SavedEntries entries;
  for (const auto& [path, entry] : saved.entries) entries.emplace_back(path, *entry);
  return catalogue::SavedCatalogueOf(std::move(entries), kOwner, saved.last);
}

void check(const std::string& bytes) {
  std::optional<catalogue::SavedCatalogue> read = catalogue::ReadSavedCatalogue(bytes, kOwner);
  if (!read) return;
  const std::string again = rewritten(*read);
  std::optional<catalogue::SavedCatalogue> back = catalogue::ReadSavedCatalogue(again, kOwner);
  if (!back || back->entries.size() != read->entries.size() ||
      (back->last == nullptr) != (read->last == nullptr))
    std::abort();
  // The writer's form is its own fixed point.
  if (rewritten(*back) != again) std::abort();
}

fonts::Face faceOf(const std::string& path, int64_t index, int tables, size_t nameLength) {
  fonts::Face f;
  f.Path = path;
  f.Index = index;
  f.Kind = index < 0 ? fonts::Kind::Ttf : fonts::Kind::Ttc;
  f.Dir = index < 0 ? 0 : 12 + 4 * index;
  f.End = 123456;
  f.Version = 0x00010000;
  for (int t = 0; t < tables; ++t)
    f.Tables.push_back(
        {std::string("t") + static_cast<char>('a' + t % 26) + "\xc3\xbf", 100 * t, 50});
  f.Damaged = tables % 2;
  f.Family = std::string(nameLength, 'F');
  f.Style = "Regular";
  f.FullName = f.Family + " Regular";
  f.PostscriptName = "Fam-Regular";
  f.Weight = 400;
  f.FsType = 8;
  f.Maker = {"ABCD", "Maker", "https://maker.example/", "maker\nhttps://maker.example/"};
  f.Origin = fonts::Origin::Own;
  f.Source = "Installed by you";
  return f;
}

catalogue::SavedEntries entriesOf(int files, int facesEach, int tables, size_t nameLength) {
  catalogue::SavedEntries out;
  for (int i = 0; i < files; ++i) {
    const std::string path = "/home/u/.fonts/file" + std::to_string(i) + ".ttf";
    catalogue::FileEntry e;
    e.stamp = {1000 + i, 1700000000000000000 + i, 1700000000000000000 + i, static_cast<uint64_t>(i),
               2049};
    e.settled = true;
    e.isFont = i % 7 != 6;
    if (i % 5 == 4) e.reason = static_cast<fonts::SkipReason>(i % 4);
    if (e.isFont && !e.reason)
      for (int k = 0; k < facesEach; ++k)
        e.faces.push_back(std::make_shared<const fonts::Face>(
            faceOf(path, facesEach > 1 ? k : -1, tables, nameLength)));
    out.emplace_back(path, std::move(e));
  }
  return out;
}

// A last scan whose families hold the entries' faces, a few to a family.
std::shared_ptr<const catalogue::LastScan> lastOf(const catalogue::SavedEntries& entries) {
  auto last = std::make_shared<catalogue::LastScan>();
  last->how = catalogue::ReadFrom::Fontconfig;
  last->listed = {"Fam-Regular", "Other-Bold"};
  last->lists = catalogue::OSLists{catalogue::WindowsLists{{"arial"}, {"zoesans"}}};
  last->env = {catalogue::OS::Linux, "/home/u", {{"HOME", "/home/u"}, {"LANG", "C.UTF-8"}}};
  catalogue::Result& r = last->result;
  r.How = catalogue::ReadFrom::Fontconfig;
  r.Files = static_cast<int64_t>(entries.size());
  r.Hidden = {1, 1};
  for (const auto& [path, entry] : entries) {
    if (entry.reason) r.Skipped.push_back({path, *entry.reason});
    for (const catalogue::FacePtr& face : entry.faces) {
      if (r.Families.empty() || r.Families.back().Faces.size() == 3)
        r.Families.push_back({"Family " + std::to_string(r.Families.size()),
                              "family " + std::to_string(r.Families.size()),
                              fonts::Origin::Own,
                              {"Installed by you"},
                              {}});
      r.Families.back().Faces.push_back(face);
    }
  }
  return last;
}

void writeSeeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const struct {
    const char* name;
    catalogue::SavedEntries entries;
  } seeds[] = {
      {"empty", {}},
      {"one", entriesOf(1, 1, 3, 8)},
      {"mixed", entriesOf(12, 1, 9, 12)},
      {"collections", entriesOf(4, 6, 14, 20)},
      {"long-names", entriesOf(3, 1, 2, 3000)},
      {"many-tables", entriesOf(2, 1, 400, 4)},
      {"thousands", entriesOf(2500, 1, 10, 10)},  // near a MiB
  };
  for (const auto& seed : seeds) {
    std::ofstream(folder / seed.name, std::ios::binary)
        << catalogue::SavedCatalogueOf(seed.entries, kOwner);
    std::ofstream(folder / (std::string(seed.name) + "-last"), std::ios::binary)
        << catalogue::SavedCatalogueOf(seed.entries, kOwner, lastOf(seed.entries));
  }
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
