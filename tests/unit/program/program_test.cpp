// The whole program against the fake platform: what it reads, when it arms,
// what it asks the shell, and how it ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "UMain.h"
#include "fake/fake_platform.h"
#include "forms/Application.h"
#include "forms/JPEG.h"
#include "unit/temp_dir.h"

namespace {

using Step = std::function<void(plat::EventSink&)>;

// Moves the fake's clock, not the real one, so an hour of waiting costs the test nothing.
Step Wait(std::int64_t ms) {
  return [ms](plat::EventSink& s) { fake::Advance(s, ms); };
}
// A window id of 0 asks the whole application to close, as CloseTest uses it.
Step Close(plat::WindowId w) {
  return [w](plat::EventSink& s) { s.CloseRequest(w); };
}

// A test first changes the fake or writes settings, then calls Start, then RunWith with its steps.
// Checks on the living window belong inside the steps, because the form is gone when the loop
// returns. What was recorded in fake::P() can be read afterwards.
class ProgramTest : public ::testing::Test {
 protected:
  // The fake is reset before the application is built, so nothing set by an earlier test reaches
  // it. The module path points into the temporary folder, and that is where the program then looks
  // for its settings file.
  void SetUp() override {
    fake::Reset();
    app_ = std::make_unique<TApplication>();
    Application = app_.get();
    // Form1 is a global, and the form it pointed to in an earlier test ended with that test's
    // loop.
    Form1 = nullptr;
    fake::P().module_path = dir_.path() + "/vornhale";
  }
  void TearDown() override { app_.reset(); }

  // Has to come before Start, because the settings are read while the form is created.
  void Settings(const std::string& text) { dir_.Write("Vornhale.ini", text); }

  // As the entry does it, with the loop running the steps given.
  void Start() {
    Application->Initialize();
    Application->SetTitle("Vornhale");
    Application->CreateForm(Form1);
    // Kept apart from the form, so that steps and checks can name the window without going through
    // Form1.
    window_ = Form1->Handle();
  }
  // Returns when the loop has ended. The steps run inside the loop in the order given, each with
  // the sink through which it can deliver events.
  void RunWith(std::vector<Step> steps) {
    fake::P().script = std::move(steps);
    Application->Run();
  }
  // Throws when the window no longer exists, so it is of use only between Start and the end of the
  // loop.
  const fake::Window& Win() { return fake::P().windows.at(window_); }

