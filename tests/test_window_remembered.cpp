// Settings remembered between runs, through the window with real input: the
// file written after each save, COM choice and good upload, what a restart
// shows, the title, and the boxes of a file that cannot be read or written.

#include "house/Actuators.h"
#include "program/Session.h"
#include "settings/Settings.h"
#include "settings/SettingsPath.h"
#include "helpers.h"
#include "pty.h"
#include "window_fixture.h"

#include <wx/dir.h>
#include <wx/filename.h>

#include <clocale>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

const char kChanged[] = "Velmo \u2013 změny nenahrány do domku";
// The title after a good upload, up to its port: the date and the minute.
const char kUploadedPattern[] =
    "Velmo \u2013 nahráno do domku [1-9][0-9]?\\. [1-9][0-9]?\\. 20[0-9][0-9] [0-2][0-9]:[0-5][0-9]";

// The text of a file, and the file with its text.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteFileText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

class RememberedTest : public WindowTest
{
protected:
    std::string SettingsFile() const { return DefaultSettingsPath(); }
    std::string Title() const { return frame->GetTitle().utf8_string(); }
    // A box of the panel's own kind that names the settings file.
    void ExpectBoxAboutTheFile(const RecordedBox& box)
    {
        EXPECT_EQ(box.caption, "Message");
        EXPECT_EQ(box.style & (wxOK | wxCENTRE | wxCANCEL | wxYES_NO), wxOK | wxCENTRE);
        EXPECT_EQ(box.parent, frame);
        EXPECT_NE(box.text.utf8_string().find(SettingsFile()), std::string::npos) << box.text;
    }
    // The fan's delay typed and saved, and one box about the file that
    // says `text`.
    void SaveFanDelayWithOneBox(const char* delay, const std::string& text)
    {
        Click(frame->WxButton5);
        TypeInto(frame->WxEdit4, delay);
        ExpectBox(text.c_str());
        Click(frame->WxButton9);
        ASSERT_EQ(Boxes().size(), 1u) << "one box for the write";
        ExpectBoxAboutTheFile(Boxes()[0]);
    }
    void Fill(const char* delay, const char* duration, const char* from, const char* to)
    {
        TypeInto(frame->WxEdit4, delay);
        TypeInto(frame->WxEdit3, duration);
        TypeInto(frame->WxEdit1, from);
        TypeInto(frame->WxEdit2, to);
    }

private:
    ScopedLocale m_locale{LC_ALL, "C"};
};

// The file is where the user's settings belong, inside the test's folder.
TEST_F(RememberedTest, FileIsInTheUsersConfigFolder)
{
    EXPECT_EQ(SettingsFile(), settingsFolder.path() + "/velmo/settings.ini");
    EXPECT_FALSE(wxFileName::Exists(SettingsFile())) << "nothing is written at start";
    EXPECT_EQ(Title(), "Velmo");
}

// A save writes the file at once, and the title says the house lacks it; a
// save that changes nothing leaves the title as it is.
TEST_F(RememberedTest, SaveWritesTheFileAndMarksTheChange)
{
    Click(frame->WxButton2);
    Click(frame->WxButton9);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(wxFileName::FileExists(SettingsFile())) << "a save writes the file";
    EXPECT_EQ(Title(), "Velmo") << "the values saved were the ones stored";

    TypeInto(frame->WxEdit4, "7");
    Click(frame->WxButton9);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Title(), kChanged);
}

