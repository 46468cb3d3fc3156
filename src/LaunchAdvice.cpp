#include "LaunchAdvice.h"

#include <fstream>
#include <stdexcept>

#include "LaunchSettings.h"
#include "forms/Application.h"
#include "forms/IniFiles.h"
#include "forms/SysUtils.h"

namespace launch {

namespace {

constexpr HINSTANCE kFileNotFound = 2;  // SE_ERR_FNF

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

std::string OpenFailureAdvice(const std::string& file, HINSTANCE code, const std::string& program_folder) {
  const std::string settings = program_folder + kFileName;
  const std::string key = std::string(kTargetKey) + "=";
  if (file.empty())
    return "The settings file " + Quoted(settings) + " sets " + kTargetKey +
           " to nothing: write the target's full path after " + Quoted(key) + ".";
  if (code != kFileNotFound) return "";
  if (file[0] == '~') return "\"~\" is not expanded here: write the target's full path in " + Quoted(settings) + ".";
  if (file != program_folder + kDefaultTargetName) return "";
  // The default target: the settings named none.
  if (!std::ifstream(settings, std::ios::binary).is_open())
    return "No settings file was found: looked for " + Quoted(settings) + ". Put one there with the target in " +
           kTargetKey + ".";
  try {
    // A value the reader never returns for a key that is there.
    const std::string absent(1, '\n');
    if (TIniFile(settings).ReadString(kSection, kTargetKey, absent) != absent) return "";
  } catch (const std::runtime_error&) {
    return "";
  }
  return "The settings file " + Quoted(settings) + " names no target: write its full path after " + Quoted(key) +
         " in the [" + kSection + "] section.";
}

std::string AdviseOnOpenFailure(const std::string& file, HINSTANCE code) {
  return OpenFailureAdvice(file, code, ExtractFilePath(Application->ExeName()));
}

}  // namespace launch
