// The command line: the options taken, the bad usages and their words, and
// a file's name as bytes.

#include "program/CommandLine.h"
#include "system/DisplayPath.h"

#include "helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Hands argument lists to ParseCommandLine and checks the CommandLine that comes back: its action
// first, then either its message or the values it carries. Most tests walk a table of cases, where
// Parse builds the argument list and Shown names the case in a failure's trace. The checks depend
// on the action: a refused line is judged by its words, an accepted one by its path, port or wait.
// HelpText calls ParseCommandLine itself, since there the program's name is what varies. The two
// tests about raw bytes set the C locale before they parse.
CommandLine Parse(const std::vector<std::string>& options)
{
    // Element 0 is the program's name, as in argv, so the options must start at element 1:
    // Parse({"--upload"}) passes {"velmo", "--upload"}. HelpText shows that the parser does use
    // element 0, for the usage line.
    std::vector<std::string> arguments = {"velmo"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return ParseCommandLine(arguments);
}

// The command line as typed, for a case's trace.
std::string Shown(const std::vector<std::string>& options)
{
    // Plain joining with blanks, no quoting: an empty argument or one with a blank in it, such as
    // "3 ", can't be told apart from the spacing here. That is enough for a trace; nothing is
    // compared with this text.
    std::string shown = "velmo";
    for (const std::string& option : options)
        shown += " " + option;
    return shown;
}

}  // namespace

// A file's name is bytes: --settings hands them on as they are, under the
// C locale too, whether they are UTF-8 or not.
TEST(CommandLineBytes, SettingsNamePassesThroughUnchanged)
{
    // The locale has to be in place before the first Parse. If it can't be set the test stops,
    // because results under some other locale would say nothing about this rule.
    ScopedLocale plain(LC_ALL, "C");
    ASSERT_TRUE(plain.ok());
    // Besides the two encodings: a name made of bytes that can't occur in UTF-8 at all, and a lone
    // "-", which is refused as a parameter of its own (see BadUsageWords) but is an ordinary name
    // as the value of --settings.
    const std::string names[] = {
        "/home/jana/domky/chata-\xC5\x99.ini",   // "ř" in UTF-8
        "/home/jana/domky/chata-\xE8.ini",        // "č" in Latin-2: not UTF-8
        "\xFF\xFE",
        "-",
    };
    for (const std::string& name : names)
    {
        // The name may not be valid text, so the trace takes it through DisplayPath; the raw bytes
        // go only to the parser and the comparison.
        SCOPED_TRACE(DisplayPath(name));
        // Both ways to give a value, as the next argument and after "=". The second also has
        // --upload, so the path is checked for a window start and for an upload.
        for (const auto& options : {std::vector<std::string>{"--settings", name},
                                    std::vector<std::string>{"--settings=" + name, "--upload"}})
        {
            const CommandLine command = Parse(options);
            // Only "not bad usage" is asked, as the two spellings lead to different actions. It is
            // an ASSERT because the path of a refused line has nothing to compare.
            ASSERT_NE(command.action, CommandLine::BadUsage) << command.message;
            EXPECT_EQ(command.settingsPath, name);
        }
    }
}

