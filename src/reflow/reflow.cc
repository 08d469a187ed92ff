#include "reflow/reflow.h"

#include <algorithm>

#include "buffer/line.h"

ReflowState Reflow;

int reflowDown(ListNode* node, const std::string& text) {
  const int width = LineWidth();
  // New lines go in after the current node and the carry moves on with next,
  // so both must start from node.
  TextList->set_current(node);
  ReflowInFlight = {node, text};
  // The text still to lay out is work from position start on. The carry only
  // loses characters at its front and gains the next line at its end, so one
  // buffer does without a copy per line.
  std::string& work = Reflow.work;
  work.assign(text);
  std::size_t start = 0;
  int count = 0;
  std::string_view buf = work;
  // Until the line that buf lays out has its record, ReflowInFlight stands
  // for it: the records of node and the carry's lines are behind.
  ReflowInFlight = {node, buf};
  while (!fitsWidth(buf, width)) {
    bool marked = hasParagraphMark(buf);
    int keep = std::min(lineKeep(buf, width), static_cast<int>(buf.size()));
    setLineText(node, buf.substr(0, keep));
    start += keep;
    if (marked || node->next == nullptr) {
      node = insertNewLine(after_current, "");
    } else {
      // The carry may grow past any fixed work size here; nothing is cut.
      node = TextList->next();
      work.append(lineView(node));
    }
    ++count;
    buf = std::string_view(work).substr(start);
    ReflowInFlight = {node, buf};
  }
  setLineText(node, buf);
  ReflowInFlight = {};
  return count;
}

std::string_view fitPrefix(std::string_view text, int limit) {
  if (text.empty()) return text;
  if (static_cast<int>(text.size()) < limit) return text;
  if (limit < 0) return text.substr(0, 0);
  int q = limit;
  while (q > 0 && text[q - 1] != ' ') --q;
  if (q > 0) return text.substr(0, static_cast<std::size_t>(q));
  std::size_t blank = text.find(' ');
  return blank == std::string_view::npos ? text : text.substr(0, blank + 1);
}

namespace {

// How many leading characters of lower move up to a line with this room, or
// -1 when nothing moves and the pull ends.
int pullLength(std::string_view upper, std::string_view lower, int room) {
  std::string_view part = fitPrefix(lower, room);
  int partLen = visibleLength(part);
  bool marked = hasParagraphMark(part);
  if (marked ? room > partLen : room >= partLen) return marked ? partLen + 2 : partLen;
  if (room <= 0) return -1;
  if (!upper.empty() && upper.back() == ' ') return -1;
  // The line above ends inside a word that goes on here: fill it to the edge.
  return room;
}

void dropEmptied(ListNode* node, int& removed) {
  if (removeTextLine(node)) ++removed;
}

}  // namespace

int reflowUp(ListNode* node, int& removed) {
  int moved = 0;
  removed = 0;
  while (node != nullptr && node->prev != nullptr) {
    ListNode* above = node->prev;
    std::string_view upper = lineView(above);
    if (hasParagraphMark(upper)) break;
    std::string_view lower = lineView(node);
    int take = pullLength(upper, lower, freeRoom(upper));
    if (take < 0) break;
    ++moved;
    // The joined text is put together aside.
    std::string& joined = Reflow.joined;
    std::size_t taken = std::min(static_cast<std::size_t>(take), lower.size());
    joined.assign(upper);
    joined.append(lower.substr(0, taken));
    bool emptied = taken == lower.size();
    setLineText(above, joined);
    setLineText(node, lower.substr(taken));
    ListNode* following = node->next;
    if (emptied) dropEmptied(node, removed);
    node = following;
  }
  return moved;
}
