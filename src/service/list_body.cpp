// ListOf and the list's JSON, the two steps between a finished scan and its first answer. On a
// machine with tens of thousands of faces each takes tens of milliseconds in one task (a SHA-256
// and a handful of small copies per face, then some 400 bytes of text per face), so both split
// the families into runs of about the same number of faces and work on the runs at once; the
// runs are joined in the families' order, so the list is the one a single task writes.
#include "service/list_body.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace service {
namespace {

// Below this many faces a run is not worth a task of its own: starting one costs about as much
// as listing a couple of thousand faces.
constexpr size_t kFacesPerRun = 2048;
constexpr unsigned kMaxRuns = 8;

// The families split into runs [bounds[k], bounds[k + 1]) of about the same number of faces;
// one run (no split) for a list too small to share out.
template <class Families>
std::vector<size_t> runsOf(const Families& families) {
  size_t faces = 0;
  for (const auto& family : families) faces += family.Faces.size();
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t runs = std::clamp<size_t>(faces / kFacesPerRun, 1, std::min(cores, kMaxRuns));
  std::vector<size_t> bounds{0};
  size_t seen = 0;
  for (size_t i = 0; i < families.size(); ++i) {
    seen += families[i].Faces.size();
    if (bounds.size() < runs && seen * runs >= faces * bounds.size()) bounds.push_back(i + 1);
  }
  if (bounds.size() == 1 || bounds.back() != families.size()) bounds.push_back(families.size());
  return bounds;
}

// Runs each(k) for every run k, each in a task of its own but the first, which is the
// caller's; waits for all of them and then throws what the first failing one threw.
template <class Each>
void inRuns(size_t runs, const Each& each) {
  std::vector<std::exception_ptr> failed(runs);
  auto guarded = [&](size_t k) {
    try {
      each(k);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(runs);
    for (size_t k = 1; k < runs; ++k) {
      try {
        tasks.emplace_back(guarded, k);
      } catch (const std::system_error&) {
        guarded(k);  // no thread to be had: this task does that run too
      }
    }
    guarded(0);
  }  // the tasks join here
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

FaceJSON faceOf(const catalogue::FacePtr& face) {
  FaceJSON out;
  out.ID = FaceIDOf(*face);
  out.Face = face;
  out.Family = face->Family;
  out.Style = face->Style;
  out.FullName = face->FullName;
  out.PostscriptName = face->PostscriptName;
  out.Weight = face->Weight;
  out.Italic = face->Italic;
  out.Variable = face->Variable;
  if (face->Index >= 0) out.Index = face->Index;
  out.Format = face->Kind;
  out.Origin = face->Origin;
  out.Source = face->Source;
  return out;
}

}  // namespace

const fonts::Maker* MakerOf(const std::vector<catalogue::FacePtr>& faces) {
  for (const auto& face : faces)
    if (face && (!face->Maker.Code.empty() || !face->Maker.Manufacturer.empty()))
      return &face->Maker;
  if (faces.empty() || !faces.front()) return nullptr;
  return &faces.front()->Maker;
}

FontList ListOf(const catalogue::SharedResult& shared) {
  const catalogue::Result& result = *shared;
  FontList list;
  Body& body = list.body;
  body.Scan = shared.shared();
  body.OS = result.OS;
  body.ReadFrom = result.How;
  body.Skipped = static_cast<int64_t>(result.Skipped.size());
  body.Hidden = {result.Hidden.Families, result.Hidden.Fonts};
  body.Families.resize(result.Families.size());
  const std::vector<size_t> runs = runsOf(result.Families);
  auto blocks = std::make_shared<std::vector<std::vector<FaceJSON>>>(runs.size() - 1);
  inRuns(runs.size() - 1, [&](size_t k) {
    std::vector<FaceJSON>& block = (*blocks)[k];
    size_t faces = 0;
    for (size_t i = runs[k]; i < runs[k + 1]; ++i) faces += result.Families[i].Faces.size();
    block.reserve(faces);  // never grown past: the families' views into it stay where they are
    for (size_t i = runs[k]; i < runs[k + 1]; ++i) {
      const catalogue::Family& family = result.Families[i];
      FamilyJSON& entry = body.Families[i];
      entry.Name = family.Name;
      entry.Origin = family.Origin;
      entry.Sources = family.Sources;
      entry.Maker = MakerOf(family.Faces);
      const size_t first = block.size();
      for (const auto& face : family.Faces)
        if (face) block.push_back(faceOf(face));
      entry.Faces = std::span<const FaceJSON>(block).subspan(first);
    }
  });
  body.FaceBlocks = std::move(blocks);
  // The table in the list's order, so that of two faces with one id the later one stays. It
  // refers to the faces where the Result holds them.
  size_t faces = 0;
  for (const auto& family : body.Families) faces += family.Faces.size();
  list.byID = IDTable(faces, body.Scan);
  for (size_t i = 0; i < result.Families.size(); ++i) {
    const std::span<const FaceJSON> listed = body.Families[i].Faces;
    size_t next = 0;
    for (const catalogue::FacePtr& face : result.Families[i].Faces)
      if (face) list.byID.Put(listed[next++].ID, face);
  }
  return list;
}

namespace {

void writeMaker(JSONWriter& w, const fonts::Maker& maker) {
  w.beginObject();
  w.plainKey("code");
  w.string(maker.Code);
  w.plainKey("manufacturer");
  w.string(maker.Manufacturer);
  w.plainKey("url");
  w.string(maker.URL);
  w.plainKey("words");
  w.string(maker.Words);
  w.endObject();
}

// None for the empty text.
void writeNullable(JSONWriter& w, std::string_view text) {
  if (text.empty()) {
    w.null();
  } else {
    w.string(text);
  }
}

void writeOrigin(JSONWriter& w, fonts::Origin origin) {
  if (origin == fonts::Origin::None) {
    w.null();
  } else {
    w.plainString(TextOf(origin));
  }
}

void writeFace(JSONWriter& w, const FaceJSON& face, std::string_view familyName) {
  w.beginObject();
  w.plainKey("id");
  w.plainString(face.ID.view());  // hex digits: nothing to escape
  w.plainKey("family");
  w.string(face.Family.empty() ? familyName : face.Family);
  w.plainKey("style");
  w.string(face.Style);
  w.plainKey("fullName");
  w.string(face.FullName);
  w.plainKey("postscriptName");
  w.string(face.PostscriptName);
  w.plainKey("weight");
  w.integer(face.Weight);
  w.plainKey("italic");
  w.boolean(face.Italic);
  w.plainKey("variable");
  w.boolean(face.Variable);
  w.plainKey("index");
  if (face.Index) {
    w.integer(*face.Index);
  } else {
    w.null();
  }
  w.plainKey("format");
  w.plainString(TextOf(face.Format));
  w.plainKey("origin");
  writeOrigin(w, face.Origin);
  w.plainKey("source");
  writeNullable(w, face.Source);
  w.endObject();
}

void writeFamily(JSONWriter& w, const FamilyJSON& family) {
  w.beginObject();
  w.plainKey("name");
  w.string(family.Name);
  w.plainKey("origin");
  writeOrigin(w, family.Origin);
  w.plainKey("sources");
  w.beginArray();
  for (const auto& source : family.Sources) w.string(source);
  w.endArray();
  w.plainKey("maker");
  static const fonts::Maker kNoMaker;
  writeMaker(w, family.Maker ? *family.Maker : kNoMaker);  // both lvalues: no copy
  w.plainKey("faces");
  w.beginArray();
  for (const auto& face : family.Faces) writeFace(w, face, family.Name);
  w.endArray();
  w.endObject();
}

// The families, each run written by a writer of its own and spliced in order.
void writeFamilies(JSONWriter& w, const std::vector<FamilyJSON>& families) {
  const std::vector<size_t> runs = runsOf(families);
  if (runs.size() <= 2) {
    for (const auto& family : families) writeFamily(w, family);
    return;
  }
  std::vector<std::string> texts(runs.size() - 1);
  inRuns(texts.size(), [&](size_t k) {
    JSONWriter run = w.continuing(k == 0);
    size_t faces = 0;
    for (size_t i = runs[k]; i < runs[k + 1]; ++i) faces += families[i].Faces.size();
    run.reserve((runs[k + 1] - runs[k]) * 400 + faces * 640);
    for (size_t i = runs[k]; i < runs[k + 1]; ++i) writeFamily(run, families[i]);
    texts[k] = run.take();
  });
  // Copied in by as many tasks: 20 MB at 50,000 families, into memory that is new to the
  // process, whose page faults one task would take one after the other.
  std::vector<size_t> at(texts.size() + 1, 0);
  for (size_t k = 0; k < texts.size(); ++k) at[k + 1] = at[k] + texts[k].size();
  char* const room = w.spliceRoom(at.back(), static_cast<int>(families.size()));
  inRuns(texts.size(), [&](size_t k) {
    std::memcpy(room + at[k], texts[k].data(), texts[k].size());
    std::string().swap(texts[k]);  // each run's memory goes as soon as it is in
  });
}

}  // namespace

void WriteBodyFields(JSONWriter& w, const Body& body) {
  w.plainKey("os");
  w.plainString(TextOf(body.OS));
  w.plainKey("read_from");
  w.plainString(TextOf(body.ReadFrom));
  w.plainKey("families");
  w.beginArray();
  writeFamilies(w, body.Families);
  w.endArray();
  w.plainKey("skipped");
  w.integer(body.Skipped);
  w.plainKey("hidden");
  w.beginObject();
  w.plainKey("families");
  w.integer(body.Hidden.Families);
  w.plainKey("fonts");
  w.integer(body.Hidden.Fonts);
  w.endObject();
}

std::string BodyJSON(const Body& body, bool indented) {
  JSONWriter w(indented);
  // A face takes about 400 bytes compact and 600 indented; a close guess saves the copies of a
  // growing string on a machine with thousands of faces.
  size_t faces = 0;
  for (const auto& family : body.Families) faces += family.Faces.size();
  w.reserve(256 + body.Families.size() * (indented ? 400 : 250) + faces * (indented ? 640 : 420));
  w.beginObject();
  WriteBodyFields(w, body);
  w.endObject();
  return w.take();
}

}  // namespace service
