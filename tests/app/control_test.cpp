/*
 * Checks the control record on its own, without any widget. Its numbers must be stored exactly as
 * given, and its name must fit a fixed 128-byte buffer, cut to 127 characters with the rest
 * zeroed. Constructor, copy and assignment all go through the same whole-buffer check, so stray
 * bytes behind a short name count as failures too.
 */
#include "app/armaton_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The whole buffer: the name, then nothing but NULs up to byte 127.
void expectName(const ArmatonControl& control, const std::string& expected) {
    EXPECT_EQ(std::string(control.name), expected);
    // Starts at the terminator itself; for a 127-character name that leaves just byte 127 to
    // check.
    for (std::size_t i = expected.size(); i < sizeof control.name; ++i) {
        ASSERT_EQ(control.name[i], '\0') << "byte " << i;
    }
}

TEST(ArmatonControl, DefaultIsAnEmptyUnitRangeWithATenthStep) {
    ArmatonControl control;
    expectName(control, "");
    EXPECT_EQ(control.minimum, 0.0f);
    EXPECT_EQ(control.maximum, 1.0f);
    EXPECT_EQ(control.step, 0.1f);
    EXPECT_EQ(control.value, 0.0f);
}

TEST(ArmatonControl, ValuesAreStoredUncheckedEvenWhenInverted) {
    const ArmatonControl control("Inverted", 5.5f, -5.5f, -0.25f, 99.0f);
    expectName(control, "Inverted");
    EXPECT_EQ(control.minimum, 5.5f);
    EXPECT_EQ(control.maximum, -5.5f);
    EXPECT_EQ(control.step, -0.25f);
    EXPECT_EQ(control.value, 99.0f);
}

TEST(ArmatonControl, EveryWayOfCopyingANameIsBoundedAndTerminated) {
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    // 127 characters is the longest name that fits beside the terminator; 128 is the first to lose
    // one.
    const Case cases[] = {{0, 0}, {1, 1}, {126, 126}, {127, 127}, {128, 127}, {300, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE("name of " + std::to_string(c.length) + " characters");
        std::string source;
        for (std::size_t i = 0; i < c.length; ++i) source += static_cast<char>('a' + i % 26);
        const std::string expected = source.substr(0, c.kept);

        const ArmatonControl made(source.c_str(), -1.0f, 1.0f, 0.5f, 0.25f);
        expectName(made, expected);

        const ArmatonControl copied(made);
        expectName(copied, expected);

        // Assigning over a longer name must not leave its tail behind.
        ArmatonControl assigned(std::string(127, 'z').c_str(), 0.0f, 0.0f, 0.0f, 0.0f);
        assigned = made;
        expectName(assigned, expected);
        EXPECT_EQ(assigned.minimum, -1.0f);
        EXPECT_EQ(assigned.maximum, 1.0f);
        EXPECT_EQ(assigned.step, 0.5f);
        EXPECT_EQ(assigned.value, 0.25f);
    }
}

TEST(ArmatonControl, NullNameBecomesEmpty) {
    const ArmatonControl control(nullptr, 0.0f, 1.0f, 0.1f, 0.0f);
    expectName(control, "");
}

}  // namespace
