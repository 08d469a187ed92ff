// Runs a program in a private tmux server at 80 x 25 and lets a test type at
// it and read its screen back.
//
//   TmuxSession tmux;
//   ASSERT_TRUE(tmux.start({MURVANE_PROGRAM, "notes.txt"}));
//   ASSERT_TRUE(tmux.waitForText("ESC Exit"));
//   tmux.sendKeys({"F2"});
//   tmux.sendText("hello");
//   ASSERT_TRUE(tmux.waitForExit());
//   EXPECT_EQ(tmux.exitCode(), 0);
//   EXPECT_TRUE(tmux.terminalIsSane());
//
// Each session has its own tmux socket and its own scratch folder, so tests
// may run in parallel. The program runs under a small shell wrapper that
// records its exit code and, once it has ended, the terminal's `stty -a`.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The paths of the programs under test, as the build knows them.
const char* keyprobeProgram();
const char* murvaneProgram();

struct TmuxStart {
  std::vector<std::string> argv;           // program and arguments
  std::string term = "xterm-256color";     // TERM for the program
  std::map<std::string, std::string> env;  // further environment
  std::string workDir;                     // empty: the session's scratch folder
  int columns = 80;
  int rows = 25;
};

class TmuxSession {
 public:
  TmuxSession();
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool start(const TmuxStart& how);
  bool start(const std::vector<std::string>& argv) {
    TmuxStart how;
    how.argv = argv;
    return start(how);
  }

  // A folder of the session's own, removed with it: put fixture files here.
  const std::string& scratchDir() const { return scratch_; }

  // tmux key names: "F1", "Home", "Escape", "C-c", "Enter", "a" ...
  void sendKeys(const std::vector<std::string>& keys);
  // Text typed literally (send-keys -l).
  void sendText(const std::string& text);
  // Raw bytes sent to the program as they are (send-keys -H).
  void sendBytes(const std::string& bytes);
  // Pastes text through a tmux buffer with bracketed-paste markers when the
  // program asked for them (paste-buffer -p).
  void paste(const std::string& text);
  void resize(int columns, int rows);

  // The visible screen, one string per row, without (plain) or with (-e) the
  // escape sequences for colours.
  std::vector<std::string> screen();
  std::vector<std::string> screenWithColours();
  std::string row(int row);  // counted from 1, trailing blanks removed

  struct Cursor {
    int column;  // counted from 1
    int row;
  };
  Cursor cursor();

  // Polls the screen until text appears on it or the time is up.
  bool waitForText(const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Polls until the predicate holds on the plain screen.
  bool waitUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Waits for the program to end; then exitCode() and the terminal state
  // are known.
  bool waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  int exitCode() const { return exitCode_; }
  // `stty -a` of the terminal after the program ended.
  std::string sttyAfter();
  // The terminal was handed back usable: canonical input, echo, signals.
  bool terminalIsSane();

  // Runs a tmux command on this session's server; returns its output.
  std::string tmux(const std::vector<std::string>& args);

 private:
  std::string socket_;
  std::string scratch_;
  std::string target_;
  bool started_ = false;
  int exitCode_ = -1;
};

// Runs a program with arguments (no shell); returns its standard output.
std::string runProgram(const std::vector<std::string>& argv, int* status = nullptr);
// Quotes a word for the POSIX shell.
std::string shellQuote(const std::string& word);
