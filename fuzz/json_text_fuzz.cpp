// libFuzzer target for the JSON writer's text escaping and the site lists reader, the two places
// where bytes from outside (names read from font files, the site's os-fonts.json) meet JSON.
//
// Promises checked: whatever the bytes, the written string is valid JSON that a strict reader
// takes back, its text is valid UTF-8 with no raw "<", ">", "&", U+2028 or U+2029 in the JSON
// form, valid UTF-8 comes back unchanged, and the writer writes what AppendJSONString writes. The
// lists reader must not crash or hang.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "catalogue/os_lists.h"
#include "service/json.h"

namespace {

bool validUtf8(std::string_view s) {
  // nlohmann's strict dump refuses invalid UTF-8 by throwing; that is the reference here.
  try {
    (void)nlohmann::json(std::string(s)).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::string written;
  service::AppendJSONString(written, bytes);
  check(written.find_first_of("<>&") == std::string::npos);
  // The writer's own path for texts that need no escape gives the same bytes.
  service::JSONWriter writer;
  writer.string(bytes);
  check(writer.take() == written);
  check(written.find("\xE2\x80\xA8") == std::string::npos);
  check(written.find("\xE2\x80\xA9") == std::string::npos);
  nlohmann::json back;
  try {
    back = nlohmann::json::parse(written);
  } catch (const nlohmann::json::exception&) {
    std::abort();
  }
  check(back.is_string());
  const std::string& text = back.get_ref<const std::string&>();
  check(validUtf8(text));
  if (validUtf8(bytes)) check(text == bytes);

  // Any crash, hang or sanitizer report of the lists reader is a finding.
  (void)catalogue::ReadOSLists(bytes);
  return 0;
}