// The parser would keep the last of an option given twice; which one was
// meant is not known, so it is bad usage, naming the option.
TEST(CommandLineBytes, OptionGivenTwiceIsBadUsage)
{
    // Repeats are refused even when both values agree ("--port=2" twice), when the option takes no
    // value, and when another option stands between the two. The second field is the name the
    // message must start with.
    const struct
    {
        std::vector<std::string> options;
        const char* named;
    } cases[] = {
        {{"--upload", "--port", "1", "--port", "2"}, "--port"},
        {{"--upload", "--port=2", "--port=2"}, "--port"},
        {{"--upload", "--upload"}, "--upload"},
        {{"--settings", "a.ini", "--settings", "b.ini"}, "--settings"},
        {{"--settings=a.ini", "--upload", "--settings=a.ini"}, "--settings"},
        {{"--defaults", "--defaults"}, "--defaults"},
        {{"--version", "--version"}, "--version"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Shown(c.options));
        const CommandLine command = Parse(c.options);
        EXPECT_EQ(command.action, CommandLine::BadUsage);
        // The whole message is compared, so it may name the option only, without either of its
        // values.
        EXPECT_EQ(command.message, std::string(c.named) + " is given more than once");
    }
    // Each once is fine.
    const CommandLine once = Parse({"--upload", "--port", "2", "--settings", "a.ini", "--defaults"});
    // The counterpart of the table: four different options on one line must not be mistaken for a
    // repeat.
    EXPECT_EQ(once.action, CommandLine::Upload) << once.message;
    EXPECT_EQ(once.port, 2);
}

// --wait-after-open MS goes with --upload, 0 to 5000; without it the
// settings file's wait applies (-1). Given twice it is bad usage, as every
// option is.
TEST(CommandLineBytes, WaitAfterOpen)
{
    // The limits are tried on both sides: 0 and 5000 are taken, -1 and 5001 refused. The wait of a
    // refused row is a filler and is not compared.
    const struct
    {
        std::vector<std::string> options;
        int wait;              // -1: none asked for
        const char* refused;   // the start of the message of bad usage; null when taken
    } cases[] = {
        {{"--upload"}, -1, nullptr},
        {{"--upload", "--wait-after-open", "0"}, 0, nullptr},
        {{"--upload", "--wait-after-open", "2000"}, 2000, nullptr},
        {{"--wait-after-open=5000", "--upload", "--port", "3"}, 5000, nullptr},
        {{"--upload", "--wait-after-open", "5001"}, -1,
         "--wait-after-open takes milliseconds from 0 to 5000, not 5001"},
        {{"--upload", "--wait-after-open", "-1"}, -1, "--wait-after-open takes milliseconds from 0 to 5000, not -1"},
        {{"--upload", "--wait-after-open", "1.5"}, -1, ""},
        {{"--upload", "--wait-after-open"}, -1, ""},
        {{"--wait-after-open", "100"}, -1, "--wait-after-open is an option of --upload"},
        {{"--upload", "--wait-after-open", "100", "--wait-after-open", "100"}, -1,
         "--wait-after-open is given more than once"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Shown(c.options));
        const CommandLine command = Parse(c.options);
        // A null here marks a line that must be accepted. An empty string is not the same: it
        // marks a refusal whose words are left open.
        if (c.refused != nullptr)
        {
            EXPECT_EQ(command.action, CommandLine::BadUsage);
            // Position 0 means the message starts with the expected words. An empty expectation is
            // found at 0 in any message, even an empty one, so for "1.5" and the missing value
            // only the next check asks that something is said.
            EXPECT_EQ(command.message.find(c.refused), 0u) << command.message;
            EXPECT_FALSE(command.message.empty());
            continue;
        }
        EXPECT_EQ(command.action, CommandLine::Upload) << command.message;
        // 0 and -1 must stay apart: 0 is a wait the user asked for, -1 says that none was given.
        // With "--upload" alone the result has to be -1, not 0.
        EXPECT_EQ(command.openWait, c.wait);
    }
}

// What the parser quotes of a bad argument is shown as a name is.
TEST(CommandLineBytes, BadArgumentIsShownAsText)
{
    ScopedLocale plain(LC_ALL, "C");
    ASSERT_TRUE(plain.ok());
    // The two bytes form one valid UTF-8 letter, so the message must hold them unchanged between
    // the quotes, although the C locale is set.
    const CommandLine utf8 = Parse({"--upload", "--port", "\xC5\x99"});
    EXPECT_EQ(utf8.action, CommandLine::BadUsage);
    EXPECT_NE(utf8.message.find("'\xC5\x99'"), std::string::npos) << utf8.message;
    // A single E8 byte is not valid UTF-8. The message must spell it as the four characters \xE8;
    // the doubled backslash in the expected literal stands for one. Only the quoted part is
    // searched for, as the rest of the sentence belongs to BadUsageWords.
    const CommandLine latin2 = Parse({"--upload", "--port", "\xE8"});
    EXPECT_EQ(latin2.action, CommandLine::BadUsage);
    EXPECT_NE(latin2.message.find("'\\xE8'"), std::string::npos) << latin2.message;
}

