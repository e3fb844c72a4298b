// The session of one run without a window: what marks the house's state,
// and the title for each state.

#include "helpers.h"
#include "program/Session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A settings file in a new temporary folder, removed after.
class TempFile
{
public:
    TempFile()
    {
        char name[] = "/tmp/velmo-session-XXXXXX";
        if (::mkdtemp(name) != nullptr)
            m_folder = name;
        m_path = m_folder + "/settings.ini";
    }
    ~TempFile()
    {
        std::remove(m_path.c_str());
        ::rmdir(m_folder.c_str());
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

struct Records
{
    Prvek values[kActuatorCount];
    const Prvek* pointers[kActuatorCount] = {&values[0], &values[1], &values[2], &values[3],
                                             &values[4], &values[5], &values[6]};
};

TEST(Session, WhatTheHouseHasFollowsSavesAndUploads)
{
    TempFile file;
    SettingsSession session(file.path());
    EXPECT_EQ(session.Load(), "");
    EXPECT_FALSE(session.Found());
    EXPECT_EQ(session.Title(), "Velmo");

    Records records;
    ASSERT_EQ(Failed(session.StoreRecords(records.pointers)), "");
    EXPECT_EQ(session.Title(), "Velmo") << "the same values again are no change";

    records.values[4].rozsahDo = 25.000002f;
    ASSERT_EQ(Failed(session.StoreRecords(records.pointers)), "");
    EXPECT_EQ(session.Title(), "Velmo \u2013 změny nenahrány do domku") << "one bit is a change";

    ASSERT_EQ(Failed(session.StoreUpload(4, "09:05:07")), "");
    EXPECT_EQ(session.Title(), "Velmo \u2013 nahráno do domku 09:05:07 (COM 4)");
    ASSERT_EQ(Failed(session.StorePort(7)), "");
    EXPECT_EQ(session.Title(), "Velmo \u2013 nahráno do domku 09:05:07 (COM 4)") << "a COM choice uploads nothing";
    ASSERT_EQ(Failed(session.StoreRecords(records.pointers)), "");
    EXPECT_EQ(session.Title(), "Velmo \u2013 nahráno do domku 09:05:07 (COM 4)");

    // A second run reads all of it back.
    SettingsSession next(file.path());
    EXPECT_EQ(next.Load(), "");
    EXPECT_TRUE(next.Found());
    EXPECT_EQ(next.Current().port, 7);
    EXPECT_EQ(next.Current().records[4].rozsahDo, 25.0f) << "read as the house gets it";
    EXPECT_EQ(next.Title(), "Velmo \u2013 nahráno do domku 09:05:07 (COM 4)");
}

std::string ReadText(const std::string& path)
{
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    ASSERT_EQ(std::fclose(file), 0);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in\n" << text;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The title of a new session on the file; `named`: the command line named it.
std::string TitleAfterRestart(const std::string& path, bool named = false)
{
    SettingsSession session(path, named);
    EXPECT_EQ(session.Load(), "");
    return session.Title();
}

const char kChanged[] = "Velmo \u2013 změny nenahrány do domku";

// Saves the delay of actuator `k` away from what the house was given, as
// `away`, then back to it, as `back`: the title says changed between and
// `uploaded` after, in the session and after a restart.
void ExpectAwayAndBack(SettingsSession& session, const std::string& path, Records& records, int k, float away,
                       float back, const std::string& uploaded)
{
    records.values[k].zpozdeni = away;
    ASSERT_EQ(Failed(session.StoreRecords(records.pointers)), "");
    EXPECT_EQ(session.Title(), kChanged);
    EXPECT_EQ(TitleAfterRestart(path), kChanged);
    records.values[k].zpozdeni = back;
    ASSERT_EQ(Failed(session.StoreRecords(records.pointers)), "");
    EXPECT_EQ(session.Title(), uploaded) << "saved back to what the house has";
    EXPECT_EQ(TitleAfterRestart(path), uploaded);
}

}  // namespace

// The title compares the records with the copy of what the house was given:
// a save away from it and back, a hand edit of the file and its undoing;
// the upload's date and minute; the file's name for a profile.
TEST(Session, TitleComparesWithWhatTheHouseWasGiven)
{
    TempFile file;
    SettingsSession session(file.path());
    EXPECT_EQ(session.Load(), "");
    Records records;
    records.values[2].zpozdeni = 3.5f;
    ASSERT_EQ(Failed(session.StoreRecords(records.pointers)), "");
    EXPECT_EQ(session.Title(), kChanged);
    ASSERT_EQ(Failed(session.StoreUpload(1, "2026-12-21 14:30:59")), "");
    const std::string uploaded = "Velmo \u2013 nahráno do domku 21. 12. 2026 14:30 (COM 1)";
    EXPECT_EQ(session.Title(), uploaded);
    ASSERT_NO_FATAL_FAILURE(ExpectAwayAndBack(session, file.path(), records, 2, 4.0f, 3.5f, uploaded));

    // By hand: the record, then the copy too.
    const std::string text = ReadText(file.path());
    WriteText(file.path(), Replaced(text, "[actuator3]  ; Světlo č. 3\ndelay = 3.5", "[actuator3]\ndelay = 3.75"));
    EXPECT_EQ(TitleAfterRestart(file.path()), kChanged);
    WriteText(file.path(), Replaced(Replaced(text, "[actuator3]  ; Světlo č. 3\ndelay = 3.5", "[actuator3]\ndelay = 7"),
                                    "[house3]  ; Světlo č. 3\ndelay = 3.5", "[house3]\ndelay = 7"));
    EXPECT_EQ(TitleAfterRestart(file.path()), uploaded) << "the house's copy says 7 as well";
    WriteText(file.path(), text);

    const struct
    {
        const char* when;
        const char* shown;
    } dates[] = {
        {"2027-01-02 03:04:05", "2. 1. 2027 03:04"},
        {"2026-10-31 23:59:59", "31. 10. 2026 23:59"},
        {"09:05:07", "09:05:07"},  // without a date, as files before dates were kept
    };
    for (const auto& date : dates)
    {
        ASSERT_EQ(Failed(session.StoreUpload(9, date.when)), "");
        const std::string title = std::string("Velmo \u2013 nahráno do domku ") + date.shown + " (COM 9)";
        EXPECT_EQ(session.Title(), title);
        EXPECT_EQ(TitleAfterRestart(file.path()), title);
    }

    // A profile named on the command line is named in the title.
    SettingsSession named(file.path(), true);
    EXPECT_EQ(named.Load(), "");
    EXPECT_EQ(named.Title(), "Velmo \u2013 settings.ini \u2013 nahráno do domku 09:05:07 (COM 9)");
    records.values[0].senzor = 1;
    ASSERT_EQ(Failed(named.StoreRecords(records.pointers)), "");
    EXPECT_EQ(named.Title(), "Velmo \u2013 settings.ini \u2013 změny nenahrány do domku");
    EXPECT_EQ(TitleAfterRestart(file.path()), kChanged) << "the user's own file is not named";
    TempFile fresh;
    EXPECT_EQ(TitleAfterRestart(fresh.path(), true), "Velmo \u2013 settings.ini") << "untouched defaults";
}

// The title is UTF-8: a profile whose name is not is named escaped, so the
// window still has a title (a text that is not UTF-8 would show as none).
TEST(Session, ProfileNameThatIsNotUtf8IsShownEscaped)
{
    TempFile folder;
    const std::string path = folder.path().substr(0, folder.path().rfind('/')) + "/chata-\xe8.ini";
    SettingsSession session(path, true);
    EXPECT_EQ(session.Load(), "");
    EXPECT_EQ(session.Title(), "Velmo \u2013 chata-\\xE8.ini");
    std::remove(path.c_str());
}

// A file written before the house's copy and its date were kept is read as
// it was: "uploaded" stands while the records are the file's; "changed"
// and "defaults" as they were. The next write keeps the copy.
TEST(Session, FileFromBeforeTheCopyIsReadAsBefore)
{
    const auto old = [](const char* general, float delay) {
        std::string text = "version = 1\n[general]\nport = 2\n" + std::string(general);
        for (int n = 1; n <= kActuatorCount; ++n)
            text += "[actuator" + std::to_string(n) + "]\ndelay = " + (n == 5 ? std::to_string(delay) : "0") +
                    "\nduration = -1\nsensor = 4\nrange_from = 20\nrange_to = 25\n";
        return text;
    };
    const struct
    {
        const char* general;
        float delay;
        const char* title;
    } cases[] = {
        {"house = uploaded\nhouse_time = 14:30:00\nhouse_port = 3\n", 42.5f,
         "Velmo \u2013 nahráno do domku 14:30:00 (COM 3)"},
        {"house = changed\n", 0.0f, kChanged},
        {"house = changed\n", 42.5f, kChanged},
        {"house = defaults\n", 0.0f, "Velmo"},
        {"house = defaults\n", 42.5f, kChanged},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.general);
        TempFile file;
        WriteText(file.path(), old(c.general, c.delay));
        EXPECT_EQ(TitleAfterRestart(file.path()), c.title);
    }

    // A save away from the old upload and back.
    TempFile file;
    WriteText(file.path(), old(cases[0].general, 42.5f));
    SettingsSession session(file.path());
    ASSERT_EQ(session.Load(), "");
    Records records;
    ASSERT_NO_FATAL_FAILURE(ExpectAwayAndBack(session, file.path(), records, 4, 1.0f, 42.5f,
                                              "Velmo \u2013 nahráno do domku 14:30:00 (COM 3)"));
}

// Two panels on one file: each write changes only what it owns, on the file
// as it is then; the other panel's saves, COM choice and upload stay.
TEST(Session, TwoPanelsOnOneFileLoseNothing)
{
    TempFile file;
    SettingsSession first(file.path());
    SettingsSession second(file.path());
    EXPECT_EQ(first.Load(), "");
    EXPECT_EQ(second.Load(), "");
    Records one;
    Records two;
    one.values[0].zpozdeni = 11.0f;
    ASSERT_EQ(Failed(first.StoreRecords(one.pointers)), "");
    two.values[1].trvani = 22.0f;
    ASSERT_EQ(Failed(second.StoreRecords(two.pointers)), "");
    ASSERT_EQ(Failed(first.StorePort(5)), "");
    two.values[6].senzor = 2;
    ASSERT_EQ(Failed(second.StoreRecords(two.pointers)), "");
    ASSERT_EQ(Failed(second.StoreUpload(2, "2026-12-21 10:00:00")), "");
    EXPECT_EQ(second.Title(), "Velmo \u2013 nahráno do domku 21. 12. 2026 10:00 (COM 2)") << "what it sent";
    one.values[3].rozsahDo = 30.0f;
    ASSERT_EQ(Failed(first.StoreRecords(one.pointers)), "");
    EXPECT_EQ(first.Title(), kChanged) << "the house has the other panel's records";

    SettingsSession next(file.path());
    ASSERT_EQ(next.Load(), "");
    const Settings& got = next.Current();
    EXPECT_EQ(got.records[0].zpozdeni, 11.0f);
    EXPECT_EQ(got.records[1].trvani, 22.0f);
    EXPECT_EQ(got.records[3].rozsahDo, 30.0f);
    EXPECT_EQ(got.records[6].senzor, 2);
    EXPECT_EQ(got.port, 5);
    ASSERT_EQ(got.house.kind, HouseState::Uploaded);
    EXPECT_EQ(got.house.port, 2);
    EXPECT_EQ(got.house.records[0].zpozdeni, 0.0f) << "the second panel sent its own records";
    EXPECT_EQ(got.house.records[1].trvani, 22.0f);
    EXPECT_EQ(got.house.records[6].senzor, 2);
    EXPECT_EQ(next.Title(), kChanged);
}

// A panel started from the defaults: its upload records only what the house
// got; its first save replaces the file's records and port with its own.
TEST(Session, StartFromTheDefaults)
{
    TempFile file;
    Records saved;
    saved.values[0].zpozdeni = 5.0f;
    {
        SettingsSession earlier(file.path());
        ASSERT_EQ(earlier.Load(), "");
        ASSERT_EQ(Failed(earlier.StoreRecords(saved.pointers)), "");
        ASSERT_EQ(Failed(earlier.StorePort(6)), "");
    }
    SettingsSession defaults(file.path());
    ASSERT_EQ(Failed(defaults.StoreUpload(2, "2026-12-21 08:00:00")), "");
    EXPECT_EQ(defaults.Title(), "Velmo \u2013 nahráno do domku 21. 12. 2026 08:00 (COM 2)");
    SettingsSession after(file.path());
    ASSERT_EQ(after.Load(), "");
    EXPECT_EQ(after.Current().records[0].zpozdeni, 5.0f) << "the upload wrote only what the house got";
    EXPECT_EQ(after.Current().port, 6);
    EXPECT_EQ(after.Current().house.records[0].zpozdeni, 0.0f);
    EXPECT_EQ(after.Title(), kChanged);

    Records records;
    records.values[1].zpozdeni = 3.0f;
    ASSERT_EQ(Failed(defaults.StoreRecords(records.pointers)), "");
    SettingsSession last(file.path());
    ASSERT_EQ(last.Load(), "");
    EXPECT_EQ(last.Current().records[0].zpozdeni, 0.0f) << "replaced by the panel's";
    EXPECT_EQ(last.Current().records[1].zpozdeni, 3.0f);
    EXPECT_EQ(last.Current().port, 1);
    EXPECT_EQ(last.Current().house.kind, HouseState::Uploaded) << "what the house got stays";
}

// A file a person wrote: comments, keys and groups the panel does not know,
// other spacing and an upper-case key survive a save, a COM choice and an
// upload in their place; only the values that changed are rewritten, and
// what is new goes after its group's last key or at the end.
TEST(Session, ALineOfAPersonStaysWhereItIs)
{
    // The file as the test writes it, with Unix or Windows line ends.
    for (const std::string newline : {"\n", "\r\n"})
    {
        SCOPED_TRACE(newline == "\n" ? "LF" : "CRLF");
        const auto lines = [&newline](std::string text) {
            for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + newline.size()))
                text.replace(at, 1, newline);
            return text;
        };
        std::string text = "; můj domek na chatě\nversion=1\n# poznámka\n\n[General]\nPort = 2   ; kabel vlevo\n"
                           "house = defaults\ncolour = blue\n";
        for (int n = 1; n <= kActuatorCount; ++n)
            text += "\n[actuator" + std::to_string(n) + "] ; moje\ndelay = 0.0\nduration = -1\nsensor = 4\n" +
                    "range_from = 20\nrange_to = 25\n" + (n == 3 ? "; zapnout až v zimě\nnote = sklep\n" : "");
        text += "\n[moje]\nklic = hodnota\n";
        TempFile file;
        WriteText(file.path(), lines(text));

