// imagenh profiles: the colour directory listed and shown, profiles installed and
// associated, and files that are not profiles refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "lut_profile_fixtures.h"
#include "profile_fixtures.h"
#include "test_images.h"
#include "tool_runner.h"

namespace {

// Runs the tool's profiles actions one after another and checks the exit status, the messages and
// the files left behind. What one run does reaches the next through the colour directory and the
// associations the tool keeps, so a test installs a profile before it associates it. In these
// tests status 1 goes with a profile, association or directory that cannot be used, and status 2
// with a command line that is refused, which includes installing over an existing file without
// --force.
class ProfilesCommandTest : public ToolTest {};

TEST_F(ProfilesCommandTest, InstalledProfilesAreListedWithClassModelAndDescription) {
    WriteFile(Path("scanner.icc"), AsString(ScannerProfile("Q5NV")));
    ToolResult install = Run({"profiles", "install", "scanner.icc"});
    ASSERT_EQ(install.status, 0) << install.err;
    // Installing keeps the file's name and copies its bytes unchanged.
    EXPECT_EQ(ReadFile(ColorDir() + "/scanner.icc"), ReadFile(Path("scanner.icc")));
    ToolResult list = Run({"profiles", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("scanner.icc"), std::string::npos) << list.out;
    // Class and model are searched as one string, so they have to stand side by side in the same
    // row.
    EXPECT_NE(list.out.find("scnr  Q5NV"), std::string::npos) << list.out;
    // The test never installed this one: it is the default profile, which the tool puts into the
    // directory itself.
    EXPECT_NE(list.out.find("sRGB Color Space Profile.icm"), std::string::npos) << list.out;
    ToolResult show = Run({"profiles", "show", "scanner.icc"});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("Class:            scnr"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("Model:            Q5NV"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("Colour space:     RGB"), std::string::npos) << show.out;
}

TEST_F(ProfilesCommandTest, FilesThatAreNotProfilesAreRefused) {
    std::string profile = AsString(ScannerProfile("Q5NV"));
    WriteFile(Path("text.icc"), "this is not a profile");
    // An ICC header is 128 bytes long, so a cut at 100 ends inside the header, before the tag
    // table.
    WriteFile(Path("cut.icc"), profile.substr(0, 100));
    ASSERT_EQ(Run({"profiles", "list"}).status, 0); // writes the default profile
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    } cases[] = {
        {{"profiles", "install", "text.icc"}, 1, "text.icc: not a"},
        {{"profiles", "install", "cut.icc"}, 1, "cut.icc: not a"},
        {{"profiles", "install", "missing.icc"}, 1, "missing.icc: no such profile"},
        {{"profiles", "show", "text.icc"}, 1, "text.icc: not a"},
        {{"profiles", "associate", "Dev", "missing.icc"}, 1, "missing.icc: no such profile"},
        {{"profiles", "associate", "Dev", "dir/x.icc"}, 1, "install it first"},
        {{"profiles", "show"}, 2, "show takes 1 argument"},
        {{"profiles", "bogus"}, 2, "unknown action 'bogus'"},
    };
    // Taken after the list run above, so the default profile written by that run cannot show up as
    // a difference. What differs at the end then comes from the refused commands.
    std::vector<std::string> before = Files();
    for (const auto& bad : cases) {
        ToolResult result = Run(bad.arguments);
        EXPECT_EQ(result.status, bad.status) << bad.message;
        EXPECT_NE(result.err.find(bad.message), std::string::npos) << result.err;
    }
    // A refused install must not leave a copy behind, not even a partial one.
    EXPECT_FALSE(Exists(ColorDir() + "/text.icc"));
    EXPECT_FALSE(Exists(ColorDir() + "/cut.icc"));
    EXPECT_EQ(Files(), before);
}

TEST_F(ProfilesCommandTest, AnInstalledProfileIsReplacedOnlyWithForceAndTheDefaultNever) {
    // The two profiles differ in their model, so comparing bytes tells which of them the directory
    // holds.
    const std::string first = AsString(ScannerProfile("ONE1"));
    const std::string second = AsString(ScannerProfile("TWO2"));
    WriteFile(Path("scanner.icc"), first);
    ASSERT_EQ(Run({"profiles", "install", "scanner.icc"}).status, 0);
    WriteFile(Path("scanner.icc"), second);
    ToolResult again = Run({"profiles", "install", "scanner.icc"});
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("scanner.icc: already installed in " + ColorDir() + " (give --force"),
              std::string::npos)
        << again.err;
    // The refused install must leave the earlier profile as it was, since it may be in use by a
    // device.
    EXPECT_EQ(ReadFile(ColorDir() + "/scanner.icc"), first);
    ToolResult forced = Run({"profiles", "install", "--force", "scanner.icc"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadFile(ColorDir() + "/scanner.icc"), second);

    // The default's bytes are read before both attempts and compared after each. The second
    // attempt shows that --force, which replaced scanner.icc above, does not lift this refusal;
    // both end with status 1.
    const std::string defaultPath = ColorDir() + "/sRGB Color Space Profile.icm";
    const std::string standard = ReadFile(defaultPath);
    // The content is a sound profile that has just been installed under another name, so the
    // refusal depends on the file's name and not on what it holds.
    WriteFile(Path("sRGB Color Space Profile.icm"), second);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"profiles", "install", "sRGB Color Space Profile.icm"},
          std::vector<std::string>{"profiles", "install", "--force",
                                   "sRGB Color Space Profile.icm"}}) {
        ToolResult result = Run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("is never replaced"), std::string::npos) << result.err;
        EXPECT_EQ(ReadFile(defaultPath), standard);
    }
    // scanner.icc is installed and could be shown; it is the option that show does not take, hence
    // the usage status 2.
    EXPECT_EQ(Run({"profiles", "show", "--force", "scanner.icc"}).status, 2);
}

