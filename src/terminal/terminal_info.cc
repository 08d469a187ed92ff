/*
 * Looks a terminal up through curses and returns copies of what it finds, leaving the entry that
 * was current before as the current one.
 */
#include "terminal/terminal_info.h"

#include <curses.h>
#include <term.h>

#include <cstring>

namespace {

// Delays such as $<5> are for terminals long gone; the bytes around them
// are what matters.
std::string withoutPadding(const char* s) {
  std::string out;
  for (const char* p = s; *p; ++p) {
    // A "$<" with no ">" after it stays as ordinary text; "a$<5>b" becomes "ab".
    const char* close = p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
    if (close) {
      p = close;
      continue;
    }
    out += *p;
  }
  return out;
}

}  // namespace

TerminalInfo readTerminalInfo(const char* term, const std::vector<const char*>& capabilities) {
  TerminalInfo info;
  if (term == nullptr || *term == '\0') return info;
  TERMINAL* previous = cur_term;
  int error = 0;
  if (setupterm(const_cast<char*>(term), -1, &error) == OK) {
    info.found = true;
    for (const char* name : capabilities) {
      const char* s = tigetstr(const_cast<char*>(name));
      // Null means the terminal lacks the capability, -1 that the name is no string capability.
      if (s != nullptr && s != reinterpret_cast<char*>(-1)) info.strings[name] = withoutPadding(s);
    }
    info.colours = tigetnum(const_cast<char*>("colors"));
    info.backColourErase = tigetflag(const_cast<char*>("bce")) > 0;
    // Frees the entry tigetstr points into, so the strings must be copied before this.
    del_curterm(cur_term);
  }
  set_curterm(previous);
  return info;
}
