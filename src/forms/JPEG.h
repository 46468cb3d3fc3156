// A JPEG picture: the header is read on load, the pixels are decoded on the
// first draw and the result is kept for every later one.
#pragma once

#include <string>

#include "forms/Graphics.h"

// On a display of 8 bits per pixel or fewer the picture is decoded to a
// 236-colour palette.
class TJPEGImage : public TGraphic {
 public:
  void LoadFromData(std::string_view data) override;
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void Draw(plat::WindowId window, int x, int y, plat::Rect clip) override;
  bool Decoded() const { return FImage != 0; }

 private:
  void Decode();

  std::string_view FData;  // compiled into the executable: lives as long as we do
  int FWidth = 0, FHeight = 0;
  plat::ImageId FImage = 0;
  bool FFailed = false;
};
