/*
 * Picks the hint shown when the launch target cannot be opened. TForm1::FormCreate calls it with
 * the target and the flag from ReadTarget, keeps the result, and hands it to ShellExecuteA later.
 */
#include "LaunchAdvice.h"

#include "core/settings/LaunchSettings.h"
#include "forms/SysUtils.h"

namespace launch {

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

OpenAdvice AdviceFor(const std::string& file, const std::string& program_folder, bool target_named) {
  // Joined with no separator between them, so program_folder must end in its own.
  const std::string settings = program_folder + kFileName;
  const std::string key = std::string(kTargetKey) + "=";
  OpenAdvice advice;
  // Only an empty target fills advice.any; the later branches fill not_found. A target that
  // matches none of them gets advice with no text set here.
  if (file.empty())
    advice.any = "The settings file " + Quoted(settings) + " sets " + kTargetKey +
                 " to nothing: write the target's full path after " + Quoted(key) + ".";
  else if (file[0] == '~')
    advice.not_found = "\"~\" is not expanded here: write the target's full path in " + Quoted(settings) + ".";
  else if (!target_named && file == program_folder + kDefaultTargetName)
    // The default target: the settings named none, or there were none.
    advice.not_found = FileExists(settings)
                           ? "The settings file " + Quoted(settings) + " names no target: write its full path after " +
                                 Quoted(key) + " in the [" + kSection + "] section."
                           : "No settings file was found: looked for " + Quoted(settings) +
                                 ". Put one there with the target in " + kTargetKey + ".";
  return advice;
}

}  // namespace launch
