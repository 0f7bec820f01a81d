// Small helpers shared by the main program's files and windows: clamping, text to number
// without exceptions, colour blending, temporary files and the program's version text.
//
//   int pos = mixora::ClampInt(typed, 0, 9);
//   float v; if (mixora::StrToFloatCode("2.5", v) == 0) use(v);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mixora {

// Limits to high, then raises to low (low wins when low > high).
int ClampInt(int value, int low, int high);
double ClampFloat(double value, double low, double high);

// Converts the whole text (blanks around it allowed) with "." or the locale's decimal
// separator. Returns 0 and sets `value` on success; returns 1 and leaves `value` otherwise
// (also for "nan", "inf" and numbers beyond a single's range).
int StrToFloatCode(std::string_view text, float& value);

// Colours are 0x00BBGGRR; values with the top bit set are system colour indexes.
using TColor = std::uint32_t;
// Turns a system colour index into plain RGB (the windows layer supplies the palette).
using TColorResolver = std::function<TColor(TColor)>;
// Each channel := (c1 * percent + c2 * (100 - percent)) / 100; percent is colour 1's share.
TColor BlendColors(TColor c1, TColor c2, int percent, const TColorResolver& resolve = {});

// Creates a new empty file named "asp..." in the temporary folder and returns its path;
// empty when none can be created.
std::string GetTempFile();

// Reads at most `maxBytes` of a file into `bytes`. Returns an empty text on success, else
// what failed (cannot open, cannot read, larger than `maxBytes`); `bytes` is then empty.
std::string ReadFileBytes(const std::string& path, std::size_t maxBytes, std::vector<std::byte>& bytes);

// "major.minor.release.build" of the program itself for an empty path; "Unknown" for any
// other file, which carries no version record on this platform.
std::string GetFileVersionStr(std::string_view modulePath);

}  // namespace mixora
