// The table-fed registry that native tests run the registry rules against, reading and writing.
#include <algorithm>

#include "platform/ascii.h"
#include "platform/registry.h"

namespace platform {
namespace {

using KeyName = std::pair<RegistryRoot, std::string>;  // the path lower-cased

}  // namespace

// Held by shared_ptr in the registry and in each writable key it hands out, so a write through a
// key shows up in the registry at once and an open key keeps the tables alive. It is also what
// lets the const Create and DeleteKey write: constness stops at the pointer.
struct FakeRegistry::State {
  // Each entry stands for its full path alone. Adding "A\B" makes no entry for "A", so opening "A"
  // still gives null.
  std::map<KeyName, Key> keys;
  std::map<std::string, std::string> variables;  // name lower-cased
  // (key, value lower-cased or none for the whole key) whose writes fail.
  std::vector<std::pair<KeyName, std::optional<std::string>>> failing;
  std::vector<Write> writes;

  // True when the whole key is set to fail or this one value is. Only value needs lower-casing
  // here, because failOn has already folded the stored names.
  bool fails(const KeyName& key, const std::string& value) const {
    for (const auto& [failKey, failValue] : failing)
      if (failKey == key && (!failValue || *failValue == AsciiLowerCase(value))) return true;
    return false;
  }
  // Counts only entries made without a value name. A key with one failing value can therefore
  // still be created, opened for setting and deleted.
  bool keyFails(const KeyName& key) const {
    for (const auto& [failKey, failValue] : failing)
      if (failKey == key && !failValue) return true;
    return false;
  }
};

namespace {

// Holds a copy of the key taken when it was opened. Writes made afterwards, even the key's
// deletion, don't show here; a test must call Open again to see them.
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

// Keeps the key's path rather than a pointer into the table and looks it up again on each call. A
// key deleted while this object is open then gives an error instead of leaving a dangling pointer.
class FakeWritableKey : public WritableRegistryKey {
 public:
  FakeWritableKey(std::shared_ptr<FakeRegistry::State> state, RegistryRoot root, std::string path)
      : state_(std::move(state)), root_(root), path_(std::move(path)) {}

  std::expected<void, std::string> SetString(const std::string& name,
                                             const std::string& text) override {
    return set(name, {RegistryType::String, text, 0});
  }
  std::expected<void, std::string> SetNumber(const std::string& name, uint32_t number) override {
    return set(name, {RegistryType::Number, {}, number});
  }
  std::expected<void, std::string> DeleteValue(const std::string& name) override {
    auto place = valueOf(name);
    if (!place) return std::unexpected(place.error());
    auto [values, found] = *place;
    // Returns before the log is touched, so deleting an absent value leaves no trace in writes().
    if (found == values->end()) return std::unexpected("no such value");
    values->erase(found);
    state_->writes.push_back({FakeRegistry::Op::DeleteValue, root_, path_, {name, {}}});
    return {};
  }

 private:
  using Values = decltype(FakeRegistry::Key::values);
  // The values of this key and the place of the one called name (its end when there is none);
  // an error when writes to it are made to fail or the key has gone.
  std::expected<std::pair<Values*, Values::iterator>, std::string> valueOf(
      const std::string& name) {
    // Only the lookup uses the folded path; path_ keeps the caller's spelling for the write log.
    KeyName key{root_, AsciiLowerCase(path_)};
    // Checked before the lookup, so a key that is both set to fail and gone reports "access
    // denied".
    if (state_->fails(key, name)) return std::unexpected("access denied");
    auto it = state_->keys.find(key);
    if (it == state_->keys.end()) return std::unexpected("the key was deleted");
    auto& values = it->second.values;
    auto found = std::find_if(values.begin(), values.end(), [&](const auto& entry) {
      return AsciiLowerCase(entry.name) == AsciiLowerCase(name);
    });
    // Both point into the shared table and hold only until its values next change, so callers use
    // them at once and don't keep them.
    return std::pair{&values, found};
  }

  std::expected<void, std::string> set(const std::string& name, RegistryValue value) {
    auto place = valueOf(name);
    if (!place) return std::unexpected(place.error());
    auto [valuesPtr, found] = *place;
    auto& values = *valuesPtr;
    // Replacing keeps the entry's position and its first spelling: setting "app" over "App" leaves
    // "App" with the new value, while the log records "app".
    if (found != values.end())
      found->value = value;
    else
      values.push_back({name, value});
    state_->writes.push_back({FakeRegistry::Op::SetValue, root_, path_, {name, value}});
    return {};
  }

