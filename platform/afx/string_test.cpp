// CString: slicing, searching, editing, case, formatting and buffers.
#include <gtest/gtest.h>

#include "platform/afx/afxstr.h"

// Pins down how CString slices, searches, edits, changes case, copies and formats, mostly by
// comparing results with literal text. Out-of-range slices are clamped, searches give a zero-based
// index or -1, and Replace and Remove report how many matches they changed. The editing test is
// one running sequence, so each step starts from the text the step before it left.
TEST(CString, SlicesClampOutOfRangeArguments) {
    const CString s("Vellomar");
    struct Case { CString got; const char* want; };
    // A negative start counts as 0, so Mid(-3, 2) is "Ve"; a count past the end is cut, so Mid(6,
    // 99) is "ar".
    const Case cases[] = {
        {s.Left(4), "Vell"}, {s.Left(99), "Vellomar"}, {s.Left(-1), ""}, {s.Right(3), "mar"},
        {s.Right(99), "Vellomar"}, {s.Mid(4), "omar"}, {s.Mid(4, 2), "om"}, {s.Mid(-3, 2), "Ve"},
        {s.Mid(20), ""}, {s.Mid(6, 99), "ar"}, {s.SpanIncluding("VeL"), "Ve"}, {s.SpanExcluding("om"), "Vell"}};
    for (const Case& c : cases) EXPECT_STREQ(c.got, c.want);
}

TEST(CString, FindsAndReportsMinusOneWhenAbsent) {
    const CString s("a,b;c,d");
    EXPECT_EQ(s.Find(','), 1);
    // The second argument is the first index looked at. The commas are at 1 and 5, so a search
    // from 2 finds 5 and one from 6 finds nothing.
    EXPECT_EQ(s.Find(',', 2), 5);
    EXPECT_EQ(s.Find(',', 6), -1);
    EXPECT_EQ(s.Find(',', 99), -1);
    EXPECT_EQ(s.Find("c,d"), 4);
    EXPECT_EQ(s.Find("x"), -1);
    EXPECT_EQ(s.ReverseFind(','), 5);
    EXPECT_EQ(s.ReverseFind('x'), -1);
    EXPECT_EQ(s.FindOneOf(";x"), 3);
    EXPECT_EQ(s.FindOneOf(""), -1);
}

TEST(CString, EditsInPlace) {
    CString s("  one two one  ");
    s.TrimLeft();
    s.TrimRight();
    EXPECT_STREQ(s, "one two one");
    EXPECT_EQ(s.Replace("one", "three"), 2);
    EXPECT_STREQ(s, "three two three");
    EXPECT_EQ(s.Replace("e", "ee"), 4);  // the replacement is not searched again
    EXPECT_STREQ(s, "threeee two threeee");
    // Both outer words now hold four e's, which makes eight.
    EXPECT_EQ(s.Remove('e'), 8);
    EXPECT_STREQ(s, "thr two thr");
    s.Insert(0, '[');
    // An index past the end appends.
    s.Insert(99, "]");
    EXPECT_STREQ(s, "[thr two thr]");
    s.Delete(1, 4);
    EXPECT_STREQ(s, "[two thr]");
    s.TrimLeft('[');
    // The argument is a set of characters: "]" and then "r" go, and "h" stops the trimming.
    s.TrimRight("]r");
    EXPECT_STREQ(s, "two th");
}

TEST(CString, CaseFollowsTheAnsiCodePage) {
    CString s("straße ÄÖü");  // written as 1252 bytes below
    // The literals are split because a hex escape swallows any hex digit that follows, and "e" is
    // one.
    s = "stra\xdf" "e \xc4\xd6\xfc";
    CString upper = s;
    upper.MakeUpper();
    // The byte df has no single-byte capital in this code page, so it stays.
    EXPECT_STREQ(upper, "STRA\xdf" "E \xc4\xd6\xdc");
    upper.MakeLower();
    EXPECT_STREQ(upper, "stra\xdf" "e \xe4\xf6\xfc");
    EXPECT_EQ(CString("\xc4pfel").CompareNoCase("\xe4PFEL"), 0);
    EXPECT_LT(CString("abc").Compare("abd"), 0);
    EXPECT_GT(CString("b").CompareNoCase("A"), 0);
}

TEST(CString, ValueSemanticsAndOperators) {
    CString a("abc");
    CString b = a;
    b.SetAt(0, 'x');
    EXPECT_STREQ(a, "abc");
    EXPECT_STREQ(b, "xbc");
    EXPECT_STREQ(a + "-" + b + '!', "abc-xbc!");
    EXPECT_TRUE(a == "abc");
    EXPECT_TRUE(a < b);
    // The length is 3, so index 3 is already out of range.
    EXPECT_THROW(a.GetAt(3), std::out_of_range);
    CString empty(static_cast<LPCSTR>(nullptr));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(CString('-', 3), CString("---"));
}

TEST(CString, FormatAndBuffers) {
    CString s;
    s.Format("%s=%05d %.2f", "n", 42, 1.5);
    EXPECT_STREQ(s, "n=00042 1.50");
    CString big;
    big.Format("%300d", 7);
    EXPECT_EQ(big.GetLength(), 300);
    LPSTR buffer = s.GetBuffer(64);
    std::snprintf(buffer, 64, "%s", "written");
    // Without an argument the new length is measured up to the terminating zero; given 3, as
    // below, it cuts the text there.
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 7);
    EXPECT_STREQ(s, "written");
    s.GetBuffer(10);
    s.ReleaseBuffer(3);
    EXPECT_STREQ(s, "wri");
}