// Where a column's text starts on a line, in characters.
size_t ColumnOf(const std::string& line, const std::string& text) {
    size_t at = line.find(text), characters = 0;
    // Counts the bytes before the text that do not have the form 10xxxxxx, which in UTF-8 marks
    // the continuation of a character. The 19 bytes of the third name below count as 14 characters
    // this way. The test for npos keeps the loop from running past the end of a line that lacks
    // the text.
    for (size_t i = 0; i < at && at != std::string::npos; ++i)
        characters += (uint8_t(line[i]) & 0xc0) != 0x80;
    return at == std::string::npos ? std::string::npos : characters;
}

TEST_F(ProfilesCommandTest, ColumnsStayAlignedForLongAndNonAsciiNames) {
    // One name shorter than the column, one of 65 characters, and one whose length in bytes and in
    // characters differs. Padding by bytes would shift the row of the third name to the left.
    const std::string names[] = {
        "short.icc",
        "a-scanner-profile-with-a-name-longer-than-its-column-ever-was.icc",
        "Sc\xc3\xa4nner \xe6\x97\xa5\xe6\x9c\xac.icc",
    };
    for (const std::string& name : names) {
        WriteFile(Path(name), AsString(ScannerProfile("Q5NV")));
        ASSERT_EQ(Run({"profiles", "install", name}).status, 0) << name;
        ASSERT_EQ(Run({"profiles", "associate", "Dev", name}).status, 0) << name;
    }
    const struct {
        std::vector<std::string> arguments;
        std::string after; // the column that follows the names
    } listings[] = {
        {{"profiles", "list"}, "scnr"},
        {{"profiles", "list", "--device", "Dev"}, "scnr"},
    };
    // Both listings are checked, the whole directory and one device's profiles, as each has its
    // own row layout before the class.
    for (const auto& listing : listings) {
        ToolResult list = Run(listing.arguments);
        ASSERT_EQ(list.status, 0) << list.err;
        std::istringstream lines(list.out);
        size_t column = std::string::npos;
        for (std::string line; std::getline(lines, line);) {
            // Lines that name no .icc file are passed over, and so is the default profile, which
            // is not one of the three installed here.
            if (line.find(".icc") == std::string::npos || line.find("sRGB") != std::string::npos)
                continue;
            size_t here = ColumnOf(line, listing.after);
            // The first profile row sets the column, and the later rows are measured against it,
            // so no fixed width is written into the test.
            if (column == std::string::npos)
                column = here;
            EXPECT_EQ(here, column) << list.out;
        }
        // The longest name is plain ASCII, so its size in bytes is also its width, and the class
        // has to start to the right of it.
        EXPECT_GT(column, names[1].size()) << list.out;
    }
}

TEST_F(ProfilesCommandTest, ADeviceListsItsProfilesInAssociationOrder) {
    WriteFile(Path("scanner.icc"), AsString(ScannerProfile("Q5NV")));
    WriteFile(Path("display.icc"),
              LutProfileBytes(4.3, Signature("mntr"), 2.2, true, Signature("DISP")));
    // Installed in the opposite order to the associations below, so the numbers in the list cannot
    // come from the order of installation.
    ASSERT_EQ(Run({"profiles", "install", "scanner.icc"}).status, 0);
    ASSERT_EQ(Run({"profiles", "install", "display.icc"}).status, 0);
    // A device without profiles is not an error: the run succeeds and says so on its normal
    // output.
    ToolResult none = Run({"profiles", "list", "--device", "Demo Scanner"});
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.out.find("no profile is associated with device 'Demo Scanner'"),
              std::string::npos)
        << none.out;
    ASSERT_EQ(Run({"profiles", "associate", "Demo Scanner", "display.icc"}).status, 0);
    ASSERT_EQ(Run({"profiles", "associate", "Demo Scanner", "scanner.icc"}).status, 0);
    // Another device's association must not add a row to the list of Demo Scanner; the search for
    // a third number at the end checks this.
    ASSERT_EQ(Run({"profiles", "associate", "Other", "scanner.icc"}).status, 0);
    ToolResult list = Run({"profiles", "list", "--device", "Demo Scanner"});
    ASSERT_EQ(list.status, 0) << list.err;
    size_t display = list.out.find("1   display.icc"), scanner = list.out.find("2   scanner.icc");
    ASSERT_NE(display, std::string::npos) << list.out;
    ASSERT_NE(scanner, std::string::npos) << list.out;
    // The search starts at the profile's own row, so that text in an earlier row cannot satisfy
    // it.
    EXPECT_NE(list.out.find("mntr  RGB    DISP", display), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("scnr  RGB    Q5NV", scanner), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("3 "), std::string::npos) << list.out;
}

