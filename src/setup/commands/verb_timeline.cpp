// timeline [--svg FILE]: this (else the last) log-in session's starts on one time axis
// from the log-in: each start's delay, its wait for conditions, its open
// and its target's first window, as a chart in the terminal and, with
// --svg, as a picture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/record/login_session.h"
#include "core/record/record_store.h"
#include "setup/model/records_view.h"
#include "setup/commands/report.h"
#include "setup/change/safe_files.h"
#include "setup/commands/verbs.h"

namespace setup {

namespace {

// One row's moments, seconds after log-in (negative: not reached).
struct Row {
  // figures holds the words printed after the bar; RowOf composes them, and both Terminal and Svg
  // show them unchanged but for escaping.
  std::string name, figures;
  // All of these count from the log-in, so rows share one axis. end is the latest moment known for
  // the row: it bounds an unfinished bar and counts towards the axis's length.
  double start = -1, delay_over = -1, opened = -1, window = -1, end = -1;
  double verdict = -1;  // a document: the opener's verdict, after it was handed over (opened)
  // Each condition with the moment it was met, negative if it was not. Only Svg draws these, as
  // thin ticks.
  std::vector<std::pair<std::string, double>> held;
  bool failed = false;  // cancelled or failed: no open
};

// Turns an absent moment into the -1 that Row uses for "not reached". Nested calls make a chain of
// choices: Or(s.shown, Or(s.started)) is shown, else started, else -1.
double Or(const std::optional<double>& v, double fallback = -1) { return v ? *v : fallback; }

// Flattens one recorded start into the numbers both charts draw. A start that is still waiting
// returns early with a bar up to now; any other gets its words put together from what the record
// holds.
Row RowOf(const posix::Start& s) {
  Row r;
  r.name = s.setup;
  r.start = Or(s.shown, Or(s.started));
  r.delay_over = Or(s.delay_over);
  r.opened = Or(s.opened);
  // The first moment the user could see it: a window or a tray icon.
  r.window = Or(s.seen, Or(s.window));
  r.verdict = Or(s.verdict);
  // Unreached moments are -1 and so never win the maximum; a start with no moment at all keeps end
  // at -1 and is given no mark there.
  r.end = std::max({r.start, r.delay_over, r.opened, r.window, Or(s.ended), r.verdict});
  for (const auto& [condition, at] : s.waited) r.held.emplace_back(condition, Or(at));
  // Provisional: a start that is still waiting has not opened either, and the branch below clears
  // this for it.
  r.failed = s.opened == std::nullopt;
  const Progress progress = ProgressOf(s);
  if (progress == Progress::kWaiting && s.login_ms) {
    // Its bar runs up to now: the delay, then the wait it is in.
    const std::int64_t now = posix::WallClockMs();
    // Both clocks are in milliseconds: a log-in at 10000 and now at 52500 give 42.5 s. The maximum
    // keeps the bar from ending before a recorded moment if the wall clock was set back.
    r.end = std::max(r.end, (now - *s.login_ms) / 1000.0);
    // The record may not say yet that the delay is over, so it is worked out. Shown at 3 with a
    // delay of 20 and now at 42.5, the delay ends at 23 and the rest is drawn as waiting; with now
    // at 15 the whole bar stays delay.
    if (r.delay_over < 0 && s.delay && r.start >= 0 && r.start + *s.delay <= r.end) r.delay_over = r.start + *s.delay;
    r.failed = false;
    r.figures = WaitingWords(s, now);
    return r;
  }
  // The pieces are appended in a fixed order, each only if the record has it. "ended" and "no
  // window" appear only when there is no window moment to give.
  std::string f;
  if (s.opened) f = (s.outcome == "ceiling" ? "opened at the ceiling " : "opened ") + Secs(*s.opened);
  else if (progress == Progress::kLost) f = "killed before its end";
  else f = (s.outcome.empty() ? "running" : s.outcome);
  if (s.verdict) f += ", the opener's verdict " + Secs(*s.verdict);
  if (r.window >= 0) f += (s.SeenAs() == "tray_icon" ? ", tray icon " : ", window ") + Secs(r.window);
  else if (s.ended) f += ", ended " + Secs(*s.ended);
  else if (s.observed) f += ", no window";
  if (progress != Progress::kLost) f += " (" + WaitedWords(s) + ")";
  if (!s.impact.empty()) f += ", impact " + s.impact;
  if (s.turn_freed) f += ", turn given back " + Secs(*s.turn_freed) + " (" + s.turn_freed_by + ")";
  // A start that opened at its ceiling still gives its reason here, as its outcome is "ceiling"
  // and not "opened".
  if (!s.reason.empty() && s.outcome != "opened") f += ": " + s.reason;
  r.figures = f;
  return r;
}

// A step for the axis that gives a few ticks up to span.
double Step(double span) {
  // The smallest step that leaves at most 8 intervals: for a span of 47, 5 gives 9.4 and is passed
  // over, 10 gives 4.7 and is taken.
  for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1800.0, 3600.0})
    if (span / step <= 8) return step;
  // Beyond 8 hours the step is a whole number of hours: a span of 100000 s gives 3.47 hours,
  // rounded up to 4, so 14400 s.
  return std::ceil(span / 8 / 3600) * 3600;
}