// A good upload is in the title with its time and port; a failed one
// changes nothing.
TEST_F(RememberedTest, UploadIsInTheTitle)
{
    Click(frame->WxButton5);
    TypeInto(frame->WxEdit4, "3");
    Click(frame->WxButton9);
    ASSERT_EQ(Title(), kChanged);

    Pty house;
    PortMapping com2(2, house.path());
    ChooseEntry(frame->WxChoice2, 1);
    Click(frame->WxButton8);
    EXPECT_EQ(house.Read(197).size(), 197u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(std::regex_match(Title(), std::regex(kUploadedPattern + std::string(" \\(COM 2\\)")))) << Title();
    const std::string uploaded = Title();

    PortMapping com9(9, settingsFolder.path() + "/no-such-device");
    ChooseEntry(frame->WxChoice2, 8);
    ExpectBox("Chyba komunikace s domkem !");
    Click(frame->WxButton8);
    ASSERT_EQ(BoxTexts(), (std::vector<wxString>{"Chyba komunikace s domkem !"}));
    EXPECT_EQ(Title(), uploaded) << "a failed upload leaves the title alone";
}

// The title compares the records with what the house was given, whatever
// changed them: a hand edit of the file shows after a restart, and undoing
// it gives "nahráno" again.
TEST_F(RememberedTest, HandEditShowsInTheTitleAfterARestart)
{
    Click(frame->WxButton6);
    TypeInto(frame->WxEdit4, "4");
    Click(frame->WxButton9);
    Pty house;
    PortMapping com1(1, house.path());
    Click(frame->WxButton8);
    ASSERT_EQ(house.Read(197).size(), 197u);
    const std::string uploaded = Title();
    ASSERT_TRUE(std::regex_match(uploaded, std::regex(kUploadedPattern + std::string(" \\(COM 1\\)")))) << uploaded;
    Restart();
    EXPECT_EQ(Title(), uploaded) << "the file matches what the house was given";

    const std::string saved = FileText(SettingsFile());
    const std::string group = "[actuator6]  ; Topení\ndelay = 4\n";
    const std::size_t at = saved.find(group);
    ASSERT_NE(at, std::string::npos) << saved;
    std::string edited = saved;
    edited.replace(at, group.size(), "[actuator6]  ; Topení\ndelay = 4.5\n");
    WriteFileText(SettingsFile(), edited);
    Restart();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(frame->prvek6->zpozdeni, 4.5f);
    EXPECT_EQ(Title(), kChanged) << "the edit is not in the house";

    WriteFileText(SettingsFile(), saved);
    Restart();
    EXPECT_EQ(Title(), uploaded) << "undone by hand";
}

// A directory where the file should be: one box naming the file, and the
// save in memory stands; the upload carries it.
TEST_F(RememberedTest, FailedWriteGivesOneBoxAndTheSaveStands)
{
    ASSERT_TRUE(wxFileName::Mkdir(SettingsFile(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    // The box says what the store says of that write.
    Settings unchanged;
    const settingsfile::Failure refused = UpdateSettings(SettingsFile(), [](Settings&, bool) {}, unchanged);
    ASSERT_EQ(refused.fault, settingsfile::Fault::Refused) << "a folder at the path is refused";
    const std::string error = refused.reason;
    ASSERT_NO_FATAL_FAILURE(SaveFanDelayWithOneBox("12,5", error));
    EXPECT_EQ(frame->prvek5->zpozdeni, 12.5f) << "the save in memory stands";
    EXPECT_EQ(Title(), kChanged);
    EXPECT_TRUE(wxFileName::DirExists(SettingsFile())) << "the directory is left as it was";

    // A refused value after a stored one: the save's own box first, then the
    // write's.
    Boxes().clear();
    TypeInto(frame->WxEdit4, "8");
    TypeInto(frame->WxEdit3, "abc");
    ExpectBox("Byl zadan spatny format cisla Trvani !");
    ExpectBox(error.c_str());
    Click(frame->WxButton9);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].text, "Byl zadan spatny format cisla Trvani !");
    ExpectBoxAboutTheFile(Boxes()[1]);
    EXPECT_EQ(frame->prvek5->zpozdeni, 8.0f);

    // The duration corrected back to the stored one, the fields hold no
    // change, and the upload sends the records as they are.
    Boxes().clear();
    TypeInto(frame->WxEdit3, "-1");
    Pty house;
    PortMapping com1(1, house.path());
    ExpectBox(error.c_str());
    Click(frame->WxButton8);
    const std::string message = house.Read(197);
    ASSERT_EQ(message.size(), 197u);
    EXPECT_EQ(message.substr(4 * protocol::kBlockLength, 6), "8.0000") << message;
    ASSERT_EQ(Boxes().size(), 1u) << "the upload's own write fails too";
    ExpectBoxAboutTheFile(Boxes()[0]);
}

// Save, close, start again: the records, the COM entry and the title are
// back, and the COM list's tooltip names the device of the entry.
TEST_F(RememberedTest, SaveSurvivesARestart)
{
    Click(frame->WxButton5);
    Fill("12,5", "300", "-50", "99.5");
    ChooseEntry(frame->WxChoice1, 0);
    Click(frame->WxButton9);
    Pty house;
    PortMapping com3(3, house.path());
    ChooseEntry(frame->WxChoice2, 2);
    ASSERT_TRUE(Boxes().empty());

    Restart();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(frame->prvek5->zpozdeni, 12.5f);
    EXPECT_EQ(frame->prvek5->trvani, 300.0f);
    EXPECT_EQ(frame->prvek5->senzor, 1);
    EXPECT_EQ(frame->prvek5->rozsahOd, -50.0f);
    EXPECT_EQ(frame->prvek5->rozsahDo, 99.5f);
    EXPECT_EQ(frame->prvek1->zpozdeni, 0.0f) << "the others keep their defaults";
    EXPECT_EQ(frame->vybranyPrvek, nullptr) << "nothing is selected at start";
    EXPECT_EQ(frame->WxChoice2->GetStringSelection(), "COM 3");
    EXPECT_EQ(frame->WxChoice2->GetToolTipText(), wxString::FromUTF8((house.path() + " (VELMO_COM3)").c_str()));
    EXPECT_EQ(Title(), kChanged);

    Click(frame->WxButton5);
    EXPECT_EQ(frame->WxEdit4->GetValue(), "12.5");
    EXPECT_EQ(frame->WxEdit2->GetValue(), "99.5");
    EXPECT_EQ(frame->WxChoice1->GetSelection(), 0);

    // The next upload goes where the remembered entry points, and its
    // state outlives the window too.
    Click(frame->WxButton8);
    const std::string message = house.Read(197);
    EXPECT_EQ(message.substr(4 * protocol::kBlockLength, protocol::kBlockLength), "12.500 300.00 1 -50.0 99.50 ");
    const std::string uploaded = Title();
    EXPECT_NE(uploaded.find("(COM 3)"), std::string::npos) << uploaded;
    Restart();
    EXPECT_EQ(Title(), uploaded);
}

// The COM choice is the device the entry stood for: the house is followed
// to the entry it is at now, and while it is gone nothing is sent, whatever
// its entry stands for then.
TEST_F(RememberedTest, HouseDeviceIsFollowedAndNeverStoodInFor)
{
    Pty house;
    const std::string link = settingsFolder.path() + "/domek";
    ASSERT_EQ(::symlink(house.path().c_str(), link.c_str()), 0);
    {
        PortMapping com4(4, link);
        ChooseEntry(frame->WxChoice2, 3);
        ASSERT_TRUE(Boxes().empty());
    }
    EXPECT_NE(FileText(SettingsFile()).find("\ndevice = " + link + "\n"), std::string::npos) << FileText(SettingsFile());

    // VELMO_COM4 is gone: the remembered device still is the house.
    Pty other;
    PortMapping com2(2, other.path());
    Restart();
    EXPECT_EQ(frame->WxChoice2->GetStringSelection(), "COM 4") << "at no entry now: the remembered one";
    EXPECT_NE(frame->WxChoice2->GetToolTipText().utf8_string().find(link), std::string::npos)
        << frame->WxChoice2->GetToolTipText();
    Click(frame->WxButton8);
    EXPECT_EQ(house.Read(197), DefaultMessage());
    EXPECT_TRUE(Boxes().empty());
    const std::string uploaded = Title();
    EXPECT_NE(uploaded.find("(COM 4)"), std::string::npos) << uploaded;

    // Unplugged: one box that names it, nothing sent anywhere, the title
    // as it was.
    ASSERT_EQ(::unlink(link.c_str()), 0);
    ExpectBox("Chyba komunikace s domkem !");
    Click(frame->WxButton8);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].extended.utf8_string().find("Adaptér domku " + link + " není připojen"), std::string::npos)
        << Boxes()[0].extended;
    EXPECT_EQ(other.Drain(), "");
    EXPECT_EQ(house.Drain(), "");
    EXPECT_EQ(Title(), uploaded);
    EXPECT_NE(frame->WxChoice2->GetToolTipText().utf8_string().find("není připojen"), std::string::npos)
        << frame->WxChoice2->GetToolTipText();
    Boxes().clear();

    // Plugged in where COM 6 stands for it: the list follows it there.
    ASSERT_EQ(::symlink(house.path().c_str(), link.c_str()), 0);
    PortMapping com6(6, house.path());
    Restart();
    EXPECT_EQ(frame->WxChoice2->GetStringSelection(), "COM 6");
    Click(frame->WxButton8);
    EXPECT_EQ(house.Read(197), DefaultMessage());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_NE(Title().find("(COM 6)"), std::string::npos) << Title();
    EXPECT_EQ(other.Drain(), "");
}

