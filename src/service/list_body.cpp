#include "service/list_body.h"

#include "service/face_id.h"

namespace service {
namespace {

JSON textOrNull(const std::optional<std::string>& text) {
  return text ? JSON(*text) : JSON(nullptr);
}

faceJSON faceOf(const fonts::Face& face, const std::string& familyName, std::string id) {
  faceJSON out;
  out.ID = std::move(id);
  out.Family = face.Family.empty() ? familyName : face.Family;
  out.Style = face.Style;
  out.FullName = face.FullName;
  out.PostscriptName = face.PostscriptName;
  out.Weight = face.Weight;
  out.Italic = face.Italic;
  out.Variable = face.Variable;
  if (face.Index >= 0) out.Index = face.Index;
  out.Format = face.Kind;
  out.Origin = nullable(face.Origin);
  out.Source = nullable(face.Source);
  return out;
}

}  // namespace

std::optional<std::string> nullable(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

fonts::Maker makerWords(const std::vector<catalogue::FacePtr>& faces) {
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

  for (const auto& family : result.Families) {
    familyJSON entry;
    entry.Name = family.Name;
    entry.Origin = nullable(family.Origin);
    entry.Sources = family.Sources;
    entry.Maker = makerWords(family.Faces);
    entry.Faces.reserve(family.Faces.size());
    for (const auto& face : family.Faces) {
      if (!face) continue;
      std::string id = FaceID(*face);
      list.byID.insert_or_assign(id, face);
      entry.Faces.push_back(faceOf(*face, family.Name, std::move(id)));
    }
    body.Families.push_back(std::move(entry));
  }
  return list;
}

JSON JSONOf(const fonts::Maker& maker) {
  JSON out = JSON::object();
  out["code"] = maker.Code;
  out["manufacturer"] = maker.Manufacturer;
  out["url"] = maker.URL;
  out["words"] = maker.Words;
  return out;
}

JSON JSONOf(const faceJSON& face) {
  JSON out = JSON::object();
  out["id"] = face.ID;
  out["family"] = face.Family;
  out["style"] = face.Style;
  out["fullName"] = face.FullName;
  out["postscriptName"] = face.PostscriptName;
  out["weight"] = face.Weight;
  out["italic"] = face.Italic;
  out["variable"] = face.Variable;
  out["index"] = face.Index ? JSON(*face.Index) : JSON(nullptr);
  out["format"] = face.Format;
  out["origin"] = textOrNull(face.Origin);
  out["source"] = textOrNull(face.Source);
  return out;
}

JSON JSONOf(const familyJSON& family) {
  JSON out = JSON::object();
  out["name"] = family.Name;
  out["origin"] = textOrNull(family.Origin);
  out["sources"] = JSON::array();
  for (const auto& source : family.Sources) out["sources"].push_back(source);
  out["maker"] = JSONOf(family.Maker);
  JSON faces = JSON::array();
  for (const auto& face : family.Faces) faces.push_back(JSONOf(face));
  out["faces"] = std::move(faces);
  return out;
}

JSON JSONOf(const Body& body) {
  JSON out = JSON::object();
  out["os"] = body.OS;
  out["read_from"] = body.ReadFrom;
  JSON families = JSON::array();
  for (const auto& family : body.Families) families.push_back(JSONOf(family));
  out["families"] = std::move(families);
  out["skipped"] = body.Skipped;
  JSON hidden = JSON::object();
  hidden["families"] = body.Hidden.Families;
  hidden["fonts"] = body.Hidden.Fonts;
  out["hidden"] = std::move(hidden);
  return out;
}

}  // namespace service