  TempDir dir_;
  std::unique_ptr<TApplication> app_;
  plat::WindowId window_ = 0;
};

// Without a settings file the delay is 4 seconds and the target is DelayEXE.bat beside the
// program. The window is created hidden and appears once the loop runs.
TEST_F(ProgramTest, DefaultsLaunchDelayExeBatAfterFourSeconds) {
  Start();
  EXPECT_EQ(Form1->Delay(), 4);
  EXPECT_EQ(Form1->ApplicationEXE(), dir_.path() + "/DelayEXE.bat");
  EXPECT_EQ(Form1->Params(), "");
  EXPECT_FALSE(Win().visible) << "visible before the loop";

  bool seen_window = false;
  // Waiting 3999 ms and then 1 ms pins the launch to the 4000th millisecond. The long wait after
  // it leaves room for a second launch, which must not come.
  RunWith({[&](plat::EventSink&) {
             seen_window = Win().visible;
             EXPECT_EQ(Win().left, (1280 - 262) / 2);
             EXPECT_EQ(Win().top, (1024 - 223) / 2);
             EXPECT_EQ(Win().width, 262);
             EXPECT_EQ(Win().height, 223);
             EXPECT_EQ(Win().state, plat::ShowState::Normal);
           },
           Wait(3999),
           [&](plat::EventSink&) { EXPECT_TRUE(fake::P().shell_calls.empty()) << "launched early"; },
           Wait(1), Wait(10000)});
  // Proves that the first step really ran. Otherwise its expectations about the window could be
  // skipped unnoticed.
  EXPECT_TRUE(seen_window);
  ASSERT_EQ(fake::P().shell_calls.size(), 1u);
  const fake::ShellCall& call = fake::P().shell_calls[0];
  EXPECT_EQ(call.file, dir_.path() + "/DelayEXE.bat");
  EXPECT_EQ(call.params, "") << "an empty parameter string must not be a null one";
  EXPECT_TRUE(fake::P().quit);
  EXPECT_TRUE(fake::P().timers.empty());
  EXPECT_EQ(fake::P().exit_code, 0);
  EXPECT_TRUE(fake::P().windows.empty()) << "the form outlived the loop";
}

// Blanks around a value are dropped, but those inside the path stay. Quotes and $HOME reach the
// shell call unexpanded, since the parameters are not interpreted on the way.
TEST_F(ProgramTest, SettingsArePassedExactlyAsRead) {
  Settings("[Timer]\nDelay=1\nApplicationEXE=  /usr/bin/my app  \nParams=-x \"a b\" 'c' $HOME\n");
  Start();
  RunWith({Wait(999), [](plat::EventSink&) { EXPECT_TRUE(fake::P().shell_calls.empty()); }, Wait(1)});
  ASSERT_EQ(fake::P().shell_calls.size(), 1u);
  EXPECT_EQ(fake::P().shell_calls[0].file, "/usr/bin/my app");
  EXPECT_EQ(fake::P().shell_calls[0].params, "-x \"a b\" 'c' $HOME");
}

// An empty ApplicationEXE is not replaced by the default. The request goes out with an empty file
// name, which leaves the failure to be reported by the launch itself.
TEST_F(ProgramTest, EmptyTargetIsStillRequested) {
  Settings("[Timer]\nDelay=1\nApplicationEXE=\n");
  Start();
  RunWith({Wait(1000)});
  ASSERT_EQ(fake::P().shell_calls.size(), 1u);
  EXPECT_EQ(fake::P().shell_calls[0].file, "");
}

// The interval is the delay times 1000, cut to 32 bits. 4294968 gives 4294968000, which is 704
// above 2^32, and -1 gives 2^32 - 1000 = 4294966296. 536870912 is 2^29, whose product is a
// multiple of 2^32, so it wraps to 0 and arms nothing.
struct IntervalCase {
  const char* delay;
  std::uint32_t interval;  // 0: nothing armed
};
class DelayTest : public ProgramTest, public testing::WithParamInterface<IntervalCase> {};

TEST_P(DelayTest, BecomesAWrappedInterval) {
  const IntervalCase& c = GetParam();
  Settings(std::string("[Timer]\nDelay=") + c.delay + "\n");
  Start();
  // An empty script is enough, because the timer is armed when the loop shows the form and no time
  // has to pass.
  RunWith({});
  if (c.interval == 0) {
    // Both are checked: no timer is left, and none was asked for in between.
    EXPECT_TRUE(fake::P().timers.empty() && fake::P().set_timer_calls.empty());
  } else {
    ASSERT_FALSE(fake::P().set_timer_calls.empty());
    // The second member of a recorded call is the interval asked for. The last call is the one
    // that counts.
    EXPECT_EQ(fake::P().set_timer_calls.back().second, c.interval);
  }
}
INSTANTIATE_TEST_SUITE_P(Delays, DelayTest,
                         testing::Values(IntervalCase{"4", 4000}, IntervalCase{"1", 1000}, IntervalCase{"0", 0},
                                         IntervalCase{"-1", 4294966296u}, IntervalCase{"536870912", 0},
                                         IntervalCase{"-2147483648", 0}, IntervalCase{"4294968", 704},
                                         IntervalCase{"junk", 4000}),
                         [](const testing::TestParamInfo<IntervalCase>& p) {
                           // Test names may not hold a minus sign, so "-1" becomes "delay_m1".
                           std::string name = std::string("delay_") + p.param.delay;
                           for (char& c : name)
                             if (c == '-') c = 'm';
                           return name;
                         });

// With no delay and nothing to wait for, no timer is armed and the splash simply stays. An hour of
// fake time passes before the close, which is a normal end with exit code 0.
TEST_F(ProgramTest, ZeroDelayWaitsForACloseThatLaunchesNothing) {
  Settings("[Timer]\nDelay=0\n");
  Start();
  RunWith({Wait(3600 * 1000), [](plat::EventSink&) { EXPECT_FALSE(fake::P().quit); }, Close(window_)});
  EXPECT_TRUE(fake::P().quit);
  EXPECT_TRUE(fake::P().shell_calls.empty());
  EXPECT_EQ(fake::P().exit_code, 0);
}

class CloseTest : public ProgramTest, public testing::WithParamInterface<bool> {};

// The close comes at 3000 ms, a second before the tick would, and the 10 seconds after it reach
// well beyond that tick.
TEST_P(CloseTest, BeforeTheTickLaunchesNothing) {
  const bool whole_application = GetParam();
  Start();
  RunWith({Wait(3000), Close(whole_application ? 0 : window_), Wait(10000)});
  EXPECT_TRUE(fake::P().quit);
  EXPECT_TRUE(fake::P().shell_calls.empty());
  EXPECT_EQ(fake::P().exit_code, 0);
}
INSTANTIATE_TEST_SUITE_P(WindowOrApplication, CloseTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "application" : "window"; });

// The delay counts from the moment the form is first shown, not from the start of the program.
// Minimised, the form is not shown until Restored arrives, so the launch comes 4000 ms after the
// restore and the minute before it does not count.
TEST_F(ProgramTest, MinimisedStartArmsOnlyWhenRestored) {
  fake::P().show_command = plat::ShowState::Minimized;
  Start();
  RunWith({Wait(60000),
           [&](plat::EventSink&) {
             EXPECT_TRUE(fake::P().set_timer_calls.empty());
             EXPECT_TRUE(fake::P().shell_calls.empty());
             EXPECT_EQ(Win().state, plat::ShowState::Minimized);
           },
           [](plat::EventSink& s) { s.Restored(); },
           [&](plat::EventSink&) { EXPECT_EQ(Win().state, plat::ShowState::Normal); },
           Wait(3999), [](plat::EventSink&) { EXPECT_TRUE(fake::P().shell_calls.empty()); },
           // A second restore does not show the form again.
           [](plat::EventSink& s) { s.Restored(); }, Wait(1)});
  // One call in total means that the second restore, 1 ms before the tick, did not start the delay
  // again.
  EXPECT_EQ(fake::P().set_timer_calls.size(), 1u);
  EXPECT_EQ(fake::P().shell_calls.size(), 1u);
}