// The broad check: an accepted line must give the right action, path, defaults flag and port
// together, while a refused one must give some message. Exact words are left to BadUsageWords.
TEST(CommandLine, OptionsAndBadUsage)
{
    // An empty path means no file was named, and port 0 that none was given; 0 is free for that
    // because "--port 0" is refused. In the rows for help and bad usage the last three fields are
    // fillers.
    const struct
    {
        std::vector<std::string> arguments;
        CommandLine::Action action;
        const char* settings;
        bool defaults;
        int port;
    } cases[] = {
        {{}, CommandLine::Window, "", false, 0},
        {{"--settings", "dům/profil.ini"}, CommandLine::Window, "dům/profil.ini", false, 0},
        {{"--settings=a b.ini", "--defaults"}, CommandLine::Window, "a b.ini", true, 0},
        {{"--upload"}, CommandLine::Upload, "", false, 0},
        {{"--upload", "--port", "9"}, CommandLine::Upload, "", false, 9},
        {{"--port=1", "--upload", "--settings", "x.ini"}, CommandLine::Upload, "x.ini", false, 1},
        {{"--help"}, CommandLine::Help, "", false, 0},
        {{"-h"}, CommandLine::Help, "", false, 0},
        {{"--version"}, CommandLine::Version, "", false, 0},
        {{"--bogus"}, CommandLine::BadUsage, "", false, 0},
        {{"--upload", "--port", "0"}, CommandLine::BadUsage, "", false, 0},
        {{"--upload", "--port", "10"}, CommandLine::BadUsage, "", false, 0},
        {{"--upload", "--port", "two"}, CommandLine::BadUsage, "", false, 0},
        {{"--port", "2"}, CommandLine::BadUsage, "", false, 0},
        {{"--upload", "file.ini"}, CommandLine::BadUsage, "", false, 0},
        {{"--settings"}, CommandLine::BadUsage, "", false, 0},
        {{"--settings="}, CommandLine::BadUsage, "", false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Shown(c.arguments));
        const CommandLine command = Parse(c.arguments);
        EXPECT_EQ(command.action, c.action) << command.message;
        // Neither help nor bad usage has values to compare, so these rows end here. A version row
        // goes on, and must come with an empty path, no defaults and port 0.
        if (c.action == CommandLine::BadUsage || c.action == CommandLine::Help)
        {
            EXPECT_FALSE(command.message.empty()) << "it says why, or what the options are";
            continue;
        }
        EXPECT_EQ(command.settingsPath, c.settings);
        EXPECT_EQ(command.defaults, c.defaults);
        EXPECT_EQ(command.port, c.port);
    }
}

