// The task dialogs on Windows itself: taskDialog shows one, whileRunning runs the flow of the
// running dialog and its confirmation (task_dialog.h) with the real dialog, words, browser and
// removal. desktop::WhileRunning (integration_win.cpp) calls whileRunning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/context.h"
#include "desktop/task_dialog.h"

namespace desktop {

// Shows a task dialog titled "Morvanta Helper" and returns when the user closes it.
DialogResult taskDialog(const std::string& instruction, const std::string& content,
                        uint32_t commonButtons, const std::vector<std::string>& buttons);

// The dialog for a start by hand while the program already runs: opens fontsPage, or removes
// the program after a confirmation, or does nothing.
void whileRunning(const desktop::Context& context, const std::string& fontsPage);

}  // namespace desktop
