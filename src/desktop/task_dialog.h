// The task dialog shown when the program is started by hand while it already runs, and the
// confirmation of removal behind its second button (whileRunning), both through taskDialog.
//
// taskDialog hands Windows one zero-filled block of memory: the configuration first, then the
// button entries, then every text as UTF-16 with its terminating zero, in the order title,
// instruction, content, the buttons' texts. Its layout and the mapping of the pressed button are
// pure functions here, tested in both builds; the block is filled and shown in
// task_dialog_win.cpp (declared in task_dialog_win.h). So are the dialog's place and its buttons'
// widths (CentredIn, FitButtons), which task_dialog_win.cpp applies when the dialog is created,
// before it shows. task_dialog_win.cpp is the only caller of this header, apart from tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// What one task dialog shows.
struct TaskDialogSpec {
  std::string title;                 // always "Morvanta Helper"
  std::string instruction;           // the large first line
  std::string content;               // the text under it
  std::vector<std::string> buttons;  // the dialog's own buttons, in order
  uint32_t commonButtons = 0;        // Windows' standard buttons (TDCBF_...)
};

// The id of the first of the dialog's own buttons; the next ones follow (101, 102, ...).
inline constexpr int kFirstButtonId = 100;

// Common buttons and their ids as Windows defines them.
inline constexpr uint32_t kCloseButton = 0x20;   // TDCBF_CLOSE_BUTTON
inline constexpr uint32_t kCancelButton = 0x08;  // TDCBF_CANCEL_BUTTON

// text as UTF-16 followed by a zero: a byte sequence that is not valid UTF-8 becomes U+FFFD,
// characters beyond U+FFFF become surrogate pairs.
std::u16string utf16z(std::string_view text);

// The texts of spec in the order the block holds them: title, instruction, content, then each
// button's text, each through utf16z.
std::vector<std::u16string> strings(const TaskDialogSpec& spec);

// The sizes and alignments of the two structures the block holds (sizeof and alignof of
// TASKDIALOGCONFIG and TASKDIALOG_BUTTON on Windows).
struct BlockShape {
  size_t configSize, configAlign;
  size_t buttonSize, buttonAlign;
};

// Where each part of the block starts.
struct BlockLayout {
  size_t buttons = 0;         // the first button entry (after the configuration)
  std::vector<size_t> texts;  // each text of strings(), in order
  size_t total = 0;           // the block's size: the end of the last text
};

// The block's layout: the configuration at 0, the button entries after it at the next multiple
// of their alignment, the texts after them, each at an even offset.
BlockLayout layout(const BlockShape& shape, size_t buttonCount,
                   const std::vector<std::u16string>& texts);

// The position in the dialog's buttons of the pressed id: id minus 100 when that is a button's
// position; -1 for anything else (the common button, Esc, the close box).
int IndexOf(int pressedId, size_t buttonCount);

// A window's or a control's place, in pixels: a dialog's in screen coordinates, its controls' in
// the dialog's client coordinates.
struct Box {
  int left = 0, top = 0, width = 0, height = 0;
  int right() const { return left + width; }
  bool operator==(const Box&) const = default;
};

// Where a dialog of that size goes in area (its monitor's work area): centred, and where it is
// larger than area, at area's left or top edge. Every dialog here has no owner, so each is
// placed by this one rule; Wine centres only the first task dialog of a process and leaves the
// next at the screen's top-left corner.
Box CentredIn(const Box& window, const Box& area);

// The dialog's push buttons refitted to their texts, and how much wider its client area must be.
struct ButtonFit {
  std::vector<Box> buttons;
  int grow = 0;
};

// Windows sizes task dialog buttons itself; Wine sizes them to the bare text, which then touches
// the edges ("Open Fonts Page", "Abrir la página de fuentes"). buttons: as the dialog placed
// them; textWidths: each one's text as measured in its font; padding: the space the system keeps
// between a button's text and each of its edges; margin: the dialog's left margin.
// A button that holds its text with that padding keeps its width; one that does not is widened to
// it. Each row (buttons of one top) is laid out again from its right end leftwards, keeping its
// gaps; when a row would then begin left of margin, grow says by how much, and every button moves
// right by it, for the dialog widens on its right.
ButtonFit FitButtons(std::vector<Box> buttons, const std::vector<int>& textWidths, int padding,
                     int margin);

struct DialogResult {
  int index = -1;      // the pressed button's position, or -1
  bool shown = false;  // false: the dialog could not be shown at all
};

// What whileRunning works through: the dialog, the words, opening a page and removal.
struct RunningSeams {
  std::function<DialogResult(const std::string& instruction, const std::string& content,
                             uint32_t commonButtons, const std::vector<std::string>& buttons)>
      dialog;
  std::function<std::string(std::string_view key)> words;
  std::function<void(const std::string& address)> openURL;
  std::function<void()> removeApp;
};

// The flow of the two dialogs: the running dialog (open the page when it cannot be shown or on
// its first button; on its second, the confirmation, which removes only on its own button;
// nothing on Close, Esc or the close box).
void WhileRunningWith(const std::string& fontsPage, const RunningSeams& seams);

}  // namespace desktop