TEST_F(ProgramTest, MaximisedStartShowsMaximisedAndLaunches) {
  fake::P().show_command = plat::ShowState::Maximized;
  Start();
  RunWith({[&](plat::EventSink&) { EXPECT_EQ(Win().state, plat::ShowState::Maximized); }, Wait(4000)});
  EXPECT_EQ(fake::P().shell_calls.size(), 1u);
}

// A refused timer is reported in a box but does not end the program. Nothing can launch any more,
// so the user's close ends it, with exit code 0.
TEST_F(ProgramTest, RefusedTimerIsShownAndTheWindowStaysUntilClosed) {
  fake::P().max_timers = 0;
  Start();
  RunWith({Wait(100000), Close(window_)});
  ASSERT_EQ(fake::P().error_boxes.size(), 1u);
  EXPECT_EQ(fake::P().error_boxes[0].first, "Vornhale");
  EXPECT_EQ(fake::P().error_boxes[0].second, "Not enough timers available.");
  EXPECT_TRUE(fake::P().shell_calls.empty());
  EXPECT_EQ(fake::P().exit_code, 0);
}

// A failed launch still closes the program, but with exit code 1. The recorded line holds only the
// outcome's own words, while the message on stderr and in the box has the advice added. In the
// plan, a ceiling of -1 stands for a run that waits for no conditions.
TEST_F(ProgramTest, FailedLaunchEndsWithExitCodeOne) {
  fake::P().shell_result = {2, "Cannot open \"x\": it was not found."};
  Start();
  RunWith({Wait(4000)});
  EXPECT_EQ(fake::P().shell_calls.size(), 1u);
  EXPECT_TRUE(fake::P().quit);
  // Told once on stderr and once in a box, in the same words, with the
  // advice the handler worked out from the settings (here: there are none).
  const std::string said = "Cannot open \"x\": it was not found. No settings file was found: looked for \"" +
                           dir_.path() + "/Vornhale.ini\". Put one there with the target in ApplicationEXE.";
  EXPECT_EQ(fake::P().diagnostics, std::vector<std::string>{said});
  ASSERT_EQ(fake::P().error_boxes.size(), 1u);
  EXPECT_EQ(fake::P().error_boxes[0].second, said);
  EXPECT_EQ(fake::P().exit_code, 1);
  EXPECT_EQ(fake::P().recorded,
            (std::vector<std::string>{"record: unsaid", "plan: delay 4000 ms, ceiling -1", "delay over at 4000",
                                      "failed: Cannot open \"x\": it was not found."}));
}

// The launch request starts at 4000 ms and holds the loop for 5000 ms, so a repeating timer would
// tick again at 8000, before the request has returned. One shell call shows that the handler is
// proof against being entered again.
TEST_F(ProgramTest, TickDuringTheLaunchRequestDoesNotLaunchAgain) {
  // The shell's own dialog runs a message loop that delivers the next tick.
  fake::P().during_shell = [](plat::EventSink& s) { fake::Advance(s, 5000); };
  Start();
  RunWith({Wait(4000), Wait(10000)});
  EXPECT_EQ(fake::P().shell_calls.size(), 1u);
  EXPECT_EQ(fake::P().exit_code, 0);
}

// With the path unknown the module path is empty. Otherwise it leads through a folder name of 300
// characters. The last member is only the beginning of the message, as the rest depends on the
// case.
struct UnsoundStart {
  const char* what;
  bool path_known;
  const char* box_starts;
};
class UnsoundStartTest : public ProgramTest, public testing::WithParamInterface<UnsoundStart> {};

TEST_P(UnsoundStartTest, EndsWithoutShowingOrLaunching) {
  const UnsoundStart& c = GetParam();
  // A settings file that is there but cannot be opened (here: a name too
  // long for the system) is not "no settings".
  fake::P().module_path = c.path_known ? dir_.path() + "/" + std::string(300, 'd') + "/vornhale" : "";
  // The calls of Start are repeated without its last one, which asks Form1 for its handle, so the
  // test does not rely on a form being there.
  Application->Initialize();
  Application->SetTitle("Vornhale");
  Application->CreateForm(Form1);
  RunWith({Wait(100000)});
  ASSERT_EQ(fake::P().error_boxes.size(), 1u);
  // Searching backwards from position 0 can match only at the very beginning, so this is a test
  // for a prefix.
  EXPECT_EQ(fake::P().error_boxes[0].second.rfind(c.box_starts, 0), 0u) << fake::P().error_boxes[0].second;
  EXPECT_TRUE(fake::P().shell_calls.empty());
  // A window may have been created by then. What must not happen is that it is shown.
  for (const auto& w : fake::P().windows) EXPECT_FALSE(w.second.visible);
  EXPECT_EQ(fake::P().exit_code, 1);
}
INSTANTIATE_TEST_SUITE_P(
    Starts, UnsoundStartTest,
    // Never the settings of wherever it was started from.
    testing::Values(UnsoundStart{"own_path_unknown", false, "Cannot find this program's own file"},
                    UnsoundStart{"settings_unreadable", true, "Cannot read the settings file"}),
    [](const testing::TestParamInfo<UnsoundStart>& p) { return std::string(p.param.what); });

