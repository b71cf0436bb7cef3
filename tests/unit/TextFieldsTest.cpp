// The shared text drop-file rules: the number rule and its overflow limits, number and flag texts,
// trims and slices, and reading and rewriting a drop file's lines.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dropfiles/TextFields.h"
#include "errors/Endings.h"

namespace {

namespace fs = std::filesystem;

// Returns 0 when the body raises nothing. The parameter is a plain function pointer, so a lambda
// passed here cannot capture anything.
int ErrorOf(void (*body)()) {
    try {
        body();
    } catch (const DoorError& e) {
        return e.number;
    }
    return 0;
}

TEST(TextFields, NumberValueReadsTheLeadingNumberAndRoundsHalvesToEven) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"  12abc", 12}, {"2.5", 2},    {"3.5", 4},    {"-2.5", -2},  {"1.5", 2},      {"2.51", 3},
        {"-1", -1},      {"+7", 7},     {"", 0},       {"abc", 0},    {"-", 0},        {".", 0},
        {".6", 1},       {"1E3", 1000}, {"1d2", 100},  {"2.5E-1", 0}, {"1E+2", 100},   {"1E", 1},
        {"7e-x", 7},     {"12 34", 12}, {"\t5", 0},    {"0x10", 0},   {"inf", 0},      {"1,000", 1},
        {"  -0.4", 0},   {"1E-400", 0}, {"007", 7},    {"4294967295", 4294967295.0},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberValue(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(TextValue(" 2.25x"), 2.25);
}

// The range is checked after rounding, which decides the cases at the edge: 32767.4 becomes 32767
// and fits, 32767.5 goes to the even 32768 and overflows, and -32768.5 goes to the even -32768 and
// still fits. 1E400 is too large even for a double and must end in the same error 6.
TEST(TextFields, FieldConversionsOverflowWhenTheRoundedValueDoesNotFit) {
    struct Case {
        const char* text;
        bool isLong;
        int64_t value;  // ignored when it overflows
        bool overflows;
    } cases[] = {
        {"32767", false, 32767, false},
        {"32767.4", false, 32767, false},
        {"32767.5", false, 0, true},
        {"32768", false, 0, true},
        {"-32768", false, -32768, false},
        {"-32768.5", false, -32768, false},
        {"-32769", false, 0, true},
        {"99999", false, 0, true},
        {"2147483647", true, 2147483647, false},
        {"-2147483648", true, -2147483648LL, false},
        {"2147483648", true, 0, true},
        {"4294967295", true, 0, true},
        {"1E400", true, 0, true},
        {"-1E400", false, 0, true},
    };
    for (const Case& c : cases) {
        try {
            int64_t got = c.isLong ? ToLong(c.text) : ToInteger(c.text);
            // Reached only when the conversion returned, so a case marked as overflowing fails
            // here and shows the value it gave.
            EXPECT_FALSE(c.overflows) << c.text << " gave " << got;
            EXPECT_EQ(got, c.value) << c.text;
        } catch (const DoorError& e) {
            EXPECT_TRUE(c.overflows) << c.text;
            EXPECT_EQ(e.number, 6) << c.text;
        }
    }
}

TEST(TextFields, NumberAndFlagTexts) {
    EXPECT_EQ(NumberText(-1), "-1");
    EXPECT_EQ(NumberText(0), "0");
    EXPECT_EQ(NumberText(2400), "2400");
    // The lowest 32-bit value has no positive counterpart, so a text made by negating first would
    // go wrong here.
    EXPECT_EQ(NumberText(INT32_MIN), "-2147483648");
    // The signed form keeps a place for the sign, a blank for zero and above.
    EXPECT_EQ(SignedNumberText(30), " 30");
    EXPECT_EQ(SignedNumberText(0), " 0");
    EXPECT_EQ(SignedNumberText(-1), "-1");

    EXPECT_TRUE(YesNoFlag("Y"));
    // The flag is true for exactly one capital Y: no other case, length or leading blank counts.
    for (const char* no : {"y", "N", "", "YES", " Y"}) EXPECT_FALSE(YesNoFlag(no)) << no;
    EXPECT_EQ(YesNoText(true), "Y");
    EXPECT_EQ(YesNoText(false), "N");
}

