// Faults injected where they hurt: the heap running out wherever the text
// grows, and a save failing at each of its steps. Running out of memory ends
// the program with its message and exit code 1, never with a crash; a failed
// save leaves the old file as it was and the text and Modified untouched.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "buffer/line.h"
#include "buffer/textfile.h"
#include "commands/margins.h"
#include "console/scripted.h"
#include "editor/state.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "reliability/scratch_dir.h"
#include "screen/keyboard.h"
#include "support/editor_harness.h"

namespace {

namespace fs = std::filesystem;

const std::set<std::string> OutOfMemoryLines = {
    "safeNewStr82 : Not enough free memory ! Program halted.",
    "List.new_element : Not enough free memory ! Program halted.",
    "List.init : Not enough free memory ! Program halted.",
};

std::string paragraphs(int count, const std::string& word) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    for (int w = 0; w < 12; ++w) text += word + std::to_string(i % 10) + " ";
    text += "\r\n";
  }
  return text;
}

struct GrowthCase {
  const char* what;
  bool fromCommandLine;  // the failing allocations are the start-up's reading
  int right;             // right margin for the text before the keys
  std::vector<uint16_t> keys;
};

class OutOfMemory : public EditorFixture {
 protected:
  ScratchDir dir_;

  // Runs the case with the heap failing after n allocations; true when the
  // program ran out, false when the keys were done with memory to spare.
  bool runFailingAfter(const GrowthCase& c, long n) {
#if defined(__SANITIZE_ADDRESS__)
    // Running out of memory while a file is being read ends the program with
    // the file still open: the process would end there and give it back, but
    // on the scripted console the test goes on, so its buffer is not a leak.
    __lsan::ScopedDisabler endsWithAnOpenFile;
#endif
    resetEditor();
    if (c.fromCommandLine) {
      heapFailAfter(n);
      startProgram({"text.txt"});
    } else {
      startWithParagraphs({"aaa bbb ccc ddd eee fff ggg", "hhh iii"}, 1, c.right);
      placeCursor(0, 8);
      heapFailAfter(n);
      press(c.keys);
    }
    heapFailAfter(-1);
    if (!ended()) return false;
    EXPECT_EQ(exitCode(), 1);
    EXPECT_FALSE(output().empty());
    if (!output().empty()) {
      EXPECT_EQ(OutOfMemoryLines.count(output().back()), 1u) << output().back();
    }
    return true;
  }
};

TEST_F(OutOfMemory, EveryAllocationWhereTheTextGrowsEndsWithTheMessageAndExitCode1) {
  writeFile("text.txt", paragraphs(30, "word"));
  writeFile("more.txt", paragraphs(20, "more"));
  const GrowthCase cases[] = {
      {"typing that wraps onto a new line", false, 10, keysOf("xxxxxxxxxxxxxxxxxxxx")},
      {"Enter", false, 80, {kbEnter, kbEnter, kbEnter}},
      {"loading at start-up", true, 80, {}},
      {"loading with F3", false, 80, {kbF3, 'm', 'o', 'r', 'e', '.', 't', 'x', 't', kbEnter}},
      {"re-layout after F6", false, 80, {kbF6, '9', kbEnter}},
      {"re-layout after F5", false, 20, {kbF5, '5', kbEnter}},
  };
  for (const GrowthCase& c : cases) {
    SCOPED_TRACE(c.what);
    long n = 0;
    while (n < 5000 && runFailingAfter(c, n)) ++n;
    // Some allocations were needed, and every one of them was tried.
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 5000);
  }
}

struct HaltCase {
  const char* what;
  int right;    // right margin for the text before the keys
  bool dialog;  // the keys are one command: the text it starts from is the one kept
  const char* keptIn;
  std::vector<uint16_t> keys;
};

// Running out of memory with unsaved changes writes the text away before the
// halt, as the user knows it: as it stood before the key whose work ran out,
// or after that key, never with a character lost or doubled. A text being
// laid out anew for a margin, or replaced by a load, is kept as it was.
TEST_F(OutOfMemory, TheHaltWritesTheUnsavedTextAwayFirst) {
  writeFile("text.txt", paragraphs(30, "word"));
  writeFile("more.txt", paragraphs(20, "more"));
  const HaltCase cases[] = {
      {"typing that wraps onto a new line", 10, false, "text.txt.save",
       keysOf("xxxxxxxxxxxxxxxxxxxx")},
      {"Enter", 80, false, "text.txt.save", {kbEnter, kbEnter, kbEnter}},
      // FileName is the name the load was given from then on, as after a
      // load that failed.
      {"loading with F3",
       80,
       true,
       "more.txt.save",
       {kbF3, 'Y', 'm', 'o', 'r', 'e', '.', 't', 'x', 't', kbEnter}},
      {"re-layout after F6", 80, true, "text.txt.save", {kbF6, '9', kbEnter}},
      {"re-layout after F5", 20, true, "text.txt.save", {kbF5, '5', kbEnter}},
  };
  auto start = [this](const HaltCase& c) {
    resetEditor();
    startProgram({"text.txt"});
    RightMargin = static_cast<int16_t>(c.right);
    reflowAll();
    CurrentLine = TextList->first();
    type("q");  // an unsaved change
  };
  for (const HaltCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The texts the kept one may be: before the keys, and after each key
    // that is not part of a command.
    start(c);
    std::vector<std::string> texts = {textBytes(TextList)};
    if (!c.dialog) {
      for (uint16_t key : c.keys) {
        press({key});
        texts.push_back(textBytes(TextList));
      }
    }
    long n = 0;
    for (;; ++n) {
      fs::remove(c.keptIn);
      start(c);
      heapFailAfter(n);
      press(c.keys);
      heapFailAfter(-1);
      if (!ended()) break;
      ASSERT_EQ(exitCode(), 1);
      std::vector<std::string> lines = output();
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(OutOfMemoryLines.count(lines.back()), 1u) << lines.back();
      EXPECT_EQ(lines[lines.size() - 2], std::string("The unsaved text was kept in ") + c.keptIn);
      std::string kept = fileBytes(c.keptIn);
      EXPECT_NE(std::find(texts.begin(), texts.end(), kept), texts.end())
          << "after " << n << " allocations the kept text is " << kept.size() << " bytes";
    }
    EXPECT_GT(n, 0);
  }
}

