// The user-interface words, the choice of language and the command line that opens a page.
#include "desktop/messages.h"

#include "platform/ascii.h"
#include "platform/paths.h"

namespace desktop {

// "…" is the single character U+2026.
const std::array<WordEntry, 8> uiWords = {{
    {"running", "Morvanta Helper is running", "Morvanta Helper está en marcha",
     "Morvanta Helper 正在运行"},
    {"runningText",
     "The Fonts pages of Morvanta can list the fonts on this PC in Firefox. It starts by itself "
     "each time you sign in.",
     "Las páginas de fuentes de Morvanta pueden mostrar las fuentes de este PC en Firefox. Se "
     "inicia solo cada vez que inicias sesión.",
     "Morvanta 的字体页面可以在 Firefox 里列出这台电脑上的字体。每次登录 Windows 时它会自动启动。"},
    {"openPage", "Open Fonts Page", "Abrir la página de fuentes", "打开字体页面"},
    {"remove", "Remove\u2026", "Quitar\u2026", "移除\u2026"},
    {"removeAsk", "Remove Morvanta Helper?", "¿Quitar Morvanta Helper?", "移除 Morvanta Helper？"},
    {"removeAskText",
     "It stops, it no longer starts when you sign in, and it is taken off this PC. You can "
     "install it again from the Fonts page.",
     "Se detiene, deja de iniciarse al iniciar sesión y se quita de este PC. Puedes volver a "
     "instalarlo desde la página de fuentes.",
     "它会停止运行，登录 Windows 时不再自动启动，并从这台电脑上删除。以后可以在字体页面重新安装。"},
    {"removeNow", "Remove", "Quitar", "移除"},
    {"removed", "Morvanta Helper is removed: it no longer starts when you sign in.",
     "Morvanta Helper se ha quitado: ya no se inicia al iniciar sesión.",
     "Morvanta Helper 已移除，登录 Windows 时不再自动启动。"},
}};

// The result is a view of a string literal, so it stays valid after preferred and the local name
// are gone.
std::string_view LanguageOf(const std::vector<std::string>& preferred) {
  if (preferred.empty()) return "en";
  // Language names are ASCII (BCP 47); only ASCII letters are lower-cased.
  const std::string name = platform::AsciiLowerCase(preferred.front());
  // The size test comes before name[code.size()] so that the index is in range. The hyphen keeps a
  // longer code from passing for a short one: "zh-tw" gives "zh", while "zhx-cn" matches nothing
  // and ends as "en".
  for (std::string_view code : {"en", "es", "zh"}) {
    if (name == code) return code;
    if (name.size() > code.size() && name.starts_with(code) && name[code.size()] == '-')
      return code;
  }
  return "en";
}

// The first entry with the key decides. English is what remains after the tests for "es" and "zh",
// so a new language in LanguageOf also needs its own test here, or it would show English.
std::string WordsFor(std::string_view key, const std::vector<std::string>& preferred) {
  std::string_view language = LanguageOf(preferred);
  for (const auto& entry : uiWords) {
    if (entry.key != key) continue;
    if (language == "es") return std::string(entry.es);
    if (language == "zh") return std::string(entry.zh);
    return std::string(entry.en);
  }
  return {};
}

std::string QuoteArgument(std::string_view argument) {
  // An empty argument must still be quoted, or it would vanish from the command line. Backslashes
  // are missing from this list because they are literal unless a double quote follows them.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
    return std::string(argument);
  std::string out = "\"";
  // The length of the current run of backslashes, held back until the next character shows how the
  // run must be written.
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // A run of n before a double quote becomes 2n + 1: the pairs read back as n backslashes and
      // the odd one escapes the quote. Two backslashes and a quote are written as five backslashes
      // and a quote.
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // A run at the end stands before the closing quote. Undoubled, its last backslash would escape
  // that quote and the argument would not end there.
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

platform::StartRequest OpenURLRequest(std::string_view systemFolder, std::string_view address) {
  return {platform::JoinWindows({systemFolder, "rundll32.exe"}),
          "rundll32.exe url.dll,FileProtocolHandler " + QuoteArgument(address), "", 0};
}

void OpenURLWith(const platform::Processes& processes, std::string_view systemFolder,
                 std::string_view address) {
  if (systemFolder.empty()) return;  // never a rundll32 found elsewhere
  (void)processes.StartHidden(OpenURLRequest(systemFolder, address));
}

}  // namespace desktop
