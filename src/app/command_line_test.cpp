#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"

namespace app {
namespace {

// The parsed options in one line, so that a case names every field it expects at once.
std::string summary(const CommandLine& o) {
  std::string s;
  if (o.serve) s += "serve ";
  if (o.noOpen) s += "no-open ";
  if (o.uninstall) s += "uninstall ";
  if (o.quiet) s += "quiet ";
  if (o.origin != DefaultOrigins[0]) s += "origin=" + o.origin + " ";
  if (o.port != 0) s += "port=" + std::to_string(o.port) + " ";
  if (o.version) s += "version ";
  if (o.list) s += "list ";
  if (!o.allowOrigin.values().empty()) s += "allow=" + o.allowOrigin.String() + " ";
  if (!s.empty()) s.pop_back();
  return s;
}

using Args = std::vector<std::string>;
using catalogue::OS;

// The listing with each option's text joined back into one line, as the entries below are
// written; the width is checked on its own.
std::string unwrapped(const std::string& text) {
  const std::string indent(8, ' ');
  std::istringstream lines(text);
  std::string out, line;
  bool inDescription = false;
  while (std::getline(lines, line)) {
    const bool described = line.starts_with(indent);
    if (described && inDescription) {
      out.back() = ' ';  // the previous line's break
      out += line.substr(indent.size());
    } else {
      out += line;
    }
    out += '\n';
    inDescription = described;
  }
  return out;
}

TEST(ParseCommandLine, Accepts) {
  const struct {
    Args args;
    std::string want;
  } cases[] = {
      {{}, ""},
      {{"--serve"}, "serve"},
      {{"-serve"}, "serve"},
      {{"--no-open", "-uninstall", "--quiet", "-version", "--list"},
       "no-open uninstall quiet version list"},
      // On/off options take a value only after "="; the next argument is not theirs.
      {{"--serve=false"}, ""},
      {{"--serve=1"}, "serve"},
      {{"-serve=0"}, ""},
      {{"--serve=t", "--list=F"}, "serve"},
      {{"--serve=True", "--quiet=TRUE", "--list=FALSE"}, "serve quiet"},
      {{"--serve", "false", "--list"}, "serve"},  // "false" is a non-option: parsing stops
      {{"--list", "--list=false"}, ""},           // the last one wins
      // Other options take "=value" or the next argument; the site's origin loses its "/"s.
      {{"--origin", "http://localhost:8787/"}, "origin=http://localhost:8787"},
      {{"-origin=https://x.test"}, "origin=https://x.test"},
      {{"--origin=https://x.test:8443//"}, "origin=https://x.test:8443"},
      {{"--port", "8080"}, "port=8080"},
      {{"--port=65535"}, "port=65535"},
      {{"--port=+80"}, "port=80"},
      {{"--port=0", "--port", "-0"}, ""},
      {{"--port=00443"}, "port=443"},
      {{"--allow-origin=http://localhost:8787/", "--allow-origin", "https://a.test"},
       "allow=http://localhost:8787,https://a.test"},
      // Parsing stops at the first non-option or after "--"; a lone "-" is a non-option.
      {{"--list", "fonts", "--serve"}, "list"},
      {{"--list", "--", "--serve"}, "list"},
      {{"-", "--serve"}, ""},
      {{"", "--serve"}, ""},
      // "-psn_" arguments are dropped wherever they stand, even where a value is awaited.
      {{"-psn_0_123"}, ""},
      {{"-psn_0_123", "--list"}, "list"},
      {{"--serve", "-psn_0_1", "--list"}, "serve list"},
      {{"--origin", "-psn_1_2", "http://x.test"}, "origin=http://x.test"},
      {{"--", "-psn_0_1"}, ""},
      {{"--version", "--list", "--uninstall"}, "uninstall version list"},
  };
  for (const auto& c : cases) {
    for (OS os : {OS::Linux, OS::Windows}) {
      auto parsed = ParseCommandLine(c.args, os);
      ASSERT_TRUE(parsed) << ::testing::PrintToString(c.args) << "\n" << parsed.error().message;
      EXPECT_EQ(summary(*parsed), c.want) << ::testing::PrintToString(c.args);
    }
  }
}

// A refusal is one line on standard error that names the fault and points to --help; the
// listing would push the fault off the top of a small terminal.
TEST(ParseCommandLine, RefusesWithOneLineAndStatus2) {
  const std::string notOrigin = "an origin such as http://localhost:8787, not ";
  const struct {
    Args args;
    std::string line;
  } cases[] = {
      {{"--bogus"}, "option provided but not defined: --bogus"},
      {{"-bogus"}, "option provided but not defined: --bogus"},
      {{"--serve", "-x=1"}, "option provided but not defined: --x"},
      {{"--version", "--bogus"}, "option provided but not defined: --bogus"},
      {{"---serve"}, "bad option syntax: ---serve"},
      {{"-=1"}, "bad option syntax: -=1"},
      {{"--=1"}, "bad option syntax: --=1"},
      {{"--origin"}, "option needs a value: --origin"},
      {{"--allow-origin", "-psn_0_1"}, "option needs a value: --allow-origin"},
      {{"--serve=yes"}, "invalid value \"yes\" for option --serve: use true or false"},
      {{"--list="}, "invalid value \"\" for option --list: use true or false"},
      {{"--port=65536"},
       "invalid value \"65536\" for option --port: not a port number (0 to 65535)"},
      {{"--port", "-1"}, "invalid value \"-1\" for option --port: not a port number (0 to 65535)"},
      {{"--port=99999999999999999999999"},
       "invalid value \"99999999999999999999999\" for option --port: not a port number (0 to "
       "65535)"},
      {{"--port=80x"}, "invalid value \"80x\" for option --port: not a whole number"},
      {{"--port=0x50"}, "invalid value \"0x50\" for option --port: not a whole number"},
      {{"--port", ""}, "invalid value \"\" for option --port: not a whole number"},
      {{"--port=-"}, "invalid value \"-\" for option --port: not a whole number"},
      {{"--allow-origin=localhost:8787"},
       "invalid value \"localhost:8787\" for option --allow-origin: " + notOrigin +
           "localhost:8787"},
      {{"--allow-origin", "http://localhost:8787/app/"},
       "invalid value \"http://localhost:8787/app/\" for option --allow-origin: " + notOrigin +
           "http://localhost:8787/app"},
      // The site's origin meets the same rule: it becomes a response header and a page address.
      {{"--origin", "notaurl"},
       "invalid value \"notaurl\" for option --origin: " + notOrigin + "notaurl"},
      {{"--origin="}, "invalid value \"\" for option --origin: " + notOrigin},
      {{"--origin", "--list"},
       "invalid value \"--list\" for option --origin: " + notOrigin + "--list"},
      {{"--origin=https://x.test/app/fonts/"},
       "invalid value \"https://x.test/app/fonts/\" for option --origin: " + notOrigin +
           "https://x.test/app/fonts"},
      {{"--origin=ftp://x.test"},
       "invalid value \"ftp://x.test\" for option --origin: " + notOrigin + "ftp://x.test"},
      {{"--origin=https://"},
       "invalid value \"https://\" for option --origin: " + notOrigin + "https:"},
      {{"--origin=https://x.test\r\nSet-Cookie: a=b"},
       "invalid value \"https://x.test\\x0d\\x0aSet-Cookie: a=b\" for option --origin: " +
           notOrigin + "https://x.test\\x0d\\x0aSet-Cookie: a=b"},
      // Control characters in a value are shown escaped, not written raw to the terminal.
      {{"--\x1b[2J"}, "option provided but not defined: --\\x1b[2J"},
      {{"--allow-origin=http://a\\b\nc"},
       "invalid value \"http://a\\\\b\\x0ac\" for option --allow-origin: " + notOrigin +
           "http://a\\b\\x0ac"},
      {{"--origin", "https://x.test", "--serve=\x1b[2J\"\\"},
       "invalid value \"\\x1b[2J\\\"\\\\\" for option --serve: use true or false"},
  };
  for (const auto& c : cases) {
    auto parsed = ParseCommandLine(c.args, OS::Linux);
    ASSERT_FALSE(parsed) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.error().status, 2) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.error().stream, ParseExit::Stream::Error);
    EXPECT_EQ(parsed.error().message, c.line + " (see --help)\n")
        << ::testing::PrintToString(c.args);
  }
}

