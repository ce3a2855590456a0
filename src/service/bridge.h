// The bridge page (GET /bridge): a page of the service's own origin that a page of the site opens
// in a popup where it cannot fetch from the loopback service itself. The page relays the site's
// cross-window "get" messages to the service and posts the answers back, only to an allowed
// origin. The handler builds it anew, with a new nonce, for every GET and HEAD of /bridge.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// The page's words in one language.
struct BridgeText {
  std::string_view Title;  // "title": the window's title and the heading
  std::string_view Busy;   // "busy": shown while the bridge serves the site's page
  std::string_view Wrong;  // "wrong": shown when no allowed site's page opened it
};

struct BridgeLanguage {
  std::string_view Code;
  BridgeText Text;
};

// The words of every language, in ascending order of code; the page falls back to "en".
inline constexpr std::array<BridgeLanguage, 3> kBridgeWords = {{
    {"en",
     {"Morvanta helper",
      "Handing the fonts installed on this computer to Morvanta. This window closes by itself.",
      "This window is opened by the Fonts page of Morvanta. It does nothing on its own: you can "
      "close it."}},
    {"es",
     {"Asistente de Morvanta",
      "Pasando a Morvanta las fuentes instaladas en este ordenador. Esta ventana se cierra sola.",
      "Esta ventana la abre la página Fuentes de Morvanta. Sola no hace nada: puedes cerrarla."}},
    {"zh",
     {"Morvanta 助手", "正在把这台电脑上安装的字体交给 Morvanta，这个窗口会自己关闭。",
      "这个窗口由 Morvanta 的字体页打开，单独打开时什么也不做，可以直接关掉。"}},
}};

// The page: the template with {{nonce}} (both places), {{origins}}, {{words}} and {{version}}
// replaced in one pass from start to end; text put in is never searched again. The origins,
// the words and the version go in as JSON values, whose escaping of "<", ">" and "&" keeps them
// from ending the script element.
std::string BridgePage(const std::vector<std::string>& origins, std::string_view version,
                       std::string_view nonce);

// A new nonce: 16 bytes from the system's cryptographic random source in padded standard
// Base64 (24 characters). None when the random source fails: a page is never served with a
// nonce that could be guessed.
std::optional<std::string> BridgeNonce();

// The Content-Security-Policy of a page built with nonce: only its own script and style run, it
// fetches only from its own origin and cannot be framed.
std::string BridgePolicy(std::string_view nonce);

}  // namespace service
