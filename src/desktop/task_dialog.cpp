// The task dialog's block layout, texts and button mapping.
#include "desktop/task_dialog.h"

#include <algorithm>

#include "platform/text.h"

namespace desktop {
namespace {

// Rounds up to a multiple of alignment: 164 with alignment 8 is (164 + 7) / 8 * 8 = 168.
// Alignments 0 and 1 return early, which also avoids a division by zero.
size_t alignUp(size_t offset, size_t alignment) {
  return alignment <= 1 ? offset : (offset + alignment - 1) / alignment * alignment;
}

}  // namespace

std::u16string utf16z(std::string_view text) {
  std::u16string out = platform::Utf16(text);
  // The zero counts in size(), and layout relies on that to leave room for it.
  out.push_back(u'\0');
  return out;
}

std::vector<std::u16string> strings(const TaskDialogSpec& spec) {
  std::vector<std::u16string> texts = {utf16z(spec.title), utf16z(spec.instruction),
                                       utf16z(spec.content)};
  for (const auto& button : spec.buttons) texts.push_back(utf16z(button));
  return texts;
}

BlockLayout layout(const BlockShape& shape, size_t buttonCount,
                   const std::vector<std::u16string>& texts) {
  BlockLayout out;
  out.buttons = alignUp(shape.configSize, shape.buttonAlign);
  size_t offset = out.buttons + buttonCount * shape.buttonSize;
  for (const auto& text : texts) {
    // Only an odd end of the button entries moves here: 160 + 13 = 173 becomes 174. After that
    // each text adds an even number of bytes.
    offset = alignUp(offset, alignof(char16_t));
    out.texts.push_back(offset);
    offset += text.size() * sizeof(char16_t);
  }
  out.total = offset;
  return out;
}

int IndexOf(int pressedId, size_t buttonCount) {
  int index = pressedId - kFirstButtonId;
  // The sign is tested before the cast, since a negative index would turn into a huge size_t.
  return index >= 0 && static_cast<size_t>(index) < buttonCount ? index : -1;
}

Box CentredIn(const Box& window, const Box& area) {
  Box placed = window;
  // A window of 1200 in an area of 1024 would get the offset -88; the clamp makes it 0.
  placed.left = area.left + std::max(0, (area.width - window.width) / 2);
  placed.top = area.top + std::max(0, (area.height - window.height) / 2);
  return placed;
}

ButtonFit FitButtons(std::vector<Box> buttons, const std::vector<int>& textWidths, int padding,
                     int margin) {
  ButtonFit fit;
  // Positions in the buttons, left to right within each row.
  std::vector<size_t> order(buttons.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts positions rather than boxes, so that textWidths still matches and the result keeps the
  // caller's order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (buttons[a].top != buttons[b].top) return buttons[a].top < buttons[b].top;
    return buttons[a].left < buttons[b].left;
  });
  for (size_t end = order.size(); end > 0;) {
    // The row that ends at end: from its last button back to its first.
    size_t begin = end - 1;
    while (begin > 0 && buttons[order[begin - 1]].top == buttons[order[end - 1]].top) --begin;
    int x = buttons[order[end - 1]].right();
    for (size_t k = end; k-- > begin;) {
      Box& button = buttons[order[k]];
      // The gap has to be read before this button changes, while its left neighbour is also still
      // in its old place.
      const int gap = k > begin ? button.left - buttons[order[k - 1]].right() : 0;
      // A button without a measured width counts as having no text, so it is widened only when
      // narrower than twice the padding.
      const int text = order[k] < textWidths.size() ? textWidths[order[k]] : 0;
      button.width = std::max(button.width, text + 2 * padding);
      button.left = x - button.width;
      x = button.left - gap;
    }
    // order[begin] is now the row's leftmost button. The largest shortfall of the rows wins, and
    // starting from 0 keeps grow from going negative.
    fit.grow = std::max(fit.grow, margin - buttons[order[begin]].left);
    end = begin;
  }
  for (Box& button : buttons) button.left += fit.grow;
  fit.buttons = std::move(buttons);
  return fit;
}

void WhileRunningWith(const std::string& fontsPage, const RunningSeams& seams) {
  DialogResult running =
      seams.dialog(seams.words("running"), seams.words("runningText"), kCloseButton,
                   {seams.words("openPage"), seams.words("remove")});
  if (!running.shown || running.index == 0) {
    seams.openURL(fontsPage);
    return;
  }
  // Index 1 is the remove button, by its place in the list above; -1 leaves here with nothing
  // done.
  if (running.index != 1) return;
  DialogResult confirm = seams.dialog(seams.words("removeAsk"), seams.words("removeAskText"),
                                      kCancelButton, {seams.words("removeNow")});
  // A confirmation that could not be shown removes nothing, unlike the first dialog, whose failure
  // opens the page.
  if (confirm.shown && confirm.index == 0) seams.removeApp();
}

}  // namespace desktop