// Without its picture the splash still does its work. Two paints give two labels but a single
// diagnostic, so the failure has to be remembered between paints.
TEST_F(ProgramTest, PictureThatCannotBeMadeIsLeftOutWithoutABox) {
  fake::P().image_fails = true;
  Start();
  RunWith({[&](plat::EventSink& s) {
             s.Paint(window_, {0, 0, 262, 223});
             s.Paint(window_, {0, 0, 262, 223});
           },
           Wait(4000)});
  EXPECT_TRUE(fake::P().error_boxes.empty());
  EXPECT_EQ(fake::P().diagnostics.size(), 1u) << "said once, not at every paint";
  EXPECT_EQ(fake::P().drawn_text.size(), 2u) << "the label is still drawn";
  EXPECT_EQ(fake::P().shell_calls.size(), 1u) << "the launch still comes on time";
}

// Decoding is put off until the first paint and its result is kept: one image is created for three
// draws. The label starts at (140, 192), so the second area just touches it and the third does
// not, which leaves two texts.
TEST_F(ProgramTest, PictureIsDecodedOnceAndLabelDrawnOnEveryPaint) {
  Start();
  // The cast relies on the form having loaded a JPEG. The picture belongs to the form, so the
  // pointer is used only while the loop runs.
  auto* picture = static_cast<TJPEGImage*>(Form1->Image1->Picture.Graphic());
  RunWith({[&](plat::EventSink& s) {
             EXPECT_FALSE(picture->Decoded());
             s.Paint(window_, {0, 0, 262, 223});
             s.Paint(window_, {100, 100, 200, 200});
             s.Paint(window_, {0, 0, 10, 10});  // misses the label
           },
           Close(window_)});
  EXPECT_EQ(fake::P().images_created, 1);
  EXPECT_EQ(fake::P().images_drawn, 3);
  EXPECT_EQ(fake::P().drawn_text, (std::vector<std::string>{"Waiting....", "Waiting...."}));
}

// The paint is needed because decoding waits for it. At a depth of 8 the picture must come with a
// palette of 17 to 236 colours.
TEST_F(ProgramTest, EightBitDisplayDecodesToAPalette) {
  fake::P().depth = 8;
  Start();
  RunWith({[&](plat::EventSink& s) { s.Paint(window_, {0, 0, 262, 223}); }, Close(window_)});
  ASSERT_EQ(fake::P().image_palettes.size(), 1u);
  EXPECT_GT(fake::P().image_palettes[0], 16);
  EXPECT_LE(fake::P().image_palettes[0], 236);
}

// The fake's "0" cell is the font height times cell_elevenths / 11, rounded: a font of 17 with 13
// gives 20, and with 14 gives 22. The label's position is measured from the window's corner, not
// from the desktop's.
struct Placement {
  const char* name;
  plat::Rect area;  // where the platform says a centred window goes
  int ppi, cell_elevenths;
  int left, top, width, height, label_left, label_top, label_font;
};
class PlacementTest : public ProgramTest, public testing::WithParamInterface<Placement> {};

