// The options are one table in registration order; parsing and the listing both walk it, so an
// option cannot be parsed without being listed or listed out of order.
#include "app/command_line.h"

#include <span>
#include <string_view>

#include "app/app.h"

namespace app {
namespace {

enum class Kind { OnOff, Text, Integer, Origins };

struct Option {
  std::string_view name;
  Kind kind;
  std::string_view usage;
  // Stores value into the options; the error is the reason a value is refused.
  std::expected<void, std::string> (*set)(CommandLine&, std::string_view value);
};

std::expected<bool, std::string> onOff(std::string_view value) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"})
    if (value == yes) return true;
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"})
    if (value == no) return false;
  return std::unexpected(std::string("use true or false"));
}

template <bool CommandLine::*field>
std::expected<void, std::string> setOnOff(CommandLine& options, std::string_view value) {
  auto parsed = onOff(value);
  if (!parsed) return std::unexpected(parsed.error());
  options.*field = *parsed;
  return {};
}

std::expected<void, std::string> setOrigin(CommandLine& options, std::string_view value) {
  options.origin = value;
  return {};
}

// A decimal port number, with an optional sign as integers may have. Anything outside 0..65535
// is refused here: no socket can listen on it, and the service would wait for it for ever.
std::expected<void, std::string> setPort(CommandLine& options, std::string_view value) {
  std::string_view digits = value;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::unexpected(std::string("not a whole number"));
  long long number = 0;
  bool tooLarge = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::unexpected(std::string("not a whole number"));
    if (!tooLarge) number = number * 10 + (c - '0');
    if (number > 65535) tooLarge = true;
  }
  if (tooLarge || (negative && number != 0))
    return std::unexpected(std::string("not a port number (0 to 65535)"));
  options.port = static_cast<int>(number);
  return {};
}

std::expected<void, std::string> addAllowedOrigin(CommandLine& options, std::string_view value) {
  return options.allowOrigin.Set(value);
}

constexpr Option kOptions[] = {
    {"serve", Kind::OnOff, "run as the login item does: answer the pages, open nothing",
     setOnOff<&CommandLine::serve>},
    {"no-open", Kind::OnOff, "do not open the Fonts page", setOnOff<&CommandLine::noOpen>},
    {"uninstall", Kind::OnOff,
     "stop, and take the login item, the certificate and the app's files away",
     setOnOff<&CommandLine::uninstall>},
    {"quiet", Kind::OnOff, "with --uninstall: show no message (Windows' quiet uninstall)",
     setOnOff<&CommandLine::quiet>},
    {"origin", Kind::Text, "the site", setOrigin},
    {"port", Kind::Integer, "one port to answer on instead of 36687-36689 (tests)", setPort},
    {"version", Kind::OnOff, "print the version", setOnOff<&CommandLine::version>},
    {"list", Kind::OnOff,
     "print the installed fonts as the pages get them (GET /v1/fonts), and stop",
     setOnOff<&CommandLine::list>},
    {"allow-origin", Kind::Origins, "another origin that may read the helper (a test server)",
     addAllowedOrigin},
};

const Option* find(std::string_view name) {
  for (const auto& option : kOptions)
    if (option.name == name) return &option;
  return nullptr;
}

// text with its control characters escaped, so that an odd argument cannot garble the report or
// the terminal it lands on; inQuotes escapes quotes and backslashes too.
std::string escaped(std::string_view text, bool inQuotes = false) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (inQuotes && (c == '"' || c == '\\')) {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string quoted(std::string_view value) {
  return '"' + escaped(value, true) + '"';
}

ParseExit refused(const std::string& reason) {
  return {2, reason + "\n" + Usage()};
}

}  // namespace

std::string Usage() {
  std::string text = "Usage of Morvanta Helper:\n";
  for (const auto& option : kOptions) {
    text += "  -";
    text += option.name;
    switch (option.kind) {
      case Kind::OnOff:
        break;
      case Kind::Text:
        text += " text";
        break;
      case Kind::Integer:
        text += " number";
        break;
      case Kind::Origins:
        text += " origin";
        break;
    }
    text += "\n        ";
    text += option.usage;
    switch (option.kind) {
      case Kind::OnOff:
        text += " (default off)";
        break;
      case Kind::Text:
        text += " (default \"" + std::string(DefaultOrigins[0]) + "\")";
        break;
      case Kind::Integer:
        text += " (default 0)";
        break;
      case Kind::Origins:
        text += " (may be given more than once)";
        break;
    }
    text += '\n';
  }
  text +=
      "Options take one or two dashes. A value follows \"=\" or comes as the next argument; "
      "on/off options take one only after \"=\" (-serve=false).\n";
  return text;
}

std::expected<CommandLine, ParseExit> ParseCommandLine(const std::vector<std::string>& arguments) {
  std::vector<std::string_view> rest;
  for (const auto& argument : arguments)
    if (!std::string_view(argument).starts_with("-psn_")) rest.push_back(argument);

  CommandLine options;
  options.origin = DefaultOrigins[0];
  for (size_t i = 0; i < rest.size(); ++i) {
    std::string_view argument = rest[i];
    if (argument.size() < 2 || argument[0] != '-') break;  // the first non-option ends parsing
    std::string_view name = argument.substr(1);
    if (name[0] == '-') {
      if (name.size() == 1) break;  // "--" ends the options
      name.remove_prefix(1);
    }
    if (name.empty() || name[0] == '-' || name[0] == '=')
      return std::unexpected(refused("bad option syntax: " + escaped(argument)));

    std::string_view value;
    bool hasValue = false;
    if (size_t equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      hasValue = true;
    }

    const Option* option = find(name);
    if (!option) {
      if (name == "h" || name == "help") return std::unexpected(ParseExit{0, Usage()});
      return std::unexpected(refused("option provided but not defined: -" + escaped(name)));
    }
    if (option->kind == Kind::OnOff) {
      if (!hasValue) value = "true";
    } else if (!hasValue) {
      if (i + 1 >= rest.size())
        return std::unexpected(refused("option needs a value: -" + escaped(name)));
      value = rest[++i];
    }
    if (auto set = option->set(options, value); !set) {
      return std::unexpected(refused("invalid value " + quoted(value) + " for option -" +
                                     escaped(name) + ": " + escaped(set.error())));
    }
  }
  return options;
}

}  // namespace app
