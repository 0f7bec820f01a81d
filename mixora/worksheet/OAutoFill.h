// Auto-fill of a grid column: the texts typed at the top (the seeds) are repeated down the
// rest of the column, and numbers inside them continue as a series (Std 1 -> Std 2, ...).
//
//   mixora::TAutoFill fill;  std::vector<std::string> col{"A-007", "", ""};
//   fill.Fill(col);          // col == {"A-007", "A-008", "A-009"}
#pragma once

#include <string>
#include <vector>

namespace mixora {

class TAutoFill {
 public:
  // The only seed when the column is empty (no fill when this is empty too).
  std::string DefaultText;
  // Repeat the seeds without looking for a series.
  bool CopyOnly = false;

  // Fills the lines after the seeds (the lines up to the last non-empty one); true when
  // there were lines to fill.
  bool Fill(std::vector<std::string>& lines) const;
};

}  // namespace mixora
