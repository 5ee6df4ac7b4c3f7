/*
 * Table tests for two number formatters, one giving a single decimal under a chosen tie rule, the
 * other whole numbers. Each row runs as its own test and prints its value on failure.
 */
#include "core/NumberText.h"
#include <gtest/gtest.h>

struct Text1Case { double value; vh::Tie tie; const char* expected; };

class Text1 : public ::testing::TestWithParam<Text1Case> {};

TEST_P (Text1, OneDecimalWithItsTieRule)
{
    EXPECT_EQ (vh::text1 (GetParam().value, GetParam().tie), juce::String (GetParam().expected)) << GetParam().value;
}

// 2.25 is exact in binary, hence a true tie. A small negative keeps its sign ("-0.0"), while the
// last product overflows to infinity and must read "0.0".
INSTANTIATE_TEST_SUITE_P (Table, Text1, ::testing::Values (
    Text1Case { 2.25, vh::Tie::Printf, "2.2" },
    Text1Case { 2.25, vh::Tie::AwayFromZero, "2.3" },
    Text1Case { -2.25, vh::Tie::AwayFromZero, "-2.3" },
    Text1Case { -0.04, vh::Tie::Printf, "-0.0" },
    Text1Case { -6.33, vh::Tie::Printf, "-6.3" },
    Text1Case { 12.0, vh::Tie::Printf, "12.0" },
    Text1Case { 1.0e300 * 1.0e300, vh::Tie::Printf, "0.0" }));

struct TextIntCase { double value; const char* expected; };

class TextInt : public ::testing::TestWithParam<TextIntCase> {};

TEST_P (TextInt, HalvesToEven)
{
    EXPECT_EQ (vh::textInt (GetParam().value), juce::String (GetParam().expected)) << GetParam().value;
}

// Unlike the one-decimal text, -0.4 loses its sign here.
INSTANTIATE_TEST_SUITE_P (Table, TextInt, ::testing::Values (
    TextIntCase { 12.5, "12" }, TextIntCase { 13.5, "14" }, TextIntCase { 2.5, "2" }, TextIntCase { 4.5, "4" },
    TextIntCase { 117.1875, "117" }, TextIntCase { -0.4, "0" }, TextIntCase { -66.5, "-66" }, TextIntCase { -90.0, "-90" }));
