// Text and number conversions.
#include "machine/basic_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace machine {

std::string Digits(double v) {
  if (std::isnan(v)) return "0";
  // Beyond the single range (infinities included) a single would be
  // infinite and print as "inf"; show the largest single instead.
  if (std::fabs(v) > std::numeric_limits<float>::max()) v = v > 0 ? 3.402823e38 : -3.402823e38;
  // Single precision keeps about seven significant digits.
  float f = static_cast<float>(v);
  char buf[48];
  if (f == std::floor(f) && std::fabs(f) < 1e7f) {
    std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(f));
    if (std::string(buf) == "-0") return "0";
    return buf;
  }
  double a = std::fabs(static_cast<double>(f));
  if (a >= 1e7 || a < 0.01) {
    std::snprintf(buf, sizeof buf, "%.6E", static_cast<double>(f));
    // Trim trailing zeros of the mantissa: 1.500000E+07 -> 1.5E+07.
    std::string s(buf);
    size_t e = s.find('E');
    std::string mant = s.substr(0, e), exp = s.substr(e);
    while (!mant.empty() && mant.back() == '0') mant.pop_back();
    if (!mant.empty() && mant.back() == '.') mant.pop_back();
    return mant + exp;
  }
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(f));
  std::string s(buf);
  // A leading "0." shows as "." on the old screens; keep the zero: callers read
  // this as money and moves, which are whole numbers in practice.
  return s;
}

std::string NumberText(double v) {
  std::string d = Digits(v);
  return d[0] == '-' ? d : " " + d;
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string_view Trim(std::string_view s, std::string_view blanks) {
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::optional<uint64_t> ParseDigits(std::string_view text, size_t max_length) {
  if (text.empty() || text.size() > max_length || max_length > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

std::string PadRight(std::string_view s, size_t width) {
  std::string out(s.substr(0, std::min(width, s.size())));
  out.resize(width, ' ');
  return out;
}

std::string FirstWord(std::string_view s) {
  size_t b = s.find(' ');
  return std::string(b == std::string_view::npos ? s : s.substr(0, b));
}

double Val(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  std::string num;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) num.push_back(s[i++]);
  bool digits = false, point = false;
  while (i < s.size()) {
    char c = s[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits = true;
      num.push_back(c);
    } else if (c == '.' && !point) {
      point = true;
      num.push_back(c);
    } else {
      break;
    }
    ++i;
  }
  if (!digits) return 0;
  // An exponent only counts when digits follow it.
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    size_t j = i + 1;
    std::string exp = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp.push_back(s[j++]);
    size_t start = j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) && j - start < 4)
      exp.push_back(s[j++]);
    if (j > start) num += exp;
  }
  double v = std::strtod(num.c_str(), nullptr);
  if (!std::isfinite(v)) return 0;
  return v;
}

int16_t ToInt16(double v) {
  if (std::isnan(v)) return 0;
  double r = std::nearbyint(v);  // the default rounding mode is to nearest, halves to even
  if (r > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (r < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(r);
}

bool HasControlByte(std::string_view text) {
  for (char c : text)
    if (IsControlByte(static_cast<unsigned char>(c))) return true;
  return false;
}

std::string ControlsAsBlanks(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (IsControlByte(static_cast<unsigned char>(c))) c = ' ';
  return out;
}

}  // namespace machine
