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

// A decoder of plain C objects only, so that a longjmp from libjpeg skips
// no destructor; each step sets its own jump point and answers false with
// message filled on a broken stream (then the decoder is already
// destroyed).
struct Decoder {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  char* message;
};

bool Failed(Decoder& d) {
  std::snprintf(d.message, JMSG_LENGTH_MAX, "%s", d.err.message);
  jpeg_destroy_decompress(&d.cinfo);
  return false;
}

// Reads the header into width and height; with header_only the decoder is
// then destroyed, else decompression is started (to a 236-colour palette
// with palette).
bool Start(Decoder& d, const unsigned char* data, unsigned long size, bool header_only, bool palette, int& width,
           int& height) {
  d.cinfo.err = jpeg_std_error(&d.err.pub);
  d.err.pub.error_exit = ErrorExit;
  d.err.pub.output_message = OutputMessage;
  if (setjmp(d.err.jump)) return Failed(d);
  jpeg_create_decompress(&d.cinfo);
  jpeg_mem_src(&d.cinfo, data, size);
  jpeg_read_header(&d.cinfo, TRUE);
  width = static_cast<int>(d.cinfo.image_width);
  height = static_cast<int>(d.cinfo.image_height);
  if (header_only) {
    jpeg_destroy_decompress(&d.cinfo);
    return true;
  }
  d.cinfo.out_color_space = JCS_RGB;
  if (palette) {
    d.cinfo.quantize_colors = TRUE;
    d.cinfo.desired_number_of_colors = 236;
    d.cinfo.two_pass_quantize = TRUE;
  }
  jpeg_start_decompress(&d.cinfo);
  return true;
}

// The next count rows into out.
bool Rows(Decoder& d, int count, unsigned char* out) {
  if (setjmp(d.err.jump)) return Failed(d);
  const std::size_t stride = static_cast<std::size_t>(d.cinfo.output_width) * static_cast<std::size_t>(d.cinfo.output_components);
  for (int i = 0; i < count && d.cinfo.output_scanline < d.cinfo.output_height; ++i) {
    JSAMPROW row = out + stride * static_cast<std::size_t>(i);
    jpeg_read_scanlines(&d.cinfo, &row, 1);
  }
  return true;
}

// The palette (if any) into colormap, and the decoder destroyed.
bool Finish(Decoder& d, unsigned char* colormap, int& colors) {
  if (setjmp(d.err.jump)) return Failed(d);
  if (colormap) {
    colors = d.cinfo.actual_number_of_colors;
    for (int i = 0; i < colors; ++i)
      for (int c = 0; c < 3; ++c) colormap[i * 3 + c] = d.cinfo.colormap[c][i];
  }
  jpeg_finish_decompress(&d.cinfo);
  jpeg_destroy_decompress(&d.cinfo);
  return true;
}

}  // namespace

void TJPEGImage::LoadFromData(std::string_view data) {
  char message[JMSG_LENGTH_MAX] = "";
  Decoder d;
  d.message = message;
  if (!Start(d, reinterpret_cast<const unsigned char*>(data.data()), data.size(), true, false, FWidth, FHeight))
    throw EInvalidGraphic(std::string("JPEG error: ") + message);
  FData = data;
  FImage = 0;
  FFailed = false;
}

void TJPEGImage::Decode() {
  const bool palette = plat::ColorDepth() <= 8;
  char message[JMSG_LENGTH_MAX] = "";
  Decoder d;
  d.message = message;
  int w = 0, h = 0, colors = 0;
  if (!Start(d, reinterpret_cast<const unsigned char*>(FData.data()), FData.size(), false, palette, w, h))
    throw EInvalidGraphic(std::string("JPEG error: ") + message);
  if (palette) {
    // The palette is known only once every row is: decoded whole first.
    std::vector<unsigned char> pixels, colormap;
    try {
      pixels.resize(static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight));
      colormap.resize(256 * 3);
    } catch (const std::bad_alloc&) {
      jpeg_destroy_decompress(&d.cinfo);
      throw EOutOfResources("Not enough memory to decode the picture");
    }
    if (!Rows(d, FHeight, pixels.data()) || !Finish(d, colormap.data(), colors))
      throw EInvalidGraphic(std::string("JPEG error: ") + message);
    FImage = plat::CreateImage(FWidth, FHeight, plat::RowsOf(pixels.data(), FWidth, 1), colormap.data(), colors);
  } else {
    // Decoded as the platform asks for the rows, a band at a time, so the
    // whole picture is never held here.
    bool broken = false;
    const plat::ImageId image = plat::CreateImage(
        FWidth, FHeight,
        [&d, &broken](int, int count, std::uint8_t* out) {
          broken = !Rows(d, count, out);
          return !broken;
        },
        nullptr, 0);
    if (broken) throw EInvalidGraphic(std::string("JPEG error: ") + message);
    if (!image) jpeg_destroy_decompress(&d.cinfo);
    // A stream broken after its last row leaves the picture out, as one
    // broken before it (the image made is freed at Shutdown).
    else if (!Finish(d, nullptr, colors)) throw EInvalidGraphic(std::string("JPEG error: ") + message);
    FImage = image;
  }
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
