/*
 * Checks the parts of the task dialog that need no window: the zero-terminated texts, the memory
 * layout, the mapping of button ids, the placing of the dialog and its buttons, and the flow from
 * the running dialog to the confirmation. Most tests walk a table of inputs with results worked
 * out by hand. The flow test replaces the dialog, the words, the browser and the removal with
 * lambdas that record what was asked of them, so nothing is shown, opened or removed.
 */
#include "desktop/task_dialog.h"

#include <gtest/gtest.h>

namespace desktop {

// Found by GoogleTest beside Box, so that a failure shows the boxes.
void PrintTo(const Box& b, std::ostream* os) {
  *os << "{" << b.left << "," << b.top << " " << b.width << "x" << b.height << "}";
}

namespace {

TEST(TaskDialogTexts, Utf16zEndsWithZeroAndRepairsBrokenText) {
  struct Case {
    std::string text;
    // Expected values with a zero inside a literal are built with an explicit length, because a
    // string made from a bare pointer stops at the first zero. "Quitar", the ellipsis and the zero
    // make 8 units.
    std::u16string want;
  } cases[] = {
      {"", {u'\0'}},
      {"Quitar\xE2\x80\xA6", std::u16string(u"Quitar\u2026\0", 8)},
      {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00, 0}},  // beyond U+FFFF: a pair
      {"a\xFF"
       "b",
       std::u16string{u'a', 0xFFFD, u'b', 0}},
      {"\xE6\x97", std::u16string{0xFFFD, 0}},  // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(utf16z(c.text), c.want) << c.text;
}

TEST(TaskDialogTexts, StringsAreTitleInstructionContentThenButtons) {
  // Filled by position: title, instruction, content, buttons, common buttons. The common button
  // adds no text, so five strings are expected.
  TaskDialogSpec spec{"T", "I", "C", {"B1", "B2"}, kCloseButton};
  std::vector<std::u16string> want = {std::u16string(u"T\0", 2), std::u16string(u"I\0", 2),
                                      std::u16string(u"C\0", 2), std::u16string(u"B1\0", 3),
                                      std::u16string(u"B2\0", 3)};
  EXPECT_EQ(strings(spec), want);
}

TEST(TaskDialogBlock, LaysOutConfigurationButtonsAndTextsWithoutOverlap) {
  const BlockShape windows64{160, 1, 12, 1};  // TASKDIALOGCONFIG and its buttons are packed
  // 164 is no multiple of 8, so the entries start at 168; one entry of 16 bytes then puts the
  // first text at 184.
  const BlockShape aligned{164, 8, 16, 8};    // a shape whose entries need 8-byte alignment
  // These take 32, 54 and 2 bytes. With two 12-byte entries after 160, the texts start at 184, 216
  // and 270, and the block ends at 272.
  std::vector<std::u16string> texts = {std::u16string(16, u'x'), std::u16string(27, u'y'),
                                       std::u16string(1, 0)};
  struct Case {
    const char* name;
    BlockShape shape;
    size_t buttons;
    size_t wantButtons;
    std::vector<size_t> wantTexts;
    size_t wantTotal;
  } cases[] = {
      {"two buttons, 64-bit", windows64, 2, 160, {184, 216, 270}, 272},
      {"no buttons", windows64, 0, 160, {160, 192, 246}, 248},
      {"aligned entries", aligned, 1, 168, {184, 216, 270}, 272},
      {"odd entry size", {160, 1, 13, 1}, 1, 160, {174, 206, 260}, 262},  // texts stay even
  };
  for (const auto& c : cases) {
    BlockLayout got = layout(c.shape, c.buttons, texts);
    EXPECT_EQ(got.buttons, c.wantButtons) << c.name;
    EXPECT_EQ(got.texts, c.wantTexts) << c.name;
    EXPECT_EQ(got.total, c.wantTotal) << c.name;
    // The entries must not begin inside the configuration, whatever the alignment.
    EXPECT_GE(got.buttons, c.shape.configSize) << c.name;
    for (size_t i = 0; i < got.texts.size(); ++i) EXPECT_EQ(got.texts[i] % 2, 0u) << c.name;
  }
}

TEST(TaskDialogButtons, PressedIdsMapToButtonPositions) {
  struct Case {
    // The ids lie on both sides of the valid range: with two buttons 100 and 101 count, while 99
    // and 102 do not. With no buttons even 100 gives -1.
    int id;
    size_t buttons;
    int index;
  } cases[] = {
      {100, 2, 0}, {101, 2, 1},  {102, 2, -1},
      {99, 2, -1}, {100, 0, -1}, {2, 2, -1},  // IDCANCEL: Cancel or Esc
      {8, 2, -1},                             // IDCLOSE: the Close button
      {0, 1, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(IndexOf(c.id, c.buttons), c.index) << c.id;
}

TEST(TaskDialogPlace, CentredInTheWorkAreaAndNeverPastItsTopLeft) {
  struct Case {
    const char* what;
    // The window's own left and top differ from the result in some rows to show that they are
    // ignored. On the second monitor, left is 1024 + (1280 - 400) / 2 = 1464 and top is 40 + (984
    // - 200) / 2 = 432.
    Box window, area, want;
  } cases[] = {
      {"centred", {0, 0, 400, 200}, {0, 0, 1024, 768}, {312, 284, 400, 200}},
      {"a work area that does not begin at 0 (a taskbar at the top, a second monitor)",
       {5, 5, 400, 200},
       {1024, 40, 1280, 984},
       {1464, 432, 400, 200}},
      {"odd remainders round down", {0, 0, 401, 201}, {0, 0, 1024, 768}, {311, 283, 401, 201}},
      {"larger than the area: at its top-left edge",
       {90, 90, 1200, 900},
       {0, 30, 1024, 738},
       {0, 30, 1200, 900}},
  };
  for (const auto& c : cases) EXPECT_EQ(CentredIn(c.window, c.area), c.want) << c.what;
}

TEST(TaskDialogPlace, ButtonsAreWidenedToTheirTextsWithPadding) {
  // Shaped like Wine's running dialog in Spanish: buttons at least 75 wide and 7 apart, the row
  // ending at the client area's right margin, the first button as wide as its bare text.
  const Box open{58, 120, 148, 23}, remove{213, 120, 65, 23}, close{285, 120, 75, 23};
  struct Case {
    const char* what;
    std::vector<Box> buttons;
    std::vector<int> texts;
    int padding, margin;
    std::vector<Box> want;
    // With padding 30 the same row needs widths of 92, 108 and 208, which puts the first button at
    // -62. Reaching the margin of 7 takes 7 + 62 = 69, and that amount is added to each button's
    // left edge.
    int grow;
  } cases[] = {
      {"texts that fit keep every button where it is",
       {{100, 120, 75, 23}, {182, 120, 75, 23}},
       {40, 57},
       9,
       7,
       {{100, 120, 75, 23}, {182, 120, 75, 23}},
       0},
      {"a text exactly as wide as its button less the padding fits",
       {{100, 120, 75, 23}},
       {57},
       9,
       7,
       {{100, 120, 75, 23}},
       0},
      {"a narrow button widens to the left, and so do the buttons left of it, gaps kept",
       {open, remove, close},
       {148, 48, 32},
       9,
       7,
       {{39, 120, 166, 23}, {212, 120, 66, 23}, {285, 120, 75, 23}},
       0},
      {"a row that would pass the margin: the dialog grows and every button moves right",
       {open, remove, close},
       {148, 48, 32},
       30,
       7,
       {{7, 120, 208, 23}, {222, 120, 108, 23}, {337, 120, 92, 23}},
       69},
      {"rows are fitted apart, each at its own right end",
       {{200, 120, 75, 23}, {282, 120, 75, 23}, {282, 150, 75, 23}},
       {70, 20, 80},
       9,
       7,
       {{187, 120, 88, 23}, {282, 120, 75, 23}, {259, 150, 98, 23}},
       0},
      {"buttons given in any order keep their own positions in the result",
       {close, open, remove},
       {32, 148, 48},
       9,
       7,
       {{285, 120, 75, 23}, {39, 120, 166, 23}, {212, 120, 66, 23}},
       0},
      {"no buttons", {}, {}, 9, 7, {}, 0},
  };
  for (const auto& c : cases) {
    // FitButtons takes the boxes by value, so the case's own list stays as written.
    ButtonFit got = FitButtons(c.buttons, c.texts, c.padding, c.margin);
    EXPECT_EQ(got.buttons, c.want) << c.what;
    EXPECT_EQ(got.grow, c.grow) << c.what;
  }
}

// Every way out of the running dialog and of the confirmation.
TEST(WhileRunning, OpensRemovesOrDoesNothingAsTheUserChose) {
  struct Case {
    const char* name;
    // An index of 0 means a different button in each dialog: opening the page in the first,
    // removing in the second.
    std::vector<DialogResult> answers;  // what each dialog gives, in order
    bool opened, removed;
    size_t dialogs;
  } cases[] = {
      {"open button (or Enter)", {{0, true}}, true, false, 1},
      {"not shown", {{-1, false}}, true, false, 1},
      {"close, Esc or close box", {{-1, true}}, false, false, 1},
      {"remove, then remove now", {{1, true}, {0, true}}, false, true, 2},
      {"remove, then cancel", {{1, true}, {-1, true}}, false, false, 2},
      {"remove, confirmation not shown", {{1, true}, {-1, false}}, false, false, 2},
  };
  for (const auto& c : cases) {
    // Keeps copies of what each dialog was given, because the strings passed in are temporaries
    // that end with the call.
    struct Shown {
      std::string instruction, content;
      uint32_t common;
      std::vector<std::string> buttons;
    };
    std::vector<Shown> shown;
    std::vector<std::string> opened;
    int removed = 0;
    // The seams are given by position: dialog, words, openURL, removeApp. The words lambda returns
    // the key in angle brackets, so the checks below see which key was used, whatever the
    // language.
    RunningSeams seams{[&](const std::string& instruction, const std::string& content,
                           uint32_t common, const std::vector<std::string>& buttons) {
                         shown.push_back({instruction, content, common, buttons});
                         // at() throws when the flow opens more dialogs than the case has answers
                         // for, instead of reading past the list.
                         return c.answers.at(shown.size() - 1);
                       },
                       [](std::string_view key) { return "<" + std::string(key) + ">"; },
                       [&](const std::string& address) { opened.push_back(address); },
                       [&] { ++removed; }};
    WhileRunningWith("http://localhost:8787/app/fonts/", seams);
    EXPECT_EQ(opened.size(), c.opened ? 1u : 0u) << c.name;
    if (c.opened) {
      // Read only in cases that expect an opening. The size check above does not stop the test, so
      // if the page failed to open, this index would be out of range.
      EXPECT_EQ(opened[0], "http://localhost:8787/app/fonts/") << c.name;
    }
    EXPECT_EQ(removed, c.removed ? 1 : 0) << c.name;
    // This has to stop the test on a wrong count, since shown[0] and shown[1] are read next.
    ASSERT_EQ(shown.size(), c.dialogs) << c.name;
    EXPECT_EQ(shown[0].instruction, "<running>");
    EXPECT_EQ(shown[0].content, "<runningText>");
    EXPECT_EQ(shown[0].common, kCloseButton);
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"<openPage>", "<remove>"}));
    // The second dialog exists only after the remove button. Its common button must be Cancel, so
    // that the user has a way out that removes nothing.
    if (c.dialogs == 2) {
      EXPECT_EQ(shown[1].instruction, "<removeAsk>");
      EXPECT_EQ(shown[1].content, "<removeAskText>");
      EXPECT_EQ(shown[1].common, kCancelButton);
      EXPECT_EQ(shown[1].buttons, (std::vector<std::string>{"<removeNow>"}));
    }
  }
}

}  // namespace
}  // namespace desktop
