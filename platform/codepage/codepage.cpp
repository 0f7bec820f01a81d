/*
 * Converts text between code pages with UTF-8 as the hub: convert decodes the source into UTF-8
 * with decode_to_utf8, then encodes that into the target with encode_from_utf8. Windows-1252 names
 * skip iconv: decoding uses a table built once from kHigh, and encoding searches kHigh. UTF-8
 * names use the shared UTF-8 decoder, and every other name goes through an Iconv descriptor opened
 * per call. Undecodable input becomes U+FFFD and unencodable characters become a replacement, so a
 * conversion fails only when a name is not supported, which is checked in both directions before
 * any work.
 */
#include "platform/codepage/codepage.h"

#include "platform/codepage/utf8.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

namespace platform::codepage {
namespace {

using detail::append_utf8;
using detail::decode_utf8;

// Characters of bytes 0x80..0x9F; the unassigned bytes map to the C1 control of the same
// number. 0xA0..0xFF equal their Latin-1 code points.
constexpr std::array<std::uint16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// UTF-8 bytes of every Windows-1252 byte, built once: decoding is a table copy.
struct DecodeTable {
  // At most three UTF-8 bytes per Windows-1252 byte, since every kHigh entry is a 16-bit value;
  // length says how many are used.
  std::array<std::array<char, 3>, 256> bytes{};
  std::array<std::uint8_t, 256> length{};
  DecodeTable() {
    for (int b = 0; b < 256; ++b) {
      // Only 0x80..0x9F look up kHigh; every other byte is its own code point, so 0xE9 becomes
      // U+00E9, two bytes in UTF-8.
      const std::int32_t cp = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : b;
      std::string s;
      append_utf8(s, cp);
      length[b] = static_cast<std::uint8_t>(s.size());
      for (std::size_t k = 0; k < s.size(); ++k) bytes[b][k] = s[k];
    }
  }
};

const DecodeTable& decode_table() {
  // A function-local static, so the table is built on first use, and C++ runs that initialisation
  // once even across threads.
  static const DecodeTable table;
  return table;
}

// The Windows-1252 byte of a code point, or -1.
int encode_1252(std::int32_t cp) {
  // Code points in U+0080..U+009F or above U+00FF are found only if kHigh holds them; index k maps
  // back to byte 0x80 + k.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return cp;
  for (int k = 0; k < 32; ++k) {
    if (kHigh[k] == cp) return 0x80 + k;
  }
  return -1;
}

std::string hex_code_point(std::int32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

std::string hex_byte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_utf8_name(std::string_view name) {
  const std::string u = upper_ascii(name);
  return u == "UTF-8" || u == "UTF8";
}

bool is_1252_name(std::string_view name) {
  const std::string u = upper_ascii(name);
  return u == "CP1252" || u == "WINDOWS-1252" || u == "1252";
}

bool is_unicode_name(std::string_view name) {
  // A Unicode target can hold U+FFFD, so encode_from_utf8 uses this to choose its replacement.
  return upper_ascii(name).rfind("UTF", 0) == 0 || upper_ascii(name).rfind("UCS", 0) == 0;
}

// One iconv conversion descriptor, closed on destruction.
class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  enum class Stop { done, bad_input, truncated_input };

  // Converts as much of in[pos..] as it can, appending to out; pos moves past what was
  // taken.
  Stop run(std::string_view in, std::size_t& pos, std::string& out) {
    char buf[4096];
    while (true) {
      char* inp = const_cast<char*>(in.data() + pos);
      std::size_t inleft = in.size() - pos;
      char* outp = buf;
      std::size_t outleft = sizeof buf;
      // With no input left, a null input pointer asks iconv to write its shift-state reset instead
      // of converting anything.
      const std::size_t r = iconv(cd_, inleft ? &inp : nullptr, &inleft, &outp, &outleft);
      const int err = errno;
      // pos is rebuilt from what iconv left unconsumed, and the output written so far is kept even
      // when iconv stopped with an error.
      pos = in.size() - inleft;
      out.append(buf, static_cast<std::size_t>(outp - buf));
      if (r != static_cast<std::size_t>(-1)) {
        if (inleft == 0) {
          // Flush any shift state.
          outp = buf;
          outleft = sizeof buf;
          iconv(cd_, nullptr, nullptr, &outp, &outleft);
          out.append(buf, static_cast<std::size_t>(outp - buf));
          return Stop::done;
        }
        continue;
      }
      // E2BIG only means buf filled up; its contents were appended above, so the loop goes on from
      // the new pos.
      if (err == E2BIG) continue;
      // EINVAL is an incomplete sequence at the end of the input; any other error is a sequence
      // that cannot be converted.
      if (err == EINVAL) return Stop::truncated_input;
      return Stop::bad_input;
    }
  }

 private:
  iconv_t cd_;
};

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Any supported code page to UTF-8; undecodable bytes become U+FFFD.
std::optional<std::string> decode_to_utf8(std::string_view from, std::string_view bytes) {
  if (is_1252_name(from)) return cp1252_to_utf8(bytes);
  if (is_utf8_name(from)) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
      const auto d = decode_utf8(bytes, i);
      if (d.code_point < 0) {
        // One U+FFFD per malformed sequence, then i moves by the length the decoder reports;
        // well-formed characters are copied byte for byte.
        out += kReplacementUtf8;
      } else {
        out.append(bytes.substr(i, d.length));
      }
      i += d.length;
    }
    return out;
  }
  Iconv cd("UTF-8", std::string(from));
  if (!cd.ok()) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() * 2);
  std::size_t pos = 0;
  // After a bad byte, one U+FFFD is added and that byte is stepped over. A truncated tail gets one
  // U+FFFD and ends the text, so Shift-JIS 'a', 0xFF, 'b', lone 0x83 gives a, U+FFFD, b, U+FFFD.
  while (true) {
    const auto stop = cd.run(bytes, pos, out);
    if (stop == Iconv::Stop::done) break;
    out += kReplacementUtf8;
    if (stop == Iconv::Stop::truncated_input) break;
    ++pos;  // skip the byte that does not decode and go on
  }
  return out;
}

