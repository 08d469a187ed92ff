// The command line: murvane [-u | --unix] [FILE], murvane -h | --help,
// murvane -V | --version, murvane --recover. Reading it needs nothing but the words, so that a
// test can give them straight.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class CommandAction {
  edit,           // start the editor: on names[0], or on a new text
  usage,          // more than one name: the usage line, as without options
  help,           // the help text on standard output
  version,        // the version line on standard output
  recover,        // the list of the recovery copies kept
  unknownOption,  // a word that looks like an option and is none
};

struct CommandLine {
  CommandAction action = CommandAction::edit;
  bool unixText = false;           // -u or --unix
  std::vector<std::string> names;  // the words that are not options, in order
  std::string option;              // the unknown option, as it was typed
};

// Reads the words after the program's name. Options and names may come in any
// order. "--" ends the options: every word after it is a name. A lone "-" and
// the empty word are names. Each option is a word of its own: short options
// are not bundled, and the long ones take no value. The first of --help,
// --version, --recover or an unknown option decides, and the words after it
// are not looked at.
CommandLine parseCommandLine(const std::vector<std::string>& words);

// The help text, line by line.
const std::vector<std::string>& helpText();

constexpr std::string_view VersionText = "murvane 1.0";

// The one line for standard error that names an unknown option.
std::string unknownOptionMessage(std::string_view option);
