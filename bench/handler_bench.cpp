// The request handler alone, without a socket: the font list answer of a large machine (10,000
// faces in 3,000 families, JSON included), and record and feature answers over the faces of the
// installed font packages, each the whole way through ServeHTTP (checks, id look-up, the file's
// status, the answer).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/record_fixtures.h"
#include "fonts/read_font.h"
#include "service/face_id.h"
#include "service/helper.h"

namespace {

constexpr uint16_t kPort = 40123;

service::Request get(std::string target) {
  service::Request r;
  r.Method = "GET";
  r.Target = std::move(target);
  r.Host = "127.0.0.1:" + std::to_string(kPort);
  r.Origin = "https://morvanta.com";
  r.LocalPort = kPort;
  return r;
}

// A scan of faces families, the faces spread evenly, with names and makers of ordinary length.
catalogue::Result syntheticScan(int faces, int families) {
  catalogue::Result r;
  r.OS = catalogue::OS::Windows;
  r.How = catalogue::ReadFrom::Registry;
  // The families are all named before the first face is made, because the second loop reads their
  // names, origins and sources by index. That loop also takes i % families, so families must be
  // above zero.
  r.Families.resize(static_cast<size_t>(families));
  for (int i = 0; i < families; ++i) {
    catalogue::Family& f = r.Families[static_cast<size_t>(i)];
    f.Name = "Family Name " + std::to_string(i);
    f.Key = "familyname" + std::to_string(i);
    f.Origin = i % 3 == 0 ? fonts::Origin::System : fonts::Origin::Own;
    f.Sources = {i % 3 == 0 ? "Windows" : "Installed by you"};
  }
  for (int i = 0; i < faces; ++i) {
    auto face = std::make_shared<fonts::Face>();
    // Deals the faces round the families in turn: with 10,000 over 3,000, family 0 gets faces 0,
    // 3000, 6000 and 9000, so families 0 to 999 hold four faces and the others three.
    const int family = i % families;
    face->Path = "C:\\Windows\\Fonts\\family" + std::to_string(family) + "-style" +
                 std::to_string(i) + ".ttf";
    face->Kind = fonts::Kind::Ttf;
    face->Family = r.Families[static_cast<size_t>(family)].Name;
    // When families is even, i and i % families are both odd or both even, so the faces of one
    // family share a style: the four of family 0 are all Regular, told apart by path and
    // PostScript name.
    face->Style = i % 2 ? "Bold Italic" : "Regular";
    face->FullName = face->Family + " " + face->Style;
    face->PostscriptName = "FamilyName" + std::to_string(family) + "-Style" + std::to_string(i);
    face->Weight = 100 * (1 + i % 9);
    face->Italic = i % 2;
    face->Origin = r.Families[static_cast<size_t>(family)].Origin;
    face->Source = r.Families[static_cast<size_t>(family)].Sources.front();
    face->Maker = {"MONO", "Monotype Imaging Inc.", "http://www.monotype.com/",
                   "monotype imaging inc.\nhttp://www.monotype.com/"};
    r.Families[static_cast<size_t>(family)].Faces.push_back(std::move(face));
  }
  return r;
}

void BM_ServeFontList(benchmark::State& state) {
  service::Options o;
  const catalogue::Result scan = syntheticScan(10'000, 3'000);
  // Holds scan by reference, so scan must outlive helper: it is declared first and therefore
  // destroyed later. A call copies the Result, but the copy shares the faces through their
  // pointers.
  o.Scan = [&] { return scan; };
  o.Version = "0.1.3";
  o.MaxAge = std::chrono::hours(24);  // every answer from the one scan
  auto helper = service::New(std::move(o));
  const service::Request req = get("/v1/fonts");
  size_t bytes = 0;
  for (auto _ : state) {
    service::Response res = helper->ServeHTTP(req);
    if (res.Status != 200) state.SkipWithError("the list was not answered");
    bytes = res.Body.size();
    benchmark::DoNotOptimize(res.Body.data());
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  // bytes is the size of the last answer alone, hence the multiplication; the total counts on the
  // answers all being of one size.
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_ServeFontList)->Unit(benchmark::kMillisecond);

// A Helper over the installed faces, one family each, and the ids of those faces.
struct Installed {
  std::shared_ptr<service::Helper> helper;
  std::vector<std::string> ids;
};

// Made on the first call and shared by the record and feature benchmarks. perFace calls it ahead
// of its loop, so reading the font files is not timed.
const Installed& installed() {
  static const Installed made = [] {
    catalogue::Result scan;
    Installed out;
    for (const std::string& path : fixtures::InstalledFontFiles()) {
      for (fonts::Face& face : fonts::ReadFont(path).faces) {
        auto shared = std::make_shared<const fonts::Face>(std::move(face));
        out.ids.push_back(service::FaceID(*shared));
        // Nothing is grouped by name here: two faces of one family become two entries with the
        // same name and key.
        scan.Families.push_back({shared->Family, shared->Family, fonts::Origin::Own, {}, {shared}});
      }
    }
    service::Options o;
    // Captured by value because scan ends with this initializer while the helper lives on in the
    // static; a reference would dangle.
    o.Scan = [scan] { return scan; };
    out.helper = service::New(std::move(o));
    out.helper->Ready();
    return out;
  }();
  return made;
}

void perFace(benchmark::State& state, const std::string& kind, const std::string& counter) {
  const Installed& all = installed();
  if (all.ids.empty()) {
    state.SkipWithError("no installed fonts");
    return;
  }
  int64_t answered = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    // One iteration asks for all the faces, so the reported time is for the whole set, the
    // building of the requests included.
    for (const std::string& id : all.ids) {
      service::Response res = all.helper->ServeHTTP(get("/v1/" + kind + "/" + id));
      // Only answers with status 200 count towards the rate, while bytes takes in the bodies of
      // the others too.
      if (res.Status == 200) ++answered;
      bytes += static_cast<int64_t>(res.Body.size());
      benchmark::DoNotOptimize(res.Body.data());
    }
  }
  // answered has grown over all the iterations, so kIsRate just divides it by the time taken: 400
  // faces answered in each of 10 iterations over 2 s give 4,000 / 2 = 2,000 a second.
  state.counters[counter] =
      benchmark::Counter(static_cast<double>(answered), benchmark::Counter::kIsRate);
  state.counters["faces"] = static_cast<double>(all.ids.size());
  state.SetBytesProcessed(bytes);
}

void BM_ServeRecords(benchmark::State& state) {
  perFace(state, "record", "records/s");
}
BENCHMARK(BM_ServeRecords)->Unit(benchmark::kMillisecond);

void BM_ServeFeatureLists(benchmark::State& state) {
  perFace(state, "features", "feature_lists/s");
}
BENCHMARK(BM_ServeFeatureLists)->Unit(benchmark::kMillisecond);

}  // namespace
