// The words, the message box and the browser on Windows itself (messages_win.cpp). The running
// dialog and desktop::RemoveApp and OpenURL (integration_win.cpp) call them.
#pragma once

#include <string>
#include <string_view>

namespace desktop {

// The text of key in the user's Windows display language, asked anew at each call.
std::string words(std::string_view key);
// Shows text in a message box and returns when the user closes it.
void tell(const std::string& text);
// Opens address in the user's default browser, without waiting; failures are passed over.
void openURL(const std::string& address);

}  // namespace desktop
