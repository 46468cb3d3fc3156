#include "platform/box_layout.h"

#include <algorithm>

namespace box {

namespace {

int Scaled(int value, int ppi) { return (value * ppi + 48) / 96; }

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest prefix of text, ended on a character boundary, that fits.
std::size_t Fit(const std::string& text, int max_width, const MeasureText& measure) {
  std::size_t fits = 0;
  for (std::size_t n = 1; n <= text.size(); ++n) {
    if (n < text.size() && IsContinuation(text[n])) continue;
    if (measure(text.substr(0, n)) > max_width) break;
    fits = n;
  }
  return fits;
}

void WrapParagraph(std::string rest, int max_width, const MeasureText& measure, std::vector<std::string>& out) {
  for (;;) {
    std::size_t fits = Fit(rest, max_width, measure);
    if (fits == rest.size()) {
      out.push_back(rest);
      return;
    }
    // After a blank, before a blank, or after a '/' inside a path (not the
    // one that starts it: "/ and opt/ read badly apart); failing those,
    // after a '-' within a long name.
    auto break_at = [&rest](std::size_t i) {
      bool after_slash = rest[i - 1] == '/' && i >= 2 && rest[i - 2] != ' ' && rest[i - 2] != '"';
      return after_slash || rest[i - 1] == ' ' || (i < rest.size() && rest[i] == ' ');
    };
    std::size_t cut = 0;
    for (std::size_t i = fits; i > 0 && cut == 0; --i)
      if (break_at(i)) cut = i;
    for (std::size_t i = fits; i > 1 && cut == 0; --i)
      if (rest[i - 1] == '-') cut = i;
    if (cut == 0) cut = fits;
    if (cut == 0) {  // not even one character fits: one per line
      cut = 1;
      while (cut < rest.size() && IsContinuation(rest[cut])) ++cut;
    }
    std::string line = rest.substr(0, cut);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::size_t next = cut;
    while (next < rest.size() && rest[next] == ' ') ++next;
    out.push_back(line);
    if (next >= rest.size()) return;
    rest.erase(0, next);
  }
}

}  // namespace

BoxMetrics ScaleMetrics(int ppi) {
  BoxMetrics m;
  if (ppi <= 0) return m;
  m.margin = Scaled(m.margin, ppi);
  m.icon = Scaled(m.icon, ppi);
  m.button_w = Scaled(m.button_w, ppi);
  m.button_h = Scaled(m.button_h, ppi);
  m.font_px = Scaled(m.font_px, ppi);
  return m;
}

int BoxPixelsPerInch(int ppi, int screen_w, int screen_h) {
  const BoxMetrics m;  // at 96 dpi
  const int fixed_w = m.button_w + 2 * m.margin + m.icon, fixed_h = 3 * m.margin + m.icon + m.button_h;
  const int most = std::min(96 * (screen_w * 2 / 3) / fixed_w, 96 * (screen_h * 5 / 6) / fixed_h);
  return std::max(1, std::min(ppi, most));
}

std::vector<std::string> WrapText(const std::string& text, int max_width, const MeasureText& measure) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    WrapParagraph(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start), max_width, measure,
                  lines);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

BoxLayout LayoutBox(const std::string& text, const BoxMetrics& m, int line_height, const MeasureText& measure,
                    int screen_w, int screen_h) {
  BoxLayout b;
  b.button_w = m.button_w;
  b.button_h = m.button_h;
  const int chrome_w = 3 * m.margin + m.icon;  // margin, icon, margin, text, margin
  const int max_w = std::max(screen_w * 2 / 3, b.button_w + 2 * m.margin);
  const int max_text_w = std::max(1, max_w - chrome_w);
  // As many lines as five sixths of the screen hold beside the button and
  // the margins: the rest is left for the window manager's title bar.
  const int chrome_h = 3 * m.margin + b.button_h;
  const int fit_lines = std::max(1, (screen_h * 5 / 6 - chrome_h) / std::max(1, line_height));
  b.lines = WrapText(text, max_text_w, measure);
  if (static_cast<int>(b.lines.size()) > fit_lines) {
    // Too long for the screen: the middle gives way to "...", so that the
    // start (what failed) and the end (why) both stay.
    // On a screen too small even for that, the end alone.
    const std::size_t keep = static_cast<std::size_t>(fit_lines);
    if (keep < 3) {
      b.lines.erase(b.lines.begin(), b.lines.end() - static_cast<std::ptrdiff_t>(keep));
    } else {
      const std::size_t tail = (keep - 1) / 2, head = keep - 1 - tail;
      b.lines.erase(b.lines.begin() + static_cast<std::ptrdiff_t>(head),
                    b.lines.end() - static_cast<std::ptrdiff_t>(tail));
      b.lines.insert(b.lines.begin() + static_cast<std::ptrdiff_t>(head), "...");
    }
  }

  int text_w = 0;
  for (const std::string& line : b.lines) text_w = std::max(text_w, measure(line));
  const int text_h = line_height * static_cast<int>(b.lines.size());
  b.width = std::min(std::max(chrome_w + text_w, b.button_w + 2 * m.margin), std::max(1, screen_w));
  b.height = m.margin + std::max(m.icon, text_h) + m.margin + b.button_h + m.margin;
  b.left = std::max(0, (screen_w - b.width) / 2);
  b.top = std::max(0, (screen_h - b.height) / 2);
  b.icon_x = m.margin;
  b.icon_y = m.margin;
  b.icon_size = m.icon;
  b.text_x = 2 * m.margin + m.icon;
  // One line stands level with the icon's middle; more start at its top.
  b.text_y = m.margin + (b.lines.size() == 1 ? std::max(0, (m.icon - line_height) / 2) : 0);
  b.button_x = (b.width - b.button_w) / 2;
  b.button_y = b.height - m.margin - b.button_h;
  return b;
}

}  // namespace box
