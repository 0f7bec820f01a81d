// Packs "id<TAB>text" lines (UTF-8, ascending ids) into a binary string table.
//   grid_str0pack strings.txt out.bin
#include "mixora/grid/core/SRMgr.h"

#include <QString>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: grid_str0pack INPUT.txt OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 1;
  }
  std::vector<std::pair<std::uint32_t, std::u16string>> entries;
  std::string line;
  // Lines are numbered from 1 for error messages. A trailing carriage return is dropped so CRLF
  // files read the same, and blank lines and lines starting with # are skipped.
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    std::uint32_t id = 0;
    try {
      // Without a tab, substr takes the whole line. A stoul failure becomes id 0, which the check
      // below rejects along with the line number.
      id = static_cast<std::uint32_t>(std::stoul(line.substr(0, tab)));
    } catch (const std::exception&) {
      id = 0;  // reported below
    }
    // Ids must be nonzero and strictly above the previous one, the ascending order the table
    // reader checks.
    if (tab == std::string::npos || id == 0 || (!entries.empty() && id <= entries.back().first)) {
      std::cerr << argv[1] << ":" << number << ": expected an ascending id, a tab and a text\n";
      return 1;
    }
    // The text after the first tab is converted from UTF-8 to UTF-16 before encoding.
    entries.emplace_back(id, QString::fromStdString(line.substr(tab + 1)).toStdU16String());
  }
  const auto bytes = mixora::grid::EncodeStringResource(entries);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The status is 1 if opening or writing the output failed, matching the status for a bad input
  // file.
  return out ? 0 : 1;
}
