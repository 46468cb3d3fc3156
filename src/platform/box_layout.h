// The error box's layout: sizes scaled to the font resolution, the message
// wrapped to fit about two thirds of the screen, the box kept on the screen.
// Pure arithmetic over a text-measuring function, so it is tested without a
// display.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace box {

// Width in pixels of a piece of text in the box's font.
using MeasureText = std::function<int(const std::string&)>;

// The box's fixed parts at 96 dpi, in pixels.
struct BoxMetrics {
  int margin = 16;        // around everything, and between the icon and the text
  int icon = 32;          // the stop sign's diameter
  int button_w = 80, button_h = 26;
  int font_px = 13;       // the message's font size
};

// The metrics at a font resolution: every length grows with it, as the
// splash window's do.
BoxMetrics ScaleMetrics(int pixels_per_inch);

// The font resolution the box is drawn at on a screen of screen_w x
// screen_h: the desktop's, unless the box's fixed parts (margins, icon,
// button, one line) would then not fit the two thirds by five sixths of the
// screen that the box may take.
int BoxPixelsPerInch(int pixels_per_inch, int screen_w, int screen_h);

struct BoxLayout {
  std::vector<std::string> lines;
  int width = 0, height = 0;  // of the box
  int left = 0, top = 0;      // on the screen
  int icon_x = 0, icon_y = 0, icon_size = 0;  // the stop sign's box
  int text_x = 0, text_y = 0;  // the first line's top-left corner
  int button_x = 0, button_y = 0, button_w = 0, button_h = 0;
};

// Breaks one message into lines no wider than max_width: at the message's
// own line breaks, then after a blank or a '/' (so a long path breaks
// between its folders), failing those after a '-', and only where none is
// near enough, between two characters (never inside a UTF-8 sequence).
// Blanks at a break are dropped.
std::vector<std::string> WrapText(const std::string& text, int max_width, const MeasureText& measure);

// Lays the box out for a screen of screen_w x screen_h: no wider than about
// two thirds of the screen (nor narrower than the button needs), no higher
// than five sixths of it, centred; lines beyond that height are cut, the
// middle ones giving way to one line "...".
BoxLayout LayoutBox(const std::string& text, const BoxMetrics& m, int line_height, const MeasureText& measure,
                    int screen_w, int screen_h);

}  // namespace box
