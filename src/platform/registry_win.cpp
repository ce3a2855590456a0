// The real registry: wide Win32 calls, keys opened for KEY_QUERY_VALUE to read and for
// KEY_SET_VALUE | KEY_QUERY_VALUE to write, each closed by its owner on every way out.
#include <windows.h>

#include <utility>

#include "platform/registry.h"
#include "platform/system_error_win.h"
#include "platform/text.h"
#include "platform/win_handle.h"

namespace platform {
namespace {

class SystemKey : public RegistryKey {
 public:
  explicit SystemKey(UniqueKey key) : key_(std::move(key)) {}

  std::optional<std::vector<std::string>> ValueNames() const override {
    DWORD count = 0, longest = 0;
    if (RegQueryInfoKeyW(key_.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      return std::nullopt;
    std::vector<std::string> names;
    names.reserve(count);
    // Value names are at most 16,383 characters; the key's own figure sizes the first buffer,
    // and a value added meanwhile with a longer name grows it.
    std::wstring buffer(longest + 1, L'\0');
    DWORD index = 0;
    for (;;) {
      DWORD length = static_cast<DWORD>(buffer.size());
      LONG status = RegEnumValueW(key_.get(), index, buffer.data(), &length, nullptr, nullptr,
                                  nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status == ERROR_MORE_DATA && buffer.size() < 32768) {
        buffer.resize(32768);
        continue;
      }
      if (status != ERROR_SUCCESS) return std::nullopt;
      names.push_back(Narrow(std::wstring_view(buffer.data(), length)));
      ++index;
    }
    return names;
  }

  std::optional<RegistryValue> Value(const std::string& name) const override {
    std::wstring wideName = Wide(name);
    // The value can change between the size query and the read; try again a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD type = 0, bytes = 0;
      if (RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type, nullptr, &bytes) !=
          ERROR_SUCCESS)
        return std::nullopt;
      if (type == REG_DWORD && bytes == sizeof(DWORD)) {
        DWORD number = 0;
        DWORD size = sizeof number;
        LONG status = RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type,
                                       reinterpret_cast<BYTE*>(&number), &size);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) return std::nullopt;
        if (type != REG_DWORD || size != sizeof number) continue;
        return RegistryValue{RegistryType::Number, {}, number};
      }
      if (type != REG_SZ && type != REG_EXPAND_SZ) return RegistryValue{RegistryType::Other, {}};
      // Room for a terminating null that the stored data may lack.
      std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
      DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
      LONG status = RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type,
                                     reinterpret_cast<BYTE*>(data.data()), &size);
      if (status == ERROR_MORE_DATA) continue;
      if (status != ERROR_SUCCESS) return std::nullopt;
      if (type != REG_SZ && type != REG_EXPAND_SZ) return RegistryValue{RegistryType::Other, {}};
      data.resize(size / sizeof(wchar_t));
      // Stored strings end with a null, or with several, or with none; the text stops at the first.
      if (auto end = data.find(L'\0'); end != std::wstring::npos) data.resize(end);
      return RegistryValue{type == REG_SZ ? RegistryType::String : RegistryType::ExpandString,
                           Narrow(data)};
    }
    return std::nullopt;
  }

 private:
  UniqueKey key_;
};

std::unexpected<std::string> failure(LONG status) {
  return std::unexpected(SystemMessage(static_cast<unsigned long>(status)));
}

HKEY rootKey(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

class SystemWritableKey : public WritableRegistryKey {
 public:
  explicit SystemWritableKey(UniqueKey key) : key_(std::move(key)) {}

  std::expected<void, std::string> SetString(const std::string& name,
                                             const std::string& text) override {
    std::wstring data = Wide(text);
    // The stored size counts the terminating null, as readers of REG_SZ expect.
    DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    LONG status = RegSetValueExW(key_.get(), Wide(name).c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(data.c_str()), bytes);
    if (status != ERROR_SUCCESS) return failure(status);
    return {};
  }
  std::expected<void, std::string> SetNumber(const std::string& name, uint32_t number) override {
    DWORD data = number;  // Windows is little-endian, as REG_DWORD is
    LONG status = RegSetValueExW(key_.get(), Wide(name).c_str(), 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&data), sizeof data);
    if (status != ERROR_SUCCESS) return failure(status);
    return {};
  }
  std::expected<void, std::string> DeleteValue(const std::string& name) override {
    LONG status = RegDeleteValueW(key_.get(), Wide(name).c_str());
    if (status != ERROR_SUCCESS) return failure(status);
    return {};
  }

 private:
  UniqueKey key_;
};

class SystemRegistryImpl : public Registry {
 public:
  std::unique_ptr<RegistryKey> Open(RegistryRoot root, const std::string& path) const override {
    UniqueKey key;
    if (RegOpenKeyExW(rootKey(root), Wide(path).c_str(), 0, KEY_QUERY_VALUE, key.out()) !=
        ERROR_SUCCESS)
      return nullptr;
    return std::make_unique<SystemKey>(std::move(key));
  }

  std::expected<std::unique_ptr<WritableRegistryKey>, std::string> Create(
      RegistryRoot root, const std::string& path) const override {
    UniqueKey key;
    LONG status =
        RegCreateKeyExW(rootKey(root), Wide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, key.out(), nullptr);
    if (status != ERROR_SUCCESS) return failure(status);
    return std::make_unique<SystemWritableKey>(std::move(key));
  }

  std::unique_ptr<WritableRegistryKey> OpenForSetting(RegistryRoot root,
                                                      const std::string& path) const override {
    UniqueKey key;
    if (RegOpenKeyExW(rootKey(root), Wide(path).c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                      key.out()) != ERROR_SUCCESS)
      return nullptr;
    return std::make_unique<SystemWritableKey>(std::move(key));
  }

  std::expected<void, std::string> DeleteKey(RegistryRoot root,
                                             const std::string& path) const override {
    // Given a subkey's path, RegDeleteTreeW deletes that key itself with all below it.
    LONG status = RegDeleteTreeW(rootKey(root), Wide(path).c_str());
    if (status != ERROR_SUCCESS) return failure(status);
    return {};
  }

  std::optional<std::string> Expand(const std::string& text) const override {
    std::wstring source = Wide(text);
    std::wstring out(source.size() + 64, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD needed =
          ExpandEnvironmentStringsW(source.c_str(), out.data(), static_cast<DWORD>(out.size()));
      if (needed == 0) return std::nullopt;
      if (needed <= out.size()) {
        out.resize(needed - 1);  // needed counts the terminating null
        return Narrow(out);
      }
      out.resize(needed);
    }
    return std::nullopt;
  }
};

}  // namespace

const Registry& SystemRegistry() {
  static const SystemRegistryImpl registry;
  return registry;
}

}  // namespace platform
