// IXF records, typed cells, host errors and answers, startup options and
// variable pools: the fixed layouts and their edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "cell_value.h"
#include "ixf.h"
#include "kcc_test_support.h"
#include "kcc_errors.h"
#include "server_info.h"
#include "variable_pool.h"

namespace {

using namespace lqkld;

using lqkldtest::Message;

// The expected strings are the layout itself: a field that moves by one character breaks them even
// if writer and reader still agree with each other.
TEST(IxfRecords, WritersGiveTheGoldenLines) {
    std::tm when{};
    // The tm fields count years from 1900 and months from 0, so 101 and 2 stand for March 2001.
    when.tm_year = 101, when.tm_mon = 2, when.tm_mday = 5, when.tm_hour = 14, when.tm_min = 7;
    const std::string header = WriteIxfHeader(4, &when);
    EXPECT_EQ(header, "HIXF0000KLD3200010012001-03-0514.07 00004Y  ");
    EXPECT_EQ(header.size(), 44u);
    // The record count has five digits from offset 36, so 99999 is the largest that fits. One more
    // raises an exception rather than pushing the rest of the header along.
    EXPECT_EQ(WriteIxfHeader(99999, &when).substr(36, 5), "99999");
    EXPECT_EQ(Message([&] { WriteIxfHeader(100000, &when); }), "Number of Records cannot fit into a 5 characters.");

    // Precision 7 and scale 2 share the five characters at offset 38 as "007" and "02"; the next
    // line finds a width of 18 in the same place as "00018". Since one field holds either form,
    // giving both a width and a precision is refused further down.
    EXPECT_EQ(WriteIxfColumn("AMOUNT", 1, 0, 0, "484", 0, 7, 2, 12, "").substr(38, 5), "00702");
    EXPECT_EQ(WriteIxfColumn("NAME", 1, 0, 0, "452", 18, 0, 0, 1, "").substr(38, 5), "00018");
    EXPECT_EQ(WriteIxfColumn(std::string(18, 'N'), 0, 0, 0, "452", 1, 0, 0, 1, "").size(), 81u);
    EXPECT_EQ(Message([] { WriteIxfColumn(std::string(19, 'N'), 0, 0, 0, "452", 1, 0, 0, 1, ""); }),
              "Column name can't be longer than 18.");
    EXPECT_EQ(Message([] { WriteIxfColumn("A", 0, 0, 0, "452", 5, 3, 0, 1, ""); }),
              "Data Width cannot be specified if precision or scale is specified.");
    EXPECT_EQ(WriteIxfTable(std::string(18, 'T'), "", "", 2, "").size(), 81u);
    EXPECT_EQ(Message([] { WriteIxfTable(std::string(19, 'T'), "", "", 2, ""); }),
              "Name of Data is too long for table records.");

    // The buffer is filled with '#' so that bytes the builder leaves alone can be told from blanks
    // or zeros it wrote. Offsets 18 and 19 must stay untouched.
    char image[40];
    std::memset(image, '#', sizeof image);
    BuildRequestHeaderImage(image, &when);
    EXPECT_EQ(std::string(image, 18), "HIXF0000KLD3200010");
    EXPECT_EQ(std::string(image + 18, 2), "##");
    EXPECT_EQ(std::string(image + 20, 8), "2001-03-");
    // The length is given explicitly because the sixth byte is a NUL, at which a plain C string
    // comparison would stop.
    EXPECT_EQ(std::string(image + 28, 6), std::string("14.07\0", 6));
    EXPECT_EQ(std::string(image + 34, 6), "00001Y");
}

TEST(IxfRecords, ColumnsAndCellsDecode) {
    // The record states a name length of 25 and has enough letters for it, yet the name is held to
    // the 18 characters the writer also allows.
    const AKccIxfColumn longName("C25" + std::string(30, 'X') + "YNNR448");
    EXPECT_EQ(longName.name.size(), 18u);
    EXPECT_FALSE(AKccIxfColumn(WriteIxfColumn("A", 1, 0, 0, "449", 5, 0, 0, 1, "")).valid);
    std::string blank = WriteIxfColumn("A", 1, 0, 0, "448", 5, 0, 0, 1, "");
    EXPECT_TRUE(AKccIxfColumn(blank).valid);
    // Only the record letter changes here, so the refusal below comes from that letter and not
    // from another field.
    blank[0] = 'D';
    EXPECT_FALSE(AKccIxfColumn(blank).valid);

    // A type 448 cell starts with a five-digit length, and only that many characters belong to the
    // value: "00003abcdef" gives "abc", and the rest is filler.
    const AKccIxfColumn varchar(WriteIxfColumn("V", 0, 0, 0, "448", 6, 0, 0, 1, ""));
    EXPECT_EQ(DecodeIxfCell(varchar, "00003abcdef"), "abc");
    EXPECT_EQ(DecodeIxfCell(varchar, "00000abcdef"), "");
    // For type 464 the length is not a byte count: 3 yields eight bytes here, while the same 3
    // under type 448 yields three.
    const AKccIxfColumn vargraphic(WriteIxfColumn("G", 0, 0, 0, "464", 6, 0, 0, 1, ""));
    EXPECT_EQ(DecodeIxfCell(vargraphic, "00003abcdefghij"), "abcdefgh");

    // Both columns are nullable, so a one-character indicator comes before each cell. Position 1
    // is offset 5 of the line: the indicator is there, the eleven characters of the integer run
    // from 6 to 16, and the indicator of position 13 is at 17.
    const std::vector<AKccIxfColumn> columns{
        AKccIxfColumn(WriteIxfColumn("N", 1, 0, 0, "496", 4, 0, 0, 1, "")),
        AKccIxfColumn(WriteIxfColumn("V", 1, 0, 0, "448", 6, 0, 0, 13, ""))};
    LqkldRow row;
    // The '-' at offset 5 makes the first cell null, so its eleven x's are never parsed as a
    // number.
    ASSERT_TRUE(DecodeIxfRow(columns, "D    -xxxxxxxxxxx 00003abcdef", row));
    EXPECT_TRUE(row[0].IsNull());
    EXPECT_EQ(row[1].Text(), "abc");
    // Nine blanks and "-5" fill the eleven characters of the integer, and the final '-' is the
    // second column's indicator. A null VARCHAR needs no length or data after it, so the line may
    // end there.
    ASSERT_TRUE(DecodeIxfRow(columns, "D     " + std::string(9, ' ') + "-5-", row));
    EXPECT_EQ(row[0].Number(), -5);
    EXPECT_TRUE(row[1].IsNull());
    EXPECT_FALSE(DecodeIxfRow(columns, "D              42 00099abc", row)) << "a length past the line";

    // The row decoder refuses a column of type 036, whereas DecodeIxfCell hands its fourteen
    // characters through unchanged, past the width of 8 in the column record.
    const std::vector<AKccIxfColumn> host{AKccIxfColumn(WriteIxfColumn("H", 0, 0, 0, "036", 8, 0, 0, 1, ""))};
    EXPECT_FALSE(DecodeIxfRow(host, "D    12345678901234", row));
    EXPECT_EQ(DecodeIxfCell(host[0], "12345678901234"), "12345678901234");
}

TEST(TypedCells, TextRulesPrecisionScaleAndTimeStamps) {
    const LqkldCellDefinition ch{"C", kCellChar, 0, 5, 0};
    // Character cells have a fixed length: short text is padded with blanks to five, and longer
    // text is cut without an exception, unlike the decimals below.
    EXPECT_EQ(LqkldCellValue(ch, "AB").Text(), "AB   ");
    EXPECT_EQ(LqkldCellValue(ch, "ABCDEFG").Text(), "ABCDE");
    const LqkldCellDefinition dec{"D", kCellDecimal, 0, 5, 2};
    EXPECT_EQ(LqkldCellValue(dec, "12").Text(), "12.00");
    EXPECT_EQ(LqkldCellValue(dec, "-12.5").Text(), "-12.50");
    EXPECT_EQ(LqkldCellValue(dec, "-12.5").Number(), -12.5);
    // Scale 2 reserves two of the five digits, which leaves three before the point. "1234" would
    // become 1234.00 with six digits, so it is refused although it has only four itself.
    EXPECT_EQ(Message([&] { LqkldCellValue(dec, "1234"); }), "Precision of input value exceeds precision of cell");
    EXPECT_EQ(Message([&] { LqkldCellValue(dec, "1.234"); }), "Scale of input value exceeds scale of cell");
    const LqkldCellDefinition integer{"I", kCellInteger, 0, 4, 0};
    EXPECT_EQ(LqkldCellValue(integer, "+42").Number(), 42);
    // A sign is accepted in front, as in "+42", but not between digits.
    EXPECT_EQ(Message([&] { LqkldCellValue(integer, "4-2"); }),
              "Non-numeric string input value is invalid for numeric type");
    EXPECT_EQ(LqkldCellValue({"F", kCellFloat8, 0, 8, 0}, "1.5E3").Number(), 1500);
    // No value is passed, so the cell would be null, and the definition refuses that already in
    // the constructor.
    EXPECT_EQ(Message([] { LqkldCellValue(LqkldCellDefinition{"X", kCellInteger, 3, 4, 0}); }),
              "The column value cannot be null");
    EXPECT_EQ(Message([] { LqkldCellValue(LqkldCellDefinition{"X", kCellVarchar, 0, 0, 0}, "a"); }),
              "Column length is zero");

    const LqkldTimeStamp dateOnly("2001-03-05");
    EXPECT_TRUE(dateOnly.HasDate());
    EXPECT_FALSE(dateOnly.HasTime());
    // An empty text is accepted and becomes the all-zero stamp of 26 characters, the same length
    // as a full stamp.
    EXPECT_EQ(LqkldTimeStamp("").FullText(), "0000-00-00-00.00.00.000000");
    EXPECT_EQ(LqkldTimeStamp("2001-03-05-14.07.09.000001").TimeText(), "14.07");
    EXPECT_EQ(Message([] { LqkldTimeStamp("2001-03-00"); }), "Day of Month is not 1-31");
    EXPECT_EQ(Message([] { LqkldTimeStamp("2001-13-01"); }), "Month is not 1-12.");
    // This text has nineteen characters, so it is refused for its length, whatever its date and
    // time say.
    EXPECT_EQ(Message([] { LqkldTimeStamp("2001-03-05 14:07:09"); }),
              "TimeStamp is not a valid length of 0, 10, or 26.");
}

// Returns the number of the requested string instead of a real text, so the expected full texts
// show which strings were looked up and in what order.
std::string Strings(int n) { return "S" + std::to_string(n); }

// Builds a raw error record of kErrorInfoSize characters: status at 0, message ids at 2 and 10,
// message text at 185 and the SQLCA from 441. Each replacement must be as long as what it
// replaces, so status must have two characters; otherwise all later fields shift.
std::string Record(const std::string& status, const std::string& second = "", int sqlcode = 0) {
    std::string r(kErrorInfoSize, ' ');
    r.replace(0, 2, status);
    r.replace(2, 8, "KDQ40000");
    r.replace(185, 4, "Oops");
    if (!second.empty()) r.replace(10, second.size(), second);
    char code[16];
    // The code is right-aligned in nine characters, so -204 becomes five blanks and "-204",
    // exactly the width replaced at offset 12 of the SQLCA.
    std::snprintf(code, sizeof code, "%9d", sqlcode);
    r.replace(441 + 12, 9, code);
    // The token's length comes before the token, and "0003" must match the three letters of "TOK".
    r.replace(441 + 21, 4, "0003");
    r.replace(441 + 25, 3, "TOK");
    r.replace(441 + 168, 5, "42704");
    return r;
}

TEST(HostErrors, KindsFullTextsAndAnswers) {
    const AKccException plain("Cannot start KLD.");
    EXPECT_EQ(plain.Kind(), 18);
    EXPECT_EQ(plain.FullText(Strings), "S21");
    // Status 16 gives an empty full text even though the record carries a message id and a
    // message.
    EXPECT_EQ(AKccException(AKccErrorInfo(Record("16")), AKccApiError()).FullText(Strings), "");
    // Status 04 is read as 0, so a caller that compares the status with 0 takes it for success.
    EXPECT_EQ(AKccErrorInfo(Record("04")).StatusCode(), 0);

    // A nonzero SQL code adds the SQLCA part, strings 15 to 18, with the state, the code and the
    // token. The next record has code 0 and a second message id: there the SQLCA part is left out,
    // and the second id replaces the first together with its "Oops".
    const AKccException host(AKccErrorInfo(Record("08", "", -204)), AKccApiError());
    EXPECT_EQ(host.Kind(), 8);
    EXPECT_EQ(host.FullText(Strings),
              "S14  S13\n\nKDQ40000: Oops\n\nS15\n\nS16 42704\nS17 -204\nS18 TOK\n\r");
    EXPECT_EQ(AKccException(AKccErrorInfo(Record("08", "KDQ2")), AKccApiError()).FullText(Strings),
              "S14 S19\nS13\n\nKDQ2: \n\r");
    AKccApiError api;
    api.returnCode = 9003;
    api.messageText = "No host";
    // A blank error record with a nonzero return code makes an exception of kind 17, and its text
    // comes from the API error instead of the host's record.
    const AKccException library(AKccErrorInfo(), api);
    EXPECT_EQ(library.Kind(), 17);
    EXPECT_EQ(library.FullText(Strings), "S12  S13\n\nNo host\n\r");

    AKccHostAnswer answer;
    // In the answers below the "A" record begins at offset 42; this one has only 41 characters,
    // too few to reach it.
    answer.Assign("HIXF" + std::string(37, ' '));
    EXPECT_FALSE(answer.Valid());
    answer.Assign("HIXF" + std::string(38, ' ') + "APROMPT");
    EXPECT_TRUE(answer.IsPrompt());
    EXPECT_EQ(answer.ErrorInfo().PromptFlag(), 1);
    answer.Assign("HIXF" + std::string(38, ' ') + "AKLD_RETURN  " + Record("00"));
    ASSERT_TRUE(answer.IsReturn());
    // 0x7B is 123, of which the status code shows 23. The 200-character message is cut to 128, and
    // the earlier message id is replaced.
    EXPECT_TRUE(answer.SetReturn(0x7B, std::string(200, 'm')));
    EXPECT_EQ(answer.ErrorInfo().StatusCode(), 23);
    EXPECT_EQ(answer.ErrorInfo().MessageId(), "KDQ00000");
    EXPECT_EQ(answer.ErrorInfo().MessageText(), std::string(128, 'm'));
    EXPECT_EQ(Message([] { AKccSqlca(nullptr); }), "Can't build an SQLCA with a nul pointer.");

    AKccApiError raw;
    // The detail code differs from the two codes of 9016, so a round trip that mixed up the fields
    // would be noticed.
    raw.returnCode = 9016, raw.codeDetail = 6009, raw.messageValue = 9016, raw.messageText = "busy";
    char block[kApiErrorRawSize];
    raw.ToRaw(block);
    const AKccApiError back = AKccApiError::FromRaw(block);
    EXPECT_EQ(back.codeDetail, 6009);
    EXPECT_EQ(back.messageText, "busy");
}

TEST(StartupOptions, ParseChecksAndRecord) {
    AKccServerInfo info;
    // Options may be separated by commas or blanks, and keywords are found in either case. The
    // value of kdqsdbcs comes back in upper case.
    info.ParseStartup("f=500,kdqsdbcs=yes KDQALANG=E I=PROC1");
    EXPECT_EQ(info.Value(kOptIrow), "500");
    EXPECT_STREQ(info.StartupStruct().data() + 18, "500");
    EXPECT_EQ(info.Value(kOptDbcs), "YES");
    EXPECT_EQ(AKccServerInfo::LanguageCode(info.Value(kOptLang)[0]), 2);
    const std::string record = info.StartupRecord("SAMPLE");
    // The record has a fixed length. The initial procedure starts at offset 89, so its longest
    // value of 98 characters ends within the 188.
    EXPECT_EQ(record.size(), 188u);
    EXPECT_EQ(record.substr(0, 9), "E500     ");
    EXPECT_EQ(record.substr(17, 3), "YES");
    EXPECT_EQ(record.substr(71, 6), "SAMPLE");
    EXPECT_EQ(record.substr(89, 5), "PROC1");
    // An option that was not in the string raises an exception instead of giving an empty value,
    // so callers must expect it.
    EXPECT_EQ(Message([&] { info.Value(kOptPlan); }), "Value not available.");

    // One entry for each way of failing. A string of separators only and an empty string have
    // different messages, and a keyword without '=' is reported apart from an unknown one. The
    // messages end in "for ." because info was made without a profile name.
    const std::pair<const char*, const char*> bad[] = {
        {"F=0", "AKccServerInfo::asStartupStruct...Invalid number of fetched rows."},
        {"KDQALANG=EN", "Invalid NL Feature (EN) for ."},
        {"ZZ=1", "Invalid keyword (ZZ) found in KLDPROF.INI for ."},
        {"KDQSDBCS", "Invalid startup string found in KLDPROF.INI (KDQSDBCS) for ."},
        {" , ", "No parameters found in startup string for ."},
        {"", "Startup parameter string was empty for ."},
    };
    for (const auto& [text, message] : bad) {
        const char* startup = text;  // a lambda may not capture a binding with every compiler
        EXPECT_EQ(Message([&] { info.ParseStartup(startup); }), message) << text;
    }
    // Both sides of the limit: 98 characters pass without an exception, and 99 raise one.
    EXPECT_EQ(Message([&] { info.ParseStartup("I=" + std::string(98, 'p')); }), "");
    EXPECT_EQ(Message([&] { info.ParseStartup("I=" + std::string(99, 'p')); }),
              "Initial proc and parameters are too long for .  Max length is 98.");
    EXPECT_EQ(Message([] { AKccServerInfo(std::string("NINECHARS")); }), "Profile Name is not valid.  Check length.");
    EXPECT_EQ(AKccServerInfo(std::string()).Transport(), 0);
}

TEST(VariablePools, ByteOrderFilesAndHostLists) {
    AKccVariablePool pool;
    // Names are kept in byte order, so all capitals come before "a", whatever order they were set
    // in.
    for (const char* name : {"B", "A", "C", "a"}) pool.Set(name, "v", "");
    std::vector<std::string> order;
    for (size_t i = 1; i <= pool.Count(); ++i) order.push_back(pool.Variable(i).name);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C", "a"}));
    // Setting an existing name replaces its value in place, so "B" stays second. Update changes
    // existing names only: "Z" is not added and the count stays at four.
    pool.Set("B", "new", "second");
    EXPECT_EQ(pool.Variable(2).value, "new");
    pool.Update("Z", "x", "");
    EXPECT_EQ(pool.Count(), 4u);
    // Positions run from 1 to Count(). Outside that range the pool gives an empty variable, not an
    // exception.
    EXPECT_TRUE(pool.Variable(0).name.empty());
    EXPECT_TRUE(pool.Variable(5).name.empty());

    pool.Set(std::string(19, 'L'), "long", "");
    pool.Set("VALUE5", "abcde", "");
    AKccResultFile file;
    ASSERT_TRUE(pool.WriteToFile(file));
    const auto lines = file.Elements();
    EXPECT_EQ(lines.back(), "E");
    // Four heading records, five variables and the "E" record. The pool holds six variables, but
    // the one with a name of 19 characters is left out of the file.
    EXPECT_EQ(lines.size(), 4u + 5u + 1u);
    const auto value5 = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("VALUE5") != std::string::npos; });
    ASSERT_NE(value5, lines.end());
    // The value is written as a five-digit length and its characters, the form DecodeIxfCell reads
    // for type 448.
    EXPECT_EQ(value5->substr(25), "00005abcde");

    // One empty value is enough to refuse the whole file, although the other variables could be
    // written.
    pool.Set("EMPTY", "", "");
    AKccResultFile none;
    EXPECT_FALSE(pool.WriteToFile(none));
    EXPECT_FALSE(none.Valid());
}

}  // namespace

