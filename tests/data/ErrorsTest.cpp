/*
 * Checks how an error's text is put together from its place, its message and the contexts it
 * passes on the way up. WithErrorContext runs its second callable; when an error comes out, it
 * puts the first callable's text before the message and lets the error go on with its class kept.
 * The place stays in front of it all, printed as far as it is known.
 */
#include <gtest/gtest.h>

#include "data/Errors.h"

namespace korvane {
namespace {

TEST(ErrorsTest, TheTextShowsAsMuchOfThePlaceAsIsKnown) {
    struct Case {
        ErrorPlace place;
        const char* text;
    };
    const Case cases[] = {
        {{}, "bad"},
        {{"a.rls"}, "a.rls: bad"},
        {{"a.rls", 3}, "a.rls:3: bad"},
        {{"a.rls", 3, 14}, "a.rls:3:14: bad"},
    };
    for (const Case& c : cases) {
        const RangeError error("bad", c.place);
        EXPECT_STREQ(error.what(), c.text);
        EXPECT_EQ(error.Message(), "bad");
    }
}

TEST(ErrorsTest, ContextGoesBeforeTheMessageAndAfterThePlace) {
    try {
        WithErrorContext(
            [] { return "pattern \"Zigzag\""; },
            [] { WithErrorContext([] { return "rule \"R\""; }, [] { throw RangeError("wave 9"); }); });
        FAIL() << "no error left";
    } catch (const RangeError& error) {  // the class survives both contexts
        EXPECT_STREQ(error.what(), "pattern \"Zigzag\": rule \"R\": wave 9");
    }

    // The place p.csv:7 is already set, so AtPlace changes nothing, while AddDetail extends the
    // message at its end.
    ConversionError error("not a number", {"p.csv", 7});
    error.AddDetail(" in line \"x\"");
    error.AtPlace({"other.csv", 1});  // a known place is kept
    EXPECT_STREQ(error.what(), "p.csv:7: not a number in line \"x\"");
    EXPECT_EQ(error.Place().Line, 7);
}

TEST(ErrorsTest, AContextIsBuiltOnlyWhenAnErrorPasses) {
    // Counts the calls of the context builder: a success hands 42 through and never pays for the
    // string.
    int built = 0;
    const int value = WithErrorContext(
        [&] {
            ++built;
            return std::string("never");
        },
        [] { return 42; });
    EXPECT_EQ(value, 42);
    EXPECT_EQ(built, 0);
}

}  // namespace
}  // namespace korvane
