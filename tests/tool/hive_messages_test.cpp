// A hive that cannot be used is named by its file in the tool's messages, besides the
// key the user asked for.
#include "tool_runner.h"

namespace {

class HiveMessagesTest : public ToolTest {};

TEST_F(HiveMessagesTest, ADamagedHiveIsNamedByItsFile) {
    const struct {
        const char* hive;
        std::vector<std::string> arguments;
    } cases[] = {
        {"machine.hive", {"settings", "set", "Demo", "A", "sz", "a"}},
        {"machine.hive", {"settings", "list", "Demo"}},
        {"user.hive", {"settings", "--user", "set", "Demo", "A", "sz", "a"}},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.hive);
        WriteFile(Path(bad.hive), "this is not a database, and must stay as it is");
        ToolResult result = Run(bad.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("the registry hive " + Path(bad.hive) + " is damaged"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(ReadFile(Path(bad.hive)), "this is not a database, and must stay as it is");
    }
}

} // namespace
