// The terminal back end: ncursesw's terminal database, raw mode, our own
// buffered writer of escape sequences, and the key decoder.
#pragma once

// Makes the terminal back end active (standard input and output are the
// terminal) and installs the signal handlers. Call before consoleStart.
void useTerminalConsole();