        SettingsSession session(file.path());
        ASSERT_EQ(session.Load(), "");
        Records records;
        records.values[2].zpozdeni = 7.25f;
        ASSERT_EQ(Failed(session.StoreRecords(records.pointers)), "");
        std::string expected =
            Replaced(text, "[actuator3] ; moje\ndelay = 0.0\n", "[actuator3] ; moje\ndelay = 7.25\n");
        EXPECT_EQ(ReadText(file.path()), lines(expected));

        ASSERT_EQ(Failed(session.StorePort(4)), "");
        expected = Replaced(expected, "Port = 2   ; kabel", "Port = 4   ; kabel");
        EXPECT_EQ(ReadText(file.path()), lines(expected));

        ASSERT_EQ(Failed(session.StoreUpload(4, "2026-12-21 14:30:00")), "");
        expected = Replaced(expected, "house = defaults\ncolour = blue\n",
                            "house = uploaded\ncolour = blue\nhouse_date = 2026-12-21\nhouse_time = 14:30:00\n"
                            "house_port = 4\n");
        for (int n = 1; n <= kActuatorCount; ++n)
            expected += "\n[house" + std::to_string(n) + "]  ; " + kActuatorNames[n - 1] + "\ndelay = " +
                        (n == 3 ? "7.25" : "0") + "\nduration = -1\nsensor = 4\nrange_from = 20\nrange_to = 25\n";
        EXPECT_EQ(ReadText(file.path()), lines(expected));
        EXPECT_EQ(TitleAfterRestart(file.path()), "Velmo \u2013 nahráno do domku 21. 12. 2026 14:30 (COM 4)");