// Draws each row into a string of fixed width, later characters overwriting earlier ones; the
// order of the painting steps therefore decides what stays visible. span must be above zero, which
// Timeline ensures by starting it at 1.
void Terminal(const std::vector<Row>& rows, double span, double step) {
  constexpr int kWidth = 60, kLabel = 16;
  // Maps 0..span to columns 0..59: with a span of 50, 12 s is 14.16 and lands in column 14. The
  // clamp keeps the index inside the string for a moment off the axis.
  auto col = [&](double t) { return std::clamp(static_cast<int>(std::lround(t / span * (kWidth - 1))), 0, kWidth - 1); };
  std::string axis(kWidth, ' '), ticks(kWidth, ' ');
  for (double t = 0; t <= span + 1e-9; t += step) {
    const std::string label = std::to_string(static_cast<long>(t)) + " s";
    const int c = col(t);
    ticks[static_cast<std::size_t>(c)] = '+';
    // A label that would run past the right edge is left out, its tick kept. The last tick sits in
    // the last column, so it has no label.
    if (c + label.size() <= static_cast<std::size_t>(kWidth)) axis.replace(static_cast<std::size_t>(c), label.size(), label);
  }
  std::printf("%-*s %s\n%-*s %s\n", kLabel, "", axis.c_str(), kLabel, "", ticks.c_str());
  for (const Row& r : rows) {
    std::string bar(kWidth, ' ');
    // Both ends are included, so a stretch of no length still shows one character. An unreached
    // beginning, or an end before it, draws nothing.
    auto fill = [&](double from, double to, char c) {
      if (from < 0 || to < from) return;
      for (int i = col(from); i <= col(to); ++i) bar[static_cast<std::size_t>(i)] = c;
    };
    // A delay that never finished fills the bar up to the row's end.
    const double delay_end = r.delay_over >= 0 ? r.delay_over : r.end;
    fill(r.start, delay_end, '=');
    // The wait for conditions takes the columns after the delay's own: a
    // launch that followed its delay at once shows none.
    if (r.delay_over >= 0) {
      // With a span of 50, a delay over at 23 and an open at 30 fall in columns 27 and 35: '~'
      // fills 28 to 35, and the open's mark then takes 35.
      const double wait_end = r.opened >= 0 ? r.opened : r.end;
      for (int i = col(r.delay_over) + 1; wait_end >= r.delay_over && i <= col(wait_end); ++i)
        bar[static_cast<std::size_t>(i)] = '~';
    }
    if (r.opened >= 0 && r.window >= 0) fill(r.opened, r.window, '-');
    // The wait for the opener's verdict after the document was handed over.
    if (r.opened >= 0 && r.verdict > r.opened)
      for (int i = col(r.opened) + 1; i <= col(r.verdict); ++i)
        if (bar[static_cast<std::size_t>(i)] == ' ' || bar[static_cast<std::size_t>(i)] == '-') bar[static_cast<std::size_t>(i)] = ':';
    // The single marks go in after the stretches, which would otherwise hide them. When the open
    // and the window round to the same column, only '*' remains.
    if (r.opened >= 0) bar[static_cast<std::size_t>(col(r.opened))] = '|';
    if (r.window >= 0) bar[static_cast<std::size_t>(col(r.window))] = '*';
    if (r.failed && r.end >= 0) bar[static_cast<std::size_t>(col(r.end))] = 'x';
    // A long name (a folder's path) keeps its end, where it differs.
    const std::string name = PadTo(EndIn(Shown(r.name), kLabel), kLabel);
    std::printf("%s %s  %s\n", name.c_str(), bar.c_str(), Shown(r.figures).c_str());
  }
  std::printf("\n%-*s = delay  ~ waiting for conditions  | opened  - until  * its first window  x not opened\n"
              "%-*s : a document handed over, the opener's verdict awaited\n",
              kLabel, "", kLabel, "");
}

