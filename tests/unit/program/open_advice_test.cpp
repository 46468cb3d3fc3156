/*
 * Checks the advice that is added to a failed launch, first how it is worked out and then how it
 * is shown. In the first test a settings file is written to a fresh folder, ReadTarget reports
 * whether it names a target, and AdviceFor turns that and the file that failed into two texts, one
 * for "not found" and one for other failures too. The second test hands such texts to
 * ShellExecuteA with a prepared outcome and compares the diagnostics with the error box.
 */
#include <gtest/gtest.h>

#include "LaunchAdvice.h"
#include "core/settings/LaunchSettings.h"
#include "fake/fake_platform.h"
#include "forms/Application.h"
#include "forms/ShellAPI.h"
#include "unit/temp_dir.h"

namespace {

// Puts the program folder in for "{dir}".
std::string In(std::string s, const std::string& folder) {
  // Searches from the start again after each replacement, so the folder itself must not contain
  // "{dir}" or the loop would not end.
  for (std::size_t at; (at = s.find("{dir}")) != std::string::npos;) s.replace(at, 5, folder);
  return s;
}

}  // namespace

// The same missing file can call for different advice: DelayEXE.bat earns a hint when it is only
// the default, but none when the settings name it outright.
TEST(OpenFailureAdvice, NamesTheSettingsMistakeBehindTheFailure) {
  const struct {
    const char* what;
    const char* settings;  // nullptr: no settings file
    const char* file;
    std::intptr_t code;
    const char* advice;
  } cases[] = {
      {"no settings file", nullptr, "{dir}DelayEXE.bat", 2,
       "No settings file was found: looked for \"{dir}Vornhale.ini\". Put one there with the target in "
       "ApplicationEXE."},
      {"settings without a target", "[Timer]\nDelay=3\n", "{dir}DelayEXE.bat", 2,
       "The settings file \"{dir}Vornhale.ini\" names no target: write its full path after \"ApplicationEXE=\" in "
       "the [Timer] section."},
      {"the default target named on purpose", "[Timer]\nApplicationEXE={dir}DelayEXE.bat\n", "{dir}DelayEXE.bat",
       2, ""},
      {"default target there but not runnable", nullptr, "{dir}DelayEXE.bat", 5, ""},
      {"empty target", "[Timer]\nApplicationEXE=\n", "", 2,
       "The settings file \"{dir}Vornhale.ini\" sets ApplicationEXE to nothing: write the target's full path "
       "after \"ApplicationEXE=\"."},
      {"tilde", "[Timer]\nApplicationEXE=~/bin/x\n", "~/bin/x", 2,
       "\"~\" is not expanded here: write the target's full path in \"{dir}Vornhale.ini\"."},
      {"tilde that was found but failed otherwise", nullptr, "~/bin/x", 5, ""},
      {"any other missing target", "[Timer]\nApplicationEXE=/opt/x\n", "/opt/x", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string folder = dir.path() + "/";
    // With no settings text the file is left out altogether, which is a different case from a file
    // without a target.
    if (c.settings) dir.Write("Vornhale.ini", In(c.settings, folder));
    // As the program reads its settings: once, before the launch.
    bool named = true;
    // Only the flag is wanted here. The file that fails comes from the table, so the target
    // returned is ignored.
    launch::ReadTarget(TIniFile(folder + "Vornhale.ini"), folder, &named);
    const OpenAdvice advice = launch::AdviceFor(In(c.file, folder), folder, named);
    // As the failure message takes it.
    std::string said = c.code == 2 ? advice.not_found : "";
    // The separating space is added only when both parts have text, so neither part alone starts
    // or ends with one.
    if (!advice.any.empty()) said += (said.empty() ? "" : " ") + advice.any;
    EXPECT_EQ(said, In(c.advice, folder));
  }
}

// Code 2 brings in both parts of the advice, and other codes only the second: code 5 ends in
// "Always." without "Not found.".
TEST(OpenFailureAdvice, FollowsTheFailureOnStderrAndInTheBox) {
  fake::Reset();
  TApplication app;
  TApplication* const saved = Application;
  Application = &app;
  const struct {
    plat::OpenOutcome outcome;
    OpenAdvice advice;
    const char* said;
  } cases[] = {
      {{2, "Cannot open \"x\": it was not found."}, {"Not found.", ""}, "Cannot open \"x\": it was not found. Not found."},
      {{31, "Cannot open \"x\": no application is set up to open it."}, {"Not found.", ""},
       "Cannot open \"x\": no application is set up to open it."},
      {{2, "Cannot open \"x\": it was not found."}, {"Not found.", "Always."},
       "Cannot open \"x\": it was not found. Not found. Always."},
      {{5, "Cannot open \"x\": access is denied."}, {"Not found.", "Always."},
       "Cannot open \"x\": access is denied. Always."},
  };
  for (const auto& c : cases) {
    // The fake collects messages across calls, so they are emptied to let each case count its own.
    fake::P().diagnostics.clear();
    fake::P().error_boxes.clear();
    fake::P().shell_result = c.outcome;
    // Adding advice must not change the result: the caller still gets the code of the outcome.
    EXPECT_EQ(ShellExecuteA(0, "open", "x", "", nullptr, SW_SHOW, c.advice), c.outcome.code);
    EXPECT_EQ(fake::P().diagnostics, std::vector<std::string>{c.said});
    ASSERT_EQ(fake::P().error_boxes.size(), 1u);
    EXPECT_EQ(fake::P().error_boxes[0].second, c.said);
  }
  Application = saved;
}