#include "ixf_fuzz_entry.h"

namespace {

TEST(IxfFuzzEntry, HostileRecordsAreRefusedWithoutFaults) {
    // Each input has a number or a length that does not match its data: a width of 99999, a
    // position of 999999 or -5, a precision of -1, or a return answer that ends too early.
    // Reaching the comparison at all is the real check, as a fault would end the test program.
    const std::string inputs[] = {
        "C01A" + std::string(18, ' ') + "YNNR448          99999000001\nD     99999abc",
        "C01A" + std::string(18, ' ') + "NNNR496          00004999999\nD    1",
        "C01A" + std::string(18, ' ') + "YNNR464          00010-00005\nD    -\nD     00007x",
        "HIXF" + std::string(38, ' ') + "AKLD_RETURN",
        "C-7\x12  %",  // a negative name length
        "C01A" + std::string(18, ' ') + "YNNR484          -0102000001\nD     1",
        "HIXF" + std::string(38, ' ') + "AKLD_RETURN  04",
    };
    for (const auto& input : inputs)
        EXPECT_EQ(FuzzIxfRecords(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
}

TEST(IxfFuzzEntry, DamagedResultFilesAreReadWithoutFaults) {
    // The header's 00004 counts the header itself, the table record and the two column records. V
    // is at position 6 because the indicator and four characters of C fill positions 1 to 5.
    const std::string seed = std::string("HIXF0000KLD320001001") + "20010305140700" + "00004Y  \n" +
                             WriteIxfTable("R", "", "", 2, "") + "\n" + WriteIxfColumn("C", 1, 0, 0, "452", 4, 0, 0, 1, "") +
                             "\n" + WriteIxfColumn("V", 1, 0, 0, "448", 6, 0, 0, 6, "") + "\nD     ab   00002xy\n" +
                             "D    -     -\nD     cd   00006abcdef\n";
    // The undamaged file has to pass first; otherwise the damaged ones would prove nothing, so a
    // failure ends the test here.
    ASSERT_EQ(FuzzIxfResultFile(reinterpret_cast<const uint8_t*>(seed.data()), seed.size()), 0);
    // The fixed seed gives the same damaged files on every run, so a failure can be repeated.
    std::mt19937 random(77);
    const char alphabet[] = "0123456789 -DCHTIXF\nY";
    for (int run = 0; run < 1500; ++run) {
        std::string input = seed;
        // Between one and five edits are made, each overwriting one character or erasing up to
        // six. The position is below the current size, so erase never starts past the end and
        // simply stops there if fewer characters are left.
        for (int e = 0; e < 1 + run % 5; ++e) {
            const size_t at = random() % input.size();
            if (random() % 2) input[at] = alphabet[random() % (sizeof alphabet - 1)];
            else input.erase(at, 1 + random() % 6);
            // An empty input would make the next edit take a remainder by zero.
            if (input.empty()) input = "H";
        }
        EXPECT_EQ(FuzzIxfResultFile(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
    }
}

}  // namespace
