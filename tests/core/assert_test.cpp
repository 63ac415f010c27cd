/*
 * Checks the text built by assertionMessage, and that a failing ZEPH_ASSERT throws a
 * std::logic_error carrying it, with the expression evaluated exactly once.
 */
#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "zeph/core/assert.h"

TEST(Assert, MessageNamesFileLineAndExpression)
{
    EXPECT_EQ(zeph::assertionMessage("x == 1", "f", 42), "f:42: Assertion failed: 'x == 1'.\n");

    int x = 2;
    // The assertion stands two lines below; keep that distance, or the expected line number is
    // wrong.
    const int line = __LINE__ + 2;
    try {
        ZEPH_ASSERT(x == 1);
        FAIL() << "did not throw";
    } catch (const std::exception& e) { // callers catching the base still get the text
        EXPECT_EQ(e.what(), std::string(__FILE__) + ":" + std::to_string(line) +
                                ": Assertion failed: 'x == 1'.\n");
    }
}

TEST(Assert, EvaluatesOnceAndIsAnActiveLogicError)
{
    int calls = 0;
    auto count = [&](bool result) { ++calls; return result; };
    ZEPH_ASSERT(count(true));
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(ZEPH_ASSERT(count(false)), std::logic_error);
    EXPECT_EQ(calls, 2);
}