// Sizes are scaled and rounded first, and the scaled window is then centred in the area. At 144
// dpi 262 * 20 / 13 gives 403, and (1920 - 403) / 2 gives 758. On the right-hand monitor the
// area's own left edge is added: 1280 + 509 = 1789.
TEST_P(PlacementTest, WindowIsPlacedOnTheDesktopAndScaledToItsDensity) {
  const Placement& c = GetParam();
  fake::P().centring_area = c.area;
  fake::P().ppi = c.ppi;
  fake::P().cell_elevenths = c.cell_elevenths;
  Start();
  RunWith({[&](plat::EventSink&) {
            EXPECT_EQ(Win().left, c.left);
            EXPECT_EQ(Win().top, c.top);
            EXPECT_EQ(Win().width, c.width);
            EXPECT_EQ(Win().height, c.height);
            // The window has a single cursor area, the label's, and its corner tells where the
            // label was placed.
            ASSERT_EQ(Win().cursor_areas.size(), 1u);
            EXPECT_EQ(Win().cursor_areas[0].left, c.label_left);
            EXPECT_EQ(Win().cursor_areas[0].top, c.label_top);
            EXPECT_EQ(Form1->Label1->Font.Height, c.label_font);
          },
           Close(window_)});
}
INSTANTIATE_TEST_SUITE_P(
    Desktops, PlacementTest,
    testing::Values(Placement{"Desktop1280x1024", {0, 0, 1280, 1024}, 96, 13, 509, 400, 262, 223, 140, 192, -16},
                    Placement{"SmallerThanTheWindow", {0, 0, 200, 100}, 96, 13, 0, 0, 262, 223, 140, 192, -16},
                    Placement{"OddSizes", {0, 0, 1281, 1025}, 96, 13, 509, 401, 262, 223, 140, 192, -16},
                    // One monitor of several: centred on it, and never left of
                    // or above it when it is too small.
                    Placement{"RightMonitor", {1280, 0, 2560, 1024}, 96, 13, 1789, 400, 262, 223, 140, 192, -16},
                    Placement{"SmallMonitorAbove", {100, -150, 300, -50}, 96, 13, 100, -150, 262, 223, 140, 192, -16},
                    // Font -11 becomes -17; its "0" cell is 20 high, so all scales by 20/13.
                    Placement{"At144dpi", {0, 0, 1920, 1080}, 144, 13, 758, 368, 403, 343, 215, 295, -25},
                    // A face whose "0" is 14 high where the design's was 13: the
                    // reference is its own height, so 97 dpi (font still -11)
                    // keeps the design's size and 144 dpi (-17, cell 22)
                    // scales by 22/14.
                    Placement{"TallerFaceAt96dpi", {0, 0, 1280, 1024}, 96, 14, 509, 400, 262, 223, 140, 192, -16},
                    Placement{"TallerFaceAt97dpi", {0, 0, 1280, 1024}, 97, 14, 509, 400, 262, 223, 140, 192, -16},
                    Placement{"TallerFaceAt144dpi", {0, 0, 1280, 1024}, 144, 14, 434, 337, 412, 350, 220, 302, -25}),
    [](const testing::TestParamInfo<Placement>& p) { return std::string(p.param.name); });

// Only the control grows with the window, from 262 to 403. The picture inside it keeps its own 263
// pixels and is not stretched.
TEST_F(ProgramTest, PictureKeepsItsSizeOnAScaledWindow) {
  fake::P().ppi = 144;
  Start();
  EXPECT_EQ(Form1->Image1->Width, 403);
  EXPECT_EQ(Form1->Image1->Picture.Graphic()->Width(), 263);
}

// The wait for readiness after the delay: the launch comes the moment the
// last condition holds, never before, or at the ceiling with one line.
using Conditions = std::vector<plat::Condition>;
// The mount path holds a real space here. In the settings it is written as \040, because a plain
// space separates the conditions.
const plat::Condition kTray{plat::ConditionKind::Tray, ""}, kNet{plat::ConditionKind::Network, ""},
    kSettled{plat::ConditionKind::Settled, ""}, kCompositor{plat::ConditionKind::Compositor, ""},
    kSecrets{plat::ConditionKind::Bus, "org.freedesktop.secrets"}, kBackup{plat::ConditionKind::Mount, "/media/back up"};

// Each entry in held replaces the whole set of conditions that hold, so one that is not repeated
// has gone again. The times must ascend, since the test turns them into waits from one to the
// next.
struct GateCase {
  const char* name;
  const char* settings;
  std::vector<std::pair<std::int64_t, Conditions>> held;  // from the window shown: what holds from then
  std::int64_t launch_at;                                 // ms from the window shown
  std::vector<std::string> diagnostics;
};
// GoogleTest finds this by its argument type. Without it a failing case would be printed as raw
// bytes instead of by its name.
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }
class GateTest : public ProgramTest, public testing::WithParamInterface<GateCase> {};

