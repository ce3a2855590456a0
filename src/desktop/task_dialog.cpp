// The task dialog's block layout, texts and button mapping.
#include "desktop/task_dialog.h"

#include "platform/text.h"

namespace windows {
namespace {

size_t alignUp(size_t offset, size_t alignment) {
  return alignment <= 1 ? offset : (offset + alignment - 1) / alignment * alignment;
}

}  // namespace

std::u16string utf16z(std::string_view text) {
  std::u16string out = platform::Utf16(text);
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
    offset = alignUp(offset, alignof(char16_t));
    out.texts.push_back(offset);
    offset += text.size() * sizeof(char16_t);
  }
  out.total = offset;
  return out;
}

size_t size(const BlockShape& shape, size_t buttonCount, const std::vector<std::u16string>& texts) {
  return layout(shape, buttonCount, texts).total;
}

int indexOf(int pressedId, size_t buttonCount) {
  int index = pressedId - firstButtonId;
  return index >= 0 && static_cast<size_t>(index) < buttonCount ? index : -1;
}

void whileRunningWith(const std::string& fontsPage, const RunningSeams& seams) {
  DialogResult running =
      seams.dialog(seams.words("running"), seams.words("runningText"), closeButton,
                   {seams.words("openPage"), seams.words("remove")});
  if (!running.shown || running.index == 0) {
    seams.openURL(fontsPage);
    return;
  }
  if (running.index != 1) return;
  DialogResult confirm = seams.dialog(seams.words("removeAsk"), seams.words("removeAskText"),
                                      cancelButton, {seams.words("removeNow")});
  if (confirm.shown && confirm.index == 0) seams.removeApp();
}

}  // namespace windows