// What a save stored before the value it refused is remembered too.
TEST_F(RememberedTest, PartialSaveIsRemembered)
{
    Click(frame->WxButton7);
    TypeInto(frame->WxEdit4, "9");
    TypeInto(frame->WxEdit3, "abc");
    ExpectBox("Byl zadan spatny format cisla Trvani !");
    Click(frame->WxButton9);
    ASSERT_EQ(BoxTexts(), (std::vector<wxString>{"Byl zadan spatny format cisla Trvani !"}));
    Boxes().clear();

    Restart();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(frame->prvek7->zpozdeni, 9.0f);
    EXPECT_EQ(frame->prvek7->trvani, -1.0f);
    EXPECT_EQ(Title(), kChanged);
}

// A file that cannot be read: one box once the window is up, naming the
// file, and a window that works with the defaults; the original is kept.
TEST_F(RememberedTest, UnreadableFileGivesItsBoxAndAWorkingWindow)
{
    ASSERT_TRUE(wxFileName::Mkdir(settingsFolder.path() + "/velmo", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    const std::string garbage("\x7f" "ELF\x01\x02\x00\xff[actuator5\nzzz", 20);
    {
        std::ofstream out(SettingsFile(), std::ios::binary);
        out << garbage;
    }
    ExpectBoxStartingWith("V souboru nastavení " + SettingsFile() + " je chyba.");
    Restart();
    ASSERT_TRUE(PumpUntil([this] { return !Boxes().empty(); })) << "the box comes once the window is up";
    ASSERT_EQ(Boxes().size(), 1u) << "one box";
    ExpectBoxAboutTheFile(Boxes()[0]);
    wxArrayString kept;
    wxDir::GetAllFiles(settingsFolder.path() + "/velmo", &kept, "settings.ini.unreadable-*");
    ASSERT_EQ(kept.size(), 1u) << "the original is kept beside";
    EXPECT_TRUE(Boxes()[0].text.EndsWith(" uschován jako " + kept[0] + ".")) << Boxes()[0].text;
    std::ifstream in(kept[0].utf8_string(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage) << "byte for byte";

    // The window works, from the defaults; what the house has is not known.
    Boxes().clear();
    EXPECT_EQ(Title(), kChanged);
    EXPECT_EQ(frame->WxChoice2->GetSelection(), 0);
    Click(frame->WxButton5);
    EXPECT_EQ(frame->WxEdit4->GetValue(), "0");
    TypeInto(frame->WxEdit4, "5");
    Click(frame->WxButton9);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(frame->prvek5->zpozdeni, 5.0f);
    Restart();
    EXPECT_EQ(frame->prvek5->zpozdeni, 5.0f) << "the next save made a good file";
    EXPECT_TRUE(Boxes().empty());
}

// A file that is left alone (here one over the size limit): one box at
// every start naming the file and why, a window that works from the
// defaults, and a save, a COM choice and the record of an upload each
// refused with a box, the file untouched; once it is removed, saves work.
TEST_F(RememberedTest, RefusedFileIsLeftAndEveryStoreIsRefused)
{
    ASSERT_TRUE(wxFileName::Mkdir(settingsFolder.path() + "/velmo", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    const std::string big(2 << 20, 'x');
    {
        std::ofstream out(SettingsFile(), std::ios::binary);
        out << big;
    }
    const std::string problems = "Soubor nastavení " + SettingsFile() +
                                 " je větší než 1 MiB, takže se nečte ani neuschovává.\nPlatí výchozí nastavení. "
                                 "Soubor zůstává, jak je, a nic se do něj neuloží, dokud ho neopravíte nebo "
                                 "neodstraníte.";
    const std::string refusal = "Nastavení nelze uložit do souboru " + SettingsFile() +
                                ": soubor je větší než 1 MiB. Soubor zůstává, jak je; až ho opravíte nebo "
                                "odstraníte, spusťte Velmo znovu.";
    ExpectBox(problems.c_str());
    Restart();
    ASSERT_TRUE(PumpUntil([this] { return !Boxes().empty(); })) << "the box comes once the window is up";
    ASSERT_EQ(Boxes().size(), 1u);
    ExpectBoxAboutTheFile(Boxes()[0]);
    EXPECT_EQ(Title(), kChanged);
    Boxes().clear();

    ASSERT_NO_FATAL_FAILURE(SaveFanDelayWithOneBox("5", refusal));
    EXPECT_EQ(frame->prvek5->zpozdeni, 5.0f) << "the save in memory stands";

    Pty house;
    PortMapping com2(2, house.path());
    ExpectBox(refusal.c_str());
    ChooseEntry(frame->WxChoice2, 1);
    ExpectBox(refusal.c_str());
    Click(frame->WxButton8);
    const std::string message = house.Read(197);
    ASSERT_EQ(message.size(), 197u) << "the upload itself goes out";
    EXPECT_EQ(message.substr(4 * protocol::kBlockLength, 6), "5.0000") << message;
    ASSERT_EQ(Boxes().size(), 3u) << "the COM choice and the upload's record are refused too";

    std::ifstream in(SettingsFile(), std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == big) << "the file is untouched";
    wxArrayString files;
    wxDir::GetAllFiles(settingsFolder.path() + "/velmo", &files);
    EXPECT_EQ(files.size(), 1u) << "nothing was made beside it";

    // The next start refuses it again; once it is gone, a save writes.
    Boxes().clear();
    ExpectBox(problems.c_str());
    Restart();
    ASSERT_TRUE(PumpUntil([this] { return !Boxes().empty(); }));
    Boxes().clear();
    ASSERT_TRUE(wxRemoveFile(SettingsFile()));
    Restart();
    Click(frame->WxButton5);
    TypeInto(frame->WxEdit4, "6");
    Click(frame->WxButton9);
    EXPECT_TRUE(Boxes().empty());
    Restart();
    EXPECT_EQ(frame->prvek5->zpozdeni, 6.0f);
}

// A FIFO at the path never holds the window up: it is refused with its box,
// and a save with another, the FIFO left as it is.
TEST_F(RememberedTest, FifoAtThePathIsRefused)
{
    ASSERT_TRUE(wxFileName::Mkdir(settingsFolder.path() + "/velmo", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_EQ(::mkfifo(SettingsFile().c_str(), 0600), 0);
    ExpectBox(("Soubor nastavení " + SettingsFile() +
               " nelze přečíst: na místě souboru je roura (not a regular file but a FIFO).\nPlatí výchozí nastavení. "
               "Soubor zůstává, jak je, a nic se do něj neuloží, dokud ho neopravíte nebo neodstraníte.")
                  .c_str());
    Restart();
    ASSERT_TRUE(PumpUntil([this] { return !Boxes().empty(); }));
    Boxes().clear();
    Click(frame->WxButton1);
    ExpectBox(("Nastavení nelze uložit do souboru " + SettingsFile() +
               ": na místě souboru je roura (not a regular file but a FIFO). Soubor zůstává, jak je; až ho opravíte "
               "nebo odstraníte, spusťte Velmo znovu.")
                  .c_str());
    Click(frame->WxButton9);
    ASSERT_EQ(Boxes().size(), 1u);
    struct stat info;
    ASSERT_EQ(::lstat(SettingsFile().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is left";
}

// Start options, as the command line sets them: a profile instead of the
// user's file, and a start from the defaults.
class StartOptionsTest : public RememberedTest
{
};

TEST_F(StartOptionsTest, ProfileIsUsedInsteadOfTheUsersFile)
{
    const std::string profile = settingsFolder.path() + "/house two/profil ěščř.ini";
    start.path = profile;
    Restart();
    Click(frame->WxButton3);
    TypeInto(frame->WxEdit4, "33");
    Click(frame->WxButton9);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(wxFileName::FileExists(wxString::FromUTF8(profile.c_str()))) << "made at the first save";
    EXPECT_FALSE(wxFileName::Exists(SettingsFile())) << "the user's own file is left alone";

    Restart();
    EXPECT_EQ(frame->prvek3->zpozdeni, 33.0f);
    start.path.clear();
    Restart();
    EXPECT_EQ(frame->prvek3->zpozdeni, 0.0f) << "the user's own settings are the defaults still";
}

// A profile's title names its file, in every state.
TEST_F(StartOptionsTest, ProfileIsNamedInTheTitle)
{
    const std::string profile = settingsFolder.path() + "/domky/chata.ini";
    start.path = profile;
    Restart();
    EXPECT_EQ(Title(), "Velmo \u2013 chata.ini");
    Click(frame->WxButton2);
    TypeInto(frame->WxEdit4, "2");
    Click(frame->WxButton9);
    EXPECT_EQ(Title(), "Velmo \u2013 chata.ini \u2013 změny nenahrány do domku");
    Pty house;
    PortMapping com1(1, house.path());
    Click(frame->WxButton8);
    ASSERT_EQ(house.Read(197).size(), 197u);
    EXPECT_TRUE(std::regex_match(Title(), std::regex("Velmo \u2013 chata.ini \u2013 nahráno do domku [1-9][0-9]?\\. "
                                                     "[1-9][0-9]?\\. 20[0-9][0-9] [0-2][0-9]:[0-5][0-9] \\(COM 1\\)")))
        << Title();
    start.path.clear();
    Restart();
    EXPECT_EQ(Title(), "Velmo") << "the user's own file is not named";
}

TEST_F(StartOptionsTest, DefaultsLeaveTheFileUntilTheNextSave)
{
    Click(frame->WxButton1);
    TypeInto(frame->WxEdit4, "11");
    Click(frame->WxButton9);
    std::ifstream before(SettingsFile(), std::ios::binary);
    const std::string saved(std::istreambuf_iterator<char>(before), {});
    ASSERT_FALSE(saved.empty());

    start.defaults = true;
    Restart();
    EXPECT_EQ(frame->prvek1->zpozdeni, 0.0f) << "started from the defaults";
    EXPECT_EQ(Title(), "Velmo");
    std::ifstream still(SettingsFile(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(still), {}), saved) << "the file stays as it was";

    Click(frame->WxButton2);
    TypeInto(frame->WxEdit4, "22");
    Click(frame->WxButton9);
    start.defaults = false;
    Restart();
    EXPECT_EQ(frame->prvek1->zpozdeni, 0.0f) << "the save after the start from the defaults replaced the file";
    EXPECT_EQ(frame->prvek2->zpozdeni, 22.0f);
}
