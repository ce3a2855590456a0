// A small seam over the Windows registry: as much as reading the font registry needs (open a key
// for reading values, list its value names, read one value with its type, expand %NAME%
// references the way Windows does), and as much as installing and removing the program needs
// (create or open a key for setting values, set text and 32-bit values, delete a value, delete a
// key with everything under it).
//
// Abstract so that the catalogue's registry rules and the installation's rules run in native
// tests against FakeRegistry, a table of keys and values that also records every write; the
// Windows build gives the real registry (SystemRegistry).
#pragma once

#include <cstdint>
#include <expected>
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
  Number,        // REG_DWORD
  Other,         // any other type: 64-bit numbers, binary data, lists of strings
};

struct RegistryValue {
  RegistryType type = RegistryType::Other;
  std::string text;     // the string's UTF-8 text for the two string types, up to its first null
  uint32_t number = 0;  // the value of a Number
  bool operator==(const RegistryValue&) const = default;
};

// One key opened for setting values (KEY_SET_VALUE | KEY_QUERY_VALUE); closed when the object
// goes. Each call gives the system's description of a failure.
class WritableRegistryKey {
 public:
  virtual ~WritableRegistryKey() = default;
  // Sets name to text as REG_SZ, stored with its terminating null.
  virtual std::expected<void, std::string> SetString(const std::string& name,
                                                     const std::string& text) = 0;
  // Sets name to number as REG_DWORD (32 bits, little-endian).
  virtual std::expected<void, std::string> SetNumber(const std::string& name, uint32_t number) = 0;
  // Deletes the value name; a value that is not there is an error.
  virtual std::expected<void, std::string> DeleteValue(const std::string& name) = 0;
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

  // The writes below change the registry, not this object, which is only the way to it: they
  // are const like the reads.

  // The key at path under root, created with its missing parents when it is not there, opened
  // for setting values.
  virtual std::expected<std::unique_ptr<WritableRegistryKey>, std::string> Create(
      RegistryRoot root, const std::string& path) const = 0;
  // The existing key at path, opened for setting values; null when it cannot be opened (a
  // missing key is never created).
  virtual std::unique_ptr<WritableRegistryKey> OpenForSetting(RegistryRoot root,
                                                              const std::string& path) const = 0;
  // Deletes the key at path with all its values and subkeys; a missing key is an error.
  virtual std::expected<void, std::string> DeleteKey(RegistryRoot root,
                                                     const std::string& path) const = 0;
};

// A registry made of tables, for tests. Keys are matched ignoring ASCII letter case, as the
// registry does; values keep their insertion order. Expand follows Windows: each %NAME% whose
// NAME (letter case ignored) is set becomes its value; anything else, an unset name and a lone
// "%" included, stays as written.
//
// Writes go into the same tables (a key created by Create can be read with Open) and are also
// recorded in order in writes(), so a test can see what was written even when it was deleted
// again. failOn makes chosen writes fail, as a key with broken permissions would.
class FakeRegistry : public Registry {
 public:
  struct Entry {
    std::string name;
    RegistryValue value;
    bool operator==(const Entry&) const = default;
  };
  struct Key {
    std::vector<Entry> values;
    bool listable = true;  // false: ValueNames fails, as a key with broken permissions would
  };
  enum class Op { CreateKey, SetValue, DeleteValue, DeleteKey };
  struct Write {
    Op op;
    RegistryRoot root;
    std::string path;  // the key's path as the caller gave it
    Entry entry;       // SetValue: the name and value; DeleteValue: the name
    bool operator==(const Write&) const = default;
  };

  FakeRegistry();

  // Adds (or replaces) the key at path under root.
  void add(RegistryRoot root, const std::string& path, Key key);
  // Sets a variable for Expand.
  void setVariable(const std::string& name, const std::string& value);
  // Makes every later write fail that concerns the key at path (letter case ignored) or, when
  // value is given, only the writes of that value of it. A failed write changes nothing and is
  // not recorded.
  void failOn(RegistryRoot root, const std::string& path, std::optional<std::string> value = {});
  // The key at path as it stands; none when it does not exist.
  std::optional<Key> keyAt(RegistryRoot root, const std::string& path) const;
  // Every successful write, in order.
  const std::vector<Write>& writes() const;

  std::unique_ptr<RegistryKey> Open(RegistryRoot root, const std::string& path) const override;
  std::optional<std::string> Expand(const std::string& text) const override;
  std::expected<std::unique_ptr<WritableRegistryKey>, std::string> Create(
      RegistryRoot root, const std::string& path) const override;
  std::unique_ptr<WritableRegistryKey> OpenForSetting(RegistryRoot root,
                                                      const std::string& path) const override;
  std::expected<void, std::string> DeleteKey(RegistryRoot root,
                                             const std::string& path) const override;

  // The tables, shared with the keys this registry hands out.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

#ifdef _WIN32
// The real registry of this PC and user. Keys are opened and created in the registry view of
// the program's own build (64-bit), and deleted with RegDeleteTreeW.
const Registry& SystemRegistry();
#endif

}  // namespace platform
