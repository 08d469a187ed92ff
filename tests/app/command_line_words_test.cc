// Reading the command line: options, names, "--", and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

using Words = std::vector<std::string>;

// One command line and the whole result expected for it. The fields are filled by position in the
// table below, so a new one belongs at the end or in every row.
struct Case {
  const char* name;
  // The arguments alone, without the program's own name: a start with no arguments is the empty
  // list.
  Words words;
  CommandAction action;
  // Expected even where the action is not edit: "-u -h" asks for help and still has this set.
  bool unixText;
  // In the order typed, without the options and without the "--" that ends them.
  Words names;
  std::string option;  // the unknown option named
};

// Turns an action into words, so that a failed check prints "help" and not a bare number. A new
// action needs its own case here: two actions that both came out as "?" would compare as equal.
const char* actionName(CommandAction action) {
  switch (action) {
    case CommandAction::edit:
      return "edit";
    case CommandAction::usage:
      return "usage";
    case CommandAction::help:
      return "help";
    case CommandAction::version:
      return "version";
    case CommandAction::unknownOption:
      return "unknown option";
    case CommandAction::recover:
      return "recover";
  }
  return "?";
}

using A = CommandAction;

// The rows fix an order of precedence. The first of help, version, recover and an unknown option
// decides: "-x --help" is the unknown option, "--help -x" is help. Only when none of them comes
// does the number of names count, so "a b" is usage but "a b --help" is help. Names met before the
// deciding word are still reported, as "a" and "b" are there. The last field stays empty unless
// the action is unknownOption.
const Case Cases[] = {
    // Without options, as ever: no name, one name, more than one.
    {"nothing", {}, A::edit, false, {}, ""},
    {"one name", {"notes.txt"}, A::edit, false, {"notes.txt"}, ""},
    {"two names", {"a", "b"}, A::usage, false, {"a", "b"}, ""},
    {"three names", {"a", "b", "c"}, A::usage, false, {"a", "b", "c"}, ""},
    {"the empty word is a name", {""}, A::edit, false, {""}, ""},
    {"a lone dash is a name", {"-"}, A::edit, false, {"-"}, ""},

    // Each option in its short and long form.
    {"-u", {"-u"}, A::edit, true, {}, ""},
    {"--unix", {"--unix"}, A::edit, true, {}, ""},
    {"-h", {"-h"}, A::help, false, {}, ""},
    {"--help", {"--help"}, A::help, false, {}, ""},
    {"-V", {"-V"}, A::version, false, {}, ""},
    {"--version", {"--version"}, A::version, false, {}, ""},
    {"--recover", {"--recover"}, A::recover, false, {}, ""},
    {"--recover has no short form", {"-r"}, A::unknownOption, false, {}, "-r"},

    // Options before and after the name, and given twice.
    {"-u before the name", {"-u", "notes.txt"}, A::edit, true, {"notes.txt"}, ""},
    {"-u after the name", {"notes.txt", "--unix"}, A::edit, true, {"notes.txt"}, ""},
    {"-u twice", {"-u", "notes.txt", "-u"}, A::edit, true, {"notes.txt"}, ""},
    {"-u with a lone dash", {"-u", "-"}, A::edit, true, {"-"}, ""},
    {"-u with two names is the usage line", {"a", "-u", "b"}, A::usage, true, {"a", "b"}, ""},
    {"--help after a name", {"notes.txt", "--help"}, A::help, false, {"notes.txt"}, ""},
    {"--help beside -u", {"-u", "-h"}, A::help, true, {}, ""},
    {"--help wins over two names", {"a", "b", "--help"}, A::help, false, {"a", "b"}, ""},
    {"the first of help and version decides", {"-V", "--help"}, A::version, false, {}, ""},
    {"--recover after a name and -u", {"x", "-u", "--recover"}, A::recover, true, {"x"}, ""},
    {"--help before --recover", {"--help", "--recover"}, A::help, false, {}, ""},

    // "--" ends the options.
    {"a name that begins with a dash", {"--", "-x"}, A::edit, false, {"-x"}, ""},
    {"-u before --", {"-u", "--", "-u"}, A::edit, true, {"-u"}, ""},
    {"--help after -- is a name", {"--", "--help"}, A::edit, false, {"--help"}, ""},
    {"a second -- is a name", {"--", "--"}, A::edit, false, {"--"}, ""},
    {"-- alone", {"--"}, A::edit, false, {}, ""},
    {"two names after --", {"--", "-a", "-b"}, A::usage, false, {"-a", "-b"}, ""},

    // Unknown options, named as they were typed.
    {"an unknown short option", {"-x"}, A::unknownOption, false, {}, "-x"},
    {"an unknown long option", {"--unx"}, A::unknownOption, false, {}, "--unx"},
    {"a long option takes no value", {"--unix=x"}, A::unknownOption, false, {}, "--unix=x"},
    {"short options are not bundled", {"-uz"}, A::unknownOption, false, {}, "-uz"},
    {"nor are known ones", {"-uh"}, A::unknownOption, false, {}, "-uh"},
    {"a long option with one dash", {"-unix"}, A::unknownOption, false, {}, "-unix"},
    {"case counts", {"-U"}, A::unknownOption, false, {}, "-U"},
    {"no abbreviations", {"--he"}, A::unknownOption, false, {}, "--he"},
    {"three dashes", {"---"}, A::unknownOption, false, {}, "---"},
    {"an unknown option after a name",
     {"notes.txt", "-x"},
     A::unknownOption,
     false,
     {"notes.txt"},
     "-x"},
    {"an unknown option wins over two names",
     {"a", "b", "-x"},
     A::unknownOption,
     false,
     {"a", "b"},
     "-x"},
    {"an unknown option before --help", {"-x", "--help"}, A::unknownOption, false, {}, "-x"},
    {"--help before an unknown option", {"--help", "-x"}, A::help, false, {}, ""},
};