TEST_F(ProfilesCommandTest, AssociatingRefusesWhatCannotBeAnRgbDestination) {
    WriteFile(Path("grey.icc"), GreyProfileBytes());
    WriteFile(Path("input-only.icc"), LutProfileBytes(2.1, Signature("scnr"), 1.8, false));
    WriteFile(Path("lut-display.icc"), LutProfileBytes(2.1, Signature("mntr"), 1.8, true));
    // All three can be installed. The refusal comes only when one is to be the destination of a
    // device.
    for (const char* name : {"grey.icc", "input-only.icc", "lut-display.icc"})
        ASSERT_EQ(Run({"profiles", "install", name}).status, 0) << name;
    const struct {
        const char* profile;
        const char* message;
    } refused[] = {
        {"grey.icc", "grey.icc: cannot be the destination of device 'Dev': its colours are 'GRAY'"},
        {"input-only.icc", "input-only.icc: cannot be the destination of device 'Dev': it holds no "
                           "conversion into its device's colours"}};
    for (const auto& c : refused) {
        ToolResult result = Run({"profiles", "associate", "Dev", c.profile});
        EXPECT_EQ(result.status, 1) << c.profile;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // A display profile that does hold the conversion is accepted. In the list it has number 1, so
    // the two refused attempts have not taken a place.
    ToolResult lut = Run({"profiles", "associate", "Dev", "lut-display.icc"});
    EXPECT_EQ(lut.status, 0) << lut.err;
    ToolResult list = Run({"profiles", "list", "--device", "Dev"});
    EXPECT_NE(list.out.find("1   lut-display.icc"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("grey.icc"), std::string::npos) << list.out;
}

TEST_F(ProfilesCommandTest, DissociatingAProfileThatIsNotAssociatedSaysSo) {
    WriteFile(Path("scanner.icc"), AsString(ScannerProfile("Q5NV")));
    ASSERT_EQ(Run({"profiles", "install", "scanner.icc"}).status, 0);
    ToolResult result = Run({"profiles", "dissociate", "Dev", "scanner.icc"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("scanner.icc: is not associated with device 'Dev'"),
              std::string::npos)
        << result.err;
    // Nothing was there to remove, which is reported with status 1 but without the word "error".
    EXPECT_EQ(result.err.find("error"), std::string::npos) << result.err;
}

// IMAGENH_COLOR_DIR names the test's colour directory; here it is made missing, then a file.
TEST_F(ProfilesCommandTest, AColourDirectoryThatCannotBeUsedIsNamedWithTheCause) {
    WriteFile(Path("scanner.icc"), AsString(ScannerProfile("Q5NV")));
    // std::filesystem::remove deletes a directory only while it is empty. This has to come before
    // the first Run, because a run can write the default profile there.
    ASSERT_TRUE(std::filesystem::remove(ColorDir()));
    const std::vector<std::vector<std::string>> commands = {
        {"profiles", "list"},
        {"profiles", "install", "scanner.icc"},
        {"profiles", "associate", "Dev", "scanner.icc"}};
    // The order of the states matters. The first round needs the path to be free, and the file of
    // the second can only be written if no command of the first has created the directory.
    for (const char* state : {"does not exist", "is not a directory"}) {
        if (std::string(state) == "is not a directory")
            WriteFile(ColorDir(), "a file");
        for (const auto& arguments : commands) {
            ToolResult result = Run(arguments);
            EXPECT_EQ(result.status, 1) << arguments[1];
            EXPECT_NE(result.err.find("the colour directory " + ColorDir() +
                                      " (IMAGENH_COLOR_DIR) " + state),
                      std::string::npos)
                << result.err;
        }
    }
    // The file standing in the directory's place must survive all three commands untouched.
    EXPECT_EQ(ReadFile(ColorDir()), "a file");
}

} // namespace
