/*
 * Runs a program in a private tmux server and lets a test type into it, signal it and look at its
 * screen. Tmux is driven through short-lived client processes started by runProgram, which find
 * the server by the session's unique socket name. The start method builds a shell script that runs
 * the program and then leaves its exit status, and in the plain form its terminal modes, as files
 * in the scratch directory. So a test calls start first, and waitForExit before it reads the exit
 * code or the modes. Screen checks poll fresh captures until a deadline.
 */
#include "terminal/tmux_session.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

const char* keyprobeProgram() {
  return KEYPROBE_PROGRAM;
}
const char* murvaneProgram() {
  return MURVANE_PROGRAM;
}

// A quote inside the word closes the quoting, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'. An empty word becomes '' and so still counts as an argument.
std::string shellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// Returns what the child writes to standard output; its standard error stays the caller's. The
// status is the raw one from waitpid, to be taken apart with WIFEXITED and its kin.
std::string runProgram(const std::vector<std::string>& argv, int* status) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "";
  pid_t child = fork();
  if (child == 0) {
    // Tests may themselves run inside tmux; our servers are private anyway.
    unsetenv("TMUX");
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached when execvp fails. _exit skips the exit handlers and stdio buffers copied from the
    // test process, which exit would run and flush a second time.
    _exit(127);
  }
  // While the parent holds a write end open, read cannot report end of file and the loop below
  // would hang.
  close(pipeFds[1]);
  std::string out;
  char chunk[4096];
  for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, n);
  close(pipeFds[0]);
  int st = 0;
  // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
  // otherwise block in its write while the parent waits for it.
  waitpid(child, &st, 0);
  if (status) *status = st;
  return out;
}

// A file that cannot be opened gives "", the same as an empty one. Binary mode keeps CR LF as it
// is.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

namespace {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string hexBytes(const std::string& bytes) {
  std::string hex;
  char two[4];
  // Unsigned, since a negative char would be widened with its sign and 0xe9 would print as
  // ffffffe9, cut short by the buffer.
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    if (!hex.empty()) hex += ' ';
    hex += two;
  }
  return hex;
}

// The process id keeps test programs running side by side apart, the counter the sessions within
// one of them.
std::string uniqueName() {
  static std::atomic<int> counter{0};
  return "murvane-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

TmuxSession::TmuxSession() : socket_(uniqueName()) {
  scratch_ = (fs::temp_directory_path() / socket_).string();
  fs::create_directories(scratch_);
  // Window 0, pane 0: this relies on tmux numbering from 0, which a user's configuration could
  // change, hence -f /dev/null in each command.
  target_ = socket_ + ":0.0";
}

TmuxSession::~TmuxSession() {
  // The server goes first, and with it the pane, before the directory its script writes to is
  // removed. The error code overload keeps a failed removal from throwing out of a destructor.
  if (started_) tmux({"kill-server"});
  std::error_code ignored;
  fs::remove_all(scratch_, ignored);
}

std::string TmuxSession::tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TMUX_PROGRAM, "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv);
}

namespace {

// The program's command line, with its TERM and environment. Under the
// sanitizers the leak check is off unless a test asks for it: a hangup
// comes with a SIGCONT from the kernel, and one that lands while the leak
// check has stopped the process's threads to read them undoes that stop, so
// the check waits for ever and the program spins on after its test. The
// headless tests run the same code with the leak check on. The state folder
// is the session's own unless the test gives one.
std::string programCommand(const TmuxStart& how, const std::string& stateHome) {
  // env sets the variables for the program alone, not for the commands the script runs after it,
  // and then becomes the program, so the process id stays the same.
  std::string command = "env TERM=" + shellQuote(how.term);
  if (!how.env.contains("ASAN_OPTIONS")) command += " ASAN_OPTIONS=detect_leaks=0";
  if (!how.env.contains("XDG_STATE_HOME"))
    command += " " + shellQuote("XDG_STATE_HOME=" + stateHome);
  for (const auto& [name, value] : how.env) command += " " + shellQuote(name + "=" + value);
  for (const auto& word : how.argv) command += " " + shellQuote(word);
  return command;
}

}  // namespace

