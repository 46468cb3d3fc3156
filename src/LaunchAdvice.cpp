#include "LaunchAdvice.h"

#include <fstream>

#include "LaunchSettings.h"
#include "forms/Application.h"
#include "forms/SysUtils.h"

namespace launch {

namespace {

constexpr HINSTANCE kFileNotFound = 2;  // SE_ERR_FNF

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

std::string OpenFailureAdvice(const std::string& file, HINSTANCE code, const std::string& program_folder,
                              bool target_named) {
  const std::string settings = program_folder + kFileName;
  const std::string key = std::string(kTargetKey) + "=";
  if (file.empty())
    return "The settings file " + Quoted(settings) + " sets " + kTargetKey +
           " to nothing: write the target's full path after " + Quoted(key) + ".";
  if (code != kFileNotFound) return "";
  if (file[0] == '~') return "\"~\" is not expanded here: write the target's full path in " + Quoted(settings) + ".";
  if (target_named || file != program_folder + kDefaultTargetName) return "";
  // The default target: the settings named none. Whether there were any
  // settings at all needs only a look, not another read.
  if (!std::ifstream(settings, std::ios::binary).is_open())
    return "No settings file was found: looked for " + Quoted(settings) + ". Put one there with the target in " +
           kTargetKey + ".";
  return "The settings file " + Quoted(settings) + " names no target: write its full path after " + Quoted(key) +
         " in the [" + kSection + "] section.";
}

std::string AdviseOnOpenFailure(const std::string& file, HINSTANCE code) {
  return OpenFailureAdvice(file, code, ExtractFilePath(Application->ExeName()), TargetWasNamed());
}

}  // namespace launch
