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
  // A shell command run in the terminal once the program has ended and its
  // exit code and modes are recorded (e.g. "cat -v" to see what the
  // terminal sends now).
  std::string afterExit;
  // The shell that runs the program as a terminal window's command would
  // ("bash", "sh"): it is then the pane's own process, and closing the pane
  // hangs it up and, through it, the program. The exit code is still
  // recorded, by a subshell that ignores the hangup; the terminal's modes
  // and afterExit are not, as the terminal may be gone.
  std::string shell;
};

// One cell of the screen as tmux shows it, colours as terminal colour
// numbers (0-7, 8-15 for the bright ones), -1 for the terminal's default.
struct ScreenCell {
  std::string glyph;
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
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
  // The program's XDG_STATE_HOME unless the test's env gives one: a folder
  // in the scratch folder, so that recovery copies stay the session's.
  std::string stateHome() const { return scratch_ + "/state"; }

  // tmux key names: "F1", "Home", "Escape", "C-c", "Enter", "a" ...
  void sendKeys(const std::vector<std::string>& keys);
  // Text typed literally (send-keys -l).
  void sendText(const std::string& text);
  // Text typed one character at a time, each after the cursor has moved for
  // the one before, as a person types: the editor drops keys typed ahead.
  void typeSlowly(const std::string& text);
  // Raw bytes sent to the program as they are (send-keys -H).
  void sendBytes(const std::string& bytes);
  // Pastes text through a tmux buffer with bracketed-paste markers when the
  // program asked for them (paste-buffer -p).
  void paste(const std::string& text);
  void resize(int columns, int rows);
  // Closes the program's pane, or its whole session, as a user closes a
  // terminal window: the terminal hangs up.
  void killPane();
  void killSession();

  // The visible screen, one string per row, without (plain) or with (-e) the
  // escape sequences for colours.
  std::vector<std::string> screen();
  std::vector<std::string> screenWithColours();
  std::string row(int row);  // counted from 1, trailing blanks removed
  // The screen cell by cell, from capture-pane -e; rows may end early where
  // tmux leaves out trailing blanks.
  std::vector<std::vector<ScreenCell>> cells();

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

  // Records every byte the program sends to the terminal from now on
  // (pipe-pane), until stopRecording; recorded() reads what came so far.
  void startRecording();
  void stopRecording();
  std::string recorded();
  // Polls until the recorded output contains bytes.
  bool waitForOutput(const std::string& bytes,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The program's process id while it runs (0 when none), and a signal to it.
  int programPid();
  bool signalProgram(int signal);
  // A tmux format about the pane, e.g. "#{alternate_on}".
  std::string paneFormat(const std::string& format);

  // Runs a tmux command on this session's server; returns its output.
  std::string tmux(const std::vector<std::string>& args);

 private:
  std::string socket_;
  std::string scratch_;
  std::string target_;
  bool started_ = false;
  bool inSubshell_ = false;  // the program runs in a subshell of the pane's shell
  int exitCode_ = -1;
};

// A child process of parent (the first found), 0 when it has none.
int childPid(int parent);
// Runs a program with arguments (no shell); returns its standard output.
std::string runProgram(const std::vector<std::string>& argv, int* status = nullptr);
// Quotes a word for the POSIX shell.
std::string shellQuote(const std::string& word);
// A file's bytes, read in one piece (empty when it cannot be read).
std::string fileBytes(const std::string& path);
