// Restoring and storing PanelSettings.cfg.
#include "data/settings_doc.h"
#include "files_fixture.h"
#include "ui/connect_tab.h"
#include "ui/settings.h"

namespace lq {
namespace {

using testing_files::FilesTest;
using testing_files::ReadFile;
using testing_files::Replace;
using testing_files::WriteFile;

// Fixture for loading and storing the settings file. Each test writes the file at path() itself,
// or leaves it absent, before calling Start.
class SettingsTest : public FilesTest {
  protected:
    std::string path() { return a().s.settingsPath; }
    // Runs the panel-settings loader and then the connection-settings loader, so the assertions
    // see the state after both restores.
    void Start() {
        LoadPanelSettings(a());
        GetConnectionSettingsFromFile(a());
    }
    // A settings file of the given sections (after the valid GENERAL INFO).
    void WriteSettings(const std::string& body, const std::string& type = "Panel Settings") {
        // The header is written with CRLF line ends and a blank line after it, like the stored
        // file. Passing another type lets a test write a file that the loader must reject as a
        // whole.
        WriteFile(path(), "[GENERAL INFO]\r\nFILE TYPE: = \"" + type +
                              "\"\r\nKELVO VERSION: = \"LUMIQUAD TALVERN Kelvo V1.2\"\r\n\r\n" +
                              body);
    }
    // The fields follow the order GetPanelPos and GetPanelSize fill them: top then left, and
    // height then width.
    struct Geometry {
        int zoom, top, left, height, width;
    };
    Geometry Window() {
        Geometry g{};
        g.zoom = p().GetPanelZoomState(s->mp());
        p().GetPanelPos(s->mp(), g.top, g.left);
        p().GetPanelSize(s->mp(), g.height, g.width);
        return g;
    }
    // Takes the geometry read before Start, because the defaults leave the window where the
    // resource put it. Height is not compared here. Both the link values and the transport panel
    // controls must show the defaults: COM port 1, baud index 4 and TCP port text "5000".
    void ExpectDefaultsApplied(const Geometry& resourcePlace) {
        EXPECT_EQ(std::string(a().s.paraFilePath), dir / "Parameter.ini");
        EXPECT_EQ(a().s.language, 0);
        EXPECT_TRUE(s->Hosts().empty());
        const LinkSettings& l = a().s.link;
        EXPECT_EQ(l.protocol, 0);
        EXPECT_EQ(l.comPort, 1);
        EXPECT_EQ(l.baudIndex, 4);
        EXPECT_STREQ(l.host, "");
        EXPECT_STREQ(l.tcpPortText, "5000");
        EXPECT_EQ(p().GetCtrlValInt(s->tp(), EDIT_SELECT_BAUDRATE), 4);
        EXPECT_EQ(p().GetCtrlValString(s->tp(), STRING_PORT_NUMBER), "5000");
        const Geometry g = Window();
        EXPECT_EQ(g.top, resourcePlace.top);
        EXPECT_EQ(g.left, resourcePlace.left);
        EXPECT_EQ(g.width, resourcePlace.width);
        EXPECT_EQ(g.zoom, ZOOM_NORMAL);
    }
};

TEST_F(SettingsTest, NoFileGivesTheDefaults) {
    const Geometry before = Window();
    Start();
    ExpectDefaultsApplied(before);
}

// The file's language 3 and COMPORT 9 must not be applied, because its FILE TYPE is not "Panel
// Settings". The next store replaces the whole file with a valid header and the default COMPORT 1.
TEST_F(SettingsTest, AFileOfAnotherTypeIsIgnoredAndOverwrittenAtTheNextStore) {
    WriteSettings(
        "[GENERAL SETTINGS]\r\nSELECTED LANGUAGE = 3\r\n\r\n"
        "[COMMUNICATION SETTINGS]\r\nCOMPORT = 9\r\n\r\n",
        "Parameter File");
    const Geometry before = Window();
    Start();
    ExpectDefaultsApplied(before);
    StorePanelSettings(a());
    const std::string text = ReadFile(path());
    // rfind with start position 0 can only match at the beginning, so comparing with 0 checks that
    // the text starts with the header.
    EXPECT_EQ(text.rfind("[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n", 0), 0u);
    EXPECT_NE(text.find("COMPORT = 1\r\n"), std::string::npos);
}

TEST_F(SettingsTest, GarbageAndBinaryFilesGiveTheDefaults) {
    const Geometry before = Window();
    std::string binary;
    // Because 91 is odd, the bytes run through all 256 values in every block of 256 (0, 91, 182,
    // 17 …), NUL included.
    for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 91) & 0xFF);
    // The length constructor is needed to keep the leading NUL in the third text. Start runs once
    // per text, so each failed load must set the defaults again.
    for (const std::string& text : {binary, std::string(4000, '['), std::string("\0\r\n=", 4)}) {
        WriteFile(path(), text);
        Start();
        ExpectDefaultsApplied(before);
    }
}

