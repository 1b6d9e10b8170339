/*
 * Checks that LastResult gives exactly the wrapped function's own result on every call, and that
 * it calls the function only when the argument changes. A counting function measures the calls.
 * The second test covers the first call, a NaN argument and two functions from the lastresult
 * namespace.
 */
#include "engine/LastResult.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// A reused result is the function's own result for that argument, bit for bit, whatever came before it.
namespace
{
    // Counts every call of countedLog; it is reset to zero right before the measured loop.
    int calls = 0;
    float countedLog (float x) noexcept
    {
        ++calls;
        return std::log (x);
    }

    // Compares bit patterns, so 0 and -0 differ and a NaN matches only the same NaN bits.
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }
}

TEST (LastResult, GivesTheFunctionsResultAndCallsItOnlyWhenTheArgumentChanges)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> value (1.0e-7f, 4.0f);
    std::vector<float> arguments;
    for (int i = 0; i < 2000; ++i)
    {
        // Runs of repeats, as an envelope at rest gives them, between fresh values.
        const auto x = value (random);
        // Each value is repeated 1 to 5 times.
        const auto repeats = 1 + (int) (random() % 5);
        arguments.insert (arguments.end(), (size_t) repeats, x);
    }

    LastResult<countedLog> cached;
    calls = 0;
    auto changes = 0;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        ASSERT_TRUE (sameBits (cached (arguments[i]), std::log (arguments[i]))) << "argument " << i;
        // The first argument counts as a change, and so does every argument unequal to the one
        // before. Two equal draws side by side count once, just as a comparison with the previous
        // argument would see them.
        if (i == 0 || arguments[i] != arguments[i - 1])
            ++changes;
    }
    EXPECT_EQ (calls, changes);
}

TEST (LastResult, TheFirstCallAndANotANumberAreComputed)
{
    LastResult<lastresult::expOf> exponential;
    EXPECT_TRUE (sameBits (exponential (0.0f), 1.0f));
    EXPECT_TRUE (std::isnan (exponential (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE (sameBits (exponential (-0.42f), std::exp (-0.42f)));

    LastResult<lastresult::attenuationGain> gain;
    for (const auto decibels : { 0.0f, 24.0f, 24.0f, 12.5f, 0.0f, 0.0f })
        EXPECT_TRUE (sameBits (gain (decibels), std::pow (10.0f, -decibels / 20.0f))) << decibels;
}
