/*
 * Checks the note length table, the lookup from name to index, and the conversion from index and
 * tempo to milliseconds, including the fallbacks for unusable input.
 */
#include "core/NoteDivisionNames.h"
#include <gtest/gtest.h>
#include <cmath>

TEST (NoteDivisions, TableOrderAndLookup)
{
    for (int i = 1; i < vh::numNoteDivisions; ++i)
        EXPECT_LT (vh::noteDivisions[i - 1].beats, vh::noteDivisions[i].beats) << i;

    struct Case { const char* name; int index; };
    // Matching is exact: a lower-case d, a trailing space, an empty or an unknown name falls back
    // to index 10, the quarter note.
    const Case cases[] = { { "1/4", 10 }, { "1/32T", 0 }, { "2/1", 18 }, { "1/8D", 9 }, { "1/32D", 3 },
                           { "1/8d", 10 }, { "", 10 }, { "1/64", 10 }, { "1/4 ", 10 } };
    for (const auto& c : cases)
        EXPECT_EQ (vh::noteDivisionIndex (c.name), c.index) << c.name;

    const auto names = vh::noteDivisionNames();
    ASSERT_EQ (names.size(), 19);
    EXPECT_EQ (names[0], "1/32T");
    EXPECT_EQ (names[18], "2/1");
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (vh::noteDivisionIndex (names[i].toStdString()), i);
}

TEST (NoteDivisions, Milliseconds)
{
    struct Case { float index; double bpm; float ms; float tolerance; };
    // The time is beats * 60000 / bpm, so index 9 (0.75 beat) at 120 gives 375. Tempos of zero,
    // below zero or NaN count as 120; others are held to 20 to 400, so 10 gives 3000. The index is
    // rounded and held to the table, with NaN read as 0.
    const Case cases[] = {
        { 10, 120, 500.0f, 0.0f },       { 9, 120, 375.0f, 0.0f },      { 0, 120, 41.67f, 0.01f },
        { 10, 0, 500.0f, 0.0f },         { 10, -60, 500.0f, 0.0f },     { 10, 10, 3000.0f, 0.0f },
        { 10, 500, 150.0f, 0.0f },       { -1, 120, 41.666668f, 0.0f }, { 25, 120, 4000.0f, 0.0f },
        { 9.4f, 120, 375.0f, 0.0f },     { 9.6f, 120, 500.0f, 0.0f },   { 16, 60, 4000.0f, 0.0f },
        { 10, std::nan (""), 500.0f, 0.0f }, { std::nanf (""), 120, 41.666668f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (vh::noteDivisionMs (c.index, c.bpm), c.ms, c.tolerance) << c.index << " at " << c.bpm;
    EXPECT_EQ (vh::noteDivisionMs ((float) vh::noteDivisionIndex ("1/8D"), 120.0), 375.0f);
}