// FULLSCREEN 2 maximises the window; the stored place and size are not checked.
TEST_F(SettingsTest, FullscreenTwoMaximisesWhateverThePlace) {
    WriteSettings(
        "[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = 2\r\nMAINPANEL LEFT = 300\r\n"
        "MAINPANEL TOP = 200\r\nMAINPANEL WIDTH = 500\r\nMAINPANEL HEIGHT = 400\r\n\r\n");
    Start();
    EXPECT_EQ(Window().zoom, ZOOM_MAXIMIZED);
}

// Only the absent width falls back to its default, 1014; the other four values are taken from the
// file.
TEST_F(SettingsTest, MissingWidthTakesItsDefault) {
    WriteSettings(
        "[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = 33\r\n"
        "MAINPANEL TOP = 44\r\nMAINPANEL HEIGHT = 555\r\n\r\n");
    Start();
    const Geometry g = Window();
    EXPECT_EQ(g.zoom, ZOOM_NORMAL);
    EXPECT_EQ(g.left, 33);
    EXPECT_EQ(g.top, 44);
    EXPECT_EQ(g.width, 1014);
    EXPECT_EQ(g.height, 555);
}

// A FULLSCREEN value that is not a number drops the whole stored geometry, height included, even
// though the other four values are valid.
TEST_F(SettingsTest, WithoutFullscreenTheWindowKeepsTheResourcePlace) {
    const Geometry before = Window();
    WriteSettings(
        "[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = max\r\nMAINPANEL LEFT = 33\r\n"
        "MAINPANEL TOP = 44\r\nMAINPANEL WIDTH = 800\r\nMAINPANEL HEIGHT = 555\r\n\r\n");
    Start();
    const Geometry g = Window();
    EXPECT_EQ(g.left, before.left);
    EXPECT_EQ(g.top, before.top);
    EXPECT_EQ(g.width, before.width);
    EXPECT_EQ(g.height, before.height);
}

TEST_F(SettingsTest, AWindowOffEveryScreenComesBackToThePrimaryScreen) {
    int top = 0, left = 0, height = 0, width = 0;
    // Screen 0's rectangle, filled as top, left, height, width, is the reference for where a stray
    // window is put back.
    p().GetScreenRect(0, top, left, height, width);
    ASSERT_GT(p().ScreenCount(), 0);
    // Left lies 5000 pixels past the right edge and top far above the screen, so no part of the
    // window can be visible. It comes back at left + 10 and top + 40 with its stored size.
    WriteSettings("[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = " +
                  std::to_string(left + width + 5000) +
                  "\r\nMAINPANEL TOP = -20000\r\n"
                  "MAINPANEL WIDTH = 800\r\nMAINPANEL HEIGHT = 600\r\n\r\n");
    Start();
    const Geometry g = Window();
    EXPECT_EQ(g.left, left + 10);
    EXPECT_EQ(g.top, top + 40);
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);
}

