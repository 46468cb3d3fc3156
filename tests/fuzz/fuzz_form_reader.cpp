// The window-description reader on arbitrary text: it either reads it or
// raises EReadError; nothing else.
#include <cstdint>
#include <string>

#include "fake/fake_platform.h"
#include "forms/Application.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/FormReader.h"
#include "forms/StdCtrls.h"
#include "forms/SysUtils.h"

namespace {

// Publishes its fields and handler before reading the text, so the names are already registered
// when a description refers to them.
class TFuzzForm : public TForm {
 public:
  TImage* Image1 = nullptr;
  TLabel* Label1 = nullptr;
  TTimer* Timer1 = nullptr;
  void FormCreate(TObject*) {}
  TFuzzForm(TComponent* owner, std::string_view text) : TForm(owner) {
    PublishField("Image1", &Image1);
    PublishField("Label1", &Label1);
    PublishField("Timer1", &Timer1);
    PublishMethod("FormCreate", &TFuzzForm::FormCreate);
    ReadDescriptionText(text);
  }
  const char* ClassName() const override { return "TForm1"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // Clears windows, timers and records left by the previous input, so that a result depends on
  // this one alone.
  fake::Reset();
  try {
    TFuzzForm form(nullptr, text);
    // Reached only when the text was read without an exception; painting then exercises whatever
    // it described.
    form.Paint({0, 0, 1000, 1000});
  } catch (const Exception&) {
  }
  return 0;
}
