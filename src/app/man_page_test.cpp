#include "app/man_page.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "app/command_line.h"

namespace app {
namespace {

TEST(RoffText, EscapesWhatRoffWouldReadAsRequestsOrDashes) {
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"plain words, it's fine.", "plain words, it's fine."},
      {"--serve", "\\-\\-serve"},
      {"36687-36689", "36687\\-36689"},
      {"C:\\Users", "C:\\eUsers"},
      {"\\fBbold", "\\efBbold"},  // no font change smuggled in
      {".SH NAME", "\\&.SH NAME"},
      {"'br", "\\&'br"},
      {"first\n.second\n'third\nfourth.", "first\n\\&.second\n\\&'third\nfourth."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RoffText(c.text), c.want) << c.text;
}

// Every line is either a request this page means to use or text; every "-" reaches the reader as
// a hyphen-minus (a bare "-" may be shown as a hyphen, and a copied option would not work).
TEST(ManPage, UsesOnlyItsOwnRequestsAndEscapesEveryDash) {
  const std::set<std::string> requests = {".TH", ".nh", ".SH", ".PP", ".TP", ".B",
                                          ".BI", ".I",  ".RI", ".nf", ".fi", ".BR"};
  for (catalogue::OS os : {catalogue::OS::Linux, catalogue::OS::Windows}) {
    std::istringstream page(ManPage(os, "0.1.3"));
    std::string line;
    int number = 0;
    while (std::getline(page, line)) {
      ++number;
      if (line.starts_with(".") || line.starts_with("'")) {
        EXPECT_TRUE(requests.contains(line.substr(0, line.find(' '))))
            << "line " << number << ": " << line;
      }
      for (size_t at = line.find('-'); at != std::string::npos; at = line.find('-', at + 1))
        EXPECT_TRUE(at > 0 && line[at - 1] == '\\') << "line " << number << ": " << line;
    }
  }
}

// The page says what --help says: the same start-up text and every option of the same table, in
// the same order, with the same words.
TEST(ManPage, SaysWhatTheHelpSays) {
  const std::string page = ManPage(catalogue::OS::Linux, "0.1.3");
  EXPECT_TRUE(page.starts_with(".TH MORVANTA\\-HELPER 1 \"\" \"Morvanta Helper 0.1.3\""));
  EXPECT_NE(page.find(RoffText(StartsOf(catalogue::OS::Linux))), std::string::npos);
  size_t at = 0;
  for (const auto& option : OptionsHelpOf(catalogue::OS::Linux)) {
    const std::string entry = ".TP\n." + std::string(option.Value.empty() ? "B" : "BI") +
                              " \\-\\-" + RoffText(option.Name);
    size_t found = page.find(entry, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << option.Name;
    size_t usage = page.find(RoffText(option.Usage), found);
    EXPECT_EQ(usage, page.find('\n', found + entry.size()) + 1) << option.Name;
    at = found + entry.size();
  }
  for (std::string_view part : {"systemctl \\-\\-user enable \\-\\-now morvanta\\-helper",
                                ".I ~/.config/autostart/morvanta\\-helper.desktop",
                                ".I /usr/lib/systemd/user/morvanta\\-helper.service",
                                "tail \\-f ~/.local/state/morvanta\\-helper/helper.log"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace app