  std::shared_ptr<FakeRegistry::State> state_;
  RegistryRoot root_;
  std::string path_;
};

}  // namespace

FakeRegistry::FakeRegistry() : state_(std::make_shared<State>()) {}

// Test setup rather than a write: it ignores failOn and is not recorded. An existing key is
// replaced whole, not merged.
void FakeRegistry::add(RegistryRoot root, const std::string& path, Key key) {
  state_->keys[{root, AsciiLowerCase(path)}] = std::move(key);
}

void FakeRegistry::setVariable(const std::string& name, const std::string& value) {
  state_->variables[AsciiLowerCase(name)] = value;
}

// An absent value means the whole key, while an empty string means just the value with the empty
// name. Entries add up and stay for the life of the tables.
void FakeRegistry::failOn(RegistryRoot root, const std::string& path,
                          std::optional<std::string> value) {
  if (value) value = AsciiLowerCase(*value);
  state_->failing.push_back({{root, AsciiLowerCase(path)}, std::move(value)});
}

std::optional<FakeRegistry::Key> FakeRegistry::keyAt(RegistryRoot root,
                                                     const std::string& path) const {
  auto it = state_->keys.find({root, AsciiLowerCase(path)});
  if (it == state_->keys.end()) return std::nullopt;
  return it->second;
}

// A reference to the live log, not a copy: later writes appear in it.
const std::vector<FakeRegistry::Write>& FakeRegistry::writes() const {
  return state_->writes;
}

std::unique_ptr<RegistryKey> FakeRegistry::Open(RegistryRoot root, const std::string& path) const {
  auto it = state_->keys.find({root, AsciiLowerCase(path)});
  if (it == state_->keys.end()) return nullptr;
  return std::make_unique<FakeKey>(it->second);
}

std::expected<std::unique_ptr<WritableRegistryKey>, std::string> FakeRegistry::Create(
    RegistryRoot root, const std::string& path) const {
  KeyName key{root, AsciiLowerCase(path)};
  // Comes before the existence check, so a key set to fail is refused even when it is already
  // there.
  if (state_->keyFails(key)) return std::unexpected("access denied");
  // Opening a key that exists is not a write, so CreateKey is recorded only when the table gains
  // an entry.
  if (!state_->keys.contains(key)) {
    state_->keys[key] = {};
    state_->writes.push_back({Op::CreateKey, root, path, {}});
  }
  return std::make_unique<FakeWritableKey>(state_, root, path);
}

std::unique_ptr<WritableRegistryKey> FakeRegistry::OpenForSetting(RegistryRoot root,
                                                                  const std::string& path) const {
  KeyName key{root, AsciiLowerCase(path)};
  // Both causes give the same null, so the caller can't tell a refused key from a missing one.
  if (state_->keyFails(key) || !state_->keys.contains(key)) return nullptr;
  return std::make_unique<FakeWritableKey>(state_, root, path);
}

std::expected<void, std::string> FakeRegistry::DeleteKey(RegistryRoot root,
                                                         const std::string& path) const {
  KeyName key{root, AsciiLowerCase(path)};
  if (state_->keyFails(key)) return std::unexpected("access denied");
  if (!state_->keys.contains(key)) return std::unexpected("no such key");
  // The key and every key below it.
  std::string prefix = key.second + "\\";
  std::erase_if(state_->keys, [&](const auto& item) {
    return item.first.first == root &&
           (item.first.second == key.second || item.first.second.starts_with(prefix));
  });
  // One record covers the whole tree; the subkeys removed with it are not listed.
  state_->writes.push_back({Op::DeleteKey, root, path, {}});
  return {};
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
    auto it = state_->variables.find(
        AsciiLowerCase(std::string_view(text).substr(open + 1, close - open - 1)));
    // The value goes straight to the output and the scan resumes after the closing "%", so
    // references inside a value are not expanded again.
    if (it != state_->variables.end()) {
      out += it->second;
      pos = close + 1;
    } else {
      // The closing "%" may open the next reference.
      out.append(text, open, close - open);
      // With only B set, "%a%B%" first copies "%a", then reads "%B%" from the shared "%" and
      // replaces it. Since close lies beyond pos, each round moves forward and the loop ends.
      pos = close;
    }
  }
  // Copies what is left after the last reference, including a lone "%": for "100%" the loop stops
  // at once and the whole text is copied here. When pos equals the size, this adds nothing.
  out.append(text, pos);
  return out;
}

}  // namespace platform