TEST(ParseCommandLine, HelpGoesToStandardOutputWithStatus0InThatSystemsWords) {
  const Args cases[] = {{"-h"}, {"-help"}, {"--help"}, {"--h"}, {"-h=1"}, {"--serve", "-h"}};
  for (const auto& args : cases) {
    for (OS os : {OS::Linux, OS::Windows}) {
      auto parsed = ParseCommandLine(args, os);
      ASSERT_FALSE(parsed) << ::testing::PrintToString(args);
      EXPECT_EQ(parsed.error().status, 0);
      EXPECT_EQ(parsed.error().stream, ParseExit::Stream::Output);
      EXPECT_EQ(parsed.error().message, Usage(os));
    }
  }
  // After the end of the options "-h" is no request for help.
  EXPECT_TRUE(ParseCommandLine({"--", "-h"}, OS::Linux));
}

// text with every run of line breaks and spaces made one space: what the words say, however
// they are wrapped.
std::string flat(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n';
    if (space && !out.empty() && out.back() == ' ') continue;
    out += space ? ' ' : c;
  }
  return out;
}

// Each system's help speaks of how that system starts and removes the program, and of nothing
// the other system has.
TEST(Usage, SpeaksEachSystemsOwnTerms) {
  const struct {
    OS os;
    std::vector<std::string> has;
    std::vector<std::string> hasNot;
  } cases[] = {
      {OS::Linux,
       {"Usage: morvanta-helper [options] ", "autostart entry", "~/.local/bin", "package",
        "systemctl --user enable --now morvanta-helper",
        "~/.local/state/morvanta-helper/helper.log",
        "--serve run as the autostart entry and the package's user unit do",
        "--quiet with --uninstall: print nothing (default off) "},
       {"login item", "certificate", "Windows", "LOCALAPPDATA", "sign in"}},
      {OS::Windows,
       {"Usage: \"Morvanta Helper.exe\" [options] ", "login item", "%LOCALAPPDATA%",
        "--serve run as the login item does: answer the pages, open nothing",
        "--uninstall stop, and take the login item, the certificate and the app's files away "
        "(default off) ",
        "--quiet with --uninstall: show no message (Windows' quiet uninstall) (default off) "},
       {"autostart", "systemctl", "package", "~/", "apt"}},
  };
  for (const auto& c : cases) {
    const std::string text = flat(Usage(c.os));
    for (const auto& part : c.has)
      EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part << "\nin\n" << text;
    for (const auto& part : c.hasNot)
      EXPECT_EQ(text.find(part), std::string::npos) << "found: " << part << "\nin\n" << text;
  }
}