// UTF-8 to any supported code page; characters the target lacks become the replacement.
std::optional<std::string> encode_from_utf8(std::string_view to, std::string_view utf8) {
  if (is_1252_name(to)) return utf8_to_cp1252_lossy(utf8);
  if (is_utf8_name(to)) return std::string(utf8);
  Iconv cd(std::string(to), "UTF-8");
  if (!cd.ok()) return std::nullopt;
  std::string replacement = "?";
  if (is_unicode_name(to)) {
    // The replacement is U+FFFD converted into the target with its own descriptor; it falls back
    // to '?' if that conversion does not finish.
    Iconv rd(std::string(to), "UTF-8");
    std::size_t p = 0;
    std::string r;
    if (rd.run(kReplacementUtf8, p, r) == Iconv::Stop::done) replacement = r;
  }
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (true) {
    const auto stop = cd.run(utf8, pos, out);
    if (stop == Iconv::Stop::done) break;
    out += replacement;
    if (stop == Iconv::Stop::truncated_input) break;
    // iconv stops at the character it cannot encode, so decode_utf8 gives that character's length
    // to step past all of its bytes.
    pos += decode_utf8(utf8, pos).length;  // skip the whole character
  }
  return out;
}

}  // namespace

std::string cp1252_to_utf8(std::string_view bytes) {
  const auto& t = decode_table();
  std::string out;
  // Sized for the worst case of three bytes each, then cut down to what was written.
  out.resize(bytes.size() * 3);
  char* o = out.data();
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      *o++ = c;
    } else {
      const auto& src = t.bytes[b];
      for (std::uint8_t k = 0; k < t.length[b]; ++k) *o++ = src[k];
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

Result utf8_to_cp1252(std::string_view utf8) {
  Result r;
  r.text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      r.text += utf8[i++];
      continue;
    }
    const auto d = decode_utf8(utf8, i);
    if (d.code_point < 0) {
      // The first unconvertible character ends the conversion: text stays empty and error names
      // the byte and its offset, as 0xC3 at offset 1 for 'x', 0xC3.
      return {{}, "malformed UTF-8 byte " + hex_byte(b) + " at offset " + std::to_string(i)};
    }
    const int e = encode_1252(d.code_point);
    if (e < 0) {
      return {{},
              "character " + hex_code_point(d.code_point) + " at offset " + std::to_string(i) +
                  " has no Windows-1252 byte"};
    }
    r.text += static_cast<char>(e);
    i += d.length;
  }
  return r;
}