// A save into a file that holds an older text, made to fail at each step.
class FailingSave : public EditorFixture {
 protected:
  ScratchDir dir_;
  const std::string old_ = paragraphs(4000, "old");  // several write chunks

  std::vector<std::string> names() {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      found.push_back(entry.path().filename());
    return found;
  }
};

TEST_F(FailingSave, LeavesTheOldFileTheTextAndModifiedAsTheyWere) {
  struct Step {
    const char* what;
    FileStep step;
  } steps[] = {{"create", FileStep::create},
               {"write", FileStep::write},
               {"flush", FileStep::flush},
               {"close", FileStep::close},
               {"rename", FileStep::rename}};
  for (const Step& s : steps) {
    // Every write of the save fails once in turn, until one more than it makes.
    for (int nth = 1; nth < 100; ++nth) {
      SCOPED_TRACE(std::string(s.what) + " " + std::to_string(nth));
      writeFile("notes.txt", old_);
      resetEditor();
      startProgram({"notes.txt"});
      type("new ");
      std::string text = textBytes(TextList);
      fileFailAt(s.step, nth, EIO);
      // F1 takes the error message away; after a save it does nothing.
      press({kbF2, kbEnter, 'Y', kbF1});
      fileFaultsClear();
      ASSERT_FALSE(ended());
      EXPECT_EQ(textBytes(TextList), text);
      EXPECT_EQ(names(), std::vector<std::string>{"notes.txt"});  // no temporary file left
      if (!Modified) {
        // The step was not reached this many times: the save went through.
        EXPECT_GT(nth, 1);
        EXPECT_EQ(fileBytes("notes.txt"), text);
        break;
      }
      EXPECT_EQ(fileBytes("notes.txt"), old_);
      EXPECT_TRUE(keyHelpShown());
      if (s.step != FileStep::write) {
        // The other steps happen once a save: the second try succeeds.
        EXPECT_EQ(nth, 1);
      }
    }
  }
}

// A file with a second name is saved in place. A failure before the copy of
// the old text is made leaves the file as it was and no copy; a failure
// after it leaves the copy, holding the old text, and the message names it.
// Both names always show the same file.
TEST_F(FailingSave, InPlaceKeepsTheOldTextInTheFileOrInANamedCopy) {
  struct Step {
    const char* what;
    FileStep step;
  } steps[] = {{"open", FileStep::open},        {"create", FileStep::create},
               {"read", FileStep::read},        {"write", FileStep::write},
               {"flush", FileStep::flush},      {"close", FileStep::close},
               {"truncate", FileStep::truncate}};
  for (const Step& s : steps) {
    for (int nth = 1; nth < 100; ++nth) {
      SCOPED_TRACE(std::string(s.what) + " " + std::to_string(nth));
      for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
      writeFile("notes.txt", old_);
      fs::create_hard_link("notes.txt", "other.txt");
      resetEditor();
      startProgram({"notes.txt"});
      type("new ");
      std::string text = textBytes(TextList);
      fileFailAt(s.step, nth, EIO);
      press({kbF2, kbEnter, 'Y'});  // on a failure the run stops at the message
      fileFaultsClear();
      ASSERT_FALSE(ended());
      EXPECT_EQ(textBytes(TextList), text);
      EXPECT_EQ(fileBytes("other.txt"), fileBytes("notes.txt"));
      std::vector<std::string> copies;
      for (const std::string& name : names())
        if (name.starts_with(".notes.txt.murvane-old-")) copies.push_back(name);
      const std::string message = presentedRow(25);
      if (!Modified) {
        EXPECT_GT(nth, 1);
        EXPECT_EQ(fileBytes("notes.txt"), text);
        EXPECT_TRUE(copies.empty());
        break;
      }
      EXPECT_EQ(message.find("SAVE   Error"), 0u);
      if (copies.empty()) {
        EXPECT_EQ(fileBytes("notes.txt"), old_);
        EXPECT_EQ(message.find("Old text"), std::string::npos);
      } else {
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(fileBytes(copies[0]), old_);
        EXPECT_NE(message.find(". Old text in " + copies[0] + ". Press a key"), std::string::npos)
            << message;
      }
    }
  }
}

}  // namespace
