// The error box: MessageBoxA, owned by the application window. While it is
// up no timer reaches the forms.
#include "platform/win32/state.h"

namespace plat {

using win32::S;

void ErrorBox(const std::string& caption, const std::string& text) {
  win32::State& s = S();
  ++s.modal;
  MessageBoxA(s.app, text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
  --s.modal;
}

}  // namespace plat