// Text for the picture: as shown in the terminal, with XML's escapes.
std::string Xml(const std::string& s) {
  std::string out;
  // Shown comes first and the escapes are added to its result, so the '&' of an escape is not
  // escaped again. Bytes of a UTF-8 character match none of the cases and pass through whole.
  for (char c : Shown(s)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A number for an SVG attribute, to a tenth of a pixel.
std::string Num(double v) {
  char out[32];
  std::snprintf(out, sizeof out, "%.1f", v);
  return out;
}

// Builds the whole picture as one string. SVG paints in document order, so grid lines come first,
// then each row's stripe, bars, marks and words, and the legend last.
std::string Svg(const std::vector<Row>& rows, double span, double step, const std::string& title) {
  constexpr double kLeft = 30, kRight = 30, kTop = 70, kRowHeight = 26, kChart = 700;
  // Wide enough for the longest row's words (about 7 pixels a character).
  double text_end = 900;
  // The same sum as text_x below, plus the words' length: an end at 40 of 50 s with 110 characters
  // gives 30 + 560 + 8 + 792 = 1390. Change both together, or long rows are cut at the right edge.
  for (const Row& r : rows)
    text_end = std::max(text_end, kLeft + std::max(r.end, 0.0) / span * kChart + 8 + 7.2 * (r.name.size() + r.figures.size() + 2));
  const double width = text_end + kRight;
  // The 70 below the rows leaves room for the legend, whose baseline is 30 under the last row.
  const double height = kTop + rows.size() * kRowHeight + 70;
  // Unlike col in Terminal this does not clamp; it relies on span reaching at least to every row's
  // end.
  auto x = [&](double t) { return kLeft + t / span * kChart; };
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) + "\" height=\"" + Num(height) +
                    "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n"
                    "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
                    "<text x=\"" + Num(kLeft) + "\" y=\"26\" font-size=\"16\" font-weight=\"bold\">" + Xml(title) + "</text>\n";
  for (double t = 0; t <= span + 1e-9; t += step) {
    svg += "<line x1=\"" + Num(x(t)) + "\" y1=\"" + Num(kTop - 14) + "\" x2=\"" + Num(x(t)) + "\" y2=\"" +
           Num(kTop + rows.size() * kRowHeight) + "\" stroke=\"#dddddd\"/>\n";
    svg += "<text x=\"" + Num(x(t)) + "\" y=\"" + Num(kTop - 20) + "\" text-anchor=\"middle\" fill=\"#555555\">" +
           std::to_string(static_cast<long>(t)) + " s</text>\n";
  }
  // At least one pixel wide, so that a very short stretch can still be seen; an unreached or
  // reversed one adds nothing.
  auto bar = [&](double from, double to, double y, const char* colour) {
    if (from < 0 || to < from) return std::string();
    return "<rect x=\"" + Num(x(from)) + "\" y=\"" + Num(y + 5) + "\" width=\"" + Num(std::max(1.0, x(to) - x(from))) +
           "\" height=\"" + Num(kRowHeight - 10) + "\" fill=\"" + colour + "\"/>\n";
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const double y = kTop + i * kRowHeight;
    // Nearly transparent, so the grid lines already drawn show through the stripe.
    if (i % 2) svg += "<rect x=\"0\" y=\"" + Num(y) + "\" width=\"" + Num(width) + "\" height=\"" + Num(kRowHeight) +
                      "\" fill=\"#000000\" fill-opacity=\"0.04\"/>\n";
    const double delay_end = r.delay_over >= 0 ? r.delay_over : r.end;
    // The stretch in which a start failed is the red one: the delay if it never finished, else the
    // wait after it, the delay then staying blue.
    svg += bar(r.start, delay_end, y, r.failed && r.delay_over < 0 ? "#e8a0a0" : "#9cc3e6");
    if (r.delay_over >= 0) svg += bar(r.delay_over, r.opened >= 0 ? r.opened : r.end, y, r.failed ? "#e8a0a0" : "#f2c46d");
    if (r.opened >= 0 && r.window >= 0) svg += bar(r.opened, r.window, y, "#8cc98c");
    if (r.opened >= 0 && r.verdict > r.opened) svg += bar(r.opened, r.verdict, y, "#c9b3e6");
    // One tick for each condition that was met, named in a title element that viewers commonly
    // show as a tooltip.
    for (const auto& [condition, at] : r.held)
      if (at >= 0)
        svg += "<line x1=\"" + Num(x(at)) + "\" y1=\"" + Num(y + 3) + "\" x2=\"" + Num(x(at)) + "\" y2=\"" +
               Num(y + kRowHeight - 3) + "\" stroke=\"#a06000\" stroke-width=\"1.5\"><title>" + Xml(condition) +
               "</title></line>\n";
    if (r.opened >= 0)
      svg += "<line x1=\"" + Num(x(r.opened)) + "\" y1=\"" + Num(y + 2) + "\" x2=\"" + Num(x(r.opened)) + "\" y2=\"" +
             Num(y + kRowHeight - 2) + "\" stroke=\"#202020\" stroke-width=\"2\"/>\n";
    if (r.failed && r.end >= 0)
      svg += "<line x1=\"" + Num(x(r.end)) + "\" y1=\"" + Num(y + 2) + "\" x2=\"" + Num(x(r.end)) + "\" y2=\"" +
             Num(y + kRowHeight - 2) + "\" stroke=\"#c03030\" stroke-width=\"3\"/>\n";
    if (r.window >= 0)
      svg += "<circle cx=\"" + Num(x(r.window)) + "\" cy=\"" + Num(y + kRowHeight / 2) +
             "\" r=\"4.5\" fill=\"#207020\"/>\n";
    const double text_x = x(std::max(r.end, 0.0)) + 8;
    svg += "<text x=\"" + Num(text_x) + "\" y=\"" + Num(y + kRowHeight / 2 + 4) + "\"><tspan font-weight=\"bold\">" +
           Xml(r.name) + "</tspan>  " + Xml(r.figures) + "</text>\n";
  }
  const double ly = kTop + rows.size() * kRowHeight + 30;
  double lx = kLeft;
  for (const auto& [colour, label] : std::vector<std::pair<const char*, const char*>>{
           {"#9cc3e6", "delay"}, {"#f2c46d", "waiting for conditions"}, {"#8cc98c", "opened until its first window"},
           {"#e8a0a0", "not opened"}, {"#c9b3e6", "the opener's verdict awaited"}}) {
    svg += "<rect x=\"" + Num(lx) + "\" y=\"" + Num(ly - 10) + "\" width=\"14\" height=\"12\" fill=\"" + colour + "\"/>\n";
    svg += "<text x=\"" + Num(lx + 20) + "\" y=\"" + Num(ly) + "\">" + label + "</text>\n";
    // The next entry's place is estimated from the label's length, as text is not measured here:
    // "delay" moves it on by 60 + 35 = 95.
    lx += 60 + 7.0 * std::char_traits<char>::length(label);
  }
  // The open and the window are marks, not coloured stretches, so their legend entries are drawn
  // apart from the loop, going on from where lx stands.
  svg += "<line x1=\"" + Num(lx) + "\" y1=\"" + Num(ly - 11) + "\" x2=\"" + Num(lx) + "\" y2=\"" + Num(ly + 2) +
         "\" stroke=\"#202020\" stroke-width=\"2\"/><text x=\"" + Num(lx + 8) + "\" y=\"" + Num(ly) + "\">opened</text>\n";
  lx += 80;
  svg += "<circle cx=\"" + Num(lx) + "\" cy=\"" + Num(ly - 4) + "\" r=\"4.5\" fill=\"#207020\"/><text x=\"" + Num(lx + 10) +
         "\" y=\"" + Num(ly) + "\">first window</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace

// Reads the whole record, picks one log-in's starts, turns them into rows on a common axis and
// prints them; with --list it only tabulates the log-ins.
int Timeline(const Context& c, const Args& /*a*/) {
  const std::string& svg_file = c.options.svg;
  if (c.options.logins && !c.options.at.empty())
    return Say(kRefused, "--list lists the log-ins and --at draws one of them: give one of the two");
  if (c.paths.Records().empty()) return Say(kFailed, "no record of starts: neither XDG_STATE_HOME nor HOME is set");
  std::string refused;
  const std::vector<posix::Start> all = AllStarts(c.paths, &refused);
  // An unreadable record is a failure, while an empty one further down is an ordinary answer with
  // exit code 0.
  if (!refused.empty()) return Say(kFailed, "the record of starts is not read: " + refused);
  const std::vector<posix::LogIn> logins = posix::LogIns(all);
  if (c.options.logins) {
    if (logins.empty()) {
      std::printf("No log-in recorded yet.\n");
      return 0;
    }
    std::vector<std::vector<std::string>> rows = {{"N", "LOG-IN", "SESSION", "STARTS"}};
    for (std::size_t i = 0; i < logins.size(); ++i)
      rows.push_back({std::to_string(i + 1), DateTime(logins[i].login_ms), Shown(logins[i].session),
                      std::to_string(logins[i].starts.size())});
    std::fputs(TableText(rows).c_str(), stdout);
    return 0;
  }
  std::vector<posix::Start> session;
  if (c.options.at.empty()) {
    // Inside a log-in the record holds: that one, though another (a second
    // display, a remote session) wrote after it; else the last written.
    const posix::LoginSession& now = posix::ThisLoginSession();
    // The id and the log-in time must both match, so an earlier log-in that had the same session
    // id is not taken for this one.
    for (const posix::LogIn& l : logins)
      if (now.graphical && l.session == now.id && l.login_ms == now.login_ms) session = l.starts;
    // Also reached from inside a graphical log-in that has no starts in the record yet.
    if (session.empty()) session = posix::LastSession(all);
  } else {
    std::string why;
    const posix::LogIn* l = PickLogIn(logins, c.options.at, why);
    if (!l) return Say(kRefused, why);
    session = l->starts;
  }
  if (session.empty()) {
    std::printf("No starts recorded yet.\n");
    return 0;
  }
  std::vector<Row> rows;
  // Starting at 1 keeps the divisions by span sound even when no row has reached any moment.
  double span = 1;
  for (const posix::Start& s : session) {
    rows.push_back(RowOf(s));
    span = std::max(span, rows.back().end);
  }
  // Stable, so starts shown at the same moment keep the record's order; a row without a start
  // moment has -1 and comes first.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.start < b.start; });
  const double step = Step(span);
  // Rounded up to a whole number of steps so the axis ends on a tick: 47 with a step of 10 becomes
  // 50. The step has to be chosen first, from the unrounded span.
  span = std::ceil(span / step) * step;
  // Only rows was sorted; session keeps its order. Its starts share one log-in, so the first can
  // supply the title's time and session.
  const posix::Start& first = session.front();
  // A start that opened at its ceiling is not "ready": it gave up waiting.
  double last_ready = -1, last_ceiling = -1;
  int ceilings = 0;
  for (const posix::Start& s : session) {
    double at = 0;
    if (s.outcome == "ceiling") {
      ++ceilings;
      // A ceiling start without an open moment gives -1 here; it is still counted, but the title
      // then names no time for it.
      last_ceiling = std::max(last_ceiling, Or(s.opened));
    } else if (s.Ready(&at)) {
      last_ready = std::max(last_ready, at);
    }
  }
  std::string title = "Log-in " + DateTime(first.login_ms) +
                      (first.session.empty() ? std::string() : ", session " + first.session) + ": " +
                      std::to_string(rows.size()) + (rows.size() == 1 ? " start" : " starts");
  if (last_ready >= 0) title += ", the last ready " + Secs(last_ready) + " after log-in";
  if (ceilings)
    title += ", " + std::to_string(ceilings) + (ceilings == 1 ? " opened at its ceiling" : " opened at their ceilings") +
             (last_ceiling >= 0 ? " (the last " + Secs(last_ceiling) + " after log-in)" : std::string());
  // Returns before the chart and the warnings, as any other text on standard output would spoil
  // the SVG.
  if (svg_file == "-") {  // the picture alone, for a pipe
    std::fputs(Svg(rows, span, step, title).c_str(), stdout);
    return 0;
  }
  std::printf("%s\n\n", Shown(title).c_str());
  Terminal(rows, span, step);
  const std::vector<std::string> warnings = LogInWarnings(session);
  if (!warnings.empty()) std::printf("\n");
  for (const std::string& w : warnings) std::printf("Warning: %s\n", w.c_str());
  // The terminal chart is already printed, so a file that cannot be written costs only the
  // picture, though the exit code tells of it.
  if (!svg_file.empty()) {
    // A picture for anyone the user shows it to: readable, as any file they save.
    if (Status st = ReplaceFile(svg_file, Svg(rows, span, step, title), 0644); !st.ok()) return Say(st);
    std::printf("\nDrawn in %s\n", Printable(svg_file).c_str());
  }
  return 0;
}

}  // namespace setup
