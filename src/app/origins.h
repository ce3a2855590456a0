// OriginList: the list of origins given with --allow-origin, checked as they come in. The command
// line (command_line.cpp) calls Set once per value; the app record copies the list.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class OriginList {
 public:
  // Takes value without its trailing "/"s and appends it when it is a bare origin
  // (http or https, "://", a host without "/" or white space, nothing after). A refusal says
  // "an origin such as http://localhost:8787, not <value>".
  std::expected<void, std::string> Set(std::string_view value);
  // The values joined with ",".
  std::string String() const;

  const std::vector<std::string>& values() const { return values_; }

 private:
  std::vector<std::string> values_;
};

// value with every trailing "/" removed.
std::string_view WithoutTrailingSlashes(std::string_view value);

}  // namespace app
