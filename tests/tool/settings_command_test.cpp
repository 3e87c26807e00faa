// imagenh settings: values of each type set, read, listed and deleted, and .reg files
// imported and exported, with a faulty file changing nothing.
#include <gtest/gtest.h>

#include "tool_runner.h"
#include "utf16_text.h"

namespace {

// Messages about machine settings name the full key, which is this prefix followed by the device
// name.
const char kDeviceKey[] = "HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\";

class SettingsCommandTest : public ToolTest {
  protected:
    // For steps that have to succeed. A failure is recorded with the tool's error text but the
    // test goes on, since a function returning a value cannot use ASSERT. Steps meant to fail call
    // Run directly.
    ToolResult MustRun(const std::vector<std::string>& arguments) {
        ToolResult result = Run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        return result;
    }
    // Without a file name the export goes to standard output, which is captured here as raw bytes.
    std::string Export(const std::string& device) {
        return MustRun({"settings", "export", device}).out;
    }
};

TEST_F(SettingsCommandTest, EachTypeIsSetReadAndListed) {
    // The read column is what get prints for the value given. A dword comes back as an unsigned
    // decimal, so 0xffffffff and -1 both read 4294967295. Bytes may be given with commas or run
    // together, and come back in hex with spaces between.
    const struct {
        const char* name;
        const char* type;
        const char* value;
        const char* read;
    } cases[] = {
        {"ProductId", "sz", "VN5Q", "VN5Q"},
        {"Count", "dword", "31", "31"},
        {"Mask", "dword", "0xffffffff", "4294967295"},
        {"Offset", "dword", "-1", "4294967295"},
        {"Tintwell", "binary", "51,35,4e,56", "51 35 4e 56"},
        {"Flag", "none", "0102", "01 02"},
    };
    // All values are set before the first is read back, so one that overwrote another would be
    // noticed.
    for (const auto& value : cases)
        MustRun({"settings", "set", "Demo", value.name, value.type, value.value});
    // A value of type none may be set without any data; it is still listed, by name and type.
    MustRun({"settings", "set", "Demo", "Empty", "none"});
    for (const auto& value : cases)
        EXPECT_EQ(MustRun({"settings", "get", "Demo", value.name}).out,
                  std::string(value.read) + "\n");
    std::string list = MustRun({"settings", "list", "Demo"}).out;
    EXPECT_NE(list.find("ProductId                sz        VN5Q"), std::string::npos) << list;
    EXPECT_NE(list.find("Tintwell                 binary    51 35 4e 56"), std::string::npos)
        << list;
    EXPECT_NE(list.find("Empty                    none"), std::string::npos) << list;
    // Machine and user settings are apart.
    EXPECT_EQ(Run({"settings", "--user", "get", "Demo", "ProductId"}).status, 1);
}

TEST_F(SettingsCommandTest, DeleteRemovesAValueOrTheWholeKey) {
    MustRun({"settings", "set", "Demo", "A", "sz", "a"});
    MustRun({"settings", "set", "Demo", "B", "sz", "b"});
    MustRun({"settings", "delete", "Demo", "A"});
    // The trailing blank matches the padding after a name in the listing, so this looks for the
    // name column of A.
    EXPECT_EQ(MustRun({"settings", "list", "Demo"}).out.find("A "), std::string::npos);
    // With no value name, delete takes the whole key, even though B is still in it. Listing it
    // afterwards has to fail, not print an empty list.
    MustRun({"settings", "delete", "Demo"});
    ToolResult result = Run({"settings", "list", "Demo"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(std::string(kDeviceKey) + "Demo: not found"), std::string::npos)
        << result.err;
}

TEST_F(SettingsCommandTest, MissingThingsAndBadArgumentsAreReported) {
    // Demo has to exist with one value, so that a missing value ("no value") can be told from a
    // missing key ("not found").
    MustRun({"settings", "set", "Demo", "A", "sz", "a"});
    // Status 1 means that the request was well formed but the key, value or file is not there;
    // status 2 means that the arguments themselves cannot be used. An empty value name asks for
    // the default value, which has its own message. 4294967296 is one more than a dword holds,
    // "123" has half a byte too many, and a lone \xe4 is Windows-1252 but not UTF-8.
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    } cases[] = {
        {{"settings", "get", "Demo", "Nope"}, 1, "Devices\\Demo: no value 'Nope'"},
        {{"settings", "get", "Other", "A"}, 1, "Devices\\Other: not found"},
        {{"settings", "delete", "Demo", "Nope"}, 1, "Devices\\Demo: no value 'Nope'"},
        {{"settings", "delete", "Other"}, 1, "Devices\\Other: not found"},
        {{"settings", "delete", "Other", "A"}, 1, "Devices\\Other: not found"},
        {{"settings", "get", "Demo", ""}, 1, "Devices\\Demo: no default value"},
        {{"settings", "get", "Sc\xc3\xa4nner", "A"}, 1, "Devices\\Sc\xc3\xa4nner: not found"},
        {{"settings", "get", "Demo", "Sc\xc3\xa4nner"}, 1, "no value 'Sc\xc3\xa4nner'"},
        // The command line is UTF-8, and what it names must fit the registry's Windows-1252.
        {{"settings", "set", "Demo", "A", "sz", "Sc\xc4\x81nner"},
         2,
         "'Sc\xc4\x81nner' cannot be registry text: '\xc4\x81' (U+0101) is not a Windows-1252"},
        {{"settings", "set", "Demo", "\xe2\x84\x96", "sz", "a"},
         2,
         "(U+2116) is not a Windows-1252"},
        {{"settings", "list", "Sc\xe4nner"}, 2, "cannot be registry text: not valid UTF-8"},
        {{"settings", "set", "Demo", "A", "qword", "1"}, 2, "unknown type 'qword'"},
        {{"settings", "set", "Demo", "A", "dword", "12x"}, 2, "a dword is a number"},
        {{"settings", "set", "Demo", "A", "dword", "4294967296"}, 2, "a dword is a number"},
        {{"settings", "set", "Demo", "A", "binary", "123"}, 2, "hex bytes"},
        {{"settings", "set", "Demo", "A", "sz"}, 2, "usage: imagenh settings set"},
        {{"settings", "get", "De\\mo", "A"}, 2, "one name"},
        {{"settings", "frob"}, 2, "unknown action 'frob'"},
        {{"settings"}, 2, "needs list, get"},
        {{"settings", "import", "missing.reg"}, 1, "missing.reg: cannot open"},
    };
    for (const auto& bad : cases) {
        ToolResult result = Run(bad.arguments);
        EXPECT_EQ(result.status, bad.status) << bad.message;
        // The messages are fragments, so the text around them may change without touching this
        // table.
        EXPECT_NE(result.err.find(bad.message), std::string::npos) << result.err;
    }
}

// One of each form an import has to handle: text with trailing blanks, hex bytes, a dword in
// hexadecimal, data of type none, a hex(2) string in the two-byte characters of version 5, "-" to
// delete a value, a subkey, a key of the user's settings, and "[-" to delete a key.
// ImportAppliesEveryFormAndExportReadsBackTheSame imports it.
const char kInstallerFile[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Demo]\r\n"
    "\"ProductId\"=\"VN5Q   \"\r\n"
    "\"Tintwell\"=hex:51,35,4e,56\r\n"
    "\"Count\"=dword:00000010\r\n"
    "\"Flag\"=hex(0):01\r\n"
    "\"Path\"=hex(2):25,00,54,00,00,00\r\n"
    "\"Stale\"=-\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Demo\\Calibration]\r\n"
    "\"Gain\"=dword:00000003\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Quarnel\\WIA\\1.2\\Devices\\Demo]\r\n"
    "\"Preview\"=\"yes\"\r\n"
    "\r\n"
    "[-HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Old]\r\n";

TEST_F(SettingsCommandTest, TheDefaultValueListsAsDefaultApartFromValuesNamedSo) {
    // Three names that are easily confused: the empty name is the default value, while "@" and
    // "(Default)" are ordinary names that look like the ways of writing it. The list puts quotes
    // around the ordinary "(Default)" to keep the two apart.
    MustRun({"settings", "set", "Demo", "", "sz", "default"});
    MustRun({"settings", "set", "Demo", "@", "sz", "at"});
    MustRun({"settings", "set", "Demo", "(Default)", "sz", "named"});
    EXPECT_EQ(MustRun({"settings", "list", "Demo"}).out,
              "(Default)                sz        default\n"
              "@                        sz        at\n"
              "\"(Default)\"              sz        named\n");
    EXPECT_EQ(MustRun({"settings", "get", "Demo", ""}).out, "default\n");
    EXPECT_EQ(MustRun({"settings", "get", "Demo", "@"}).out, "at\n");
    std::string exported = Export("Demo");
    // In a .reg file the default value is a bare @ and the value named @ is quoted; mixing them up
    // would swap their data on the next import.
    EXPECT_NE(exported.find("\r\n@=\"default\"\r\n\"@\"=\"at\"\r\n"), std::string::npos)
        << exported;
    MustRun({"settings", "delete", "Demo", ""});
    // The blank after the bracket matters: the value that remains is listed with a quote there, so
    // only the unquoted default entry could match.
    EXPECT_EQ(MustRun({"settings", "list", "Demo"}).out.find("(Default) "), std::string::npos);
}

// The registry holds Windows-1252; the terminal and the command line are UTF-8.
TEST_F(SettingsCommandTest, CommandLineTextIsStoredAsWindows1252AndShownAsUtf8) {
    // Key, value name and data each carry a character outside ASCII, so each has to be converted
    // on the way in and out. The euro sign is three bytes in UTF-8 and the single byte \x80 in
    // Windows-1252.
    MustRun({"settings", "set", "Sc\xc3\xa4nner", "Ger\xc3\xa4t", "sz", "\xe2\x82\xac 5"});
    EXPECT_EQ(MustRun({"settings", "get", "Sc\xc3\xa4nner", "Ger\xc3\xa4t"}).out,
              "\xe2\x82\xac 5\n");
    // Columns count characters, not bytes.
    EXPECT_EQ(MustRun({"settings", "list", "Sc\xc3\xa4nner"}).out,
              "Ger\xc3\xa4t                    sz        \xe2\x82\xac 5\n");
    // Away from a terminal the export is a file's content, so it keeps the registry's single
    // bytes: \xe4 where the command line had \xc3\xa4.
    EXPECT_EQ(Export("Sc\xc3\xa4nner"),
              "REGEDIT4\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Sc\xe4nner]\r\n"
              "\"Ger\xe4t\"=\"\x80 5\"\r\n\r\n");
    // On a terminal the export is there to be read.
    ToolResult shown = RunOnTerminal({"settings", "export", "Sc\xc3\xa4nner"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out,
              "REGEDIT4\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Sc\xc3\xa4nner]\r\n"
              "\"Ger\xc3\xa4t\"=\"\xe2\x82\xac 5\"\r\n\r\n");
}

// A REGEDIT4 file as the tool exports it: the text in Windows-1252.
const char kScannerFile[] = "REGEDIT4\r\n"
                            "\r\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Demo]\r\n"
                            "\"Model\"=\"Sc\xe4nner\"\r\n"
                            "\"Path\"=hex(2):25,53,63,e4,6e,6e,65,72,25,00\r\n"
                            "\r\n";

TEST_F(SettingsCommandTest, EveryFileFormGivesTheSameBytesAndExportsAsRead) {
    // The same two values in both file forms. In REGEDIT4 a hex(2) string is listed with one byte
    // per character, in version 5 with two, low byte first, and the terminating zero grows along
    // with them. The version 5 text needs the \xff\xfe mark put in front of what Utf16 makes.
    const struct {
        const char* form;
        std::string text;
    } cases[] = {
        {"REGEDIT4", kScannerFile},
        {"version 5 in UTF-16",
         "\xff\xfe" +
             Utf16(u"Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Demo]\r\n"
                   "\"Model\"=\"Sc\u00e4nner\"\r\n"
                   "\"Path\"=hex(2):25,00,53,00,63,00,e4,00,6e,00,6e,00,65,00,72,00,25,00,00,00\r\n"
                   "\r\n")},
    };
    for (const auto& c : cases) {
        WriteFile(Path("scanner.reg"), c.text);
        MustRun({"settings", "import", "scanner.reg"});
        EXPECT_EQ(MustRun({"settings", "get", "Demo", "Model"}).out, "Sc\xc3\xa4nner\n") << c.form;
        // The percent signs come back as stored: get does not expand the string, and leaves off
        // its terminating zero.
        EXPECT_EQ(MustRun({"settings", "get", "Demo", "Path"}).out, "%Sc\xc3\xa4nner%\n") << c.form;
        // Whichever form was read, the export is REGEDIT4, equal to the first file to the last
        // blank line.
        EXPECT_EQ(Export("Demo"), kScannerFile) << c.form;
        // Without this the second form could pass on values left by the first.
        MustRun({"settings", "delete", "Demo"});
    }
}

TEST_F(SettingsCommandTest, ImportAppliesEveryFormAndExportReadsBackTheSame) {
    // Something for the file's two deletions to remove: the value Stale, and the key Old.
    MustRun({"settings", "set", "Demo", "Stale", "sz", "x"});
    MustRun({"settings", "set", "Old", "A", "sz", "x"});
    WriteFile(Path("installer.reg"), kInstallerFile);
    MustRun({"settings", "import", "installer.reg"});

    std::string list = MustRun({"settings", "list", "Demo"}).out;
    EXPECT_EQ(list.find("Stale"), std::string::npos) << list;
    // The blanks at the end of the text belong to the value and must not be trimmed.
    EXPECT_EQ(MustRun({"settings", "get", "Demo", "ProductId"}).out, "VN5Q   \n");
    EXPECT_EQ(MustRun({"settings", "get", "Demo", "Path"}).out, "%T\n");
    // One file may address both stores; this key came from the HKEY_CURRENT_USER section and is
    // read with --user.
    EXPECT_EQ(MustRun({"settings", "--user", "get", "Demo", "Preview"}).out, "yes\n");
    EXPECT_EQ(Run({"settings", "list", "Old"}).status, 1);

    std::string exported = Export("Demo");
    // A match at position 0 means the text starts with the header.
    EXPECT_EQ(exported.rfind("REGEDIT4\r\n", 0), 0u) << exported;
    EXPECT_NE(exported.find(
                  "[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Demo\\Calibration]"),
              std::string::npos)
        << exported;
    // The six bytes imported, two per character, go out as three, one per character and the zero.
    EXPECT_NE(exported.find("\"Path\"=hex(2):25,54,00"), std::string::npos) << exported;
    // Into an empty registry and out again: the same file.
    WriteFile(Path("exported.reg"), exported);
    MustRun({"settings", "delete", "Demo"});
    MustRun({"settings", "import", "exported.reg"});
    EXPECT_EQ(Export("Demo"), exported);
    // With a file name, export writes the same bytes it would otherwise print.
    MustRun({"settings", "export", "Demo", "again.reg"});
    EXPECT_EQ(ReadFile(Path("again.reg")), exported);
}

TEST_F(SettingsCommandTest, AFaultyFileIsRefusedWholeAndChangesNothing) {
    // A known state to compare with after each refused import.
    MustRun({"settings", "set", "Demo", "ProductId", "sz", "before"});
    std::string before = Export("Demo");
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Demo]\n"
         "\"ProductId\"=\"after\"\n\"Bad\"=dword:xyz\n",
         "bad.reg:4: dword: wants 1 to 8 hexadecimal digits"},
        {"REGEDIT4\n[-HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Demo]"
         "\n\x01\x02garbage\n",
         "bad.reg:3: expected a [key] line"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Demo]"
         "\n\"ProductId\"=\"after\"\n"
         "[HKEY_CLASSES_ROOT\\Thing]\n\"a\"=\"b\"\n",
         "bad.reg:4: 'HKEY_CLASSES_ROOT\\Thing' is not below"},
        {"REGEDIT4\n[HKEY_CLASSES_ROOT\\Sc\xe4nner]\n",
         "bad.reg:2: 'HKEY_CLASSES_ROOT\\Sc\xc3\xa4nner'"},
        {"\x89PNG\r\n\x1a\n", "bad.reg:1: not a .reg file"},
        {"\xff\xfe" + Utf16(u"Windows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Demo]\r\n"
                            "\"ProductId\"=\"after\"\r\n\"Model\"=\"Sc\u0101nner\"\r\n"),
         "bad.reg:5: '\xc4\x81' (U+0101) is not a Windows-1252 character"},
    };
    for (const auto& bad : cases) {
        WriteFile(Path("bad.reg"), bad.text);
        ToolResult result = Run({"settings", "import", "bad.reg"});
        EXPECT_EQ(result.status, 1) << bad.message;
        // Names quoted from the file appear in UTF-8, whatever the encoding of the file.
        EXPECT_NE(result.err.find(bad.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("nothing was imported"), std::string::npos) << result.err;
        // The full export is compared, so a changed, added or removed value would show.
        EXPECT_EQ(Export("Demo"), before) << bad.message;
    }
}

TEST_F(SettingsCommandTest, AHiveThatIsNotADatabaseIsReportedAndLeftAlone) {
    // Put in place before the first run, where the tool expects the store of the machine settings.
    WriteFile(Path("machine.hive"), "this is not a database, and must stay as it is");
    ToolResult result = Run({"settings", "set", "Demo", "A", "sz", "a"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(std::string(kDeviceKey) + "Demo: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("damaged or is not a database (error 1015)"), std::string::npos)
        << result.err;
    // The failed set must not replace the file with a fresh database or write into it.
    EXPECT_EQ(ReadFile(Path("machine.hive")), "this is not a database, and must stay as it is");
}

} // namespace
