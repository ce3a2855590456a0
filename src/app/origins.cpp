// The check is written out rather than run through a regular-expression engine: the pattern
// ^https?://[^/\s]+$ is small, and a hand check cannot differ between the two builds' engines
// in what counts as white space (here the ASCII white space of URLs: space, tab, line feed, form
// feed, carriage return).
#include "app/origins.h"

#include "platform/white_space.h"

namespace app {
namespace {

bool isBareOrigin(std::string_view value) {
  std::string_view host;
  if (value.starts_with("http://")) {
    host = value.substr(7);
  } else if (value.starts_with("https://")) {
    host = value.substr(8);
  } else {
    return false;
  }
  if (host.empty()) return false;
  for (char c : host) {
    if (c == '/' || platform::IsSpace(static_cast<unsigned char>(c), platform::Spaces::Ascii))
      return false;
  }
  return true;
}

}  // namespace

std::string_view WithoutTrailingSlashes(std::string_view value) {
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  return value;
}

std::expected<void, std::string> OriginList::Set(std::string_view value) {
  std::string_view origin = WithoutTrailingSlashes(value);
  if (!isBareOrigin(origin))
    return std::unexpected("an origin such as http://localhost:8787, not " + std::string(origin));
  values_.emplace_back(origin);
  return {};
}

std::string OriginList::String() const {
  std::string joined;
  for (const auto& value : values_) {
    if (!joined.empty()) joined += ',';
    joined += value;
  }
  return joined;
}

}  // namespace app
