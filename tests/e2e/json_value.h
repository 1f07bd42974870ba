// A small, strict JSON reader for the tests of --show --json: the whole text
// must be one value (RFC 8259), strings are decoded to UTF-8, and anything
// else (a trailing comma, a raw control byte in a string, a bad escape, a
// lone surrogate) is a failure that says where.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace json {

// Parses a text by recursive descent into a tree of Values and throws, with the byte offset, where
// the text breaks a rule. parse makes a Reader, whose document() calls value(); that picks a
// parser by the next character, and object() and array() call value() again for what they hold.
// The parsing methods share one position, at_, which only moves forward and is left just past what
// was taken. A test then walks the tree with the [] operators, which throw on a missing field or
// item instead of giving back a null Value.
struct Value {
  enum Kind { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
  bool boolean = false;
  double number = 0;
  std::string text;  // UTF-8
  std::vector<Value> items;
  std::map<std::string, Value> fields;
  std::vector<std::string> field_order;  // the keys as they stand, duplicates included

  bool is_null() const { return kind == NUL; }
  // The reference points into this Value, which must outlive it. A Value of another kind has no
  // fields and fails the same way.
  const Value& operator[](const std::string& key) const {
    auto found = fields.find(key);
    if (kind != OBJECT || found == fields.end()) throw std::runtime_error("no field " + key);
    return found->second;
  }
  const Value& operator[](size_t index) const {
    if (kind != ARRAY || index >= items.size()) throw std::runtime_error("no item " + std::to_string(index));
    return items[index];
  }
};

class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  Value document() {
    Value v = value();
    // Lets a final newline pass; anything else left over, as in "1 2", fails.
    space();
    if (at_ != s_.size()) fail("text after the value");
    return v;
  }

 private:
  // Held by reference, so the text must outlive the Reader; the Values hold their own copies.
  const std::string& s_;
  size_t at_ = 0;

  [[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error("JSON: " + why + " at byte " + std::to_string(at_));
  }
  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }
  // Moves at_ only on a full match. Near the end compare() sees a shorter piece, so "tru" does not
  // match "true".
  bool take(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (s_.compare(at_, n, word) != 0) return false;
    at_ += n;
    return true;
  }
  void expect(char c) {
    space();
    if (at_ >= s_.size() || s_[at_] != c) fail(std::string("expected '") + c + "'");
    ++at_;
  }

  Value value() {
    space();
    if (at_ >= s_.size()) fail("unexpected end");
    Value v;
    char c = s_[at_];
    if (c == '{') return object();
    if (c == '[') return array();
    if (c == '"') {
      v.kind = Value::STRING;
      v.text = string();
    } else if (take("true")) {
      v.kind = Value::BOOL;
      v.boolean = true;
    } else if (take("false")) {
      v.kind = Value::BOOL;
    } else if (take("null")) {
      v.kind = Value::NUL;
    } else {
      // Whatever is left is tried as a number, so an unknown word such as "nul" fails as a bad
      // number.
      v.kind = Value::NUMBER;
      v.number = number();
    }
    return v;
  }

  Value object() {
    Value v;
    v.kind = Value::OBJECT;
    expect('{');
    space();
    // The empty object is taken here because the loop insists on a key: {"a":1,} fails at the
    // brace.
    if (at_ < s_.size() && s_[at_] == '}') {
      ++at_;
      return v;
    }
    for (;;) {
      space();
      if (at_ >= s_.size() || s_[at_] != '"') fail("expected a key");
      std::string key = string();
      expect(':');
      v.field_order.push_back(key);
      // A repeated key keeps its last value, while field_order lists it twice: {"a":1,"a":2} gives
      // a = 2.
      v.fields[key] = value();
      space();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      expect('}');
      return v;
    }
  }

  Value array() {
    Value v;
    v.kind = Value::ARRAY;
    expect('[');
    space();
    if (at_ < s_.size() && s_[at_] == ']') {
      ++at_;
      return v;
    }
    for (;;) {
      // Also runs after a comma, so [1,] fails when the bracket is tried as a number.
      v.items.push_back(value());
      space();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      expect(']');
      return v;
    }
  }

  // Checks the grammar by hand before calling std::stod, which on its own would also take "+1",
  // "0x1F" or "inf".
  double number() {
    size_t start = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    if (at_ >= s_.size() || !isdigit(static_cast<unsigned char>(s_[at_]))) fail("bad number");
    // "0", "-0" and "0.5" pass; "01" does not.
    if (s_[at_] == '0' && at_ + 1 < s_.size() && isdigit(static_cast<unsigned char>(s_[at_ + 1])))
      fail("leading zero");
    while (at_ < s_.size() && isdigit(static_cast<unsigned char>(s_[at_]))) ++at_;
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (at_ >= s_.size() || !isdigit(static_cast<unsigned char>(s_[at_]))) fail("bad fraction");
      while (at_ < s_.size() && isdigit(static_cast<unsigned char>(s_[at_]))) ++at_;
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (at_ >= s_.size() || !isdigit(static_cast<unsigned char>(s_[at_]))) fail("bad exponent");
      while (at_ < s_.size() && isdigit(static_cast<unsigned char>(s_[at_]))) ++at_;
    }
    return std::stod(s_.substr(start, at_ - start));
  }

  unsigned hex4() {
    if (at_ + 4 > s_.size()) fail("short \\u escape");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[at_++];
      // Makes room for the next digit: 20AC grows as 0x2, 0x20, 0x20A, 0x20AC.
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
      else fail("bad hex digit");
    }
    return value;
  }

  // Writes the lead byte, then six bits in each following byte: 0xE9 gives C3 (0xC0 | 3) and A9
  // (0x80 | 0x29).
  static void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // The length of the valid UTF-8 sequence at at_, or 0.
  size_t utf8_length() const {
    unsigned char b = static_cast<unsigned char>(s_[at_]);
    // C0 and C1 could only begin overlong forms, and F5 and up only values past 0x10FFFF, so they
    // give 0, as a stray continuation byte does.
    size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || at_ + n > s_.size()) return 0;
    // Keeps the lead byte's own bits, to which each later byte adds six: E2 82 AC goes 0x2, 0x82,
    // 0x20AC.
    uint32_t cp = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (size_t i = 1; i < n; ++i) {
      unsigned char c = static_cast<unsigned char>(s_[at_ + i]);
      if ((c & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Turns down overlong forms such as E0 80 80 and surrogates such as ED A0 80. Two-byte forms
    // need no check, as C2 80 is already 0x80.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return 0;
    return n;
  }

  // at_ must be on the opening quote, which both callers have checked.
  std::string string() {
    ++at_;  // the opening quote
    std::string out;
    for (;;) {
      if (at_ >= s_.size()) fail("unterminated string");
      unsigned char c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') {
        ++at_;
        return out;
      }
      if (c < 0x20) fail("raw control byte in a string");
      if (c >= 0x80) {
        size_t n = utf8_length();
        if (n == 0) fail("invalid UTF-8 in a string");
        out.append(s_, at_, n);
        at_ += n;
        continue;
      }
      ++at_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= s_.size()) fail("unterminated escape");
      char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone low surrogate");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (!take("\\u")) fail("lone high surrogate");
            uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("bad low surrogate");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          put_utf8(out, cp);
          break;
        }
        default: fail("bad escape");
      }
    }
  }
};

inline Value parse(const std::string& text) { return Reader(text).document(); }

}  // namespace json
