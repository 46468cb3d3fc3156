#include "core/settings/ini_lines.h"

#include "base/utf8.h"

namespace ini {

bool IsBlank(char16_t c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ' || c == 0x1A;
}

std::u16string LowerAscii(std::u16string s) {
  for (char16_t& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c - 'A' + 'a');
  return s;
}

void Decoder::Feed(const unsigned char* p, std::size_t n, bool end, std::u16string& out) {
  std::size_t i = 0;
  if (!decided_) {
    while (held_.size() < 3 && i < n) held_.push_back(static_cast<char>(p[i++]));
    const auto h = [&](std::size_t k) { return static_cast<unsigned char>(held_[k]); };
    const std::size_t have = held_.size();
    std::size_t mark = 0;
    if (have >= 3 && h(0) == 0xEF && h(1) == 0xBB && h(2) == 0xBF) {
      encoding_ = Encoding::Utf8Bom, mark = 3;
    } else if (have >= 2 && h(0) == 0xFF && h(1) == 0xFE) {
      encoding_ = Encoding::Utf16Le, mark = 2;
    } else if (have >= 2 && h(0) == 0xFE && h(1) == 0xFF) {
      encoding_ = Encoding::Utf16Be, mark = 2;
    } else if (have < 3 && !end) {
      return;  // the mark's start, perhaps: wait for more
    }
    decided_ = true;
    const std::string rest = held_.substr(mark);
    held_.clear();
    Feed(reinterpret_cast<const unsigned char*>(rest.data()), rest.size(), false, out);
  }
  if (encoding_ == Encoding::Bytes || encoding_ == Encoding::Utf8Bom) {
    for (; i < n; ++i) out.push_back(p[i]);
    return;
  }
  const bool little = encoding_ == Encoding::Utf16Le;
  if (!held_.empty() && i < n) {
    const unsigned char a = static_cast<unsigned char>(held_[0]), b = p[i++];
    out.push_back(little ? static_cast<char16_t>(a | b << 8) : static_cast<char16_t>(a << 8 | b));
    held_.clear();
  }
  for (; i + 1 < n; i += 2)
    out.push_back(little ? static_cast<char16_t>(p[i] | p[i + 1] << 8) : static_cast<char16_t>(p[i] << 8 | p[i + 1]));
  if (i < n) held_.assign(1, static_cast<char>(p[i]));
}

void LineParser::AddToName(char16_t c, bool blank) {
  // Blanks before a name are skipped and blanks after it only counted, so
  // that padding costs nothing and what is kept is the trimmed name.
  if (blank) {
    if (!name_.empty()) ++pending_;
    return;
  }
  if (name_.size() + pending_ + 1 > kMaxName) {
    overflow_ = true;
    return;
  }
  name_.append(pending_, u' ');  // which blank it was cannot matter to a match
  pending_ = 0;
  name_.push_back(c);
}

void LineParser::Add(char16_t c) {
  const bool blank = IsBlank(c);
  switch (state_) {
    case State::Lead:
      if (blank) return;
      name_.clear();
      pending_ = 0;
      overflow_ = false;
      if (c == '[') {
        state_ = State::Header;
        close_at_ = kNone;
        close_late_ = false;
      } else {
        state_ = State::Key;
        AddToName(c, false);
      }
      return;
    case State::Header:
      // The name runs to the last ']' on the line; the blanks before a ']'
      // are no part of it, however many.
      if (c == ']') {
        if (overflow_) close_late_ = true;
        else close_at_ = name_.size();
      }
      AddToName(c, c != ']' && blank);
      return;
    case State::Key:
      if (c == '=') {
        state_ = State::ValueLead;
        value_.clear();
        length_ = seen_ = 0;
        last_ = 0;
      } else {
        AddToName(c, blank);
      }
      return;
    case State::ValueLead:
      if (blank) return;
      state_ = State::Value;
      [[fallthrough]];
    case State::Value:
      if (value_.size() < kMaxValue + 2) value_.push_back(c);
      ++seen_;
      if (!blank) {
        length_ = seen_;
        last_ = c;
      }
      return;
  }
}

LineParser::Line LineParser::End() {
  Line line;
  switch (state_) {
    case State::Lead:
      break;
    case State::Header:
      // Without ']' the line is a key line whose name starts with '[',
      // which nobody asks for.
      if (close_at_ != kNone || close_late_) {
        line.kind = Kind::Section;
        line.too_long = close_late_;
        if (!close_late_) line.name = name_.substr(0, close_at_);
      }
      break;
    case State::Key:  // a bare name: the key is there, without a value
    case State::ValueLead:
    case State::Value:
      line.kind = Kind::Key;
      line.name = name_;
      line.too_long = overflow_;
      line.has_value = state_ != State::Key;
      if (line.has_value) {
        line.head = value_.substr(0, length_);
        line.length = length_;
        line.last = last_;
      }
      break;
  }
  state_ = State::Lead;
  return line;
}

std::u16string Document::NewLineEnd() const {
  for (const Line& l : lines)
    if (!l.end.empty()) return l.end;
  return u"\n";
}

std::u16string Document::Units(std::string_view text) const {
  if (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) return text::Utf8ToUtf16(text);
  std::u16string out;
  for (char c : text) out.push_back(static_cast<unsigned char>(c));
  return out;
}

std::string Document::Text(std::u16string_view units) const {
  if (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) return text::Utf16ToUtf8(units);
  std::string out;
  for (char16_t c : units) out.push_back(static_cast<char>(c));
  return out;
}

Document Decode(std::string_view bytes) {
  Document d;
  Decoder decoder;
  std::u16string units;
  decoder.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), true, units);
  d.encoding = decoder.encoding();
  d.left = decoder.left();
  std::size_t at = 0;
  while (at < units.size()) {
    std::size_t end = at;
    while (end < units.size() && !IsLineEnd(units[end])) ++end;
    Document::Line line{units.substr(at, end - at), {}};
    if (end < units.size()) {
      const std::size_t n = units[end] == '\r' && end + 1 < units.size() && units[end + 1] == '\n' ? 2 : 1;
      line.end = units.substr(end, n);
      end += n;
    }
    d.lines.push_back(std::move(line));
    at = end;
  }
  return d;
}

std::string Encode(const Document& d) {
  std::string out;
  const auto put = [&](std::u16string_view s) {
    for (char16_t c : s) {
      switch (d.encoding) {
        case Encoding::Bytes:
        case Encoding::Utf8Bom:
          out.push_back(static_cast<char>(c));
          break;
        case Encoding::Utf16Le:
          out.push_back(static_cast<char>(c & 0xFF));
          out.push_back(static_cast<char>(c >> 8));
          break;
        case Encoding::Utf16Be:
          out.push_back(static_cast<char>(c >> 8));
          out.push_back(static_cast<char>(c & 0xFF));
          break;
      }
    }
  };
  switch (d.encoding) {
    case Encoding::Bytes:
      break;
    case Encoding::Utf8Bom:
      out = "\xEF\xBB\xBF";
      break;
    case Encoding::Utf16Le:
      out = "\xFF\xFE";
      break;
    case Encoding::Utf16Be:
      out = "\xFE\xFF";
      break;
  }
  for (const Document::Line& l : d.lines) {
    put(l.text);
    put(l.end);
  }
  return out + d.left;
}

}  // namespace ini
