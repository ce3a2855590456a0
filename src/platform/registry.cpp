// The table-fed registry that native tests run the registry rules against.

#include "platform/registry.h"
#include "platform/ascii.h"

namespace platform {
namespace {

class FakeKey : public RegistryKey {
 public:
  explicit FakeKey(const FakeRegistry::Key& key) : key_(key) {}
  std::optional<std::vector<std::string>> ValueNames() const override {
    if (!key_.listable) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& entry : key_.values) names.push_back(entry.name);
    return names;
  }
  std::optional<RegistryValue> Value(const std::string& name) const override {
    std::string lower = AsciiLowerCase(name);
    for (const auto& entry : key_.values)
      if (AsciiLowerCase(entry.name) == lower) return entry.value;
    return std::nullopt;
  }

 private:
  FakeRegistry::Key key_;
};

}  // namespace

void FakeRegistry::add(RegistryRoot root, const std::string& path, Key key) {
  keys_[{root, AsciiLowerCase(path)}] = std::move(key);
}

void FakeRegistry::setVariable(const std::string& name, const std::string& value) {
  variables_[AsciiLowerCase(name)] = value;
}

std::unique_ptr<RegistryKey> FakeRegistry::Open(RegistryRoot root, const std::string& path) const {
  auto it = keys_.find({root, AsciiLowerCase(path)});
  if (it == keys_.end()) return nullptr;
  return std::make_unique<FakeKey>(it->second);
}

std::optional<std::string> FakeRegistry::Expand(const std::string& text) const {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find('%', pos);
    if (open == std::string::npos) break;
    size_t close = text.find('%', open + 1);
    if (close == std::string::npos) break;
    out.append(text, pos, open - pos);
    auto it =
        variables_.find(AsciiLowerCase(std::string_view(text).substr(open + 1, close - open - 1)));
    if (it != variables_.end()) {
      out += it->second;
      pos = close + 1;
    } else {
      // The closing "%" may open the next reference.
      out.append(text, open, close - open);
      pos = close;
    }
  }
  out.append(text, pos);
  return out;
}

}  // namespace platform
