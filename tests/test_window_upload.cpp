// Uploading to the house through the window, with a pseudo-terminal as the
// house: the handler reads the COM list and shows the boxes of the upload.
// Every case of the upload itself runs without a window (test_upload_sequence.cpp).

#include "serial/Serial.h"
#include "program/Upload.h"
#include "helpers.h"
#include "pty.h"
#include "window_fixture.h"

#include <wx/utils.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <string>

#include <termios.h>

class UploadTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Whether the port was open while each box was up.
        MessageRecorder::Instance().whileShown = [this] { portOpenDuringBox.push_back(serial->IsOpened()); };
    }
    // A real click on "Nahrát vše do domku"; returns the seconds it took.
    double Upload()
    {
        const auto start = std::chrono::steady_clock::now();
        Click(frame->WxButton8);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(serial->IsOpened()) << "the port is closed after every upload";
        EXPECT_FALSE(wxIsBusy()) << "the busy cursor is gone after every upload";
        return seconds;
    }

    std::vector<bool> portOpenDuringBox;

private:
    ScopedLocale m_locale{LC_ALL, "C"};   // each test may switch it; it comes back after
};

TEST_F(UploadTest, DefaultsArriveWhole)
{
    Pty house;
    PortMapping com1(1, house.path());
    Upload();
    EXPECT_EQ(house.Read(197), DefaultMessage());
    EXPECT_EQ(house.Drain(100), "") << "exactly 197 bytes, no NUL after them";
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(UploadTest, ChosenPortIsUsed)
{
    Pty first;
    Pty ninth;
    PortMapping com1(1, first.path());
    PortMapping com9(9, ninth.path());
    ChooseEntry(frame->WxChoice2, 8);
    EXPECT_EQ(frame->WxChoice2->GetStringSelection(), "COM 9");
    Upload();
    EXPECT_EQ(ninth.Read(197), DefaultMessage());
    EXPECT_EQ(first.Drain(50), "");
    EXPECT_TRUE(Boxes().empty());
}

// A port that cannot be had: one box with its reason, shown after the port
// was closed; a second click, on a port that works now, goes through.
TEST_F(UploadTest, PortThatCannotBeOpenedShowsTheBoxAfterClosing)
{
    {
        PortMapping com1(1, "/dev/velmo-no-such-device");
        ExpectBox("Chyba komunikace s domkem !");
        Upload();
    }
    EXPECT_EQ(BoxTexts(), std::vector<wxString>{"Chyba komunikace s domkem !"});
    EXPECT_EQ(portOpenDuringBox, std::vector<bool>{false});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "Message");
    EXPECT_EQ(Boxes()[0].style & (wxOK | wxCANCEL | wxYES_NO | wxCENTRE), wxOK | wxCENTRE);
    EXPECT_EQ(Boxes()[0].parent, frame);
    EXPECT_TRUE(Boxes()[0].extended.Contains("VELMO_COMn")) << Boxes()[0].extended;
    EXPECT_TRUE(Boxes()[0].extended.Contains("COM 1 (/dev/velmo-no-such-device): open:")) << Boxes()[0].extended;
    EXPECT_FALSE(Boxes()[0].busyCursor);

    Boxes().clear();
    Pty house;
    PortMapping com1(1, house.path());
    Upload();
    EXPECT_EQ(house.Read(197), DefaultMessage());
    EXPECT_TRUE(Boxes().empty());
}

// The line is stopped: the upload fails within about a byte's wait, not
// after 197 of them, and says so, and why, while the port is open. The busy
// cursor of the write is gone while the box is up.
TEST_F(UploadTest, StoppedLineShowsTheBoxWithItsReason)
{
    Pty house;
    PortMapping com1(1, house.path());
    ASSERT_EQ(::tcflow(house.device(), TCOOFF), 0);
    ExpectBox("Chyba komunikace s domkem !");
    const double seconds = Upload();
    EXPECT_LT(seconds, 2.0);
    EXPECT_EQ(BoxTexts(), std::vector<wxString>{"Chyba komunikace s domkem !"});
    EXPECT_EQ(portOpenDuringBox, std::vector<bool>{true});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "Message");
    EXPECT_EQ(Boxes()[0].parent, frame);
    EXPECT_EQ(Boxes()[0].extended, wxString::FromUTF8(FailureReason(serial->LastFailure())));
    EXPECT_TRUE(Boxes()[0].extended.Contains("XOFF")) << Boxes()[0].extended;
    EXPECT_FALSE(Boxes()[0].busyCursor) << "the normal cursor while the box is up";

    // The line runs again; the next upload goes through.
    ASSERT_EQ(::tcflow(house.device(), TCOON), 0);
    house.Drain(50);
    Boxes().clear();
    Upload();
    EXPECT_EQ(house.Read(197), DefaultMessage());
    EXPECT_TRUE(Boxes().empty());
}
