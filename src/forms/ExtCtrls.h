// TImage and TTimer.
#pragma once

#include <cstdint>

#include "forms/Controls.h"
#include "forms/Picture.h"

class TImage : public TControl {
 public:
  explicit TImage(TComponent* AOwner) : TControl(AOwner) {}
  const char* ClassName() const override { return "TImage"; }
  TPicture Picture;
  void SetProperty(const std::string& name, const DfmValue& value) override;
  void Paint(plat::WindowId window, plat::Rect area) override;
};

// A repeating timer. It is armed only while Interval is not 0, Enabled is
// true and OnTimer is set; changing either property re-arms it, setting the
// value it already has does nothing.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  const char* ClassName() const override { return "TTimer"; }

  std::uint32_t Interval() const { return FInterval; }
  bool Enabled() const { return FEnabled; }
  void SetInterval(std::uint32_t value);
  void SetEnabled(bool value);
  void SetOnTimer(TNotifyEvent handler);
  void SetProperty(const std::string& name, const DfmValue& value) override;
  void Loaded() override;

  // The platform's tick for timer id; ignored once the timer is gone.
  static void Dispatch(plat::TimerId id);

 private:
  void UpdateTimer();

  std::uint32_t FInterval = 1000;
  bool FEnabled = true;
  bool FArmed = false;
  bool FInHandler = false;
  TNotifyEvent FOnTimer;
};