// Each bad command line with the words it is refused with: a long option
// only in full (getopt_long would take "--ver"), its value after "=" or ":"
// or as the next argument whatever it starts with, the first fault told and
// nothing after it or after --help, the options ending at the first argument
// that is none; numbers as strtol reads them, within a long.
TEST(CommandLine, BadUsageWords)
{
    // The rows also fix the order of the checks. Faults of spelling come first: "--port 3 --port 4
    // x" is refused for 'x', not for the repeat. Repeats come next: "--port 20 --port 30" is told
    // as given twice, though --upload is missing and both numbers are out of range. Then the
    // missing --upload: "--port 11" is told as an option of --upload. The range comes last. A new
    // check in the parser must keep this order or these messages change.
    const struct
    {
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {{"x"}, "Unexpected parameter 'x'"},
        {{"-"}, "Unexpected parameter '-'"},
        {{"--", "x"}, "Unexpected parameter 'x'"},
        {{"--", "--help"}, "Unexpected parameter '--help'"},
        {{"--version", "x"}, "Unexpected parameter 'x'"},
        {{"x", "--upload"}, "Unexpected parameter 'x'"},
        {{"--upload", "x", "--foo"}, "Unexpected parameter 'x'"},
        {{"--port", "3", "--port", "4", "x"}, "Unexpected parameter 'x'"},
        {{"-v"}, "Unknown option 'v'"},
        {{"-?"}, "Unknown option '?'"},
        {{"-1"}, "Unknown option '1'"},
        {{"-xh"}, "Unknown option 'xh'"},
        {{"-upload"}, "Unknown option 'upload'"},
        {{"-="}, "Unknown option ''"},
        {{"-h=3"}, "Unexpected characters following option 'h'."},
        {{"-h-"}, "Unexpected characters following option 'h'."},
        {{"--ver"}, "Unknown long option 'ver'"},
        {{"--hel"}, "Unknown long option 'hel'"},
        {{"--upload", "--po", "3"}, "Unknown long option 'po'"},
        {{"--set", "x"}, "Unknown long option 'set'"},
        {{"--HELP"}, "Unknown long option 'HELP'"},
        {{"---help"}, "Unknown long option '-help'"},
        {{"--he?lp"}, "Unknown long option 'he?lp'"},
        {{"--fo_o"}, "Unknown long option 'fo_o'"},
        {{"--foo.bar"}, "Unknown long option 'foo'"},
        {{"--foo=bar"}, "Unknown long option 'foo'"},
        {{"--=x"}, "Unknown long option ''"},
        {{"--port3", "--upload"}, "Unknown long option 'port3'"},
        {{"--defaults--"}, "Unknown long option 'defaults-'"},
        {{"--foo", "--bar"}, "Unknown long option 'foo'"},
        {{"--foo", "--help"}, "Unknown long option 'foo'"},
        {{"--version", "--foo"}, "Unknown long option 'foo'"},
        {{"--defaults", "--defaults", "--foo"}, "Unknown long option 'foo'"},
        {{"--defaults-"}, "Option 'defaults' can't be negated"},
        {{"--help-"}, "Option 'help' can't be negated"},
        {{"--settings-"}, "Option 'settings' can't be negated"},
        {{"--defaults=1"}, "Unexpected characters following option 'defaults'."},
        {{"--help=1"}, "Unexpected characters following option 'help'."},
        {{"--version="}, "Unexpected characters following option 'version'."},
        {{"--upload=yes"}, "Unexpected characters following option 'upload'."},
        {{"--settings"}, "Option 'settings' requires a value."},
        {{"--defaults", "--settings"}, "Option 'settings' requires a value."},
        {{"--upload", "--port"}, "Option 'port' requires a value."},
        {{"--upload", "--wait-after-open"}, "Option 'wait-after-open' requires a value."},
        {{"--settings="}, "--settings needs a file name"},
        {{"--settings", ""}, "--settings needs a file name"},
        {{"--upload", "--port=3x"}, "'3x' is not a correct numeric value for option 'port'."},
        {{"--upload", "--port", "3 "}, "'3 ' is not a correct numeric value for option 'port'."},
        {{"--upload", "--port", "0x3"}, "'0x3' is not a correct numeric value for option 'port'."},
        {{"--upload", "--port", "1e1"}, "'1e1' is not a correct numeric value for option 'port'."},
        {{"--upload", "--port", ""}, "'' is not a correct numeric value for option 'port'."},
        {{"--upload", "--port:"}, "'' is not a correct numeric value for option 'port'."},
        {{"--upload", "--port.3"}, "'.3' is not a correct numeric value for option 'port'."},
        {{"--upload", "--port=3=4"}, "'3=4' is not a correct numeric value for option 'port'."},
        {{"--upload", "--port", "--upload"}, "'--upload' is not a correct numeric value for option 'port'."},
        {{"--upload", "--port", "99999999999999999999"},
         "'99999999999999999999' is not a correct numeric value for option 'port'."},
        {{"--port", "x"}, "'x' is not a correct numeric value for option 'port'."},
        {{"--version", "--port", "x"}, "'x' is not a correct numeric value for option 'port'."},
        {{"--port=x", "--port=3", "--foo"}, "'x' is not a correct numeric value for option 'port'."},
        {{"--wait-after-open=x", "--port=y"}, "'x' is not a correct numeric value for option 'wait-after-open'."},
        {{"--upload", "--port", "0"}, "--port takes a number from 1 to 9, not 0"},
        {{"--upload", "--port", "-0"}, "--port takes a number from 1 to 9, not 0"},
        {{"--upload", "--port", "-1"}, "--port takes a number from 1 to 9, not -1"},
        {{"--upload", "--port=-1"}, "--port takes a number from 1 to 9, not -1"},
        {{"--upload", "--port", " -2"}, "--port takes a number from 1 to 9, not -2"},
        {{"--upload", "--port", "10"}, "--port takes a number from 1 to 9, not 10"},
        {{"--upload", "--port", "100000"}, "--port takes a number from 1 to 9, not 100000"},
        {{"--port", "3"}, "--port is an option of --upload"},
        {{"--port", "11"}, "--port is an option of --upload"},
        {{"--wait-after-open", "5"}, "--wait-after-open is an option of --upload"},
        {{"--upload", "--wait-after-open", "5001"}, "--wait-after-open takes milliseconds from 0 to 5000, not 5001"},
        {{"--upload", "--port", "3", "--port", "3"}, "--port is given more than once"},
        {{"--port", "20", "--port", "30"}, "--port is given more than once"},
        {{"--port", "3", "--upload", "--upload", "--port", "4"}, "--upload is given more than once"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Shown(c.options));
        const CommandLine command = Parse(c.options);
        EXPECT_EQ(command.action, CommandLine::BadUsage);
        // Compared in full, unlike the start of the message in WaitAfterOpen: rewording a message
        // means changing its rows here. A number out of range is printed by value, so "-0" is told
        // as 0 and " -2" as -2, while one too large for a long is quoted as typed.
        EXPECT_EQ(command.message, c.message);
    }
}

