// CommandLine.cpp: the panel's command line, read with getopt_long. The
// spellings it takes and the words of its refusals are the ones the panel
// has always had: a long option only in full, a value after "=" or ":" or
// as the next argument, "-h" also as the start of a cluster ("-hx"), the
// first fault told and nothing read after it or after --help.

#include "program/CommandLine.h"

#include "house/Ports.h"
#include "system/DisplayPath.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

enum OptionId
{
    kHelp = 'h',
    kVersion = 256,
    kSettings,
    kDefaults,
    kUpload,
    kPort,
    kWaitAfterOpen,
    kQuiet,
};

struct Option
{
    const char* name;
    bool value;   // takes a value
    OptionId id;
};

const Option kOptions[] = {
    {"help", false, kHelp},         {"version", false, kVersion}, {"settings", true, kSettings},
    {"defaults", false, kDefaults}, {"upload", false, kUpload},   {"port", true, kPort},
    {"wait-after-open", true, kWaitAfterOpen}, {"quiet", false, kQuiet},
};

// After the line "Usage: NAME".
const char kLogo[] = "Velmo: the control panel of the model house.\n";
const char kUsageOptions[] =
    " [-h] [--version] [--settings FILE] [--defaults] [--upload] [--port N] [--wait-after-open N] [--quiet]\n"
    "  -h, --help             \tshow this help and exit\n"
    "  --version              \tshow the version and exit\n"
    "  --settings=FILE       \tkeep the settings in FILE instead of the user's own file (made at the first save)\n"
    "  --defaults             \tstart from the default settings; the file stays as it is until the next save\n"
    "  --upload               \tupload the remembered settings without a window and exit: 0 sent, 1 not sent, 2 bad "
    "usage or an unreadable settings file\n"
    "  --port=N           \twith --upload: the port COM N, 1 to 9 (default: the device the house was last reached on, else the remembered COM entry)\n"
    "  --wait-after-open=N\twith --upload: wait MS milliseconds (0 to 5000) after opening the port, for a board that "
    "restarts then (default: open_wait of the settings file, else 2000 for an Arduino, 0 for any other)\n"
    "  --quiet                \twith --upload: print nothing after a good upload (a failure is still told on "
    "standard error)\n";

const Option* Find(const std::string& name)
{
    for (const Option& option : kOptions)
        if (name == option.name)
            return &option;
    return nullptr;
}

// The characters of an option's name: letters, digits, "_" and "?", and
// in a long one "-".
bool NameCharacter(char c, bool longName)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '?' ||
           (longName && c == '-');
}

// One argument that starts an option ("-..." or "--..."), as the panel reads
// it: the option it names and its value when the argument holds it, or the
// fault. getopt_long also takes what this refuses (an abbreviation, "-h=1"),
// and words its faults otherwise.
struct Reading
{
    const Option* option = nullptr;
    bool holdsValue = false;
    std::string value;
    std::string fault;
};

Reading Read(const std::string& text)
{
    Reading reading;
    const bool longName = text.compare(0, 2, "--") == 0;
    std::size_t end = longName ? 2 : 1;
    while (end < text.size() && NameCharacter(text[end], longName))
        ++end;
    const std::size_t start = longName ? 2 : 1;
    std::string name = text.substr(start, end - start);
    const std::string rest = text.substr(end);
    if (!longName)
    {
        // The one short option, -h: what follows its name in the same
        // argument would be further switches, after the help, which ends
        // the reading anyway.
        if (name.empty() || name[0] != 'h')
            reading.fault = "Unknown option '" + name + "'";
        else if (name.size() == 1 && !rest.empty())
            reading.fault = "Unexpected characters following option 'h'.";
        else
            reading.option = Find("help");
        return reading;
    }
    reading.option = Find(name);
    if (reading.option == nullptr)
    {
        // "--NAME-" would turn a switch off; none of these can be.
        if (!name.empty() && name.back() == '-')
        {
            name.pop_back();
            if (Find(name) != nullptr)
            {
                reading.fault = "Option '" + name + "' can't be negated";
                return reading;
            }
        }
        reading.fault = "Unknown long option '" + name + "'";
        return reading;
    }
    if (!reading.option->value)
    {
        if (!rest.empty())
            reading.fault = "Unexpected characters following option '" + name + "'.";
        return reading;
    }
    if (!rest.empty())
    {
        reading.holdsValue = true;
        reading.value = rest[0] == '=' || rest[0] == ':' ? rest.substr(1) : rest;
    }
    return reading;
}

// A whole number in decimal, with blanks before it and a sign allowed,
// within a long.
bool ReadNumber(const std::string& text, long& number)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || *end != '\0')
        return false;
    number = value;
    return true;
}