bool TmuxSession::start(const TmuxStart& how) {
  std::string dir = "cd " + shellQuote(how.workDir.empty() ? scratch_ : how.workDir);
  std::string exitTmp = shellQuote(scratch_ + "/exit.tmp");
  // Has to follow the program directly, as the next command replaces $?.
  std::string recordExit = "echo $? > " + exitTmp;
  // waitForExit looks for the final name. Renaming a finished file means it cannot find one that
  // is still empty.
  std::string publishExit = "mv " + exitTmp + " " + shellQuote(scratch_ + "/exit");
  std::vector<std::string> command;
  if (!how.shell.empty()) {
    // The subshell ignores SIGHUP so that it outlives a closed window and can still record the
    // exit status. The program inherits the ignored signal and reacts to a hangup if it sets a
    // handler itself. No modes are saved in this form, so sttyAfter returns "".
    std::string script = dir + "\n(trap '' HUP; " + programCommand(how, stateHome()) + "; " +
                         recordExit + "; " + publishExit + ")\nsleep 3600\n";
    command = {how.shell, "-c", script};
    inSubshell_ = true;
  } else {
    // The wrapper keeps the pane open after the program ends, so that the
    // test can still read the screen and the terminal's modes.
    std::string script = dir + "\n" + programCommand(how, stateHome());
    script += "\n" + recordExit;
    // Written before the exit file is published, so the modes are complete once waitForExit
    // returns.
    script += "\nstty -a > " + shellQuote(scratch_ + "/stty");
    script += "\n" + publishExit;
    // Runs after publishing, so waitForExit may return before this is done.
    if (!how.afterExit.empty()) script += "\n" + how.afterExit;
    script += "\nexec sleep 3600\n";
    std::string wrapper = scratch_ + "/run.sh";
    std::ofstream(wrapper) << script;
    command = {"sh " + wrapper};
  }
  std::vector<std::string> argv = {TMUX_PROGRAM,
                                   "-L",
                                   socket_,
                                   "-f",
                                   "/dev/null",
                                   "new-session",
                                   "-d",
                                   "-s",
                                   socket_,
                                   "-x",
                                   std::to_string(how.columns),
                                   "-y",
                                   std::to_string(how.rows)};
  argv.insert(argv.end(), command.begin(), command.end());
  int status = 0;
  runProgram(argv, &status);
  // Success means that tmux made the session. A program that could not be run shows up later, as
  // an exit code such as 127.
  started_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // With manual sizing the window keeps its size until resize changes it.
  if (started_) tmux({"set-option", "-t", socket_, "window-size", "manual"});
  return started_;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", target_};
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

// -l sends the text literally: "Enter" is typed as five letters here, while sendKeys would press
// the key.
void TmuxSession::sendText(const std::string& text) {
  tmux({"send-keys", "-t", target_, "-l", text});
}

// Sends one character at a time and waits for the cursor to move before the next. A character that
// leaves the cursor in place costs the full five seconds, then typing goes on.
void TmuxSession::typeSlowly(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    // A character's UTF-8 bytes go together: the editor drops a character
    // whose bytes come apart.
    std::size_t length = 1;
    while (i + length < text.size() && (text[i + length] & 0xC0) == 0x80) ++length;
    // Read before sending; read afterwards, it might already include the move being waited for.
    Cursor before = cursor();
    sendText(text.substr(i, length));
    i += length;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      Cursor now = cursor();
      if (now.column != before.column || now.row != before.row) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

// Hex arguments can carry control bytes and broken UTF-8: ESC [ A goes out as 1b 5b 41.
void TmuxSession::sendBytes(const std::string& bytes) {
  std::vector<std::string> args = {"send-keys", "-t", target_, "-H"};
  std::stringstream in(hexBytes(bytes));
  for (std::string two; in >> two;) args.push_back(two);
  tmux(args);
}

void TmuxSession::paste(const std::string& text) {
  // Going through a file spares the text the limits of a command-line argument, such as its length
  // and the ban on zero bytes.
  std::string file = scratch_ + "/paste";
  std::ofstream(file, std::ios::binary) << text;
  tmux({"load-buffer", "-b", "test", file});
  // -r: line ends go as they are, not turned into CR.
  tmux({"paste-buffer", "-p", "-r", "-d", "-b", "test", "-t", target_});
}

void TmuxSession::resize(int columns, int rows) {
  tmux({"resize-window", "-t", socket_, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxSession::killPane() {
  tmux({"kill-pane", "-t", target_});
}

void TmuxSession::killSession() {
  tmux({"kill-session", "-t", socket_});
}

std::vector<std::string> TmuxSession::screen() {
  return splitLines(tmux({"capture-pane", "-p", "-t", target_}));
}

std::vector<std::string> TmuxSession::screenWithColours() {
  return splitLines(tmux({"capture-pane", "-p", "-e", "-t", target_}));
}

// Rows count from 1. One outside the capture gives "", just like a blank row.
std::string TmuxSession::row(int row) {
  auto rows = screen();
  if (row < 1 || row > static_cast<int>(rows.size())) return "";
  std::string text = rows[row - 1];
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TmuxSession::Cursor TmuxSession::cursor() {
  std::string where = tmux({"display-message", "-p", "-t", target_, "#{cursor_x} #{cursor_y}"});
  Cursor c{0, 0};
  std::stringstream(where) >> c.column >> c.row;
  // Tmux counts from 0, callers from 1: "4 0" becomes column 5, row 1.
  return {c.column + 1, c.row + 1};
}

bool TmuxSession::waitUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                            std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Checked before the clock, so even a zero timeout gets one look at the screen.
    if (done(screen())) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxSession::waitForText(const std::string& text, std::chrono::milliseconds timeout) {
  return waitUntil(
      [&](const std::vector<std::string>& rows) {
        // Rows are searched one by one, so text that wraps onto the next row is not found.
        for (const auto& r : rows)
          if (r.find(text) != std::string::npos) return true;
        return false;
      },
      timeout);
}

bool TmuxSession::waitForExit(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  std::string file = scratch_ + "/exit";
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Set here and nowhere else in these methods, so after a timeout the code is not the program's.
  // atoi stops at the newline that echo wrote.
  exitCode_ = std::atoi(fileBytes(file).c_str());
  return true;
}

namespace {

// The colours and attributes in force while a captured row is read; each glyph takes a copy of
// them.
struct Pen {
  ScreenCell cell;
  void apply(const std::vector<int>& ps) {
    // ESC [ m without parameters means the same as 0, a full reset.
    if (ps.empty()) cell = ScreenCell{};
    for (std::size_t i = 0; i < ps.size(); ++i) {
      int p = ps[i];
      if (p == 0) {
        cell = ScreenCell{};
      } else if (p == 1) {
        cell.bold = true;
      } else if (p == 22) {
        cell.bold = false;
      } else if (p == 5) {
        cell.blink = true;
      } else if (p == 25) {
        cell.blink = false;
      } else if (p >= 30 && p <= 37) {
        cell.fg = p - 30;
      } else if (p == 39) {
        cell.fg = -1;
      } else if (p >= 40 && p <= 47) {
        cell.bg = p - 40;
      } else if (p == 49) {
        cell.bg = -1;
      } else if (p >= 90 && p <= 97) {
        // The bright colours follow the eight plain ones: 91 gives 9, where 31 gives 1.
        cell.fg = p - 90 + 8;
      } else if (p >= 100 && p <= 107) {
        cell.bg = p - 100 + 8;
      } else if ((p == 38 || p == 48) && i + 2 < ps.size() && ps[i + 1] == 5) {
        (p == 38 ? cell.fg : cell.bg) = ps[i + 2];
        // Steps over the two values just used. In 38;5;196 the 5 would otherwise switch on
        // blinking.
        i += 2;
      }
    }
  }
};

std::vector<int> sgrParameters(const std::string& params) {
  std::vector<int> ps;
  std::stringstream in(params);
  // An empty parameter counts as 0: ";1" gives 0 and 1. A wholly empty string gives an empty list,
  // which Pen::apply takes as a reset.
  for (std::string p; std::getline(in, p, ';');) ps.push_back(p.empty() ? 0 : std::stoi(p));
  return ps;
}

// The pen is passed by reference because what one row leaves switched on still holds at the start
// of the next.
std::vector<ScreenCell> parseRow(const std::string& line, Pen& pen) {
  std::vector<ScreenCell> row;
  for (std::size_t i = 0; i < line.size();) {
    unsigned char b = line[i];
    if (b == 0x1b && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t end =
          line.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
      if (end == std::string::npos) break;
      // Sequences ending in another letter are skipped without making a cell.
      if (line[end] == 'm') pen.apply(sgrParameters(line.substr(i + 2, end - i - 2)));
      i = end + 1;
      continue;
    }
    // The first byte tells the length of a UTF-8 character: 0xC3 means 2 bytes, 0xE2 means 3, 0xF0
    // means 4. Each character makes one cell, even one that is two columns wide.
    std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    ScreenCell cell = pen.cell;
    cell.glyph = line.substr(i, len);
    row.push_back(cell);
    i += len;
  }
  return row;
}

}  // namespace

std::vector<std::vector<ScreenCell>> TmuxSession::cells() {
  std::vector<std::vector<ScreenCell>> rows;
  Pen pen;
  for (const auto& line : screenWithColours()) rows.push_back(parseRow(line, pen));
  return rows;
}

std::string TmuxSession::paneFormat(const std::string& format) {
  std::string out = tmux({"display-message", "-p", "-t", target_, format});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int childPid(int parent) {
  // Process 1 has parent 0, so without this check a failed lookup passed in as 0 could come back
  // as a real process.
  if (parent <= 0) return 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // /proc/<pid>/stat: pid (command) state ppid ...
    std::string stat = fileBytes(entry.path().string() + "/stat");
    // The command may itself hold spaces and brackets, so the fields are counted from the last
    // one: "42 (a) b) S 7" leaves "S 7". A process that has just gone reads as "" and is skipped.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::stringstream rest(stat.substr(close + 1));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) return std::atoi(name.c_str());
  }
  return 0;
}

// The pane's own process is the shell running the script and the program is its child; with
// how.shell set, the subshell stands between them and takes one more step.
int TmuxSession::programPid() {
  int child = childPid(std::atoi(paneFormat("#{pane_pid}").c_str()));
  return inSubshell_ ? childPid(child) : child;
}

bool TmuxSession::signalProgram(int signal) {
  int pid = programPid();
  // kill with process id 0 would signal the test's own process group, so a missing program has to
  // stop here.
  return pid > 0 && kill(pid, signal) == 0;
}

void TmuxSession::startRecording() {
  // -o opens the pipe when none is open yet, and the output is appended, so a second recording
  // adds to the first.
  tmux({"pipe-pane", "-o", "-t", target_, "cat >> " + shellQuote(scratch_ + "/output")});
}

void TmuxSession::stopRecording() {
  tmux({"pipe-pane", "-t", target_});
}

std::string TmuxSession::recorded() {
  return fileBytes(scratch_ + "/output");
}

// Searches the raw output, escape sequences included, where waitForText sees the drawn screen. It
// needs startRecording first.
bool TmuxSession::waitForOutput(const std::string& bytes, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (recorded().find(bytes) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string TmuxSession::sttyAfter() {
  return fileBytes(scratch_ + "/stty");
}

// Whole words are compared because stty shows a mode that is off with a dash: a plain search for
// "echo" would also match "-echo". Without saved modes the answer is false.
bool TmuxSession::terminalIsSane() {
  std::string modes = sttyAfter();
  for (char& c : modes)
    if (c == ';') c = ' ';
  std::stringstream in(modes);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  auto has = [&](const std::string& w) {
    for (const auto& x : words)
      if (x == w) return true;
    return false;
  };
  for (std::string flag : {"icanon", "echo", "isig", "icrnl", "opost", "ixon"})
    if (!has(flag)) return false;
  return true;
}
