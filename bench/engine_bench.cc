// The engine on the bench's own texts (bench/bench_gen.py writes them):
// reading and wrapping each file (the UTF-8 ones also as Unix text), the
// whole-text re-layout at a right margin of 60, a search for a word that
// never occurs, typing at the start of a long paragraph, Backspace joining
// two paragraphs near the end of 100 MB, PgDn, Ctrl-End and Ctrl-Home on
// the 100 MB text, and a margin change there with its undo.
//
//   engine_bench DATA_DIR [benchmark flags]
//
// Typing and Backspace run the whole editor on the scripted console and are
// timed from the key to the screen shown, so they include the drawing into
// the screen grid but no terminal output; the joins after a sweep of the
// caches or an idle spell also work out the terminal's bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/bench_text.h"
#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/margins.h"
#include "commands/search.h"
#include "console/scripted.h"
#include "editor/editor.h"
#include "editor/state.h"
#include "editor/window.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "screen/keyboard.h"
#include "terminal/presenter.h"

namespace {

std::filesystem::path DataDir;
std::map<std::string, std::string> Words;

std::string dataFile(const std::string& name) {
  return (DataDir / (name + ".txt")).string();
}

int64_t fileBytes(const std::string& name) {
  return static_cast<int64_t>(std::filesystem::file_size(dataFile(name)));
}

bool readWords() {
  std::ifstream env(DataDir / "words.env");
  std::string line;
  while (std::getline(env, line)) {
    std::size_t equals = line.find('=');
    if (equals != std::string::npos) Words[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return Words.count("MISSING_WORD") && Words.count("TAIL_WORD");
}

bool loadText(const std::string& name) {
  return loadBenchText(dataFile(name), 1, 80);
}

void dropText() {
  dropBenchText();
}

void readAndWrap(benchmark::State& state, const std::string& name) {
  for (auto _ : state) {
    if (!loadText(name)) state.SkipWithError("cannot read the text");
    state.PauseTiming();
    state.counters["lines"] = static_cast<double>(TextList->count);
    dropText();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * fileBytes(name));
}

// The UTF-8 text read as Unix text, on its own. The narrow case decodes as a
// processor without 512-bit byte instructions does.
void readUnixText(benchmark::State& state, const std::string& name, bool wide) {
  FileFormat = TextFormat{true, false, false};
  allowWideDecoding(wide);
  readAndWrap(state, name);
  allowWideDecoding(true);
  FileFormat = TextFormat{};
}

// The UTF-8 text and the one with a dozen letters outside code page 437 as
// Unix text, each with the wide blocks and without them (as a processor
// without 512-bit byte instructions reads), the same text as a native file,
// and the UTF-8 bytes read natively, in turns whose order rotates: the
// host's pace drifts over seconds, and figures taken one after the other
// carry that drift into their ratios. Gives the median of each reader's
// times and the medians of the ratios within the turns.
void readUnixInTurns(benchmark::State& state) {
  constexpr int Turns = 15;
  struct Reader {
    const char* counter;
    const char* name;
    bool unixText;
    bool wide;
    std::vector<double> ms;
  } readers[] = {
      {"unix", "utf8-100m", true, true, {}},        {"narrow", "utf8-100m", true, false, {}},
      {"dozen", "dozen-100m", true, true, {}},      {"dozen_narrow", "dozen-100m", true, false, {}},
      {"same_text", "cp437-100m", false, true, {}}, {"same_bytes", "utf8-100m", false, true, {}}};
  constexpr int Count = sizeof readers / sizeof readers[0];
  constexpr int SameText = 4, SameBytes = 5;
  auto timedLoad = [](const Reader& reader) {
    FileFormat = TextFormat{reader.unixText, false, false};
    allowWideDecoding(reader.wide);
    auto start = std::chrono::steady_clock::now();
    bool loaded = loadText(reader.name);
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    dropText();
    allowWideDecoding(true);
    FileFormat = TextFormat{};
    return loaded ? took.count() : -1.0;
  };
  auto median = [](std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
  };
  std::vector<double> toSameText[Count], toSameBytes, toNone, narrowToNone;
  for (auto _ : state) {
    for (int turn = 0; turn < Turns; ++turn) {
      for (int k = 0; k < Count; ++k) {
        Reader& reader = readers[(turn + k) % Count];
        double ms = timedLoad(reader);
        if (ms < 0) {
          state.SkipWithError("cannot read the text");
          return;
        }
        reader.ms.push_back(ms);
      }
      for (int k = 0; k < SameText; ++k)
        toSameText[k].push_back(readers[k].ms.back() / readers[SameText].ms.back());
      toSameBytes.push_back(readers[0].ms.back() / readers[SameBytes].ms.back());
      toNone.push_back(readers[2].ms.back() / readers[0].ms.back());
      narrowToNone.push_back(readers[3].ms.back() / readers[1].ms.back());
    }
  }
  for (int k = 0; k < Count; ++k)
    state.counters[std::string(readers[k].counter) + "_ms"] = median(readers[k].ms);
  // unix: the UTF-8 text with the wide blocks; the others by their names.
  state.counters["to_same_text"] = median(toSameText[0]);
  state.counters["narrow_to_same_text"] = median(toSameText[1]);
  state.counters["dozen_to_same_text"] = median(toSameText[2]);
  state.counters["dozen_narrow_to_same_text"] = median(toSameText[3]);
  state.counters["to_same_bytes"] = median(toSameBytes);
  state.counters["dozen_to_none"] = median(toNone);
  state.counters["dozen_narrow_to_none"] = median(narrowToNone);
}

// Heap bytes of one line: its record and its node, as the reader leaves them.
std::size_t bytesPerLine(std::size_t emptyHeap) {
  return (heapInUse() - emptyHeap) / TextList->count;
}

void relayoutAt60(benchmark::State& state) {
  initLineModule();
  std::size_t emptyHeap = heapInUse();
  if (!loadText("text-100m")) return state.SkipWithError("cannot read the text");
  std::size_t perLine = bytesPerLine(emptyHeap);
  double leftOver = 0;
  for (auto _ : state) {
    RightMargin = 60;
    reflowAll();
    state.PauseTiming();
    // Every byte beyond the new lines' own would be an old record kept alive.
    leftOver = static_cast<double>(heapInUse() - emptyHeap - perLine * TextList->count);
    if (ScratchList->count != 0) state.SkipWithError("ScratchList is not empty");
    RightMargin = 80;
    reflowAll();
    state.ResumeTiming();
  }
  state.counters["old_bytes_left"] = leftOver;
  state.SetBytesProcessed(state.iterations() * fileBytes("text-100m"));
  dropText();
}

void searchMissing(benchmark::State& state) {
  if (!loadText("text-100m")) return state.SkipWithError("cannot read the text");
  const std::string& pattern = Words["MISSING_WORD"];
  SearchPattern = pattern;
  PatternLength = static_cast<uint16_t>(pattern.size());
  buildSkipTable(pattern);
  for (auto _ : state) {
    if (findPattern(TextList->first())) state.SkipWithError("the missing word was found");
  }
  state.SetBytesProcessed(state.iterations() * fileBytes("text-100m"));
  dropText();
}

// The editor on the scripted console, started on a file as from the command
// line.
bool startEditor(const std::string& name) {
  resetConsoleForTest();
  std::string program = "murvane", path = dataFile(name);
  std::vector<char*> argv{program.data(), path.data(), nullptr};
  try {
    startUp(2, argv.data());
  } catch (const ProgramEnded&) {
    return false;
  }
  return TextList->count > 0;
}

// Runs the main loop over the keys until it waits for one more.
void press(std::initializer_list<uint16_t> keys) {
  scriptKeys(keys);
  try {
    mainLoop();
  } catch (const ScriptExhausted&) {
  }
}

// One key, timed as the program spends it: from the moment it waits for the
// key to the moment it has shown the screen and waits for the next. Entering
// the main loop and leaving it once the script runs dry are not its work.
// ready runs just before the clock starts; shown runs with the screen shown
// after the key and is timed. Returns the seconds, or -1 when the program did
// not wait for the key or show a screen after it.
double timedPress(uint16_t key, const std::function<void()>& ready = {},
                  const std::function<void(const uint8_t*)>& shown = {}) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point start{}, end{};
  scriptOnPresent([&](const uint8_t* grid) {
    if (scriptKeysLeft() > 0) {
      if (ready) ready();
      start = Clock::now();
    } else if (start != Clock::time_point{}) {
      if (shown) shown(grid);
      end = Clock::now();
    }
  });
  press({key});
  scriptOnPresent({});
  if (end == Clock::time_point{}) return -1;
  return std::chrono::duration<double>(end - start).count();
}

// Sets the time of one key, or stops the case when it could not be timed.
bool timed(benchmark::State& state, double seconds) {
  if (seconds >= 0) {
    state.SetIterationTime(seconds);
    return true;
  }
  state.SkipWithError("the key was not followed by a screen");
  return false;
}

// The first paragraph of the 1 MB text holds about 2,100 characters; the
// cursor stands at its start. The text is read again every 200 keys so that
// the paragraph stays near that length.
void typeAtParagraphStart(benchmark::State& state) {
  int typed = 0;
  for (auto _ : state) {
    if (typed % 200 == 0 && !startEditor("text-1m")) {
      state.SkipWithError("cannot start the editor");
      break;
    }
    if (!timed(state, timedPress('x'))) break;
    ++typed;
  }
}

ListNode* tailParagraphStart() {
  const std::string& word = Words["TAIL_WORD"];
  for (ListNode* node = TextList->tail; node != nullptr; node = node->prev) {
    if (lineView(node).substr(0, word.size()) == word) return node;
  }
  return nullptr;
}

// The cursor at the start of the paragraph that the tail word begins, that
// line shown in row 1, as a search for the word leaves it.
bool placeAtTailParagraph() {
  ListNode* start = tailParagraphStart();
  if (start == nullptr) return false;
  CurrentLine = start;
  TextList->set_current(start);
  CursorCol = LeftMargin;
  CursorRow = 1;
  showLines(1, CurrentLine, 24);
  return true;
}

// The Backspace took a line out of the list (joined: the count after it)
// and the Enter that followed put it back; says what happened when not.
bool joinedAndSplit(benchmark::State& state, std::size_t lines, std::size_t joined) {
  if (joined < lines && TextList->count == lines) return true;
  std::cerr << lines << " lines, " << joined << " after Backspace, " << TextList->count
            << " after Enter\n";
  state.SkipWithError("Backspace and Enter did not remove and restore a line");
  return false;
}

// Backspace at the start of a paragraph near the end of the 100 MB text
// joins it with the short one above and empties a line, which leaves the
// list; Enter (not timed) splits the two again.
void backspaceJoinNearEnd(benchmark::State& state) {
  if (!startEditor("text-100m") || !placeAtTailParagraph())
    return state.SkipWithError("cannot start the editor near the end");
  std::size_t lines = TextList->count;
  for (auto _ : state) {
    if (!timed(state, timedPress(kbBackspace))) break;
    std::size_t joined = TextList->count;
    press({kbEnter});
    if (!joinedAndSplit(state, lines, joined)) break;
  }
  dropText();
}

// PgDn from the start of the 100 MB text, one key at a time, each timed from
// the key to the screen shown; at the text's end Ctrl-Home (not timed) goes
// back to the start.
void pageDownThroughText(benchmark::State& state) {
  if (!startEditor("text-100m")) return state.SkipWithError("cannot start the editor");
  for (auto _ : state) {
    if (CurrentLine->next == nullptr) press({kbCtrlHome});
    if (!timed(state, timedPress(kbPgDn))) break;
  }
  dropText();
}

// PgDn pressed until the cursor stands on the last line: how many keys, and
// the time of all of them together.
void pageDownToTheEnd(benchmark::State& state) {
  if (!startEditor("text-100m")) return state.SkipWithError("cannot start the editor");
  double keys = 0, seconds = 0;
  for (auto _ : state) {
    while (CurrentLine->next != nullptr) {
      double took = timedPress(kbPgDn);
      if (took < 0) return state.SkipWithError("the key was not followed by a screen");
      seconds += took;
      ++keys;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["keys"] = keys;
  state.counters["ms_to_the_end"] = seconds * 1000;
  state.counters["lines"] = static_cast<double>(TextList->count);
  dropText();
}

// Ctrl-End from the first line of the 100 MB text and Ctrl-Home back, each
// timed; the argument says which one.
void textEnds(benchmark::State& state) {
  if (!startEditor("text-100m")) return state.SkipWithError("cannot start the editor");
  bool toEnd = state.range(0) == 1;
  for (auto _ : state) {
    if (toEnd) {
      if (!timed(state, timedPress(kbCtrlEnd))) break;
      press({kbCtrlHome});
    } else {
      press({kbCtrlEnd});
      if (!timed(state, timedPress(kbCtrlHome))) break;
    }
  }
  if (CurrentLine != TextList->head) state.SkipWithError("Ctrl-Home did not reach the start");
  dropText();
}

// F6 to a right margin of 60 on the 100 MB text, then Alt-U, which lays the
// text out at 80 again: the time of the undo, from the key to the screen
// shown, and the heap's peak through both with the history's memory beside
// the text's own.
void marginUndo(benchmark::State& state) {
  if (!startEditor("text-100m")) return state.SkipWithError("cannot start the editor");
  const std::size_t lines = TextList->count;
  const double textBytes = static_cast<double>(heapInUse());
  double marginSeconds = 0, historyAfter = 0;
  heapResetPeak();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    press({kbF6, '6', '0', kbEnter});
    marginSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    historyAfter = static_cast<double>(historyBytes());
    if (RightMargin != 60 || undoSteps() == 0) return state.SkipWithError("no margin change kept");
    if (!timed(state, timedPress(kbAltU))) break;
    if (RightMargin != 80 || TextList->count != lines)
      return state.SkipWithError("the undo did not give the layout back");
  }
  constexpr double MB = 1e6;
  state.counters["text_mb"] = textBytes / MB;
  state.counters["peak_mb"] = static_cast<double>(heapPeakWithSpare()) / MB;
  state.counters["peak_text_mb"] = static_cast<double>(heapPeakInUse()) / MB;
  state.counters["history_mb"] = historyAfter / MB;
  state.counters["margin_ms"] = marginSeconds * 1000;
  state.counters["lines"] = static_cast<double>(lines);
  dropText();
}

// The screens the editor shows while it takes the keys, one per key.
std::vector<std::vector<uint8_t>> framesOf(const std::vector<uint16_t>& keys) {
  std::vector<std::vector<uint8_t>> frames;
  auto keep = [&] {
    const uint8_t* cells = scriptedPresentedCells();
    frames.emplace_back(cells, cells + ScreenBytes);
  };
  keep();
  for (uint16_t key : keys) {
    press({key});
    keep();
  }
  return frames;
}

// A presenter as on an xterm: insert and delete characters and lines, and
// erase in the current colours.
Presenter xtermPresenter() {
  Presenter presenter;
  presenter.config.shiftCells = presenter.config.shiftLines = presenter.config.eraseLine = true;
  return presenter;
}

// What the terminal presenter spends on each of those screens: working out
// the bytes that bring the terminal from one to the next.
void presentFrames(benchmark::State& state, const std::vector<std::vector<uint8_t>>& frames) {
  Presenter presenter = xtermPresenter();
  std::string out;
  std::size_t index = 0, bytes = 0;
  for (auto _ : state) {
    out.clear();
    presentGrid(presenter, frames[index].data(), 1, 1, 6, out);
    bytes += out.size();
    index = (index + 1) % frames.size();
    if (index == 0) presenterInvalidate(presenter);
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void presentTyping(benchmark::State& state) {
  if (!startEditor("text-1m")) return state.SkipWithError("cannot start the editor");
  std::vector<uint16_t> keys;
  const std::string phrase = "the quick brown fox jumps over the lazy dog and ";
  for (int i = 0; i < 200; ++i) keys.push_back(static_cast<uint8_t>(phrase[i % phrase.size()]));
  presentFrames(state, framesOf(keys));
}

void presentJoins(benchmark::State& state) {
  if (!startEditor("text-100m") || !placeAtTailParagraph())
    return state.SkipWithError("cannot start the editor near the end");
  std::vector<uint16_t> keys;
  for (int i = 0; i < 50; ++i) keys.insert(keys.end(), {kbBackspace, kbEnter});
  presentFrames(state, framesOf(keys));
  dropText();
}

// Between two keys typed by a person the caches fill with other work, or the
// core sits idle. Each join is timed after a sweep through a buffer of the
// given megabytes (1: the core's own caches lose the editor, 64: every cache
// does), or after 50 ms asleep (0), as between a person's keys: some hosts
// hand an idle core back with its caches and its branch history gone. The
// time runs from the key to the terminal's bytes worked out, which is what
// the program does before it writes them.
void coldJoin(benchmark::State& state) {
  if (!startEditor("text-100m") || !placeAtTailParagraph())
    return state.SkipWithError("cannot start the editor near the end");
  std::vector<uint8_t> sweep(static_cast<std::size_t>(state.range(0)) << 20);
  Presenter presenter = xtermPresenter();
  std::string out;
  auto present = [&](const uint8_t* grid) {
    out.clear();
    presentGrid(presenter, grid, scriptedCursorColumn(), scriptedCursorRow(), 6, out);
  };
  present(scriptedPresentedCells());
  std::size_t lines = TextList->count;
  uint8_t sum = 0;
  auto coolDown = [&] {
    if (sweep.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (std::size_t i = 0; i < sweep.size(); i += 64) sum = static_cast<uint8_t>(sum + ++sweep[i]);
  };
  for (auto _ : state) {
    if (!timed(state, timedPress(kbBackspace, coolDown, present))) break;
    if (out.empty()) {
      state.SkipWithError("the join sent nothing to the terminal");
      break;
    }
    std::size_t joined = TextList->count;
    press({kbEnter});
    present(scriptedPresentedCells());
    if (!joinedAndSplit(state, lines, joined)) break;
  }
  benchmark::DoNotOptimize(sum);
  dropText();
}

void registerAll() {
  for (const char* name : {"text-1m", "text-10m", "text-100m", "long-10m"}) {
    benchmark::RegisterBenchmark((std::string("readAndWrap/") + name).c_str(), readAndWrap,
                                 std::string(name))
        ->Unit(benchmark::kMillisecond);
  }
  // The readers' own figures, each the median of several runs, so that one
  // run slowed by the host does not decide it; their ratios come from the
  // turns of readUnixInTurns.
  constexpr int UnixRepetitions = 5;
  benchmark::RegisterBenchmark("readAndWrap/cp437-100m", readAndWrap, std::string("cp437-100m"))
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(UnixRepetitions);
  benchmark::RegisterBenchmark("readUnixText/utf8-100m", readUnixText, std::string("utf8-100m"),
                               true)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(UnixRepetitions);
  benchmark::RegisterBenchmark("readUnixText/utf8-100m/narrow", readUnixText,
                               std::string("utf8-100m"), false)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(UnixRepetitions);
  benchmark::RegisterBenchmark("readUnixText/dozen-100m", readUnixText, std::string("dozen-100m"),
                               true)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(UnixRepetitions);
  benchmark::RegisterBenchmark("readUnixInTurns/utf8-100m", readUnixInTurns)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("searchMissing/text-100m", searchMissing)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("typeAtParagraphStart/text-1m", typeAtParagraphStart)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("backspaceJoinNearEnd/text-100m", backspaceJoinNearEnd)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("coldJoin/text-100m", coldJoin)
      ->Arg(0)
      ->Arg(1)
      ->Arg(64)
      ->Iterations(400)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("pageDown/text-100m", pageDownThroughText)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("pageDownToTheEnd/text-100m", pageDownToTheEnd)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  // 1: Ctrl-End from the first line; 0: Ctrl-Home from the last.
  benchmark::RegisterBenchmark("textEnd/text-100m", textEnds)
      ->Arg(1)
      ->Arg(0)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("presentTyping/text-1m", presentTyping)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("presentJoins/text-100m", presentJoins)
      ->Unit(benchmark::kMicrosecond);
  // Last: margin changes back and forth leave the heap's free blocks in
  // another order, and a text read into them afterwards lies scattered. The
  // other cases read their text into a heap that only reading and dropping
  // texts has used, as a program just started does.
  benchmark::RegisterBenchmark("relayoutAt60/text-100m", relayoutAt60)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("marginUndo/text-100m", marginUndo)
      ->Iterations(3)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: engine_bench DATA_DIR [benchmark flags]\n";
    return 2;
  }
  DataDir = argv[1];
  // The engine alone: with no state folder to be had, the editor keeps no
  // recovery copies (on the scripted console it would write them there and
  // then; the program itself leaves them to a child process).
  unsetenv("XDG_STATE_HOME");
  unsetenv("HOME");
  if (!readWords()) {
    std::cerr << "engine_bench: no words.env in " << DataDir << " (run bench/bench_gen.py)\n";
    return 2;
  }
  argv[1] = argv[0];
  --argc;
  ++argv;
  benchmark::Initialize(&argc, argv);
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