// The program's name as the usage shows it: the last part of its path,
// without its extension.
std::string ProgramName(const std::string& path)
{
#ifdef _WIN32
    const char* separators = "\\/:";
#else
    const char* separators = "/";
#endif
    const std::size_t separator = path.find_last_of(separators);
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

// A text with the arguments it quotes, as a message shows it: its line
// breaks and tabs kept, each piece between them as DisplayPath shows a name.
std::string Shown(const std::string& bytes)
{
    std::string shown;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = bytes.find_first_of("\n\t", start);
        shown += DisplayPath(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return shown;
        shown += bytes[end];
        start = end + 1;
    }
}

CommandLine Bad(const std::string& why)
{
    CommandLine command;
    command.action = CommandLine::BadUsage;
    command.message = why;
    while (!command.message.empty() && (command.message.back() == '\n' || command.message.back() == ' '))
        command.message.pop_back();
    return command;
}

CommandLine Help(const std::string& program)
{
    CommandLine command;
    command.action = CommandLine::Help;
    command.message = Shown(kLogo + ("Usage: " + ProgramName(program)) + kUsageOptions);
    return command;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    std::vector<std::string> copies = arguments;
    if (copies.empty())
        copies.emplace_back();
    std::vector<char*> argv;
    for (std::string& copy : copies)
        argv.push_back(&copy[0]);
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    std::vector<option> table;
    for (const Option& entry : kOptions)
        table.push_back({entry.name, entry.value ? required_argument : no_argument, nullptr, entry.id});
    table.push_back({nullptr, 0, nullptr, 0});

    // In the order given, each with its value; "+": the options end at the
    // first argument that is none.
    std::vector<std::pair<OptionId, std::string>> given;
    opterr = 0;
    optind = 0;   // a fresh reading
    for (;;)
    {
        const int at = optind == 0 ? 1 : optind;
        optarg = nullptr;
        if (getopt_long(argc, argv.data(), "+:h", table.data(), nullptr) == -1)
            break;
        // The argument getopt_long read (a short option other than -h, and
        // -h in a cluster, end the reading here, so none stays half read).
        const Reading reading = Read(copies[at]);
        if (!reading.fault.empty())
            return Bad(Shown(reading.fault));
        if (reading.option->id == kHelp)
            return Help(copies[0]);
        std::string value;
        if (reading.holdsValue)
            value = reading.value;
        else if (reading.option->value)
        {
            if (optarg == nullptr)
                return Bad("Option '" + std::string(reading.option->name) + "' requires a value.");
            value = optarg;
        }
        long number = 0;
        if ((reading.option->id == kPort || reading.option->id == kWaitAfterOpen) && !ReadNumber(value, number))
            return Bad(Shown("'" + value + "' is not a correct numeric value for option '" + reading.option->name +
                             "'."));
        given.emplace_back(reading.option->id, value);
    }
    if (optind < argc)
        return Bad(Shown("Unexpected parameter '" + copies[optind] + "'"));

    // Which of an option given twice was meant is not known, so neither is
    // taken.
    for (std::size_t k = 0; k < given.size(); ++k)
        for (std::size_t j = 0; j < k; ++j)
            if (given[j].first == given[k].first)
            {
                for (const Option& option : kOptions)
                    if (option.id == given[k].first)
                        return Bad("--" + std::string(option.name) + " is given more than once");
            }

    const auto found = [&given](OptionId id, std::string* value = nullptr) {
        for (const auto& entry : given)
            if (entry.first == id)
            {
                if (value != nullptr)
                    *value = entry.second;
                return true;
            }
        return false;
    };
    // A number option's value, read already above.
    const auto number = [](const std::string& text) {
        long value = 0;
        ReadNumber(text, value);
        return value;
    };

    CommandLine command;
    if (found(kVersion))
    {
        command.action = CommandLine::Version;
        return command;
    }
    std::string text;
    if (found(kSettings, &text))
    {
        if (text.empty())
            return Bad("--settings needs a file name");
        command.settingsPath = text;
    }
    command.defaults = found(kDefaults);
    const bool upload = found(kUpload);
    if (found(kPort, &text))
    {
        const long port = number(text);
        if (!upload)
            return Bad("--port is an option of --upload");
        if (port < 1 || port > kComPortCount)
            return Bad("--port takes a number from 1 to " + std::to_string(kComPortCount) + ", not " +
                       std::to_string(port));
        command.port = static_cast<int>(port);
    }
    if (found(kWaitAfterOpen, &text))
    {
        const long wait = number(text);
        if (!upload)
            return Bad("--wait-after-open is an option of --upload");
        if (wait < 0 || wait > kMaxOpenWaitMs)
            return Bad("--wait-after-open takes milliseconds from 0 to " + std::to_string(kMaxOpenWaitMs) + ", not " +
                       std::to_string(wait));
        command.openWait = static_cast<int>(wait);
    }
    if (found(kQuiet))
    {
        if (!upload)
            return Bad("--quiet is an option of --upload");
        command.quiet = true;
    }
    if (upload)
        command.action = CommandLine::Upload;
    return command;
}
