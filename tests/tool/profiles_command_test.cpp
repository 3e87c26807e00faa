// imagenh profiles: the colour directory listed and shown, profiles installed and
// associated, and files that are not profiles refused.
#include <gtest/gtest.h>

#include "test_images.h"
#include "tool_runner.h"

namespace {

class ProfilesCommandTest : public ToolTest {};

TEST_F(ProfilesCommandTest, InstalledProfilesAreListedWithClassModelAndDescription) {
    WriteFile(Path("scanner.icc"), AsString(ScannerProfile("Q5NV")));
    ToolResult install = Run({"profiles", "install", "scanner.icc"});
    ASSERT_EQ(install.status, 0) << install.err;
    EXPECT_EQ(ReadFile(ColorDir() + "/scanner.icc"), ReadFile(Path("scanner.icc")));
    ToolResult list = Run({"profiles", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("scanner.icc"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("scnr  Q5NV"), std::string::npos) << list.out;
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
    WriteFile(Path("cut.icc"), profile.substr(0, 100));
    ASSERT_EQ(Run({"profiles", "list"}).status, 0); // makes the colour directory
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
    std::vector<std::string> before = Files();
    for (const auto& bad : cases) {
        ToolResult result = Run(bad.arguments);
        EXPECT_EQ(result.status, bad.status) << bad.message;
        EXPECT_NE(result.err.find(bad.message), std::string::npos) << result.err;
    }
    EXPECT_FALSE(Exists(ColorDir() + "/text.icc"));
    EXPECT_FALSE(Exists(ColorDir() + "/cut.icc"));
    EXPECT_EQ(Files(), before);
}

} // namespace
