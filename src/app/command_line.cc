/*
 * Turns the words after the program's name into a CommandLine record and builds the texts that
 * answer a help request or an unknown option. Parsing prints nothing and ends nothing: it fills
 * the record, and the caller acts on the action found there. The help text joins a fixed head to
 * lines made from the editor's key table, and is kept after it is first built.
 */
#include "app/command_line.h"

#include "commands/help.h"

namespace {

constexpr std::string_view HelpHead[] = {
    "Usage: murvane [-u | --unix] [FILE]",
    "       murvane -h | --help",
    "       murvane -V | --version",
    "       murvane --recover",
    "Edit FILE, or a new text, on an 80 x 25 screen; paragraphs wrap as you type.",
    "",
    "  -u, --unix     read and write the text as Unix text: UTF-8, LF line ends;",
    "                 a FILE that is not there yet is a new text of that name",
    "  -h, --help     show this help and end",
    "  -V, --version  show the version and end",
    "  --recover      list the recovery copies kept, and how to open each",
    "  --             end of the options: a FILE named -x comes after it",
    "",
    "Without -u, files are code page 437 with CR LF line ends and end at 1Ah.",
    "With -u, every character of one column can be edited, file names are UTF-8,",
    "and a file holding a character of two columns or none, or a control",
    "character, is not opened. A character typed or pasted that cannot go in is",
    "left out, and the status line says so.",
    "With -u, F2 saves the text's own file without a question while no other",
    "program changed it. F2 always warns before such a change is overwritten.",
    "Options may stand before or after FILE; an unknown one ends with code 2.",
    "",
    "Unsaved changes are kept in a recovery copy in ~/.local/state/murvane (or",
    "$XDG_STATE_HOME/murvane), so that even SIGKILL loses at most about the last",
    "two seconds of typing; the next start on the file offers to recover it, and",
    "murvane --recover lists the copies kept. A start on a file that another",
    "running MURVANE has open names that process and asks before opening it.",
    "",
    "Keys, as F1 shows them in the editor:",
};

// The keys come from the editor's key table, which the F1 window shows too,
// so the two cannot differ.
std::vector<std::string> makeHelp() {
  std::vector<std::string> lines(std::begin(HelpHead), std::end(HelpHead));
  // The two blanks put the keys in the same column as the options in the head.
  for (const KeyEntry& entry : keyTable()) lines.push_back("  " + keyLine(entry));
  lines.push_back("");
  lines.push_back("The manual: man murvane");
  return lines;
}

// A lone "-" is a name, as is the empty word.
bool looksLikeOption(const std::string& word) {
  return word.size() > 1 && word[0] == '-';
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  bool optionsEnded = false;
  for (const std::string& word : words) {
    // optionsEnded is tested first, so after "--" a word is a name whatever it looks like: "-- -u"
    // gives the name "-u" and leaves unixText false.
    if (optionsEnded || !looksLikeOption(word)) {
      line.names.push_back(word);
    } else if (word == "--") {
      // "--" passes looksLikeOption too, so it must be matched before the last branch, which would
      // report it as unknown.
      optionsEnded = true;
    } else if (word == "-u" || word == "--unix") {
      line.unixText = true;
    } else {
      if (word == "-h" || word == "--help") {
        line.action = CommandAction::help;
      } else if (word == "-V" || word == "--version") {
        line.action = CommandAction::version;
      } else if (word == "--recover") {
        line.action = CommandAction::recover;
      } else {
        // Words are compared whole, so a bundle such as "-uV" ends here, with option "-uV".
        line.action = CommandAction::unknownOption;
        line.option = word;
      }
      // Returning here skips the count of names below: "a b --help" asks for help, not for the
      // usage line.
      return line;
    }
  }
  if (line.names.size() > 1) line.action = CommandAction::usage;
  return line;
}

const std::vector<std::string>& helpText() {
  // Built at the first call and kept until the program ends, so callers may hold views into its
  // lines.
  static const std::vector<std::string> help = makeHelp();
  return help;
}

std::string unknownOptionMessage(std::string_view option) {
  return "murvane: unknown option '" + std::string(option) + "'; see 'murvane --help'";
}
