#include "forms/ShellAPI.h"

#include <cstring>

#include "forms/Application.h"
#include "forms/SysUtils.h"

namespace {
constexpr HINSTANCE kNotFound = 2;  // SE_ERR_FNF
}  // namespace

HINSTANCE ShellExecuteA(HWND /*hwnd*/, const char* lpOperation, const char* lpFile,
                        const char* lpParameters, const char* /*lpDirectory*/, int /*nShowCmd*/,
                        const OpenAdvice& advice) {
  plat::OpenOutcome r;
  if (lpOperation && *lpOperation && std::strcmp(lpOperation, "open") != 0) {
    r.code = 31;  // SE_ERR_NOASSOC
    r.message = std::string("Cannot ") + lpOperation + " \"" + (lpFile ? lpFile : "") + "\": only open is known";
  } else {
    r = plat::Open(lpFile ? lpFile : "", lpParameters ? lpParameters : "");
  }
  if (r.code > 32) return r.code;
  // The run has failed from here on, even if the desktop goes while the
  // box is up.
  plat::SetExitCode(1);
  plat::RecordOutcome(plat::RunOutcome::Failed, r.message.empty() ? "the desktop could not open it" : r.message);
  if (!r.message.empty()) {
    // What failed, then what to change so that it works.
    std::string text = r.message;
    for (const std::string* more : {r.code == kNotFound ? &advice.not_found : nullptr, &advice.any})
      if (more && !more->empty()) text += " " + *more;
    Application->ShowException(Exception(text));
  }
  return r.code;
}
