// The options are one table in registration order; parsing, the help listing and the man page
// (through OptionsHelpOf) all walk it, so an option cannot be parsed without being listed or
// listed out of order.
#include "app/command_line.h"

#include <string_view>

#include "app/app.h"
#include "platform/hex.h"

namespace app {
namespace {

enum class Kind { OnOff, Text, Integer, Origins };

struct Option {
  std::string_view name;
  Kind kind;
  // What the option does; linuxUsage, when not empty, says it in the Linux build's terms (the
  // autostart entry and the package rather than Windows' login item and certificate).
  std::string_view usage;
  std::string_view linuxUsage;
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

// The site's origin goes into the answers' Access-Control-Allow-Origin and into the address of
// the Fonts page, so it meets the same rule as --allow-origin: a bare origin, nothing after the
// host and port.
std::expected<void, std::string> setOrigin(CommandLine& options, std::string_view value) {
  OriginList checked;
  if (auto set = checked.Set(value); !set) return set;
  options.origin = checked.values().front();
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
     "run as the autostart entry and the package's user unit do: answer the pages, open nothing",
     setOnOff<&CommandLine::serve>},
    {"no-open", Kind::OnOff, "do not open the Fonts page", "", setOnOff<&CommandLine::noOpen>},
    {"uninstall", Kind::OnOff,
     "stop, and take the login item, the certificate and the app's files away",
     "stop, and take the autostart entry, the copy in ~/.local/bin and the data folder away (the "
     "package is removed with apt)",
     setOnOff<&CommandLine::uninstall>},
    {"quiet", Kind::OnOff, "with --uninstall: show no message (Windows' quiet uninstall)",
     "with --uninstall: print nothing", setOnOff<&CommandLine::quiet>},
    {"origin", Kind::Text, "the site, as an origin such as https://example.com (no path)", "",
     setOrigin},
    {"port", Kind::Integer, "one port to answer on instead of 36687-36689 (tests)", "", setPort},
    {"version", Kind::OnOff, "print the version", "", setOnOff<&CommandLine::version>},
    {"list", Kind::OnOff,
     "print the installed fonts as the pages get them (GET /v1/fonts), and stop", "",
     setOnOff<&CommandLine::list>},
    {"allow-origin", Kind::Origins, "another origin that may read the helper (a test server)", "",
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
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (inQuotes && (c == '"' || c == '\\')) {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += platform::HexDigit(byte >> 4);
      out += platform::HexDigit(byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string quoted(std::string_view value) {
  return '"' + escaped(value, true) + '"';
}

// One line, so that the fault is the first thing a user reads rather than the end of a listing.
ParseExit refused(const std::string& reason) {
  return {2, reason + " (see --help)\n", ParseExit::Stream::Error};
}

std::string_view valueOf(Kind kind) {
  switch (kind) {
    case Kind::OnOff:
      return "";
    case Kind::Text:
    case Kind::Origins:
      return "origin";
    case Kind::Integer:
      return "number";
  }
  return "";
}

std::string defaultOf(Kind kind) {
  switch (kind) {
    case Kind::OnOff:
      return "off";
    case Kind::Text:
      return std::string(DefaultOrigins[0]);
    case Kind::Integer:
      return "0";
    case Kind::Origins:
      return "";
  }
  return "";
}

// The help fits a terminal of the classic width.
constexpr size_t kHelpWidth = 80;

// text broken at spaces into lines of at most width columns (a longer word stands alone), each
// indented by indent spaces and ended by a line break.
std::string wrapped(std::string_view text, size_t indent, size_t width) {
  std::string out, line;
  auto flush = [&] {
    out += std::string(indent, ' ') + line + '\n';
    line.clear();
  };
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) flush();
    if (!line.empty()) line += ' ';
    line += word;
    at = end + 1;
  }
  if (!line.empty()) flush();
  return out;
}

}  // namespace

std::vector<OptionHelp> OptionsHelpOf(catalogue::OS os) {
  std::vector<OptionHelp> help;
  for (const auto& option : kOptions) {
    const std::string_view usage = os != catalogue::OS::Windows && !option.linuxUsage.empty()
                                       ? option.linuxUsage
                                       : option.usage;
    help.push_back({option.name, valueOf(option.kind), std::string(usage), defaultOf(option.kind),
                    option.kind == Kind::Origins});
  }
  return help;
}

std::string_view ProgramNameOf(catalogue::OS os) {
  return os == catalogue::OS::Windows ? "\"Morvanta Helper.exe\"" : "morvanta-helper";
}

std::string_view StartsOf(catalogue::OS os) {
  if (os == catalogue::OS::Windows) {
    return "Started without --serve, it installs itself for this user, adds the login item that "
           "starts it when you sign in, starts the installed copy and opens the site's Fonts "
           "page. The helper answers the site's pages on 127.0.0.1, ports 36687-36689. It logs "
           "to helper.log in %LOCALAPPDATA%\\Morvanta Helper.";
  }
  return "Started without --serve, it installs itself for this user (a copy in ~/.local/bin and "
         "an autostart entry in ~/.config/autostart), starts the installed copy and opens the "
         "site's Fonts page. Installed from the package, it starts at login once you run "
         "\"systemctl --user enable --now morvanta-helper\". Started by hand from outside your "
         "home, as the package's /usr/bin/morvanta-helper is, it copies nothing: the autostart "
         "entry starts it where it is, and there is none while that unit is enabled. The helper "
         "answers the site's pages "
         "on 127.0.0.1, ports 36687-36689. It logs to ~/.local/state/morvanta-helper/helper.log "
         "($XDG_STATE_HOME when set).";
}

std::string Usage(catalogue::OS os) {
  std::string text = "Usage: " + std::string(ProgramNameOf(os)) + " [options]\n\n";
  text += wrapped(StartsOf(os), 0, kHelpWidth);
  text += "\nOptions:\n";
  for (const auto& option : OptionsHelpOf(os)) {
    text += "  --";
    text += option.Name;
    if (!option.Value.empty()) {
      text += ' ';
      text += option.Value;
    }
    std::string description = option.Usage;
    if (!option.Default.empty()) description += " (default " + option.Default + ")";
    if (option.Repeated) description += " (may be given more than once)";
    text += '\n' + wrapped(description, 8, kHelpWidth);
  }
  text += '\n' + wrapped(kOptionSyntax, 0, kHelpWidth);
  return text;
}

std::expected<CommandLine, ParseExit> ParseCommandLine(const std::vector<std::string>& arguments,
                                                       catalogue::OS os) {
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
      if (name == "h" || name == "help")
        return std::unexpected(ParseExit{0, Usage(os), ParseExit::Stream::Output});
      return std::unexpected(refused("option provided but not defined: --" + escaped(name)));
    }
    if (option->kind == Kind::OnOff) {
      if (!hasValue) value = "true";
    } else if (!hasValue) {
      if (i + 1 >= rest.size())
        return std::unexpected(refused("option needs a value: --" + escaped(name)));
      value = rest[++i];
    }
    if (auto set = option->set(options, value); !set) {
      return std::unexpected(refused("invalid value " + quoted(value) + " for option --" +
                                     escaped(name) + ": " + escaped(set.error())));
    }
  }
  return options;
}

}  // namespace app
