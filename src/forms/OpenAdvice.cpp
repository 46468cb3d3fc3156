#include "forms/OpenAdvice.h"

#include <fstream>
#include <stdexcept>

#include "forms/IniFiles.h"

namespace {

// The program's own names for its settings (the window's handlers read
// them with these).
const char kSettingsName[] = "Vornhale.ini";
const char kDefaultTargetName[] = "DelayEXE.bat";
constexpr std::intptr_t kFileNotFound = 2;  // SE_ERR_FNF

// "Where the settings file is said to be" as a user would write it: quoted.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

std::string OpenFailureAdvice(const std::string& file, std::intptr_t code, const std::string& program_folder) {
  const std::string settings = program_folder + kSettingsName;
  if (file.empty())
    return "The settings file " + Quoted(settings) +
           " sets ApplicationEXE to nothing: write the target's full path after \"ApplicationEXE=\".";
  if (code != kFileNotFound) return "";
  if (file[0] == '~')
    return "\"~\" is not expanded here: write the target's full path in " + Quoted(settings) + ".";
  if (file != program_folder + kDefaultTargetName) return "";
  // The default target: the settings named none.
  if (!std::ifstream(settings, std::ios::binary).is_open())
    return "No settings file was found: looked for " + Quoted(settings) +
           ". Put one there with the target in ApplicationEXE.";
  try {
    // A value the reader cannot return for a key that is there.
    const std::string absent(1, '\n');
    if (TIniFile(settings).ReadString("Timer", "ApplicationEXE", absent) != absent) return "";
  } catch (const std::runtime_error&) {
    return "";
  }
  return "The settings file " + Quoted(settings) +
         " names no target: write its full path after \"ApplicationEXE=\" in the [Timer] section.";
}