// Beyond the moment of the launch, each case fixes the exact diagnostics, so an ordinary launch
// must stay silent.
TEST_P(GateTest, LaunchFollowsTheLastConditionOrTheCeiling) {
  const GateCase& c = GetParam();
  Settings(c.settings);
  Start();
  // Stays -1 if the shell is never asked, a time that no case expects. The hook below notes the
  // fake clock at the moment of the request.
  std::int64_t launched = -1;
  fake::P().during_shell = [&](plat::EventSink&) { launched = fake::P().now; };
  std::vector<Step> steps;
  std::int64_t at = 0;
  for (const auto& [when, held] : c.held) {
    // Turns times counted from the window into steps: 1000 and 4999 become waits of 1000 and 3999.
    steps.push_back(Wait(when - at));
    // The step runs long after this turn of the loop, so it takes along its own copy of the set.
    const Conditions h = held;
    steps.push_back([h](plat::EventSink& s) { fake::Hold(s, h); });
    at = when;
  }
  // 200 seconds reach beyond the longest ceiling used, 122 seconds, so a case whose conditions
  // never hold still gets to its launch.
  steps.push_back(Wait(200 * 1000));
  RunWith(steps);
  EXPECT_EQ(launched, c.launch_at);
  EXPECT_EQ(fake::P().shell_calls.size(), 1u);
  EXPECT_EQ(fake::P().diagnostics, c.diagnostics);
  EXPECT_TRUE(fake::P().watching.empty()) << "the watch outlived the wait";
  EXPECT_EQ(fake::P().exit_code, 0);
}
// The ceiling counts from the window and not from the end of the delay: a delay of 2 with
// MaxDelay=10 launches at 10000. Without a usable MaxDelay it is the delay plus 120 seconds, hence
// 122. Conditions must hold at the same time: in OneThatCameAndWent the tray is gone when the
// network arrives at 3000, so the launch waits until 7000. Words that are not understood are
// reported and dropped, and if none remain the delay alone decides.
INSTANTIATE_TEST_SUITE_P(
    Conditions, GateTest,
    testing::Values(
        GateCase{"HeldAtTheTick", "[Timer]\nDelay=2\nWaitFor=tray\n", {{0, {kTray}}}, 2000, {}},
        GateCase{"LastOfTwo", "[Timer]\nDelay=2\nWaitFor=Tray,NETWORK\n", {{1000, {kTray}}, {4999, {kTray, kNet}}},
                 4999, {}},
        GateCase{"OneThatCameAndWent", "[Timer]\nDelay=1\nWaitFor=tray network\n",
                 {{1500, {kTray}}, {2000, {}}, {3000, {kNet}}, {7000, {kTray, kNet}}}, 7000, {}},
        GateCase{"UnwatchedDoesNotCount", "[Timer]\nDelay=1\nWaitFor=network\n", {{1000, {kTray}}, {3000, {kNet}}},
                 3000, {}},
        GateCase{"NamedConditions",
                 "[Timer]\nDelay=1\nWaitFor=compositor, bus:org.freedesktop.secrets mount:/media/back\\040up/\n",
                 {{2000, {kCompositor, kSecrets}}, {2500, {kCompositor, kSecrets, {plat::ConditionKind::Mount, "/media"}}},
                  {4000, {kCompositor, kSecrets, kBackup}}},
                 4000, {}},
        GateCase{"Ceiling", "[Timer]\nDelay=2\nWaitFor=tray settled\nMaxDelay=10\n", {{3000, {kTray}}}, 10000,
                 {"opened after 10 s without a settled system"}},
        GateCase{"CeilingNamesWhatItWentWithout",
                 "[Timer]\nDelay=2\nWaitFor=bus:org.freedesktop.secrets,mount:/media/back\\040up,compositor\n"
                 "MaxDelay=9\n",
                 {{3000, {kCompositor}}}, 9000,
                 {"opened after 9 s without org.freedesktop.secrets on the session bus or /media/back up mounted"}},
        GateCase{"DefaultCeiling", "[Timer]\nDelay=2\nWaitFor=tray,network\n", {}, 122000,
                 {"opened after 122 s without a tray or a network"}},
        GateCase{"CeilingAtTheDelay", "[Timer]\nDelay=3\nWaitFor=network\nMaxDelay=3\n", {}, 3000,
                 {"opened after 3 s without a network"}},
        GateCase{"UnknownWordAndBadCeiling", "[Timer]\nDelay=2\nWaitFor=trays, settled\nMaxDelay=1\n",
                 {{50000, {kSettled}}}, 50000,
                 {"WaitFor: unknown condition \"trays\" ignored", "MaxDelay: 1 is below the delay; 122 s is used"}},
        GateCase{"OnlyUnknownWords", "[Timer]\nDelay=2\nWaitFor=tray-icon\n", {}, 2000,
                 {"WaitFor: unknown condition \"tray-icon\" ignored"}},
        GateCase{"MalformedNamesAreNamed", "[Timer]\nDelay=2\nWaitFor=bus:secrets mount:media bus:\n", {}, 2000,
                 {"WaitFor: \"bus:secrets\" ignored: a bus name has at least two elements, as in org.example.Name",
                  "WaitFor: \"mount:media\" ignored: the path must be absolute (start with /)",
                  "WaitFor: \"bus:\" ignored: a bus name is needed after \"bus:\""}},
        // A delay of 0 with conditions: no fixed wait, only the conditions.
        GateCase{"ZeroDelayWaitsOnlyForTheConditions", "[Timer]\nDelay=0\nWaitFor=tray\n", {{700, {kTray}}}, 700, {}},
        GateCase{"ZeroDelayWithConditionsHeldOpensAtOnce", "[Timer]\nDelay=0\nWaitFor=tray\n", {{0, {kTray}}}, 1, {}},
        GateCase{"ZeroDelayCeilingCountsFromTheWindow", "[Timer]\nDelay=0\nWaitFor=network\nMaxDelay=5\n", {}, 5000,
                 {"opened after 5 s without a network"}},
        GateCase{"NoKeys", "[Timer]\nDelay=2\nMaxDelay=1\n", {}, 2000, {}}),
    [](const testing::TestParamInfo<GateCase>& p) { return p.param.name; });

// The record of the run gets each moment the program alone knows where it
// happens: the delay's tick, each condition held, the ceiling (a failure:
// below).
TEST_F(ProgramTest, TheRecordNotesEachMomentWhereItHappens) {
  Settings("[Timer]\nDelay=2\nWaitFor=tray,network\nMaxDelay=10\n");
  Start();
  RunWith({Wait(3000), [](plat::EventSink& s) { fake::Hold(s, {kTray}); }, Wait(20000)});
  EXPECT_EQ(fake::P().recorded, (std::vector<std::string>{"record: unsaid", "plan: delay 2000 ms, tray, network, ceiling 10",
                                                          "delay over at 2000", "held tray at 3000",
                                                          "ceiling: opened after 10 s without a network"}));
}

