// The two steps between a finished scan and its first list answer, which every start, every
// rescan and every ?fresh pays: ListOf (the Body and the id table) and FontsJSON (the answer's
// text), at 1,000, 10,000 and 50,000 families of one face each, the shape of the synthetic sets
// of bench/saved_catalogue_rounds.py (about 400 bytes of answer a family: 20 MB at 50,000).
//
// The benchmark process holds the serving loop's allocator arena limit (platform/allocator.h),
// as the served program does; `mh_bench --arenas=lifted` measures with the limit lifted, as
// --list runs. The "arenas" counter says which held. What a list frees when it goes is not
// timed (a start frees the list before it only once the new one is answered), and the freed
// memory is given back to the system before the next round, so that each round writes into
// memory it touches for the first time, as the first list of a process does: reused, the 20 MB
// of a list cost a fraction of what the page faults of new memory cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "catalogue/records.h"
#include "platform/allocator.h"
#include "service/helper.h"
#include "service/json.h"
#include "service/list_body.h"

namespace {

// families one-face families as a scan of the synthetic sets gives them: each file a family of
// its own, named by a code of its own, all of one maker. The faces are made in the order a
// scan's tasks make them, each beside its own texts, as a real scan leaves them in memory.
catalogue::SharedResult syntheticSets(int families) {
  catalogue::Result r;
  r.OS = catalogue::OS::Linux;
  r.How = catalogue::ReadFrom::Fontconfig;
  r.Files = families;
  r.Families.reserve(static_cast<size_t>(families));
  const std::string folder = "/tmp/mh-saved-rounds-fonts-" + std::to_string(families) + "/";
  for (int f = 0; f < families; ++f) {
    char code[16];
    std::snprintf(code, sizeof code, "S%07d", f);
    auto face = std::make_shared<fonts::Face>();
    face->Path = folder + "font" + std::to_string(f) + ".otf";
    face->Kind = fonts::Kind::Otf;
    face->Family = std::string(code) + " Symbols PS";
    face->Style = "Regular";
    face->FullName = face->Family;
    face->PostscriptName = std::string(code) + "SymbolsPS";
    face->Maker.Code = "URW";
    face->Origin = fonts::Origin::Own;
    face->Source = "Another folder";
    catalogue::Family family;
    family.Name = face->Family;
    family.Key = face->Family;
    family.Origin = face->Origin;
    family.Sources = {face->Source};
    family.Faces.push_back(std::move(face));
    r.Families.push_back(std::move(family));
  }
  return r;
}

// One Result per size, made once and shared by every benchmark of that size.
const catalogue::SharedResult& scanOf(int families) {
  static std::map<int, catalogue::SharedResult> made;
  auto found = made.find(families);
  if (found == made.end()) found = made.emplace(families, syntheticSets(families)).first;
  return found->second;
}

const service::Options& options() {
  static const service::Options opts = [] {
    service::Options o;
    o.Version = "1.0.0";
    return o;
  }();
  return opts;
}

void countersOf(benchmark::State& state, size_t bytes) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["arenas"] = platform::AllocatorArenas();
  state.counters["per_family"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ListAnswerListOf(benchmark::State& state) {
  const catalogue::SharedResult& scan = scanOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto list = std::make_unique<service::FontList>(service::ListOf(scan));
    benchmark::DoNotOptimize(list.get());
    state.PauseTiming();
    list.reset();
    platform::ReleaseFreeMemory();
    state.ResumeTiming();
  }
  countersOf(state, 0);
}

void BM_ListAnswerFontsJSON(benchmark::State& state) {
  const service::FontList list = service::ListOf(scanOf(static_cast<int>(state.range(0))));
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = std::make_unique<std::string>(service::FontsJSON(options(), list.body));
    bytes = text->size();
    benchmark::DoNotOptimize(text->data());
    state.PauseTiming();
    text.reset();
    platform::ReleaseFreeMemory();
    state.ResumeTiming();
  }
  countersOf(state, bytes);
}

// Both, as a start makes them one after the other.
void BM_ListAnswer(benchmark::State& state) {
  const catalogue::SharedResult& scan = scanOf(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    auto list = std::make_unique<service::FontList>(service::ListOf(scan));
    auto text = std::make_unique<std::string>(service::FontsJSON(options(), list->body));
    bytes = text->size();
    benchmark::DoNotOptimize(text->data());
    state.PauseTiming();
    text.reset();
    list.reset();
    platform::ReleaseFreeMemory();
    state.ResumeTiming();
  }
  countersOf(state, bytes);
}

// The texts of the list alone, in one task into memory already in use: what the scan for bytes
// to escape and the copy of each text cost, without the tasks and page faults of the whole.
void BM_ListAnswerTexts(benchmark::State& state) {
  const catalogue::SharedResult& scan = scanOf(static_cast<int>(state.range(0)));
  service::JSONWriter w;
  for (auto _ : state) {
    w.beginArray();
    for (const auto& family : scan->Families)
      for (const auto& face : family.Faces)
        for (const std::string* text : {&face->Family, &face->Style, &face->FullName,
                                        &face->PostscriptName, &face->Source, &face->Path})
          w.string(*text);
    w.endArray();
    benchmark::DoNotOptimize(w.size());
    std::string text = w.take();
    w.reserve(text.size());
  }
  countersOf(state, 0);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_ListAnswerListOf)->Apply(sizes);
BENCHMARK(BM_ListAnswerFontsJSON)->Apply(sizes);
BENCHMARK(BM_ListAnswer)->Apply(sizes);
BENCHMARK(BM_ListAnswerTexts)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
