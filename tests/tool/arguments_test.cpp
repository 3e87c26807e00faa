// The command line is parsed as getopt_long parses it: each form in the table gives the
// options and operands given, or the error given, and the C library's getopt_long agrees
// on the same arguments, except on the two forms where the tool goes further.
#include <gtest/gtest.h>

#include <getopt.h>

#include <map>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "tool_runner.h"

namespace {

// Both parsers work from this list. A short name of 0 means that there is only the long form. The
// names overlap on purpose: "compression" is a prefix of "compression-level", which tests that an
// exact name wins, and "force" and "format" share "for", which tests ambiguity.
const std::vector<OptionSpec> kSpecs = {
    {"quiet", 'q', false}, {"verbose", 'v', false},  {"jobs", 'j', true},
    {"output", 'o', true}, {"compression", 0, true}, {"compression-level", 0, true},
    {"force", 0, false},   {"format", 0, true},
};

// ok stays false until the whole command line has been read, so after an error the values may hold
// the options read before it. An option without a value maps to an empty string.
struct Outcome {
    bool ok = false;
    std::map<std::string, std::string> values;
    std::vector<std::string> operands;
};

// What getopt_long makes of the arguments, in the GNU C library's own order of operands.
Outcome WithGetoptLong(const std::vector<std::string>& arguments) {
    std::vector<option> longOptions;
    std::string shortOptions = ":"; // a missing value reported as ':', and nothing printed
    for (size_t i = 0; i < kSpecs.size(); ++i) {
        // Long options return 256 + i, above any character, so they cannot be confused with a
        // short name or with '?' and ':'. For jobs, at index 2, --jobs returns 258 and -j returns
        // 'j'.
        longOptions.push_back({kSpecs[i].longName, kSpecs[i].takesValue ? required_argument : 0,
                               nullptr, int(256 + i)});
        // A colon after a letter marks an option that takes a value; for these specs the string
        // becomes ":qvj:o:".
        if (kSpecs[i].shortName)
            shortOptions += std::string(1, kSpecs[i].shortName) + (kSpecs[i].takesValue ? ":" : "");
    }
    // getopt_long finds the end of the list by this entry of zeros.
    longOptions.push_back({nullptr, 0, nullptr, 0});
    // getopt_long skips the first word as the program's name. The strings are all in place before
    // pointers to them are taken, since growing the vector later could leave those pointers
    // dangling.
    std::vector<std::string> storage = {"imagenh"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    Outcome outcome;
    // The position is kept in globals, and this function runs for many rows in one process.
    optind = 0; // starts getopt_long afresh
    opterr = 0;
    int found;
    while ((found = getopt_long(int(storage.size()), argv.data(), shortOptions.c_str(),
                                longOptions.data(), nullptr)) != -1) {
        // '?' covers unknown and ambiguous options and a value given to an option that takes none.
        if (found == '?' || found == ':')
            return outcome;
        const OptionSpec* spec = nullptr;
        // The short name 0 matches nothing, because found is never 0 here: each long option has a
        // null flag and a nonzero return value.
        for (size_t i = 0; i < kSpecs.size(); ++i)
            if (found == int(256 + i) || found == kSpecs[i].shortName)
                spec = &kSpecs[i];
        outcome.values[spec->longName] = optarg ? optarg : "";
    }
    // The GNU version moves operands behind the options and keeps their order. For a --quiet b -j2
    // c, the words end as imagenh --quiet -j2 a b c with optind at 3, so a, b and c are collected.
    for (int i = optind; i < int(storage.size()); ++i)
        outcome.operands.push_back(argv[i]);
    outcome.ok = true;
    return outcome;
}

TEST(Arguments, EachFormIsParsedAsGetoptLongParsesIt) {
    using Values = std::map<std::string, std::string>;
    using Words = std::vector<std::string>;
    // When a row has an error, only the failure and its message are checked, and its values and
    // operands are ignored. A single dash starts a bundle, so in -quiet the q is accepted and the
    // error names -u, the first letter not in the specs.
    const struct {
        Words arguments;
        Values values;
        Words operands;
        const char* error; // nullptr when parsed
        bool beyondGetopt; // a form getopt_long refuses and the tool takes, or the reverse
    } cases[] = {
        {{"a", "b"}, {}, {"a", "b"}, nullptr, false},
        {{"-q", "-v"}, {{"quiet", ""}, {"verbose", ""}}, {}, nullptr, false},
        {{"-qv"}, {{"quiet", ""}, {"verbose", ""}}, {}, nullptr, false},
        {{"-j4"}, {{"jobs", "4"}}, {}, nullptr, false},
        {{"-j", "4"}, {{"jobs", "4"}}, {}, nullptr, false},
        {{"-qj4"}, {{"quiet", ""}, {"jobs", "4"}}, {}, nullptr, false},
        {{"-qj", "4"}, {{"quiet", ""}, {"jobs", "4"}}, {}, nullptr, false},
        {{"-jq"}, {{"jobs", "q"}}, {}, nullptr, false},         // the rest is the value
        {{"-o", "-v"}, {{"output", "-v"}}, {}, nullptr, false}, // a value may start with '-'
        {{"--jobs", "4"}, {{"jobs", "4"}}, {}, nullptr, false},
        {{"--jobs=4"}, {{"jobs", "4"}}, {}, nullptr, false},
        {{"--output="}, {{"output", ""}}, {}, nullptr, false},
        {{"--format=a=b"}, {{"format", "a=b"}}, {}, nullptr, false},
        {{"a", "--quiet", "b", "-j2", "c"},
         {{"quiet", ""}, {"jobs", "2"}},
         {"a", "b", "c"},
         nullptr,
         false},
        {{"-q", "--", "-v", "--jobs"}, {{"quiet", ""}}, {"-v", "--jobs"}, nullptr, false},
        {{"a", "--", "b"}, {}, {"a", "b"}, nullptr, false},
        {{"-", "--quiet"}, {{"quiet", ""}}, {"-"}, nullptr, false},
        {{""}, {}, {""}, nullptr, false},
        // Abbreviations: any prefix that names one option; an exact name wins.
        {{"--verb"}, {{"verbose", ""}}, {}, nullptr, false},
        {{"--comp=lzw"},
         {},
         {},
         "option '--comp' is ambiguous: --compression --compression-level",
         false},
        {{"--compression", "lzw"}, {{"compression", "lzw"}}, {}, nullptr, false},
        {{"--compression-l", "3"}, {{"compression-level", "3"}}, {}, nullptr, false},
        {{"--fo"}, {}, {}, "option '--fo' is ambiguous: --force --format", false},
        {{"--for"}, {}, {}, "option '--for' is ambiguous: --force --format", false},
        {{"--forc"}, {{"force", ""}}, {}, nullptr, false},
        // Errors.
        {{"--bogus"}, {}, {}, "unknown option '--bogus'", false},
        {{"-x"}, {}, {}, "unknown option '-x'", false},
        {{"-qx"}, {}, {}, "unknown option '-x'", false},
        {{"-quiet"}, {}, {}, "unknown option '-u'", false},
        {{"--quiet=yes"}, {}, {}, "option --quiet takes no value", false},
        {{"--jobs"}, {}, {}, "option --jobs needs a value", false},
        {{"-qj"}, {}, {}, "option --jobs needs a value", false},
        // Beyond getopt_long.
        {{"a", "-1"}, {}, {"a", "-1"}, nullptr, true},
        {{"-q", "--quiet"}, {}, {}, "option --quiet given twice", true},
    };
    for (const auto& test : cases) {
        // The brackets keep word boundaries visible in a failure, and an empty argument shows as
        // [].
        std::string shown;
        for (const std::string& argument : test.arguments)
            shown += "[" + argument + "] ";
        SCOPED_TRACE(shown);
        ParsedArguments parsed;
        std::string why;
        const bool ok = ParseArguments(test.arguments, kSpecs, parsed, why);
        if (test.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(why, test.error);
        } else {
            EXPECT_TRUE(ok) << why;
            EXPECT_EQ(parsed.values, test.values);
            EXPECT_EQ(parsed.operands, test.operands);
        }
        // These rows are still held to the table above; only the comparison with getopt_long is
        // left out, since the two are meant to differ there.
        if (test.beyondGetopt)
            continue;
        const Outcome reference = WithGetoptLong(test.arguments);
        // Only success or failure is compared, because getopt_long's own messages are switched off
        // and the wording is the tool's.
        EXPECT_EQ(reference.ok, ok);
        if (reference.ok && ok) {
            EXPECT_EQ(reference.values, parsed.values);
            EXPECT_EQ(reference.operands, parsed.operands);
        }
    }
}

} // namespace

namespace {

class ArgumentsCommandTest : public ToolTest {};

// Every command takes the same forms: bundles, attached values, abbreviations.
TEST_F(ArgumentsCommandTest, EachCommandTakesTheGetoptForms) {
    // The input is a 2 x 2 grey image with one byte per sample. None of the four bytes is zero, as
    // a zero would end the literal early.
    WriteFile(Path("in.pgm"), "P5\n2 2\n255\n\x01\x02\x03\x04");
    // Order matters: the second settings command reads the value that the first one stored. In
    // -qvj2 the 2 belongs to j, --perc and --us are abbreviations, and -1 is an operand, one of
    // the forms where the tool goes beyond getopt_long.
    const std::vector<std::vector<std::string>> commands = {
        {"scale", "-qvj2", "--perc=50", "in.pgm", "out.pgm"},
        {"scale", "in.pgm", "-o.", "--form=png", "--percent", "50", "-qv"},
        {"settings", "-q", "--us", "set", "Demo", "Offset", "dword", "-1"},
        {"settings", "--user", "get", "--", "Demo", "Offset"},
        {"profiles", "-qh"},
    };
    for (const auto& arguments : commands) {
        ToolResult result = Run(arguments);
        EXPECT_EQ(result.status, 0) << arguments[1] << ": " << result.err;
    }
    // A zero status alone would not show that the options took effect. The first command names
    // out.pgm as an operand, while in.png comes from the second, through -o. and --form=png.
    EXPECT_TRUE(Exists(Path("out.pgm")));
    EXPECT_TRUE(Exists(Path("in.png")));
}

} // namespace
