// Exceptions and the small string helpers the program uses.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

class EOutOfResources : public Exception {
  using Exception::Exception;
};

class EReadError : public Exception {
  using Exception::Exception;
};

class EInvalidGraphic : public Exception {
  using Exception::Exception;
};

// A fault in a window description, named with its line there.
EReadError ReadErrorAt(int line, const std::string& what);

// Converts text to a 32-bit signed integer: optional leading spaces, then a
// decimal number with an optional sign, or a hexadecimal one after "$", "x",
// "X", "0x" or "0X" (up to eight significant digits, two's complement).
// Returns false, leaving value alone, for anything else.
bool TryStrToInt(std::string_view text, std::int32_t& value);
std::int32_t StrToIntDef(std::string_view text, std::int32_t def);

// Whether a file (not a folder) is at FileName.
bool FileExists(const std::string& FileName);

// The folder part of a path, up to and including its last separator.
std::string ExtractFilePath(const std::string& path);

// The error box's text: a full stop is added unless the message is empty or
// ends in "." or a character that sorts before it.
std::string ErrorBoxText(const std::string& message);

// a * b / c, rounded half away from zero, as window metrics are scaled.
int MulDiv(int a, int b, int c);
