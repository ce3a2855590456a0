#include "service/list_body.h"

#include "service/face_id.h"

namespace service {
namespace {

FaceJSON faceOf(const catalogue::FacePtr& face, std::string id) {
  FaceJSON out;
  out.ID = std::move(id);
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

fonts::Maker MakerWords(const std::vector<catalogue::FacePtr>& faces) {
  for (const auto& face : faces)
    if (face && (!face->Maker.Code.empty() || !face->Maker.Manufacturer.empty()))
      return face->Maker;
  if (faces.empty() || !faces.front()) return {};
  return faces.front()->Maker;
}

FontList ListOf(const catalogue::Result& result) {
  FontList list;
  Body& body = list.body;
  body.OS = result.OS;
  body.ReadFrom = result.How;
  body.Skipped = static_cast<int64_t>(result.Skipped.size());
  body.Hidden = {result.Hidden.Families, result.Hidden.Fonts};
  body.Families.reserve(result.Families.size());
  size_t faces = 0;
  for (const auto& family : result.Families) faces += family.Faces.size();
  list.byID.reserve(faces);

  for (const auto& family : result.Families) {
    FamilyJSON entry;
    entry.Name = family.Name;
    entry.Origin = family.Origin;
    entry.Sources = family.Sources;
    entry.Maker = MakerWords(family.Faces);
    entry.Faces.reserve(family.Faces.size());
    for (const auto& face : family.Faces) {
      if (!face) continue;
      std::string id = FaceID(*face);
      list.byID.insert_or_assign(id, face);
      entry.Faces.push_back(faceOf(face, std::move(id)));
    }
    body.Families.push_back(std::move(entry));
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
  w.string(face.ID);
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
  writeMaker(w, family.Maker);
  w.plainKey("faces");
  w.beginArray();
  for (const auto& face : family.Faces) writeFace(w, face, family.Name);
  w.endArray();
  w.endObject();
}

}  // namespace

void WriteBodyFields(JSONWriter& w, const Body& body) {
  w.plainKey("os");
  w.plainString(TextOf(body.OS));
  w.plainKey("read_from");
  w.plainString(TextOf(body.ReadFrom));
  w.plainKey("families");
  w.beginArray();
  for (const auto& family : body.Families) writeFamily(w, family);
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
