/*
 * Pins the rules for turning text in a number box into a value and back: cutting off units,
 * tidying zeros and minus signs, parsing whole and decimal numbers, rounding, formatting and
 * clamping. The helpers are called directly, with no widget. Most checks walk a table of cases and
 * print the input text when one fails.
 */
#include <gtest/gtest.h>

#include "shell/controls/SpinText.h"

TEST(SpinText, ClampTreatsEqualBoundsAsNoRange)
{
    // Bounds of 0 and 0 switch the limit off, so -500 comes back unchanged.
    EXPECT_EQ(ClampSpinValue(-500, 0, 0), -500);
    EXPECT_EQ(ClampSpinValue(250, -100, 100), 100);
    EXPECT_EQ(ClampSpinValue(-250, -100, 100), -100);
    EXPECT_DOUBLE_EQ(ClampSpinValue(0.001, 0.01, 15000.0), 0.01);
}

TEST(SpinText, TrimAndNormalize)
{
    // Trimming keeps the longest usable start: "1x5%" stops at the x and gives "1". A colon ends
    // the number unless the flag allows it.
    struct Case {
        const char* text;
        bool colon;
        const char* trimmed;
    } trims[] = {
        {"250%", false, "250"},  {"abc%", false, ""},      {"1x5%", false, "1"},
        {"1:5%", false, "1"},    {"1:5%", true, "1:5"},    {"-1,5 см", false, "-1,5"},
        {"+2.5.1x", false, "+2.5.1"},
    };
    for (const Case& c : trims)
        EXPECT_EQ(SpinTextTrim(QString::fromUtf8(c.text), '.', c.colon), QString::fromUtf8(c.trimmed)) << c.text;

    // Leading zeros go while a lone "0" stays, and "0,5" becomes ",5". With moveMinus the text
    // before the last minus is dropped, so "1-2-3" gives "-3".
    struct Norm {
        const char* text;
        bool moveMinus;
        const char* result;
    } norms[] = {
        {"007", false, "7"},   {"00", false, "0"},    {"0", false, "0"},    {"0,5", false, ",5"},
        {"12-3", true, "-3"},  {"1-2-3", true, "-3"}, {"-5", true, "-5"},   {"12-3", false, "12-3"},
        {"0-4", true, "-4"},
    };
    for (const Norm& c : norms)
        EXPECT_EQ(NormalizeSpinText(QString::fromUtf8(c.text), c.moveMinus), QString::fromUtf8(c.result)) << c.text;
}

TEST(SpinText, ParseInteger)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"7", true, 7},           {"+5", true, 5},        {"-007", true, -7},
        {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"99999999999999999999", false, 0},
        {"1:5", false, 0},        {"1,5", false, 0},      {"-", false, 0},
        {"", false, 0},           {"1-2", false, 0},      {"--1", false, 0},
    };
    for (const Case& c : cases) {
        // The marker value shows that a refused text leaves the output untouched.
        int v = 12345;
        EXPECT_EQ(ParseSpinInteger(QString::fromUtf8(c.text), v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 12345) << c.text;
    }
}

TEST(SpinText, ParseAndFormatDecimal)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1.5", true, 1.5}, {"1,5", true, 1.5}, {"-0,25", true, -0.25}, {"+3", true, 3},
        {",5", true, 0.5},  {"5,", true, 5},    {"1.2.3", false, 0},   {"1,2.3", false, 0},
        {"-", false, 0},    {",", false, 0},    {"1-2", false, 0},     {"+-1", false, 0},
    };
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(ParseSpinDecimal(QString::fromUtf8(c.text), v), c.ok) << c.text;
        // The output after a refused text is not part of the rule here, so it is compared only on
        // success.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(FilterNumberText("1.5", ','), "1,5");
    EXPECT_EQ(FilterNumberText("-1,5", '.'), "-1.5");

    EXPECT_EQ(FormatSpinDecimal(1.5, 2, ','), "1,50");
    EXPECT_EQ(FormatSpinDecimal(0.05, 2, '.'), "0.05");
    // -0.001 rounds to zero at two places, and the zero must not keep its minus sign.
    EXPECT_EQ(FormatSpinDecimal(-0.001, 2, ','), "0,00");
    EXPECT_EQ(FormatSpinDecimal(12.7, 0, ','), "13");
    // A negative number of places counts as none.
    EXPECT_EQ(FormatSpinDecimal(12.7, -3, ','), "13");
}

TEST(SpinText, TypedWholeNumbers)
{
    // Halves round away from zero: "3,5" gives 4 and "-3,5" gives -4.
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"3.5", true, 4}, {"3,5", true, 4},  {"-3,5", true, -4}, {"-2.4", true, -2}, {"45", true, 45},
        {"3.", true, 3},  {",5", true, 1},   {"-", false, 0},    {"", false, 0},     {"1.2.3", false, 0},
        {"1,2.3", false, 0},
    };
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(ParseTypedWholeNumber(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}