// Whether the run is recorded at all is the settings' to say, before any
// moment is noted.
TEST_F(ProgramTest, TheSettingsSayWhetherTheRunIsRecorded) {
  const struct {
    const char* section;
    const char* said;
  } cases[] = {{"", "record: unsaid"},
               {"[Vornhale]\nRecord=1\n", "record: kept"},
               {"[vornhale]\n record = 0 \n", "record: none"},
               {"[Other]\nRecord=1\n", "record: unsaid"}};
  for (const auto& c : cases) {
    // The fixture is taken down and set up by hand so that each case starts with a new fake and
    // application. The temporary folder stays, and Settings writes the file anew.
    TearDown();
    SetUp();
    Settings(std::string(c.section) + "[Timer]\nDelay=1\n");
    Start();
    ASSERT_FALSE(fake::P().recorded.empty()) << c.section;
    // Only the first entry matters: the decision about recording has to stand before the plan and
    // whatever else is noted.
    EXPECT_EQ(fake::P().recorded[0], c.said) << c.section;
  }
}

// A WaitFor key with no value counts as no key: the watch is not even begun, and the launch
// follows the delay.
TEST_F(ProgramTest, WithoutWaitForNothingIsWatched) {
  Settings("[Timer]\nDelay=1\nWaitFor=\n");
  Start();
  RunWith({Wait(5000)});
  EXPECT_EQ(fake::P().watch_calls, 0);
  EXPECT_EQ(fake::P().shell_calls.size(), 1u);
}

// The delay is over at 1000, so at 5000 the program waits for the tray alone. The last wait passes
// the ceiling of 20 seconds, which must not launch anything after the close.
TEST_P(CloseTest, DuringTheReadinessWaitLaunchesNothing) {
  Settings("[Timer]\nDelay=1\nWaitFor=tray\nMaxDelay=20\n");
  Start();
  RunWith({Wait(5000),
           [](plat::EventSink&) { EXPECT_EQ(fake::P().watching, Conditions{kTray}) << "not waiting for the tray"; },
           Close(GetParam() ? 0 : window_), Wait(60000)});
  EXPECT_TRUE(fake::P().quit);
  EXPECT_TRUE(fake::P().shell_calls.empty());
  EXPECT_TRUE(fake::P().watching.empty()) << "the watch outlived the run";
  EXPECT_EQ(fake::P().exit_code, 0);
}

// The splash during the delay is as it always was; once the delay is over
// it says what it waits for, within the window, and its name says which
// target waits on what; a window set apart from others moves.
TEST_F(ProgramTest, SplashSaysWhatItWaitsForOnceTheDelayIsOver) {
  Settings("[Timer]\nDelay=2\nApplicationEXE=/usr/share/applications/org.example.Sync.desktop\n"
           "WaitFor=tray,bus:org.freedesktop.secrets\nMaxDelay=60\n");
  Start();
  plat::Rect designed;  // as shown: sized to its text
  // The label is measured 1 ms before the delay ends, while it still has its first text, to
  // compare with its place afterwards.
  RunWith({Wait(1999),
           [&](plat::EventSink&) {
             designed = Form1->Label1->BoundsRect();
             EXPECT_EQ(Form1->Label1->Caption, "Waiting....");
             EXPECT_EQ(fake::P().title, "Vornhale");
             EXPECT_TRUE(fake::P().invalidated.empty());
           },
           Wait(1),
           [&](plat::EventSink&) {
             const TLabel* l = Form1->Label1;
             // Too wide even in the smallest font: fewer words, never a
             // cut one; the window's name says it whole.
             EXPECT_EQ(l->Caption, "Waiting for tray, bus....");
             // A margin of a sixteenth of the window's width, here 16 pixels, stays free on the
             // left.
             EXPECT_GE(l->Left, 262 / 16);
             // The longer text grows to the left and upwards, so the label's right and bottom
             // edges are the fixed ones.
             EXPECT_EQ(l->Left + l->Width, designed.right) << "its right edge moved";
             EXPECT_EQ(l->Top + l->Height, designed.bottom) << "its bottom moved";
             EXPECT_GE(-l->Font.Height, 11) << "smaller than the window's own text";
             // The name of the target is the file name without its folder and its .desktop ending.
             // The title lists the conditions in full, unlike the shortened label.
             EXPECT_EQ(fake::P().title,
                       "org.example.Sync - waiting for tray, bus:org.freedesktop.secrets - Vornhale");
             ASSERT_FALSE(fake::P().invalidated.empty());
             const plat::Rect r = fake::P().invalidated.back().second;
             // The area to repaint has to cover the old label as well as the new one, or parts of
             // the earlier text would be left on the window.
             EXPECT_LE(r.left, std::min(designed.left, l->Left));
             EXPECT_GE(r.right, designed.right);
             EXPECT_EQ(Win().cursor_areas.back().left, l->Left) << "the wait cursor stayed where the label was";
             EXPECT_EQ(Win().top, (1024 - 223) / 2) << "the first to wait stays where it is";
           },
           [](plat::EventSink& s) { fake::Hold(s, {kTray}); },
           [&](plat::EventSink&) {
             // A condition that holds drops out of both texts, so they name only what is still
             // missing.
             EXPECT_EQ(Form1->Label1->Caption, "Waiting for a bus name....");
             EXPECT_EQ(fake::P().title, "org.example.Sync - waiting for bus:org.freedesktop.secrets - Vornhale");
           },
           [](plat::EventSink& s) { fake::Hold(s, {kTray, kSecrets}); }});
  EXPECT_EQ(fake::P().shell_calls.size(), 1u);
  EXPECT_EQ(fake::P().title, "Vornhale") << "what the launch shows is captioned as ever";
  EXPECT_EQ(fake::P().place_claims, 1);
}

