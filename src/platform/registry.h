// A small seam over the Windows registry, as much of it as reading the font registry needs: open
// a key for reading values, list its value names, read one value with its type, and expand
// %NAME% references the way Windows does.
//
// Abstract so that the catalogue's registry rules run in native tests against FakeRegistry, a
// table of keys and values; the Windows build gives the real registry (SystemRegistry).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

enum class RegistryType {
  String,        // REG_SZ
  ExpandString,  // REG_EXPAND_SZ
  Other,         // any other type: numbers, binary data, lists of strings
};

struct RegistryValue {
  RegistryType type = RegistryType::Other;
  std::string text;  // the string's UTF-8 text for the two string types, up to its first null
};

// One open key, opened for reading values only; closed when the object goes.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // The names of all values of the key in the order the registry gives them; none when
  // listing fails.
  virtual std::optional<std::vector<std::string>> ValueNames() const = 0;
  // The value called name; none when it cannot be read.
  virtual std::optional<RegistryValue> Value(const std::string& name) const = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // The key at path (backslash-separated) under root, opened for KEY_QUERY_VALUE; null when it
  // cannot be opened.
  virtual std::unique_ptr<RegistryKey> Open(RegistryRoot root, const std::string& path) const = 0;
  // text with its %NAME% references replaced by the environment's values; none when expansion
  // fails.
  virtual std::optional<std::string> Expand(const std::string& text) const = 0;
};

// A registry made of tables, for tests. Keys are matched ignoring ASCII letter case, as the
// registry does; values keep their insertion order. Expand follows Windows: each %NAME% whose
// NAME (letter case ignored) is set becomes its value; anything else, an unset name and a lone
// "%" included, stays as written.
class FakeRegistry : public Registry {
 public:
  struct Entry {
    std::string name;
    RegistryValue value;
  };
  struct Key {
    std::vector<Entry> values;
    bool listable = true;  // false: ValueNames fails, as a key with broken permissions would
  };

  // Adds (or replaces) the key at path under root.
  void add(RegistryRoot root, const std::string& path, Key key);
  // Sets a variable for Expand.
  void setVariable(const std::string& name, const std::string& value);

  std::unique_ptr<RegistryKey> Open(RegistryRoot root, const std::string& path) const override;
  std::optional<std::string> Expand(const std::string& text) const override;

 private:
  std::map<std::pair<RegistryRoot, std::string>, Key> keys_;  // path lower-cased
  std::map<std::string, std::string> variables_;              // name lower-cased
};

#ifdef _WIN32
// The real registry of this PC and user.
const Registry& SystemRegistry();
#endif

}  // namespace platform