TEST(TextFields, TrimsTakeBlanksOnlyAndSlicesTakeWhatThereIs) {
    EXPECT_EQ(Trim("  GR  "), "GR");
    EXPECT_EQ(Trim(" a  b "), "a  b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("\tGR\t"), "\tGR\t");
    EXPECT_EQ(TrimLeft("  3 "), "3 ");
    EXPECT_EQ(TrimRight("  3 "), "  3");

    EXPECT_EQ(LeftText("14:05", 2), "14");
    EXPECT_EQ(LeftText("1", 2), "1");
    // MidText counts from 1, so 4 and 2 take the fourth and fifth characters. A start past the end
    // gives an empty text, and a short rest is returned as it is.
    EXPECT_EQ(MidText("12/21/91", 4, 2), "21");
    EXPECT_EQ(MidText("12/", 4, 2), "");
    EXPECT_EQ(MidText("12/2", 4, 2), "2");
    EXPECT_EQ(RightText("14:05", 2), "05");
    EXPECT_EQ(RightText("5", 2), "5");
}

// Letter case is ASCII's alone, whatever locale the sysop's terminal has set by then: a CP437 letter
// (0x82, 0x9A) or a byte that is a letter in Latin-1 (0xE9) stays as it is.
TEST(TextFields, LetterCaseIsAsciiOnlyUnderAnyLocale) {
    const char* before = setlocale(LC_CTYPE, nullptr);
    // The text is copied because a later setlocale call may overwrite what the returned pointer
    // refers to.
    std::string saved = before ? before : "C";
    for (const char* locale : {"C", "C.UTF-8"}) {
        setlocale(LC_CTYPE, locale);
        // The brace comes right after z in ASCII, and the @ and [ below stand on either side of A
        // to Z, so a range one character too wide would show.
        EXPECT_EQ(Upper("new.zip az\x82\x9A\xE9{"), "NEW.ZIP AZ\x82\x9A\xE9{") << locale;
        EXPECT_EQ(Lower("NEW.ZIP AZ\x90\xC9@["), "new.zip az\x90\xC9@[") << locale;
        EXPECT_EQ(UpperChar('b'), 'B');
        EXPECT_EQ(UpperChar('\x81'), '\x81');
    }
    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    setlocale(LC_CTYPE, saved.c_str());
}

TEST(TextFields, FolderOfAPath) {
    EXPECT_EQ(FolderOf("trovd.dat"), ".");
    EXPECT_EQ(FolderOf("/trovd.dat"), "/");
    EXPECT_EQ(FolderOf("/bbs/node1/door.sys"), "/bbs/node1");
    EXPECT_EQ(FolderOf("node1/"), "node1");
}

TEST(TextFields, TakingALineTheFileDoesNotHaveIsAReadPastTheEnd) {
    // Static, so that the lambdas can use it without a capture. Lines count from 1, which makes 0
    // as much an error as 3.
    static const std::vector<std::string> lines = {"one", "two"};
    EXPECT_EQ(LineAt(lines, 2), "two");
    EXPECT_EQ(ErrorOf([] { LineAt(lines, 3); }), 62);
    EXPECT_EQ(ErrorOf([] { LineAt(lines, 0); }), 62);
    EXPECT_EQ(LineOrEmpty(lines, 1), "one");
    EXPECT_EQ(LineOrEmpty(lines, 3), "");
}

// Each test gets its own new folder. Files are put there in lower case and asked for in capitals,
// so the tests also cover finding a file under its DOS name.
class DropFileLines : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the finished name over the X's, so it needs a string it may change, and
        // dir is taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "textfields.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    void Put(const std::string& name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; }
    std::string Get(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir;
};

// The blank at the end of a line and the empty line both survive, and the last line end does not
// start a fourth line. bytes keeps the file's full size: 3 characters and 3 line ends, so 9 with
// CR LF and 6 otherwise.
TEST_F(DropFileLines, ReadsAnyLineEndUnderADosName) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
        Put("drop.txt", std::string("a ") + end + end + "c" + end);
        DropFileText file = ReadDropFile((dir / "DROP.TXT").string());
        EXPECT_EQ(file.lines, (std::vector<std::string>{"a ", "", "c"})) << int(end[0]) << int(end[1]);
        EXPECT_EQ(file.bytes.size(), 3 + 3 * std::string(end).size());
    }
}

TEST_F(DropFileLines, AMissingFileIsItsDosError) {
    try {
        ReadDropFile((dir / "NOPE.SYS").string());
        // Without this a read that raised nothing would let the test pass.
        ADD_FAILURE() << "no error";
    } catch (const DoorError& e) {
        EXPECT_EQ(e.number, 53);
    }
}

TEST_F(DropFileLines, WritesEveryLineWithCrLfOverTheFileFoundUnderItsDosName) {
    // The old contents are longer so that a write that did not cut the file short would leave a
    // tail behind.
    Put("drop.txt", "old contents that are longer than the new ones\n");
    WriteDropFile((dir / "DROP.TXT").string(), {"COM1:", "", " 3"});
    EXPECT_EQ(Get("drop.txt"), "COM1:\r\n\r\n 3\r\n");
    // The write must reuse the lower-case file; a second one in capitals would leave two drop
    // files side by side.
    EXPECT_FALSE(fs::exists(dir / "DROP.TXT"));
    EXPECT_EQ(JoinLines({}), "");
}

}  // namespace