// On a desktop that shows no tray the splash says so instead of what it
// waits for; elsewhere, and when the tray is not waited for, it does not.
TEST_F(ProgramTest, SplashSaysWhenTheDesktopShowsNoTray) {
  const struct {
    const char* desktop;
    const char* wait_for;
    const char* caption;
  } cases[] = {{"ubuntu:GNOME", "tray", "No tray on GNOME: waiting...."},
               {"KDE", "tray", "Waiting for the tray...."},
               {"GNOME", "network", "Waiting for the network...."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktop);
    fake::Reset();
    // Reset has also cleared what SetUp put into the fake, so the path is given again and a new
    // application is made for the case.
    fake::P().module_path = dir_.path() + "/vornhale";
    app_ = std::make_unique<TApplication>();
    Application = app_.get();
    // Set before Start so that the program finds it, and removed after the run so that it does not
    // carry over into the next case or test.
    setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
    Settings(std::string("[Timer]\nDelay=1\nWaitFor=") + c.wait_for + "\nMaxDelay=60\n");
    Start();
    RunWith({Wait(1000), [&](plat::EventSink&) { EXPECT_EQ(Form1->Label1->Caption, c.caption); }, Close(0)});
    unsetenv("XDG_CURRENT_DESKTOP");
  }
}

// A set-up's splash carries its name from its first moment, so that among
// several on screen the one to close is found; the label stays as designed
// during the delay.
TEST_F(ProgramTest, ASetUpsSplashIsNamedForItFromTheStart) {
  fake::P().setup_name = "calc";
  Settings("[Timer]\nDelay=2\nWaitFor=tray\nMaxDelay=60\n");
  Start();
  EXPECT_EQ(fake::P().title, "calc - Vornhale");
  RunWith({Wait(1999),
           [](plat::EventSink&) {
             EXPECT_EQ(fake::P().title, "calc - Vornhale");
             EXPECT_EQ(Form1->Label1->Caption, "Waiting....");
           },
           Wait(1),
           [](plat::EventSink&) {
             EXPECT_EQ(fake::P().title, "calc - waiting for tray - Vornhale");
             EXPECT_EQ(Form1->Label1->Caption, "Waiting for the tray....");
           },
           [](plat::EventSink& s) { fake::Hold(s, {kTray}); }});
  EXPECT_EQ(fake::P().shell_calls.size(), 1u);
  EXPECT_EQ(fake::P().title, "calc - Vornhale");
}

// A place is a step of 37 pixels: place 3 is 400 - 111 = 289, and place 10 is 400 - 370 = 30. One
// more step up would leave the screen, so place 11 starts below the centre at 437. Place 20
// reaches 770, where the window ends at 993 of 1024, and place 21 begins again at the centre.
TEST_F(ProgramTest, SplashesWaitingTogetherAreSetApart) {
  const struct {
    int place;
    int top;  // 400 is the centre; a step is the label's strip, 31 + 6
  } cases[] = {{0, 400}, {1, 363}, {3, 289}, {10, 30}, {11, 437}, {20, 770}, {21, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    fake::Reset();
    fake::P().module_path = dir_.path() + "/vornhale";
    // The number the fake gives out when the splash claims a place. It stands for how many others
    // are already waiting.
    fake::P().place = c.place;
    app_ = std::make_unique<TApplication>();
    Application = app_.get();
    Settings("[Timer]\nDelay=1\nWaitFor=compositor\n");
    Start();
    RunWith({Wait(1000), [&](plat::EventSink&) { EXPECT_EQ(Win().top, c.top); }, Close(window_)});
  }
  // A maximised splash fills the screen wherever it is: it takes no place.
  fake::Reset();
  fake::P().module_path = dir_.path() + "/vornhale";
  fake::P().place = 2;
  fake::P().show_command = plat::ShowState::Maximized;
  app_ = std::make_unique<TApplication>();
  Application = app_.get();
  // The settings file of the last case is still in the folder, so this splash waits for the
  // compositor as well. That makes the zero below a result of its being maximised and not of
  // having nothing to wait for.
  Start();
  RunWith({Wait(1000), Close(window_)});
  EXPECT_EQ(fake::P().place_claims, 0);
}

}  // namespace
