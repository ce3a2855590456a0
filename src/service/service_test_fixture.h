// Test-side helpers of the service's tests: fixture faces on disk (a face with a record, feature
// tags and a file; a damaged one; one whose file goes; a resource face cut short), a Helper over
// them with a clock the test moves and a record of every hand-out, and request builders. For
// tests only: the handler's and the scan cache's tests and the request fuzz target include it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/records.h"
#include "fixtures/record_fixtures.h"
#include "fixtures/sfnt_builder.h"
#include "service/face_id.h"
#include "service/helper.h"

namespace service::testing {

inline constexpr uint16_t kPort = 40123;
inline constexpr const char* kSite = "https://morvanta.com";

inline void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// A 'GSUB' or 'GPOS' table whose feature list holds tags.
inline std::vector<uint8_t> LayoutTable(const std::vector<std::string>& tags) {
  std::vector<uint8_t> t;
  PutU16(t, 1), PutU16(t, 0), PutU16(t, 10), PutU16(t, 12), PutU16(t, 0);
  t.resize(12, 0);
  PutU16(t, static_cast<uint16_t>(tags.size()));
  for (const std::string& tag : tags) {
    t.insert(t.end(), tag.begin(), tag.end());
    PutU16(t, 0);
  }
  return t;
}

// A laid-out face with the six tables every record needs; name gets nameLength bytes.
inline fixtures::LaidFace RecordFace(size_t nameLength = 40) {
  fixtures::LaidFace f;
  f.add("OS/2", fixtures::Pattern(96, 1));
  f.add("cmap", fixtures::Pattern(20, 2));
  f.add("head", fixtures::Pattern(54, 3));
  f.add("hhea", fixtures::Pattern(36, 4));
  f.add("maxp", fixtures::Pattern(6, 5));
  f.add("name", fixtures::Pattern(nameLength, 6));
  return f;
}

inline catalogue::FacePtr Share(fonts::Face face, const std::string& path, std::string family) {
  face.Path = path;
  face.Family = family;
  face.Style = "Regular";
  face.FullName = family + " Regular";
  face.PostscriptName = family + "-Regular";
  face.Origin = fonts::Origin::Own;
  face.Source = "Installed by you";
  return std::make_shared<const fonts::Face>(std::move(face));
}

inline catalogue::Family FamilyOf(const catalogue::FacePtr& face) {
  return {face->Family, face->Family, fonts::Origin::Own, {"Installed by you"}, {face}};
}

struct FixtureFaces {
  fixtures::TempFolder folder;
  catalogue::FacePtr full;     // record, features {kern, liga}, file
  catalogue::FacePtr damaged;  // no record, no feature list, still its file
  catalogue::FacePtr gone;     // its file is deleted by the test that wants it gone
  catalogue::FacePtr cut;      // a resource face whose End lies beyond its file
  std::vector<uint8_t> fullBytes;

  FixtureFaces() {
    fixtures::LaidFace f = RecordFace();
    f.add("GSUB", LayoutTable({"liga", "kern"}));
    fullBytes = f.bytes;
    full = Share(f.face, folder.write("full.ttf", f.bytes), "Full");

    fixtures::LaidFace d = RecordFace();
    d.face.Damaged = true;
    damaged = Share(d.face, folder.write("damaged.ttf", d.bytes), "Damaged");

    fixtures::LaidFace g = RecordFace();
    gone = Share(g.face, folder.write("gone.ttf", g.bytes), "Gone");

    fixtures::LaidFace c = RecordFace();
    c.face.Kind = fonts::Kind::Dfont;
    c.face.Index = 0;
    c.face.Base = 0;
    c.face.End = static_cast<int64_t>(c.bytes.size()) + 100;
    cut = Share(c.face, folder.write("cut.dfont", c.bytes), "Cut");
  }

  catalogue::Result result() const {
    catalogue::Result r;
    r.OS = catalogue::OS::Linux;
    r.How = catalogue::ReadFrom::Fontconfig;
    r.Families = {FamilyOf(cut), FamilyOf(damaged), FamilyOf(full), FamilyOf(gone)};
    return r;
  }
};

// A clock the test moves by hand.
struct FakeClock {
  std::atomic<int64_t> nanos{1'000'000'000'000};
  std::chrono::steady_clock::time_point now() const {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanos.load()));
  }
  void advance(std::chrono::nanoseconds by) { nanos += by.count(); }
};

// Every hand-out the handler made, in order.
struct HandOuts {
  std::mutex mu;
  std::vector<HandOut> calls;
  LogFunc func() {
    return [this](const HandOut& h) {
      std::lock_guard lock(mu);
      calls.push_back(h);
    };
  }
  std::vector<HandOut> taken() {
    std::lock_guard lock(mu);
    return std::exchange(calls, {});
  }
};

inline Request Get(std::string target) {
  Request r;
  r.Method = "GET";
  r.Target = std::move(target);
  r.Host = "127.0.0.1:" + std::to_string(kPort);
  r.LocalPort = kPort;
  return r;
}

inline Request With(Request r, std::function<void(Request&)> change) {
  change(r);
  return r;
}

inline std::optional<std::string> Header(const Response& res, std::string_view name) {
  if (const std::string* v = res.Get(name)) return *v;
  return std::nullopt;
}

}  // namespace service::testing
