#pragma once

// Tells, once each, what the flex builder skips or caps in a markup, through kit::log with where
// it sits: "Velmo: flex v[2]: unknown element type "z", skipped". Well-formed markup logs nothing.
// A hostile markup cannot flood the log: past the first kMaxLines lines it only counts, and
// `finish` says how many more there were. Owned by the flex ad it reports for; main thread only.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmo {

class VelmoFlexMarkupPath;

class VelmoFlexDiagnostics {
  public:
    static constexpr size_t kMaxLines = 100;

    void report(const VelmoFlexMarkupPath& where, std::string_view problem);
    void report(std::string_view where, std::string_view problem);
    // Logs one line for the lines held back since the last call, when there were any.
    void finish();

    // "<kind> limit <limit> reached, <count> <noun>s skipped", for a cap's one line.
    static std::string limitReached(std::string_view kind, size_t limit, size_t skipped,
                                    std::string_view noun);
    // A string of the markup for a line: in double quotes, cut to a few dozen bytes, with
    // control characters shown as "?".
    static std::string quoted(std::string_view text);

  private:
    bool holdsBack();

    size_t logged_ = 0;
    size_t heldBack_ = 0;
};

}  // namespace velmo