TEST_F(SettingsTest, AWindowPartlyOnScreenStaysWhereItWas) {
    int top = 0, left = 0, height = 0, width = 0;
    p().GetScreenRect(0, top, left, height, width);
    // With left at -700 relative to the screen and width 800, the right 100 pixels stay on screen,
    // so the stored left is kept.
    WriteSettings("[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = " +
                  std::to_string(left - 700) + "\r\nMAINPANEL TOP = " + std::to_string(top + 5) +
                  "\r\nMAINPANEL WIDTH = 800\r\nMAINPANEL HEIGHT = 600\r\n\r\n");
    Start();
    EXPECT_EQ(Window().left, left - 700);
}

TEST_F(SettingsTest, ASizeBeyondTheScreenIsBoundedByIt) {
    int top = 0, left = 0, height = 0, width = 0;
    p().GetScreenRect(0, top, left, height, width);
    // With one screen, screen 0's rectangle is the only bound the window is measured against.
    ASSERT_EQ(p().ScreenCount(), 1);
    struct Case {
        const char* name;
        int left, top, width, height;  // stored
        int wantLeft, wantTop, wantWidth, wantHeight;
    };
    // Case three traced: left - 29000 + 30000 reaches 1000 pixels onto the screen, but once
    // bounded to the screen's width the window would end at left - 29000 + width. It would then
    // lie off the screen, so it moves to left, top + 40. Its height of 600 fits and is kept.
    const Case cases[] = {
        // Off the screen and larger than it: back on it, filling it.
        {"huge and far away", 100000, 100000, 30000, 30000, left, top, width, height},
        {"huge at the origin", left, top, 30000, 30000, left, top, width, height},
        // Only the overlong width reached the screen: once bounded the window
        // would lie off it, so it comes back to the default place.
        {"wide, reaching in from the left", left - 29000, top + 5, 30000, 600, left, top + 40,
         width, 600},
        {"a little too large stays where it was", left + 100, top + 100, width + 80, height + 20,
         left + 100, top + 100, width, height},
    };
    // Each case rewrites the file and starts again, and SCOPED_TRACE names the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings("[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = " +
                      std::to_string(c.left) + "\r\nMAINPANEL TOP = " + std::to_string(c.top) +
                      "\r\nMAINPANEL WIDTH = " + std::to_string(c.width) +
                      "\r\nMAINPANEL HEIGHT = " + std::to_string(c.height) + "\r\n\r\n");
        Start();
        const Geometry g = Window();
        EXPECT_EQ(g.left, c.wantLeft);
        EXPECT_EQ(g.top, c.wantTop);
        EXPECT_EQ(g.width, c.wantWidth);
        EXPECT_EQ(g.height, c.wantHeight);
    }
}