        // A save the same as before writes nothing.
        ASSERT_EQ(Failed(session.StoreRecords(records.pointers)), "");
        EXPECT_EQ(ReadText(file.path()), lines(expected));
    }
}

// What the house has is what the file says after each write, whoever wrote
// it there: a save or a COM choice of this panel after another panel's
// upload shows that upload in the title, and after another panel's save on
// a changed house, that change.
TEST(Session, EachWriteTakesWhatTheHouseHasFromTheFile)
{
    TempFile file;
    SettingsSession panel(file.path());
    ASSERT_EQ(panel.Load(), "");
    Records records;
    ASSERT_EQ(Failed(panel.StorePort(2)), "");
    EXPECT_EQ(panel.Title(), "Velmo");

    SettingsSession other(file.path());
    ASSERT_EQ(other.Load(), "");
    ASSERT_EQ(Failed(other.StoreUpload(3, "2026-12-21 10:00:00")), "");
    ASSERT_EQ(Failed(panel.StorePort(5)), "");
    EXPECT_EQ(panel.Current().house.kind, HouseState::Uploaded);
    EXPECT_EQ(panel.Title(), "Velmo \u2013 nahráno do domku 21. 12. 2026 10:00 (COM 3)");
    ASSERT_EQ(Failed(other.StoreUpload(4, "2026-12-22 11:30:00")), "");
    ASSERT_EQ(Failed(panel.StoreRecords(records.pointers)), "");
    EXPECT_EQ(panel.Title(), "Velmo \u2013 nahráno do domku 22. 12. 2026 11:30 (COM 4)") << "a save that changes nothing";

    // The house given other records than this panel's.
    Records others;
    others.values[0].zpozdeni = 9.5f;
    ASSERT_EQ(Failed(other.StoreRecords(others.pointers)), "");
    ASSERT_EQ(Failed(other.StoreUpload(6, "2026-12-23 12:00:00")), "");
    ASSERT_EQ(Failed(panel.StorePort(7)), "");
    EXPECT_EQ(panel.Current().house.records[0].zpozdeni, 9.5f);
    EXPECT_EQ(panel.Title(), kChanged) << "the panel's records are not what the house got";
}