// Runs each row through the parser and compares all four parts of the result. The checks are
// EXPECT, not ASSERT, so one wrong row shows every part that differs and the rows after it still
// run.
TEST(CommandLineTest, EachWordIsAnOptionOrAName) {
  for (const Case& c : Cases) {
    // Adds the row's name to a failure, which would otherwise give only the line shared by all
    // rows.
    SCOPED_TRACE(c.name);
    CommandLine line = parseCommandLine(c.words);
    // Compares the text of the two names, not their addresses.
    EXPECT_STREQ(actionName(line.action), actionName(c.action));
    EXPECT_EQ(line.unixText, c.unixText);
    EXPECT_EQ(line.names, c.names);
    EXPECT_EQ(line.option, c.option);
  }
}

// Pins the exact wording, with the option quoted as typed: "--unix=x" keeps its "=x" rather than
// being cut to the part before it.
TEST(CommandLineTest, TheUnknownOptionLineNamesItAndPointsToHelp) {
  EXPECT_EQ(unknownOptionMessage("-x"), "murvane: unknown option '-x'; see 'murvane --help'");
  EXPECT_EQ(unknownOptionMessage("--unix=x"),
            "murvane: unknown option '--unix=x'; see 'murvane --help'");
}

// The help goes to terminals and pipes alike: plain ASCII, and narrow
// enough for an 80-column terminal that wraps at the last column.
TEST(CommandLineTest, TheHelpIsPlainTextOfAtMost79Columns) {
  // An empty help would pass the loop below without a single check, so it stops the test here.
  ASSERT_FALSE(helpText().empty());
  for (std::string_view line : helpText()) {
    SCOPED_TRACE(std::string(line));
    // Bytes can stand for columns because the next check admits only characters that are one byte
    // and one column wide.
    EXPECT_LE(line.size(), 79u);
    // Refuses tabs, line ends and escapes as well as bytes above 126, whether char is signed or
    // not: a byte such as 0xE9 is either negative, below the space, or 233, above the tilde. The
    // failure prints the number, since such a character may not be visible.
    for (char ch : line) EXPECT_TRUE(ch >= ' ' && ch <= '~') << static_cast<int>(ch);
  }
}

}  // namespace