// A window cut to a small (or strongly scaled) screen is stored with the size
// it was given, so that the next run on a larger screen opens at that size;
// a size the operator chose is stored as it is.
TEST_F(SettingsTest, ASizeCutToTheScreenIsStoredAsGivenUnlessResized) {
    // A 960 x 540 screen is smaller than the stored 1014 x 690, so the loaded window has to be
    // cut.
    p().screenWidth = 960;
    p().screenHeight = 540;
    struct Case {
        const char* name;
        int resizeWidth, resizeHeight;  // 0: not resized
        int storedWidth, storedHeight;
    };
    const Case cases[] = {
        {"kept as cut", 0, 0, 1014, 690},
        {"resized by the operator", 900, 500, 900, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(
            "[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = 0\r\n"
            "MAINPANEL TOP = 0\r\nMAINPANEL WIDTH = 1014\r\nMAINPANEL HEIGHT = 690\r\n\r\n");
        Start();
        EXPECT_EQ(Window().width, 960);
        EXPECT_EQ(Window().height, 540);
        // SetPanelSize takes height before width.
        if (c.resizeWidth > 0) p().SetPanelSize(s->mp(), c.resizeHeight, c.resizeWidth);
        StorePanelSettings(a());
        PanelSettingsData d;
        // Reading the file back checks the stored numbers rather than the text. Uncut it gives
        // 1014 x 690, not the 960 x 540 the window shows; after a resize it gives the new size.
        ASSERT_TRUE(ReadPanelSettingsFile(path(), d));
        ASSERT_TRUE(d.geometry.has_value());
        EXPECT_EQ(d.geometry->width, c.storedWidth);
        EXPECT_EQ(d.geometry->height, c.storedHeight);
    }
}

// value is the text written to SELECTED LANGUAGE, before is the language set ahead of Start, and
// after is the expected result.
struct LanguageCase {
    const char* name;
    std::string value;
    int before, after;
};
class SettingsLanguageTest : public SettingsTest,
                             public ::testing::WithParamInterface<LanguageCase> {};

// The cases show index 6 taken, while 7, -1 and a non-number leave the earlier language unchanged
// rather than resetting it to 0. The main panel's language control shows the same index.
TEST_P(SettingsLanguageTest, OnlyALanguageIndexIsTaken) {
    const LanguageCase& c = GetParam();
    a().s.language = c.before;
    WriteSettings("[GENERAL SETTINGS]\r\nSELECTED LANGUAGE = " + c.value + "\r\n\r\n");
    Start();
    EXPECT_EQ(a().s.language, c.after);
    EXPECT_EQ(p().GetCtrlValInt(s->mp(), EDIT_SELECT_LANGUAGE), c.after);
}

// The lambda turns each case's name into the test name, and gtest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Values, SettingsLanguageTest,
                         ::testing::Values(LanguageCase{"Polish", "6", 0, 6},
                                           LanguageCase{"Seven", "7", 2, 2},
                                           LanguageCase{"Negative", "-1", 3, 3},
                                           LanguageCase{"NotANumber", "en", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// LIST ITEMS says 15, but only the first ten entries are restored, in file order.
TEST_F(SettingsTest, AtMostTenHostsAreRestored) {
    std::string body = "[IP ADDRESSES]\r\nLIST ITEMS = 15\r\n";
    for (int i = 1; i <= 15; ++i)
        body += "IP ADDR " + std::to_string(i) + " = \"host" + std::to_string(i) + "\"\r\n";
    WriteSettings(body + "\r\n");
    Start();
    const auto hosts = s->Hosts();
    ASSERT_EQ(hosts.size(), 10u);
    EXPECT_EQ(hosts.front(), "host1");
    EXPECT_EQ(hosts.back(), "host10");
}

// Entry 2 is absent; it is left out of the list rather than restored as an empty host.
TEST_F(SettingsTest, AMissingHostEntryIsSkipped) {
    WriteSettings(
        "[IP ADDRESSES]\r\nLIST ITEMS = 3\r\nIP ADDR 1 = \"first\"\r\nIP ADDR 3 = "
        "\"third\"\r\n\r\n");
    Start();
    EXPECT_EQ(s->Hosts(), (std::vector<std::string>{"first", "third"}));
}

// Entering A and then B stores them newest first as B, A. After the restart the list keeps that
// order and the host field shows the newest, B.
TEST_F(SettingsTest, CommittedHostsComeBackNewestFirstAtTheNextStart) {
    Start();
    p().Operate(s->tp(), EDIT_COM_PROTOCOL, 1);
    p().OperateText(s->tp(), STRING_IP_ADRESS, "A");
    p().OperateText(s->tp(), STRING_IP_ADRESS, "B");
    StorePanelSettings(a());
    const std::string text = ReadFile(path());
    EXPECT_NE(text.find("[IP ADDRESSES]\r\nLIST ITEMS = 2\r\nIP ADDR 1 = \"B\"\r\nIP ADDR 2 = "
                        "\"A\"\r\n\r\n"),
              std::string::npos)
        << text;

    // Connect-panel state is set up again through InitConnectPanel, after which the host field is
    // visible for protocol 1.
    Restart();
    Start();
    InitConnectPanel(a());
    EXPECT_EQ(s->Hosts(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(p().GetCtrlValString(s->tp(), STRING_IP_ADRESS), "B");
    EXPECT_EQ(a().s.link.protocol, 1);
    EXPECT_TRUE(p().GetCtrlVisible(s->tp(), STRING_IP_ADRESS));
}

// The store writes the sections in a fixed order, each followed by a blank line. SetPanelPos takes
// top then left, so 70, 80 appear as LEFT = 80 and TOP = 70. Each backslash of the parameter path
// is written doubled in the file.
TEST_F(SettingsTest, StoreWritesTheSixSectionsInOrder) {
    Start();
    p().SetPanelPos(s->mp(), 70, 80);
    p().SetPanelSize(s->mp(), 600, 900);
    p().Operate(s->mp(), EDIT_SELECT_LANGUAGE, 5);
    CopyText(a().s.paraFilePath, "/data/C:\\odd\\Parameter.ini");
    p().Operate(s->tp(), EDIT_SELECT_COM_PORT, 7);
    p().Operate(s->tp(), EDIT_SELECT_BAUDRATE, 6);
    p().SetCtrlVal(s->tp(), STRING_PORT_NUMBER, std::string_view("5001"));
    StorePanelSettings(a());
    EXPECT_EQ(ReadFile(path()),
              "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n"
              "KELVO VERSION: = \"LUMIQUAD TALVERN Kelvo V1.2\"\r\n\r\n"
              "[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = 80\r\n"
              "MAINPANEL TOP = 70\r\nMAINPANEL WIDTH = 900\r\nMAINPANEL HEIGHT = 600\r\n\r\n"
              "[GENERAL SETTINGS]\r\nSELECTED LANGUAGE = 5\r\n\r\n"
              "[DIRECTORIES]\r\nPARAMETER FILE = \"/data/C:\\\\odd\\\\Parameter.ini\"\r\n\r\n"
              "[IP ADDRESSES]\r\nLIST ITEMS = 0\r\n\r\n"
              "[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = 0\r\nCOMPORT = 7\r\nBAUDRATE = 6\r\n"
              "IP ADRESS = \"\"\r\nPORT NUMBER = \"5001\"\r\n\r\n");
    // The store also copies the panel values into the settings, so language and COM port change
    // there too.
    EXPECT_EQ(a().s.language, 5);
    EXPECT_EQ(a().s.link.comPort, 7);
}

TEST_F(SettingsTest, ALongParameterFilePathSurvivesTheRoundTrip) {
    // The path is at least 190 characters before the 35-character name is appended, so cutting the
    // result to 200 always gives exactly 200.
    std::string longPath = dir.path();
    while (longPath.size() < 190) longPath += "/deeper";
    longPath = (longPath + "/Parameter-file-name-padding-xx.ini").substr(0, 200);
    ASSERT_EQ(longPath.size(), 200u);
    CopyText(a().s.paraFilePath, longPath);
    StorePanelSettings(a());
    const std::string text = ReadFile(path());
    // A 200-character path is stored as numbered PARAMETER FILE lines; finding Line0001 and
    // Line0003 shows it was split into at least three.
    EXPECT_NE(text.find("PARAMETER FILE Line0001 = \""), std::string::npos);
    EXPECT_NE(text.find("PARAMETER FILE Line0003 = \""), std::string::npos);
    Restart();
    Start();
    EXPECT_EQ(std::string(a().s.paraFilePath), longPath);
}

// With no DIRECTORIES section, the parameter path becomes the program directory itself, while with
// no file at all it is that directory plus "/Parameter.ini".
TEST_F(SettingsTest, AMissingParameterFileLeavesTheProgramDirectory) {
    WriteSettings("[GENERAL SETTINGS]\r\nSELECTED LANGUAGE = 1\r\n\r\n");
    Start();
    EXPECT_EQ(std::string(a().s.paraFilePath), dir.path());
}

// body holds the lines of the COMMUNICATION SETTINGS section; the other fields are the expected
// link values and field texts.
struct LinkCase {
    const char* name;
    std::string body;
    uint16_t protocol, comPort, baudIndex;
    std::string host, port;
};
class SettingsLinkTest : public SettingsTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(SettingsLinkTest, EachValueOrItsFallbackReachesLinkAndFields) {
    const LinkCase& c = GetParam();
    WriteSettings("[COMMUNICATION SETTINGS]\r\n" + c.body + "\r\n");
    Start();
    const LinkSettings& l = a().s.link;
    EXPECT_EQ(l.protocol, c.protocol);
    EXPECT_EQ(l.comPort, c.comPort);
    EXPECT_EQ(l.baudIndex, c.baudIndex);
    EXPECT_EQ(std::string(l.host), c.host);
    EXPECT_EQ(std::string(l.tcpPortText), c.port);
    EXPECT_EQ(p().GetCtrlValInt(s->tp(), EDIT_COM_PROTOCOL), c.protocol);
    EXPECT_EQ(p().GetCtrlValInt(s->tp(), EDIT_SELECT_COM_PORT), c.comPort);
    EXPECT_EQ(p().GetCtrlValInt(s->tp(), EDIT_SELECT_BAUDRATE), c.baudIndex);
    // The host field holds at most 255 characters, so the expected text is cut the same way.
    EXPECT_EQ(p().GetCtrlValString(s->tp(), STRING_IP_ADRESS), c.host.substr(0, 255));
    EXPECT_EQ(p().GetCtrlValString(s->tp(), STRING_PORT_NUMBER), c.port);
    // gtest evaluates the streamed message only when the check fails, so front() is called only
    // when errors is not empty.
    EXPECT_TRUE(p().errors.empty()) << p().errors.front();
}

// LowSixteenBits traced: 65537, 65539 and 65541 are 65536 + 1, + 3 and + 5, so keeping the low
// sixteen bits gives 1, 3 and 5. Values out of range or not numbers fall back to 0, 1 and 4. An
// empty port text stays empty instead of becoming "5000". Long texts are cut: the host to 255
// characters and the port to 31.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsLinkTest,
    ::testing::Values(
        LinkCase{"AllGiven",
                 "COMPROTOCOL = 1\r\nCOMPORT = 12\r\nBAUDRATE = 2\r\nIP ADRESS = "
                 "\"sensor.local\"\r\nPORT NUMBER = \"6000\"\r\n",
                 1, 12, 2, "sensor.local", "6000"},
        LinkCase{"LowSixteenBits", "COMPROTOCOL = 65537\r\nCOMPORT = 65539\r\nBAUDRATE = 65541\r\n",
                 1, 3, 5, "", "5000"},
        // The ring cannot show 921600 baud (7) nor anything else outside 0 ... 6:
        // the link and the ring both take 115200.
        LinkCase{"BaudSevenShowsTheDefault", "BAUDRATE = 7\r\n", 0, 1, 4, "", "5000"},
        LinkCase{"OutOfRangeFallBack", "COMPROTOCOL = 2\r\nCOMPORT = 0\r\nBAUDRATE = -1\r\n", 0, 1,
                 4, "", "5000"},
        LinkCase{"NotNumbers", "COMPROTOCOL = tcp\r\nCOMPORT = 1.5\r\nBAUDRATE = \r\n", 0, 1, 4, "",
                 "5000"},
        LinkCase{"EmptyPortTextStays", "PORT NUMBER = \"\"\r\n", 0, 1, 4, "", ""},
        LinkCase{"LongTextsAreCut",
                 "IP ADRESS = \"" + std::string(300, 'h') + "\"\r\nPORT NUMBER = \"" +
                     std::string(40, '9') + "\"\r\n",
                 0, 1, 4, std::string(255, 'h'), std::string(31, '9')}),
    [](const auto& info) { return std::string(info.param.name); });

// COM port 42 is chosen after Accept, and the stored file still holds it, so the store takes the
// field's current value rather than the one in place at Accept.
TEST_F(SettingsTest, FieldsChangedAfterAcceptAreStoredAtClose) {
    Start();
    p().Commit(s->tp(), BUTTON_ACCEPT);
    p().Operate(s->tp(), EDIT_SELECT_COM_PORT, 42);
    StorePanelSettings(a());
    EXPECT_NE(ReadFile(path()).find("COMPORT = 42\r\n"), std::string::npos);
}

}  // namespace
}  // namespace lq