// The file itself as a store finds it: its inode (a replace makes a new
// one) and its time of change to the nanosecond.
struct FileStamp
{
    ino_t inode = 0;
    long long seconds = 0;
    long nanoseconds = 0;
};

FileStamp StampOf(const std::string& path)
{
    FileStamp stamp;
    struct stat status;
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    stamp.inode = status.st_ino;
    stamp.seconds = status.st_mtim.tv_sec;
    stamp.nanoseconds = status.st_mtim.tv_nsec;
    return stamp;
}

// A save, a COM choice or an upload that changes no byte of the file
// leaves the file itself alone: the same inode and time of change, no
// replace. A store that changes a byte shows that the stamp sees one.
TEST(Session, AStoreThatChangesNoByteLeavesTheFileAlone)
{
    TempFile file;
    SettingsSession session(file.path());
    ASSERT_EQ(session.Load(), "");
    Records records;
    records.values[2].zpozdeni = 7.25f;
    ASSERT_EQ(Failed(session.StoreRecords(records.pointers)), "");
    ASSERT_EQ(Failed(session.StorePort(4)), "");
    ASSERT_EQ(Failed(session.StoreUpload(4, "2026-12-21 14:30:00")), "");

    Records changed;
    changed.values[2].zpozdeni = 7.25f;
    changed.values[6].trvani = 12.5f;
    const struct
    {
        const char* name;
        std::function<settingsfile::Failure()> store;
        bool rewrites;
    } cases[] = {
        {"the same records", [&] { return session.StoreRecords(records.pointers); }, false},
        {"the same COM", [&] { return session.StorePort(4); }, false},
        {"the same upload", [&] { return session.StoreUpload(4, "2026-12-21 14:30:00"); }, false},
        {"a changed record", [&] { return session.StoreRecords(changed.pointers); }, true},
        {"the same records again", [&] { return session.StoreRecords(changed.pointers); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string before = ReadText(file.path());
        const FileStamp stamp = StampOf(file.path());
        ASSERT_EQ(Failed(c.store()), "");
        const FileStamp now = StampOf(file.path());
        EXPECT_EQ(ReadText(file.path()) != before, c.rewrites);
        EXPECT_EQ(now.inode != stamp.inode, c.rewrites) << "a replace makes a new inode";
        if (!c.rewrites)
        {
            EXPECT_EQ(now.seconds, stamp.seconds);
            EXPECT_EQ(now.nanoseconds, stamp.nanoseconds);
        }
    }
}

// A file that was fine at the start and is no settings file any more at a
// later write (grown beyond the limit by hand, or damaged so that it cannot
// be kept) is left as it is: the write is refused with the reason.
TEST(Session, FileRefusedSinceTheStartIsLeftAtTheNextWrite)
{
    TempFile file;
    SettingsSession session(file.path());
    ASSERT_EQ(session.Load(), "");
    ASSERT_EQ(Failed(session.StorePort(2)), "");

    // A person pastes a large log into it.
    {
        FILE* out = std::fopen(file.path().c_str(), "a");
        ASSERT_NE(out, nullptr);
        const std::string comment = "; " + std::string(1000, 'x') + "\n";
        for (int line = 0; line < 1200; ++line)
            std::fputs(comment.c_str(), out);
        std::fclose(out);
    }
    const std::string before = ReadText(file.path());
    ASSERT_GT(before.size(), std::size_t(1) << 20);

    const settingsfile::Failure refused = session.StorePort(3);
    EXPECT_TRUE(refused);
    const std::string& error = refused.reason;
    EXPECT_NE(error.find(file.path()), std::string::npos) << error;
    EXPECT_NE(error.find("MiB"), std::string::npos) << error;
    EXPECT_TRUE(ReadText(file.path()) == before) << "the file is left as it was";
}

TEST(Session, ClockTimeIsDateAndTime)
{
    const std::string time = ClockTime();
    const std::string form = "2099-19-39 29:59:69";  // each digit at most this
    ASSERT_EQ(time.size(), form.size()) << time;
    for (std::size_t k = 0; k < form.size(); ++k)
        if (form[k] >= '0' && form[k] <= '9')
            EXPECT_TRUE(time[k] >= '0' && time[k] <= form[k]) << time;
        else
            EXPECT_EQ(time[k], form[k]) << time;
    EXPECT_EQ(time.compare(0, 2, "20"), 0) << time;
}

// A file written by hand (or by an older panel) with more digits than the
// message carries is read as the house gets it, the records and the copy of
// what the house was given alike; the file itself stays as it was.
TEST(Session, ReadsEachNumberAsTheHouseGetsIt)
{
    TempFile file;
    SettingsSession session(file.path());
    EXPECT_EQ(session.Load(), "");
    Records records;
    records.values[1].rozsahDo = 30.0f;
    ASSERT_EQ(Failed(session.StoreRecords(records.pointers)), "");
    ASSERT_EQ(Failed(session.StoreUpload(2, "10:00:00")), "");
    const std::string text = ReadText(file.path());
    const std::string edited =
        Replaced(Replaced(Replaced(text, "[actuator2]  ; Světlo č. 2\ndelay = 0", "[actuator2]\ndelay = 123.456"),
                          "range_to = 30", "range_to = -49.99"),
                 "[house2]  ; Světlo č. 2\ndelay = 0", "[house2]\ndelay = 123.46");
    WriteText(file.path(), edited);
    for (const char* locale : {"C", kCzechLocale})
    {
        ScopedLocale numeric(LC_ALL, locale);
        ASSERT_TRUE(numeric.ok()) << locale;
        SettingsSession next(file.path());
        EXPECT_EQ(next.Load(), "");
        EXPECT_EQ(next.Current().records[1].zpozdeni, 123.46f);
        EXPECT_EQ(next.Current().records[1].rozsahDo, -50.0f);
        EXPECT_EQ(next.Current().house.records[1].zpozdeni, 123.46f);
        EXPECT_EQ(next.Current().records[1].rozsahOd, 20.0f) << "a value that fits stays";
        EXPECT_EQ(ReadText(file.path()), edited) << "reading writes nothing";
    }
}
