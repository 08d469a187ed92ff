// Everything an undo must give back, taken in one piece for comparing: the
// lines, the whole screen, the cursor and the margins.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "editor/state.h"
#include "support/editor_harness.h"

// Tests take a snapshot() before and after a key press and compare the two with == or same(),
// while describe() turns one into text for the failure message. The strings and numbers are held
// by value, so later keys leave an earlier snapshot as it was.
struct Snapshot {
  std::vector<std::string> lines;
  std::vector<std::string> rows;
  int line;
  int column;
  int row;
  int left;
  int right;

  // Compares every member, so a new field counts at once, but describe() must be extended by hand
  // to show it.
  bool operator==(const Snapshot&) const = default;
};

inline Snapshot snapshot() {
  // The values follow the members' order; the empty braces are rows, filled below.
  Snapshot s{textLines(), {},         lineIndex(CurrentLine), CursorCol, CursorRow,
             LeftMargin,  RightMargin};
  for (int row = 1; row <= 25; ++row) s.rows.push_back(screenRowTrimmed(row));
  return s;
}

inline std::string describe(const Snapshot& s) {
  std::ostringstream out;
  out << "margins " << s.left << "-" << s.right << ", cursor line " << s.line << " column "
      << s.column << " row " << s.row << "\n";
  // The brackets make a blank at a line's end visible.
  for (const std::string& line : s.lines) out << "  [" << line << "]\n";
  out << "screen:\n";
  for (const std::string& row : s.rows) out << "  |" << row << "\n";
  return out.str();
}

inline ::testing::AssertionResult same(const Snapshot& actual, const Snapshot& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got\n"
                                       << describe(actual) << "expected\n"
                                       << describe(expected);
}
