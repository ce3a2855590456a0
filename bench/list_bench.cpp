// The font list of a large machine: ListOf and writing its JSON for a synthetic scan of 10,000
// faces in 3,000 families (what GET /v1/fonts costs per answer, and how big the answer is).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "catalogue/records.h"
#include "service/face_id.h"
#include "service/list_body.h"

namespace {

catalogue::Result syntheticScan() {
  constexpr int kFamilies = 3000;
  constexpr int kFaces = 10000;
  catalogue::Result r;
  r.OS = catalogue::OS::Windows;
  r.How = catalogue::ReadFrom::Registry;
  r.Hidden = {3, 12};
  r.Files = kFaces;
  int face = 0;
  for (int f = 0; f < kFamilies; ++f) {
    catalogue::Family fam;
    fam.Name = "Synthetic Family " + std::to_string(f);
    fam.Key = "synthetic family " + std::to_string(f);
    fam.Origin = f % 3 == 0 ? fonts::Origin::System : fonts::Origin::Own;
    fam.Sources = {f % 3 == 0 ? "Windows" : "Installed by you"};
    // 10,000 faces over 3,000 families: every third family has four faces, the others three.
    int count = f % 3 == 0 ? 4 : 3;
    // The last family takes what is left, which holds the total at kFaces as long as the families
    // before it have not used up more. With these constants families 0 to 2998 have 1,000 x 4 +
    // 1,999 x 3 = 9,997 faces, and the last gets 3.
    if (f == kFamilies - 1) count = kFaces - face;
    for (int i = 0; i < count; ++i, ++face) {
      auto x = std::make_shared<fonts::Face>();
      // Every seventh family is one collection file whose faces share a path and differ by Index:
      // family 7 is synthetic7.ttc with indexes 0 to 2. The others get a file per face, such as
      // synthetic1-0.ttf, with -1 as the index.
      bool collection = f % 7 == 0;
      x->Path = "C:\\Users\\someone\\AppData\\Local\\Microsoft\\Windows\\Fonts\\synthetic" +
                std::to_string(f) + (collection ? ".ttc" : "-" + std::to_string(i) + ".ttf");
      x->Index = collection ? i : -1;
      x->Kind = collection ? fonts::Kind::Ttc : fonts::Kind::Ttf;
      x->Family = fam.Name;
      x->Style = i == 0 ? "Regular" : i == 1 ? "Bold" : i == 2 ? "Italic" : "Bold Italic";
      x->FullName = fam.Name + " " + x->Style;
      x->PostscriptName = "SyntheticFamily" + std::to_string(f) + "-" + std::to_string(i);
      // Weight and slant follow the style names: i from 0 to 3 gives 400 upright, 700 upright, 400
      // italic and 700 italic.
      x->Weight = i % 2 ? 700 : 400;
      x->Italic = i >= 2;
      x->Origin = fam.Origin;
      x->Source = fam.Sources.front();
      x->Maker = {"SYNT", "Synthetic Type Foundry & Co.", "https://type.example/",
                  "synthetic type foundry & co.\nhttps://type.example/"};
      fam.Faces.push_back(std::move(x));
    }
    r.Families.push_back(std::move(fam));
  }
  return r;
}

// Built on the first call and kept, so the benchmarks below all work on the same faces.
const catalogue::Result& scan() {
  static const catalogue::Result r = syntheticScan();
  return r;
}

// list ends with the loop body, so freeing it is part of the time.
void BM_ListOf(benchmark::State& state) {
  for (auto _ : state) {
    auto list = service::ListOf(scan());
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_ListOf)->Unit(benchmark::kMillisecond);

// The ids alone: one SHA-256 of a short key per face.
void BM_FaceIDs(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& family : scan().Families)
      for (const auto& face : family.Faces) benchmark::DoNotOptimize(service::FaceID(*face));
  // 10000.0 repeats kFaces, which is local to syntheticScan, so the two must change together. The
  // flags turn the count into a time per face: an iteration of 5 ms gives 5 ms / 10,000 = 500 ns.
  state.counters["per_face"] = benchmark::Counter(
      10000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FaceIDs)->Unit(benchmark::kMillisecond);

// ListOf runs once before the loop, leaving only the writing and freeing of the text in the time.
void BM_WriteList(benchmark::State& state) {
  const auto list = service::ListOf(scan());
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = service::BodyJSON(list.body);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteList)->Unit(benchmark::kMillisecond);

// The whole answer: the list of a finished scan, then its compact JSON.
void BM_ListAndWrite(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    // The list is a temporary that lives to the end of this statement, long enough for BodyJSON to
    // read its body; freeing it is timed as well.
    std::string text = service::BodyJSON(service::ListOf(scan()).body);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ListAndWrite)->Unit(benchmark::kMillisecond);

// Differs from BM_WriteList only in the true passed to BodyJSON, so the gap between the two in
// time and bytes is what the indentation costs.
void BM_WriteIndentedList(benchmark::State& state) {
  const auto list = service::ListOf(scan());
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = service::BodyJSON(list.body, true);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteIndentedList)->Unit(benchmark::kMillisecond);

}  // namespace
