#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/box_layout.h"

namespace {

// A font of fixed width: every byte but UTF-8 continuation bytes is 7 pixels.
int Measure(const std::string& s) {
  int w = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) w += 7;
  return w;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(WrapText, BreaksAtBlanksThenSlashesThenAnywhere) {
  const struct {
    const char* text;
    int columns;  // the width allowed, in characters
    Lines lines;
  } cases[] = {
      {"short", 10, {"short"}},
      {"", 10, {""}},
      {"one two three four", 9, {"one two", "three", "four"}},
      {"one  two", 4, {"one", "two"}},  // the blanks at a break go
      {"first line\nsecond", 20, {"first line", "second"}},
      {"a\n\nb", 5, {"a", "", "b"}},
      // A path breaks after a '/', keeping the slash at the end of the line.
      {"/home/user/Documents/file.txt", 12, {"/home/user/", "Documents/", "file.txt"}},
      {"a \"/usr/local/bin", 8, {"a \"/usr/", "local/", "bin"}},
      {"a \"/usr/local/bin", 7, {"a", "\"/usr/", "local/", "bin"}},
      {"Cannot open \"/opt/some/long/folder/x\"", 16, {"Cannot open", "\"/opt/some/long/", "folder/x\""}},
      // A long name in a path breaks after a '-' rather than anywhere.
      {"/tmp/a-long-name-0/x", 12, {"/tmp/", "a-long-name-", "0/x"}},
      // No blank, slash or hyphen near enough: between characters.
      {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
      // Never inside a UTF-8 sequence.
      {"\xc3\xa7\xc3\xa7\xc3\xa7\xc3\xa7", 3, {"\xc3\xa7\xc3\xa7\xc3\xa7", "\xc3\xa7"}},
      // Narrower than one character: one character a line.
      {"ab", 0, {"a", "b"}},
  };
  for (const auto& c : cases) {
    Lines got = box::WrapText(c.text, c.columns * 7, Measure);
    EXPECT_EQ(got, c.lines) << c.text;
    for (const std::string& line : got) {
      if (line.size() > 1) {
        EXPECT_LE(Measure(line), c.columns * 7) << line;
      }
    }
  }
}

TEST(ScaleMetrics, GrowsWithTheFontResolution) {
  box::BoxMetrics at96 = box::ScaleMetrics(96), at192 = box::ScaleMetrics(192), at144 = box::ScaleMetrics(144);
  EXPECT_EQ(at96.margin, 16);
  EXPECT_EQ(at96.font_px, 13);
  EXPECT_EQ(at192.margin, 32);
  EXPECT_EQ(at192.icon, 64);
  EXPECT_EQ(at192.button_w, 160);
  EXPECT_EQ(at192.font_px, 26);
  EXPECT_EQ(at144.button_h, 39);
  EXPECT_EQ(at144.font_px, 20);  // 19.5, rounded
}

TEST(BoxPixelsPerInch, TheDesktopsUnlessTheBoxWouldNotFit) {
  EXPECT_EQ(box::BoxPixelsPerInch(96, 1280, 1024), 96);
  EXPECT_EQ(box::BoxPixelsPerInch(192, 800, 600), 192);
  EXPECT_EQ(box::BoxPixelsPerInch(48, 800, 600), 48);
  // 1200 dpi on 800 x 600: the fixed parts, 144 wide at 96 dpi, may take 533.
  EXPECT_EQ(box::BoxPixelsPerInch(1200, 800, 600), 96 * 533 / 144);
  // On a wide, low screen the height decides: 106 high at 96 dpi, 500 free.
  EXPECT_EQ(box::BoxPixelsPerInch(1200, 3000, 600), 96 * 500 / 106);
  EXPECT_GE(box::BoxPixelsPerInch(1200, 10, 10), 1);
  for (int ppi : {96, 144, 192, 384, 1200}) {
    const box::BoxMetrics m = box::ScaleMetrics(box::BoxPixelsPerInch(ppi, 800, 600));
    EXPECT_LE(3 * m.margin + m.icon + m.button_h, 500) << ppi;
    EXPECT_LE(2 * m.margin + m.icon + m.button_w, 533) << ppi;
  }
}

TEST(LayoutBox, FitsTheScreen) {
  const box::BoxMetrics m96 = box::ScaleMetrics(96), m192 = box::ScaleMetrics(192);
  const std::string long_path = "Cannot open \"/home/someone/" + std::string(40, 'x') +
                                "/a/rather/deep/folder/with/many/levels/and/a/long/name/at/the/end.sh\": it was not "
                                "found.";
  const struct {
    const char* what;
    const box::BoxMetrics& m;
    int line_h, screen_w, screen_h;
    std::string text;
  } cases[] = {
      {"short at 96 dpi", m96, 15, 1280, 1024, "Cannot open \"x\": it was not found."},
      {"long path at 96 dpi", m96, 15, 800, 600, long_path},
      {"long path at 192 dpi", m192, 30, 800, 600, long_path},
      {"long path at 192 dpi, big screen", m192, 30, 2560, 1600, long_path},
      {"many lines, small screen", m96, 15, 320, 200, std::string(4000, 'y')},
      {"tiny screen", m192, 30, 100, 80, long_path},
  };
  auto measure = [](int px) { return [px](const std::string& s) { return Measure(s) * px / 7; }; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int char_w = c.line_h / 2;
    box::BoxLayout b = box::LayoutBox(c.text, c.m, c.line_h, measure(char_w), c.screen_w, c.screen_h);
    ASSERT_FALSE(b.lines.empty());
    // Never wider than two thirds of the screen, unless the button alone needs more.
    EXPECT_LE(b.width, std::max(c.screen_w * 2 / 3, c.m.button_w + 2 * c.m.margin));
    EXPECT_LE(b.width, c.screen_w);
    EXPECT_GE(b.left, 0);
    EXPECT_GE(b.top, 0);
    if (c.screen_w >= 320) {  // a screen that can hold the box at all
      EXPECT_LE(b.left + b.width, c.screen_w);
      EXPECT_LE(b.height, c.screen_h * 5 / 6);
      EXPECT_EQ(b.left, (c.screen_w - b.width) / 2);
      // Every line fits beside the icon.
      for (const std::string& line : b.lines) EXPECT_LE(b.text_x + Measure(line) * char_w / 7, b.width) << line;
    }
    // The button sits inside, centred, at the bottom.
    EXPECT_EQ(b.height, 3 * c.m.margin + std::max(c.m.icon, c.line_h * static_cast<int>(b.lines.size())) +
                            c.m.button_h);
    EXPECT_EQ(b.button_x, (b.width - c.m.button_w) / 2);
    EXPECT_EQ(b.button_y + b.button_h + c.m.margin, b.height);
    EXPECT_EQ(b.icon_size, c.m.icon);
  }
}

TEST(LayoutBox, TooLongForTheScreenKeepsTheStartAndTheEnd) {
  const box::BoxMetrics m = box::ScaleMetrics(96);
  auto measure = [](const std::string& s) { return Measure(s); };
  std::string text = "Cannot open \"";
  for (int i = 0; i < 400; ++i) text += "/folder" + std::to_string(i);
  text += "\": it was not found.";
  // (240 * 5 / 6 - 3 * 16 - 26) / 14 = 9 lines: 4 from the start, "...", 4 from the end.
  box::BoxLayout b = box::LayoutBox(text, m, 14, measure, 640, 240);
  ASSERT_EQ(b.lines.size(), 9u);
  EXPECT_EQ(b.lines[0].substr(0, 13), "Cannot open \"");
  EXPECT_EQ(b.lines[4], "...");
  EXPECT_EQ(b.lines[8].substr(b.lines[8].size() - 6), "found.");
  EXPECT_LE(b.height, 200);
  // A screen with room for two lines shows the end: why it failed.
  b = box::LayoutBox(text, m, 14, measure, 640, 130);
  ASSERT_EQ(b.lines.size(), 2u);
  EXPECT_EQ(b.lines[1].substr(b.lines[1].size() - 6), "found.");
  // A short message stands level with the icon's middle.
  b = box::LayoutBox("Cannot open \"\": it was not found.", m, 14, measure, 1280, 1024);
  ASSERT_EQ(b.lines.size(), 1u);
  EXPECT_EQ(b.text_y, m.margin + (m.icon - 14) / 2);
  EXPECT_EQ(b.width, 3 * m.margin + m.icon + Measure(b.lines[0]));
}
