/*
 * Checks the texts of the bridge page, its nonce and its policy as plain strings, with no browser
 * or server. Each page is built from known values and searched with count for exact fragments, so
 * even a changed space in the template's script lines fails a test. The nonce and the policy are
 * tested apart from the page.
 */
#include "service/bridge.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace service {
namespace {

// Matches may overlap, because the search resumes one character after the last hit: "{{{" holds
// "{{" twice.
size_t count(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::vector<std::string> kSite = {"https://morvanta.com", "https://www.morvanta.com"};

TEST(BridgePage, FillsEveryPlaceholder) {
  const std::string page = BridgePage(kSite, "0.1.3", "AAAAAAAAAAAAAAAAAAAAAA==");
  for (std::string_view placeholder : {"{{nonce}}", "{{origins}}", "{{words}}", "{{version}}"})
    EXPECT_EQ(count(page, placeholder), 0u) << placeholder;
  // Catches a placeholder the list above does not name, so the template's own script may not
  // contain "{{" either.
  EXPECT_EQ(count(page, "{{"), 0u);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  // The nonce stands unquoted in the attributes of the one style and the one script.
  EXPECT_EQ(count(page, R"(<style nonce="AAAAAAAAAAAAAAAAAAAAAA==">)"), 1u);
  EXPECT_EQ(count(page, R"(<script nonce="AAAAAAAAAAAAAAAAAAAAAA==">)"), 1u);
  // Searched without the nonce, so that a second script element lacking it is counted too; the
  // policy would keep that one from running.
  EXPECT_EQ(count(page, "<script"), 1u);
  EXPECT_EQ(count(page, "<style"), 1u);
  EXPECT_EQ(count(page, R"(var origins = ["https://morvanta.com","https://www.morvanta.com"];)"),
            1u);
  EXPECT_EQ(count(page, R"(var version = "0.1.3";)"), 1u);
}

TEST(BridgePage, CarriesTheWordsOfEveryLanguageExactly) {
  const std::string page = BridgePage(kSite, "0.1.3", "n");
  const std::string words =
      R"W({"en":{"title":"Morvanta helper","busy":"Handing the fonts installed on this computer to Morvanta. This window closes by itself.","wrong":"This window is opened by the Fonts page of Morvanta. It does nothing on its own: you can close it."},"es":{"title":"Asistente de Morvanta","busy":"Pasando a Morvanta las fuentes instaladas en este ordenador. Esta ventana se cierra sola.","wrong":"Esta ventana la abre la página Fuentes de Morvanta. Sola no hace nada: puedes cerrarla."},"zh":{"title":"Morvanta 助手","busy":"正在把这台电脑上安装的字体交给 Morvanta，这个窗口会自己关闭。","wrong":"这个窗口由 Morvanta 的字体页打开，单独打开时什么也不做，可以直接关掉。"}})W";
  EXPECT_EQ(count(page, "var words = " + words + ";"), 1u);
}

TEST(BridgePage, ReplacesInOnePass) {
  // Text put in is never searched again: an origin or a version that looks like a placeholder
  // stays as it is, and the nonce is not put into it.
  const std::string page = BridgePage({"{{nonce}}", "{{words}}"}, "{{origins}}", "NONCE");
  EXPECT_EQ(count(page, R"(var origins = ["{{nonce}}","{{words}}"];)"), 1u);
  EXPECT_EQ(count(page, R"(var version = "{{origins}}";)"), 1u);
  // One for the style and one for the script; a third would mean the "{{nonce}}" inside the
  // origins was filled.
  EXPECT_EQ(count(page, "NONCE"), 2u);
  // A nonce that looks like a placeholder is put in as it stands, too.
  const std::string odd = BridgePage(kSite, "1", "{{version}}");
  EXPECT_EQ(count(odd, R"(nonce="{{version}}")"), 2u);
}

TEST(BridgePage, OriginsCannotEndTheScript) {
  const std::string page = BridgePage(
      {"https://a.example/?a&b", "https://b.example</script><script>alert(1)//"}, "0.1.3", "n");
  EXPECT_EQ(count(page, R"("https://a.example/?a\u0026b")"), 1u);
  EXPECT_EQ(count(page, R"("https://b.example\u003c/script\u003e\u003cscript\u003ealert(1)//")"),
            1u);
  EXPECT_EQ(count(page, "</script>"), 1u);  // the template's own
  // The text still arrives, once, inside the origin's JSON string.
  EXPECT_EQ(count(page, "alert(1)"), 1u);
}

TEST(BridgeNonce, SixteenRandomBytesInPaddedBase64) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto nonce = BridgeNonce();
    ASSERT_TRUE(nonce.has_value());
    // 16 bytes make five groups of three and one byte over: 5 * 4 + 4 = 24 characters, the last
    // two padding.
    EXPECT_EQ(nonce->size(), 24u);
    EXPECT_TRUE(nonce->ends_with("==")) << *nonce;
    EXPECT_EQ(nonce->find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    seen.insert(*nonce);
  }
  // Fifty draws of 128 random bits practically never collide, so a smaller set means nonces
  // repeat.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(BridgePolicy, OnlyTheNoncedScriptAndStyleAndTheOwnOrigin) {
  EXPECT_EQ(BridgePolicy("abc+/=="),
            "default-src 'none'; script-src 'nonce-abc+/=='; style-src 'nonce-abc+/=='; "
            "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
}

}  // namespace
}  // namespace service
