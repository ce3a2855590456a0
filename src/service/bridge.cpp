/*
 * Fills the bridge page's template and makes the nonce and the content security policy that go
 * with it. BridgePage and BridgePolicy must be given the same nonce for one answer, because the
 * policy admits only scripts and styles that carry it.
 */
#include "service/bridge.h"

#include <array>
#include <cstdint>

#include "platform/crypto.h"
#include "service/base64.h"
#include "service/bridge_template.h"
#include "service/json.h"

namespace service {
namespace {

// 16 bytes become 24 Base64 characters.
constexpr size_t kNonceBytes = 16;

std::string originsJSON(const std::vector<std::string>& origins) {
  JSONWriter w;
  w.beginArray();
  for (const std::string& origin : origins) w.string(origin);
  w.endArray();
  return w.take();
}

std::string wordsJSON() {
  JSONWriter w;
  w.beginObject();
  for (const BridgeLanguage& language : kBridgeWords) {
    w.key(language.Code);
    w.beginObject();
    w.key("title");
    w.string(language.Text.Title);
    w.key("busy");
    w.string(language.Text.Busy);
    w.key("wrong");
    w.string(language.Text.Wrong);
    w.endObject();
  }
  w.endObject();
  return w.take();
}

}  // namespace

std::string BridgePage(const std::vector<std::string>& origins, std::string_view version,
                       std::string_view nonce) {
  std::string versionJSON;
  AppendJSONString(versionJSON, version);
  const std::string originsText = originsJSON(origins);
  // The words do not depend on the arguments, so they are built on the first call and kept for
  // later ones.
  static const std::string words = wordsJSON();
  // The values are views, so the strings behind them must live until the page is assembled.
  const std::pair<std::string_view, std::string_view> placeholders[] = {
      {"{{nonce}}", nonce},
      {"{{origins}}", originsText},
      {"{{words}}", words},
      {"{{version}}", versionJSON},
  };

  const std::string_view page = bridgeTemplate;
  std::string out;
  out.reserve(page.size() + 2 * nonce.size() + originsText.size() + words.size() +
              versionJSON.size());
  size_t from = 0;
  // The search runs over the template and never over inserted values, so an origin that contained
  // "{{version}}" would stay as it is.
  while (from < page.size()) {
    const size_t at = page.find("{{", from);
    if (at == std::string_view::npos) break;
    out.append(page.substr(from, at - from));
    bool replaced = false;
    for (const auto& [name, value] : placeholders) {
      if (page.substr(at).starts_with(name)) {
        out.append(value);
        from = at + name.size();
        replaced = true;
        break;
      }
    }
    // Stepping one brace, not two, still finds a placeholder after an extra brace: "{{{nonce}}"
    // gives "{" and then the nonce.
    if (!replaced) {
      out.push_back('{');
      from = at + 1;
    }
  }
  if (from < page.size()) out.append(page.substr(from));
  return out;
}

std::optional<std::string> BridgeNonce() {
  std::array<uint8_t, kNonceBytes> bytes{};
  // Without random bytes there is no nonce, rather than one made from the zero-filled array.
  if (!platform::RandomBytes(bytes)) return std::nullopt;
  return Base64Encode(bytes);
}

std::string BridgePolicy(std::string_view nonce) {
  std::string policy = "default-src 'none'; script-src 'nonce-";
  policy += nonce;
  policy += "'; style-src 'nonce-";
  policy += nonce;
  // base-uri, form-action and frame-ancestors do not fall back to default-src, so each must be
  // named.
  policy += "'; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  return policy;
}

}  // namespace service
