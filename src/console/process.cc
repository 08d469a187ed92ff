#include "console/process.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"

namespace {

// Lines written while the editor holds the screen: the alternate screen would
// swallow them, so they wait for the terminal to be handed back.
std::vector<std::string> WaitingLines;

void writeLineTo(std::ostream& out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.put('\n');
}

void writeStdout(std::string_view text) {
  writeLineTo(std::cout, text);
}

}  // namespace

bool environmentSwitch(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' && std::string_view(value) != "0";
}

void stdoutWriteLine(std::string_view text) {
  ConsoleBackend* backend = consoleBackend();
  if (!backend) {
    writeStdout(text);
  } else if (backend->screenTaken()) {
    WaitingLines.emplace_back(text);
  } else {
    backend->writeLine(text);
  }
}

void forgetWaitingLines() {
  WaitingLines.clear();
}

void ConsoleBackend::writeErrorLine(std::string_view text) {
  writeLineTo(std::cerr, text);
}

void stderrWriteLine(std::string_view text) {
  ConsoleBackend* backend = consoleBackend();
  if (backend)
    backend->writeErrorLine(text);
  else
    writeLineTo(std::cerr, text);
}

void endProgram(int exitCode) {
  ConsoleBackend* backend = consoleBackend();
  std::vector<std::string> lines;
  lines.swap(WaitingLines);
  if (!backend) {
    consoleFlushOutput();
    for (const std::string& line : lines) writeStdout(line);
    std::cout.flush();
    std::exit(exitCode);
  }
  backend->releaseScreen();
  consoleFlushOutput();
  for (const std::string& line : lines) backend->writeLine(line);
  backend->end(exitCode);
  // A back end that returned from end would let the program run on past it.
  std::abort();
}
