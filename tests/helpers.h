// helpers.h: small guards the tests share.

#ifndef VELMO_TESTS_HELPERS_H
#define VELMO_TESTS_HELPERS_H

#include "house/Protocol.h"
#include "house/Prvek.h"

#include <clocale>
#include <cstdlib>
#include <string>

// The Czech regional settings by the name the C runtime knows them: the
// Windows C runtime takes no POSIX locale names.
#ifdef _WIN32
constexpr const char* kCzechLocale = "Czech";
#else
constexpr const char* kCzechLocale = "cs_CZ.UTF-8";
#endif

// Switches one locale category (LC_ALL for every one) and restores it after.
class ScopedLocale
{
public:
    ScopedLocale(int category, const char* name)
        : m_category(category), m_saved(std::setlocale(category, nullptr))
    {
        m_ok = std::setlocale(category, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(m_category, m_saved.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool ok() const { return m_ok; }

private:
    int m_category;
    std::string m_saved;
    bool m_ok;
};

#ifndef _WIN32
// Points port `n` at `path` for the life of the object.
class PortMapping
{
public:
    PortMapping(int n, const std::string& path) : m_name("VELMO_COM" + std::to_string(n))
    {
        ::setenv(m_name.c_str(), path.c_str(), 1);
    }
    ~PortMapping() { ::unsetenv(m_name.c_str()); }
    PortMapping(const PortMapping&) = delete;
    PortMapping& operator=(const PortMapping&) = delete;

private:
    std::string m_name;
};
#endif

// Seven records at their defaults, and the pointers an upload takes.
struct DefaultRecords
{
    Prvek values[protocol::kBlocks];
    const Prvek* pointers[protocol::kBlocks] = {&values[0], &values[1], &values[2], &values[3],
                                                &values[4], &values[5], &values[6]};
};

// The block of one actuator at its defaults as the house must receive it
// under the C locale, written out: the tests compare with it, never with
// what the renderer under test makes. The shell tests read it from this
// line too (checks.sh).
constexpr const char kDefaultBlock[] = "0.0000 -1.000 4 20.00 25.00 ";

// "" when `failure` holds none; else "failed: " and its reason, so that a
// check of it shows why.
template <typename Failure>
std::string Failed(const Failure& failure)
{
    return failure ? "failed: " + failure.reason : std::string();
}

// The upload message of seven records at their defaults under the C locale.
inline std::string DefaultMessage()
{
    std::string message;
    for (int k = 0; k < protocol::kBlocks; ++k)
        message += kDefaultBlock;
    return message + "\n";
}

#endif
