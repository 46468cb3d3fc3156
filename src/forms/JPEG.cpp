/*
 * Shows JPEG pictures through libjpeg in two stages: LoadFromData reads only the header, for the
 * size, and the first Draw decodes the pixels into a platform image that later draws reuse. Both
 * stages go through DecodeJpeg, which turns libjpeg's error callback into a false return; its
 * callers turn that into an exception.
 */
#include "forms/JPEG.h"

#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include <jpeglib.h>

#include "forms/SysUtils.h"

namespace {

// libjpeg reports errors through a callback that must not return.
struct ErrorManager {
  // Must stay the first member: libjpeg knows only this part, and ErrorExit casts its address back
  // to the whole ErrorManager.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}  // warnings are not worth a word

// Decodes with plain C objects only, so that longjmp skips no destructor.
// Returns false with message filled on a broken stream.
bool DecodeJpeg(const unsigned char* data, unsigned long size, bool header_only, bool palette,
                int& width, int& height, unsigned char* pixels, unsigned char* colormap,
                int& colors, char* message) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = OutputMessage;
  // Gives 0 when first passed and 1 when ErrorExit jumps back. It has to be set before the libjpeg
  // calls below, as they may report an error.
  if (setjmp(err.jump)) {
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  width = static_cast<int>(cinfo.image_width);
  height = static_cast<int>(cinfo.image_height);
  if (header_only) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  cinfo.out_color_space = JCS_RGB;
  if (palette) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 236;
    cinfo.two_pass_quantize = TRUE;
  }
  jpeg_start_decompress(&cinfo);
  // A palette picture has one byte per pixel, otherwise three: a row 100 wide takes 100 or 300
  // bytes. Decode sizes its buffer by the same rule.
  const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * static_cast<std::size_t>(cinfo.output_components);
  // jpeg_read_scanlines advances output_scanline, which both picks the row and ends the loop.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  if (palette) {
    colors = cinfo.actual_number_of_colors;
    // libjpeg keeps one array per colour component; here they become red, green, blue triples, so
    // the green of entry 2 lands at index 7.
    for (int i = 0; i < colors; ++i)
      for (int c = 0; c < 3; ++c) colormap[i * 3 + c] = cinfo.colormap[c][i];
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

void TJPEGImage::LoadFromData(std::string_view data) {
  char message[JMSG_LENGTH_MAX] = "";
  int colors = 0;
  if (!DecodeJpeg(reinterpret_cast<const unsigned char*>(data.data()), data.size(), true, false,
                  FWidth, FHeight, nullptr, nullptr, colors, message))
    throw EInvalidGraphic(std::string("JPEG error: ") + message);
  FData = data;
  FImage = 0;
  // New data gets its own attempt, even if the picture before it failed.
  FFailed = false;
}

void TJPEGImage::Decode() {
  const bool palette = plat::ColorDepth() <= 8;
  const std::size_t bytes_per_pixel = palette ? 1 : 3;
  std::vector<unsigned char> pixels, colormap;
  try {
    // Widened before multiplying: 30000 by 30000 by 3 is 2700000000, more than a 32-bit int holds.
    pixels.resize(static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight) * bytes_per_pixel);
    // 768 bytes, where the 236 colours asked for need at most 708.
    colormap.resize(256 * 3);
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Not enough memory to decode the picture");
  }
  char message[JMSG_LENGTH_MAX] = "";
  int colors = 0, w = 0, h = 0;
  if (!DecodeJpeg(reinterpret_cast<const unsigned char*>(FData.data()), FData.size(), false,
                  palette, w, h, pixels.data(), colormap.data(), colors, message))
    throw EInvalidGraphic(std::string("JPEG error: ") + message);
  FImage = plat::CreateImage(FWidth, FHeight, pixels.data(), palette ? colormap.data() : nullptr,
                             colors);
  if (!FImage) throw EOutOfResources("Not enough memory to show the picture");
}

void TJPEGImage::Draw(plat::WindowId window, int x, int y, plat::Rect clip) {
  if (FWidth <= 0 || FHeight <= 0 || FFailed) return;
  if (!FImage) {
    // Tried once: a picture that cannot be made is left out from then on.
    FFailed = true;
    // If this throws, the reset below is skipped and FFailed stays true, so the caller hears of
    // the failure once and later draws return early.
    Decode();
    FFailed = false;
  }
  plat::DrawImage(window, FImage, x, y, clip);
}