TEST(Usage, FitsEightyColumns) {
  for (OS os : {OS::Linux, OS::Windows}) {
    std::istringstream text(Usage(os));
    std::string line;
    while (std::getline(text, line)) EXPECT_LE(line.size(), 80u) << line;
  }
}

TEST(Usage, ListsEveryOptionInOrderWithTwoDashesUsageAndDefault) {
  const std::string listing = unwrapped(Usage(OS::Linux));
  const std::string expected[] = {
      "  --serve\n        run as the autostart entry and the package's user unit do: answer the "
      "pages, open nothing (default off)\n",
      "  --no-open\n        do not open the Fonts page (default off)\n",
      "  --uninstall\n        stop, and take the autostart entry, the copy in ~/.local/bin and "
      "the data folder away (the package is removed with apt) (default off)\n",
      "  --quiet\n        with --uninstall: print nothing (default off)\n",
      "  --origin origin\n        the site, as an origin such as https://example.com (no path) "
      "(default " +
          std::string(DefaultOrigins[0]) + ")\n",
      "  --port number\n        one port to answer on instead of 36687-36689 (tests) (default "
      "0)\n",
      "  --version\n        print the version (default off)\n",
      "  --list\n        print the installed fonts as the pages get them (GET /v1/fonts), and "
      "stop (default off)\n",
      "  --allow-origin origin\n        another origin that may read the helper (a test server) "
      "(may be given more than once)\n",
  };
  size_t at = 0;
  for (const auto& entry : expected) {
    size_t found = listing.find(entry, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order:\n"
                                        << entry << "\nin\n"
                                        << listing;
    at = found + entry.size();
  }
  // No option is spelled with one dash, as the README never does.
  for (OS os : {OS::Linux, OS::Windows})
    for (const auto& option : OptionsHelpOf(os))
      EXPECT_EQ(Usage(os).find("  -" + std::string(option.Name)), std::string::npos) << option.Name;
}

// The help (and the man page made from the same list) names exactly the options the parser
// takes: each one listed parses with a value of the kind shown, on both systems.
TEST(OptionsHelpOf, EveryListedOptionParses) {
  for (OS os : {OS::Linux, OS::Windows}) {
    const auto help = OptionsHelpOf(os);
    ASSERT_EQ(help.size(), 9u);
    for (const auto& option : help) {
      Args args = {"--" + std::string(option.Name)};
      if (option.Value == "origin") args.push_back("https://a.test");
      if (option.Value == "number") args.push_back("8080");
      auto parsed = ParseCommandLine(args, os);
      EXPECT_TRUE(parsed) << option.Name << ": " << parsed.error().message;
      EXPECT_NE(summary(*parsed), "") << option.Name << " changed nothing";
      EXPECT_FALSE(option.Usage.empty()) << option.Name;
    }
  }
}

}  // namespace
}  // namespace app
