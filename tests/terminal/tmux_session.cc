#include "terminal/tmux_session.h"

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

std::string runProgram(const std::vector<std::string>& argv, int* status) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "";
  pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipeFds[1]);
  std::string out;
  char chunk[4096];
  for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, n);
  close(pipeFds[0]);
  int st = 0;
  waitpid(child, &st, 0);
  if (status) *status = st;
  return out;
}

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string hexBytes(const std::string& bytes) {
  std::string hex;
  char two[4];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    if (!hex.empty()) hex += ' ';
    hex += two;
  }
  return hex;
}

std::string uniqueName() {
  static std::atomic<int> counter{0};
  return "murvane-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

TmuxSession::TmuxSession() : socket_(uniqueName()) {
  scratch_ = (fs::temp_directory_path() / socket_).string();
  fs::create_directories(scratch_);
  target_ = socket_ + ":0.0";
}

TmuxSession::~TmuxSession() {
  if (started_) tmux({"kill-server"});
  std::error_code ignored;
  fs::remove_all(scratch_, ignored);
}

std::string TmuxSession::tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TMUX_PROGRAM, "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv);
}

bool TmuxSession::start(const TmuxStart& how) {
  // The wrapper keeps the pane open after the program ends, so that the test
  // can still read the screen and the terminal's modes.
  std::string script = "cd " + shellQuote(how.workDir.empty() ? scratch_ : how.workDir) + "\n";
  script += "env TERM=" + shellQuote(how.term);
  for (const auto& [name, value] : how.env) script += " " + shellQuote(name + "=" + value);
  for (const auto& word : how.argv) script += " " + shellQuote(word);
  script += "\necho $? > " + shellQuote(scratch_ + "/exit.tmp");
  script += "\nstty -a > " + shellQuote(scratch_ + "/stty");
  script += "\nmv " + shellQuote(scratch_ + "/exit.tmp") + " " + shellQuote(scratch_ + "/exit");
  script += "\nexec sleep 3600\n";
  std::string wrapper = scratch_ + "/run.sh";
  std::ofstream(wrapper) << script;
  int status = 0;
  runProgram({TMUX_PROGRAM, "-L", socket_, "-f", "/dev/null", "new-session", "-d", "-s", socket_,
              "-x", std::to_string(how.columns), "-y", std::to_string(how.rows), "sh " + wrapper},
             &status);
  started_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (started_) tmux({"set-option", "-t", socket_, "window-size", "manual"});
  return started_;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", target_};
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

void TmuxSession::sendText(const std::string& text) {
  tmux({"send-keys", "-t", target_, "-l", text});
}

void TmuxSession::sendBytes(const std::string& bytes) {
  std::vector<std::string> args = {"send-keys", "-t", target_, "-H"};
  std::stringstream in(hexBytes(bytes));
  for (std::string two; in >> two;) args.push_back(two);
  tmux(args);
}

void TmuxSession::paste(const std::string& text) {
  std::string file = scratch_ + "/paste";
  std::ofstream(file, std::ios::binary) << text;
  tmux({"load-buffer", "-b", "test", file});
  tmux({"paste-buffer", "-p", "-d", "-b", "test", "-t", target_});
}

void TmuxSession::resize(int columns, int rows) {
  tmux({"resize-window", "-t", socket_, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::vector<std::string> TmuxSession::screen() {
  return splitLines(tmux({"capture-pane", "-p", "-t", target_}));
}

std::vector<std::string> TmuxSession::screenWithColours() {
  return splitLines(tmux({"capture-pane", "-p", "-e", "-t", target_}));
}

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
  return {c.column + 1, c.row + 1};
}

bool TmuxSession::waitUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                            std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done(screen())) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxSession::waitForText(const std::string& text, std::chrono::milliseconds timeout) {
  return waitUntil(
      [&](const std::vector<std::string>& rows) {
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
  exitCode_ = std::atoi(readFile(file).c_str());
  return true;
}

std::string TmuxSession::sttyAfter() {
  return readFile(scratch_ + "/stty");
}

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