// What is taken: the help before any fault after it, -h at the start of a
// cluster, a value after ":" too, numbers with blanks before them, a sign or
// a leading zero, a value that starts with "-", "--" ending the options.
TEST(CommandLine, SpellingsTaken)
{
    // --version drops what the other options gave: its long row names file x and port 5 but
    // expects an empty path and port 0. It also comes before the check for an empty file name, so
    // "--version --settings=" is accepted. Help wins over --version.
    const struct
    {
        std::vector<std::string> options;
        CommandLine::Action action;
        const char* settings;
        int port;
    } cases[] = {
        {{"--help", "--foo"}, CommandLine::Help, "", 0},
        {{"--help", "x"}, CommandLine::Help, "", 0},
        {{"--help", "--help"}, CommandLine::Help, "", 0},
        {{"--upload", "--port", "3", "-h"}, CommandLine::Help, "", 0},
        {{"--version", "--help"}, CommandLine::Help, "", 0},
        {{"-hx"}, CommandLine::Help, "", 0},
        {{"-help"}, CommandLine::Help, "", 0},
        {{"-h?"}, CommandLine::Help, "", 0},
        {{"--help", "--"}, CommandLine::Help, "", 0},
        {{"--"}, CommandLine::Window, "", 0},
        {{"--settings", "-x"}, CommandLine::Window, "-x", 0},
        {{"--settings", "--upload"}, CommandLine::Window, "--upload", 0},
        {{"--settings=--upload"}, CommandLine::Window, "--upload", 0},
        {{"--settings:x"}, CommandLine::Window, "x", 0},
        {{"--settings=a=b"}, CommandLine::Window, "a=b", 0},
        {{"--version", "--settings="}, CommandLine::Version, "", 0},
        {{"--settings", "x", "--defaults", "--upload", "--port", "5", "--wait-after-open", "100", "--version"},
         CommandLine::Version, "", 0},
        {{"--upload", "--port:3"}, CommandLine::Upload, "", 3},
        {{"--port:3", "--upload"}, CommandLine::Upload, "", 3},
        {{"--upload", "--port", " 3"}, CommandLine::Upload, "", 3},
        {{"--upload", "--port", "\t3"}, CommandLine::Upload, "", 3},
        {{"--upload", "--port", "+3"}, CommandLine::Upload, "", 3},
        {{"--upload", "--port", "03"}, CommandLine::Upload, "", 3},
        {{"--port", "3", "--upload"}, CommandLine::Upload, "", 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Shown(c.options));
        const CommandLine command = Parse(c.options);
        EXPECT_EQ(command.action, c.action) << command.message;
        // Help rows stop at the action. The port 3 typed before "-h" may or may not be kept; the 0
        // in that row is a filler.
        if (c.action == CommandLine::Help)
            continue;
        EXPECT_EQ(command.settingsPath, c.settings);
        EXPECT_EQ(command.port, c.port);
    }
}