std::string utf8_to_cp1252_lossy(std::string_view utf8, char replacement) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out += utf8[i++];
      continue;
    }
    const auto d = decode_utf8(utf8, i);
    const int e = d.code_point < 0 ? -1 : encode_1252(d.code_point);
    // Malformed sequences and characters without a Windows-1252 byte both become the replacement,
    // one per step of d.length.
    out += e < 0 ? replacement : static_cast<char>(e);
    i += d.length;
  }
  return out;
}

bool is_valid_utf8(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto d = decode_utf8(utf8, i);
    if (d.code_point < 0) return false;
    i += d.length;
  }
  return true;
}

std::optional<std::string> iconv_name(int cp) {
  switch (cp) {
    case 65001: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 12000: return "UTF-32LE";
    case 12001: return "UTF-32BE";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 50220: return "ISO-2022-JP";
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 10000: return "MACINTOSH";
    default: break;
  }
  // 28591..28606 map to ISO-8859-1..16, so 28592 gives ISO-8859-2.
  if (cp >= 28591 && cp <= 28606) return "ISO-8859-" + std::to_string(cp - 28590);
  // Numbers below 10000 that are not named above become CP plus the number, such as 932 to CP932;
  // is_supported decides whether iconv knows that name.
  if (cp > 0 && cp < 10000) return "CP" + std::to_string(cp);
  return std::nullopt;
}

bool is_supported(std::string_view name) {
  if (is_1252_name(name) || is_utf8_name(name)) return true;
  // Supported means iconv opens descriptors both from the name to UTF-8 and back, since convert
  // needs both directions.
  Iconv a("UTF-8", std::string(name));
  if (!a.ok()) return false;
  Iconv b(std::string(name), "UTF-8");
  return b.ok();
}

bool is_supported(int cp) {
  const auto name = iconv_name(cp);
  return name && is_supported(*name);
}

Result convert(std::string_view from, std::string_view to, std::string_view bytes) {
  if (!is_supported(from)) return {{}, "code page \"" + std::string(from) + "\" is not supported"};
  if (!is_supported(to)) return {{}, "code page \"" + std::string(to) + "\" is not supported"};
  const auto utf8 = decode_to_utf8(from, bytes);
  if (!utf8) return {{}, "code page \"" + std::string(from) + "\" is not supported"};
  auto out = encode_from_utf8(to, *utf8);
  if (!out) return {{}, "code page \"" + std::string(to) + "\" is not supported"};
  return {std::move(*out), {}};
}

Result convert(int from, int to, std::string_view bytes) {
  const auto f = iconv_name(from);
  if (!f) return {{}, "code page " + std::to_string(from) + " is not supported"};
  const auto t = iconv_name(to);
  if (!t) return {{}, "code page " + std::to_string(to) + " is not supported"};
  return convert(*f, *t, bytes);
}

Result to_utf8(int windows_code_page, std::string_view bytes) {
  // 1252 skips the iconv check and goes straight through the decode table.
  if (windows_code_page == 1252) return {cp1252_to_utf8(bytes), {}};
  return convert(windows_code_page, 65001, bytes);
}

}  // namespace platform::codepage
