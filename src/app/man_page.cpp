// The page is plain man macros (.TH, .SH, .TP, .B, .I), which every man viewer and lintian's
// check read alike.
#include "app/man_page.h"

#include "app/app.h"
#include "app/command_line.h"

namespace app {
namespace {

// Builds the manual page as one string: fixed man macros with the program's texts between them,
// passed through RoffText. ManPage appends the sections in page order, taking the options from
// OptionsHelpOf and the files and examples from the two tables here. Those tables hold plain text:
// an entry escaped beforehand would show its backslashes on the page.
struct FileLine {
  std::string_view path;
  std::string_view what;
};

// Where the program keeps its things on Linux.
constexpr FileLine kLinuxFiles[] = {
    {"~/.local/state/morvanta-helper/helper.log",
     "the log; in $XDG_STATE_HOME/morvanta-helper when XDG_STATE_HOME is set. Follow it with "
     "\"tail -f\"."},
    {"~/.local/state/morvanta-helper/helper.pid", "the process id of the helper that serves"},
    {"~/.local/bin/morvanta-helper",
     "the copy a start without --serve installs for this user, unless the program runs from a "
     "system install (under /usr, /opt or a read-only store such as /snap)"},
    {"~/.config/autostart/morvanta-helper.desktop",
     "the autostart entry that starts that copy at login, or the program where it is when it "
     "runs from a system install (the package's); in $XDG_CONFIG_HOME/autostart when "
     "XDG_CONFIG_HOME is set"},
    {"/usr/lib/systemd/user/morvanta-helper.service",
     "the package's systemd user unit; \"systemctl --user enable --now morvanta-helper\" starts "
     "it now and at every login"},
};

constexpr std::string_view kExamples[] = {
    "systemctl --user enable --now morvanta-helper",
    "tail -f ~/.local/state/morvanta-helper/helper.log",
    "curl -s http://127.0.0.1:36687/v1/fonts",
    "morvanta-helper --list",
};

}  // namespace

// Works in one pass. The text counts as starting a line, since callers may put it at one: ".a-b"
// becomes "\&.a\-b", and in mid-line the \& prints nothing. Double quotes pass unchanged, so text
// for a quoted macro argument must hold none.
std::string RoffText(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    // Set after the test above, which needs to know whether the previous character was a line
    // break; set first, it would be false for every "." and the guard would never be added.
    lineStart = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::string ManPage(catalogue::OS os, std::string_view programVersion) {
  const std::string name(ProgramNameOf(os));
  std::string page;
  page += ".TH MORVANTA\\-HELPER 1 \"\" \"Morvanta Helper " + RoffText(programVersion) +
          "\" \"User Commands\"\n";
  // Paths and option names break badly at a hyphenation point ("~/.lo-cal/bin").
  page += ".nh\n";
  page +=
      ".SH NAME\n" + RoffText(name) + " \\- the fonts of this computer for one website's pages\n";
  page += ".SH SYNOPSIS\n.B " + RoffText(name) + "\n.RI [ options ]\n";
  page += ".SH DESCRIPTION\n";
  page += "Morvanta Helper lets the pages of " + RoffText(DefaultOrigins[0]) +
          " see and use the fonts installed on this computer.\n"
          "It finds the font files, describes every face and answers the site's pages over HTTP "
          "on 127.0.0.1; pages of other sites are refused.\n";
  page += ".PP\n" + RoffText(StartsOf(os)) + "\n";
  page += ".SH OPTIONS\n";
  for (const auto& option : OptionsHelpOf(os)) {
    page += ".TP\n";
    if (option.Value.empty()) {
      page += ".B \\-\\-" + RoffText(option.Name) + "\n";
    } else {
      // .BI joins its arguments without a space, bold then italic, so the space before the value
      // stands inside the quotes.
      page += ".BI \\-\\-" + RoffText(option.Name) + " \" " + RoffText(option.Value) + "\"\n";
    }
    // Usage has no full stop of its own: the default and the repeat note follow it in the same
    // sentence, closed below.
    page += RoffText(option.Usage);
    if (!option.Default.empty()) page += " (default " + RoffText(option.Default) + ")";
    if (option.Repeated) page += " (may be given more than once)";
    page += ".\n";
  }
  page += ".PP\n" + RoffText(kOptionSyntax) + "\n";
  if (os != catalogue::OS::Windows) {
    page += ".SH FILES\n";
    for (const auto& file : kLinuxFiles) {
      page += ".TP\n.I " + RoffText(file.path) + "\n" + RoffText(file.what) + "\n";
    }
  }
  page += ".SH EXIT STATUS\n0, or 2 for a command line that cannot be parsed.\n";
  if (os != catalogue::OS::Windows) {
    page += ".SH EXAMPLES\n";
    // .nf stops the viewer from refilling the command's line, and .fi turns filling on again for
    // what follows.
    for (auto example : kExamples) page += ".PP\n.nf\n" + RoffText(example) + "\n.fi\n";
    page += ".SH SEE ALSO\n.BR systemctl (1),\n.BR tail (1)\n";
  }
  return page;
}

}  // namespace app