// The usage, word for word, with the program's name as it was called, without
// its folder and its extension.
TEST(CommandLine, HelpText)
{
    // The blanks and the tab in each line are part of the comparison, so a change to an option's
    // description, placeholder or padding has to be made here too. The text starts with a blank
    // because it follows the program's name directly.
    const std::string options =
        " [-h] [--version] [--settings FILE] [--defaults] [--upload] [--port N] [--wait-after-open N] [--quiet]\n"
        "  -h, --help             \tshow this help and exit\n"
        "  --version              \tshow the version and exit\n"
        "  --settings=FILE       \tkeep the settings in FILE instead of the user's own file (made at the first save)\n"
        "  --defaults             \tstart from the default settings; the file stays as it is until the next save\n"
        "  --upload               \tupload the remembered settings without a window and exit: 0 sent, 1 not sent, "
        "2 bad usage or an unreadable settings file\n"
        "  --port=N           \twith --upload: the port COM N, 1 to 9 (default: the device the house was last "
        "reached on, else the remembered COM entry)\n"
        "  --wait-after-open=N\twith --upload: wait MS milliseconds (0 to 5000) after opening the port, for a board "
        "that restarts then (default: open_wait of the settings file, else 2000 for an Arduino, 0 for any other)\n"
        "  --quiet                \twith --upload: print nothing after a good upload (a failure is still told on "
        "standard error)\n";
    // Ends right where the program's name goes. Being a std::string, it also makes the sum in the
    // check below join texts, as both name fields are plain pointers.
    const std::string logo = "Velmo: the control panel of the model house.\nUsage: ";
    // Only the last extension goes: "/x/y.z.w" loses its folder and ".w" and is shown as "y.z". A
    // dot at the start begins no extension, so ".velmo" stays whole, and an empty name stays
    // empty, leaving two blanks after "Usage:".
    const struct
    {
        const char* program;
        const char* shown;
    } names[] = {
        {"velmo", "velmo"},
        {"/usr/bin/velmo", "velmo"},
        {"/x/y.z.w", "y.z"},
        {".velmo", ".velmo"},
        {"", ""},
    };
    for (const auto& name : names)
    {
        SCOPED_TRACE(name.program);
        // Calls the parser directly, since Parse would put "velmo" in element 0 for each row.
        const CommandLine command = ParseCommandLine({name.program, "--help"});
        EXPECT_EQ(command.action, CommandLine::Help);
        EXPECT_EQ(command.message, logo + name.shown + options);
    }
}
