/*
 * Runs made-up command lines through OptionReader and compares what it read and the exact error
 * text it reports. Most cases go through readOne, which plays the part of a program's option loop
 * with one ranged number and one size option and returns the outcome as a Read. The last test also
 * drives a reader by hand to cover the options shared through CommonOptions.
 */
#include "cli/option_reader.h"
#include "cli/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Both ranges start at 1, so a field still at -1 proves that a refused value was never stored.
struct Read {
    bool ok = false;
    std::string error;
    long number = -1;
    int width = -1, height = -1;
};

// One option read from a command line of the given arguments.
Read readOne(std::vector<std::string> args) {
    // The program name goes in before the pointers are taken, since an insertion could move the
    // strings that argv points into.
    args.insert(args.begin(), "program");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    OptionReader reader(static_cast<int>(argv.size()), argv.data());
    Read read{};
    while (reader.next()) {
        // An option that matches but has a bad value must still count as handled here, or the fail
        // below would be reached for it.
        if (reader.count("--count", 1L, 100L, read.number) || reader.size({"--size", "-s"}, 8192, read.width, read.height))
            continue;
        reader.fail("unknown option " + reader.argument());
    }
    read.ok = !reader.failed();
    read.error = reader.error();
    return read;
}

TEST(OptionReader, NumbersAreDigitsOnlyWithinTheirRange) {
    struct Case {
        std::string text;
        long expected;  // -1: refused
    };
    // The last entry is too big for a 64-bit long, so it must be refused, not wrapped. The empty
    // text becomes "--count=" in attached form: an empty value, not a missing one.
    const Case cases[] = {
        {"5", 5}, {"100", 100}, {"007", 7},
        {"+5", -1}, {" 5", -1}, {"5 ", -1}, {"-5", -1}, {"12abc", -1}, {"0x10", -1}, {"1e2", -1},
        {"", -1}, {"0", -1}, {"101", -1}, {"99999999999999999999", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        const Read spaced = readOne({"--count", c.text});
        const Read attached = readOne({"--count=" + c.text});
        for (const Read& read : {spaced, attached}) {
            EXPECT_EQ(read.ok, c.expected != -1);
            EXPECT_EQ(read.number, c.expected);
            EXPECT_EQ(read.error,
                      read.ok ? "" : "--count wants a whole number from 1 to 100, not '" + c.text + "'");
        }
    }
}

TEST(OptionReader, SizesAreTwoDigitRunsAroundALowerCaseX) {
    struct Case {
        std::string text;
        int width, height;  // -1: refused
        std::string error;
    };
    const std::string shape = "wants WIDTHxHEIGHT, as 640x480, not ";
    // A side too long to hold as a number gets the shape message, while 8193 is read and then
    // fails the range. Half a size stores nothing: "640x" leaves the width at -1 too.
    const Case cases[] = {
        {"640x480", 640, 480, ""},
        {"1x8192", 1, 8192, ""},
        {"640X480", -1, -1, shape + "'640X480'"},
        {"x480", -1, -1, shape + "'x480'"},
        {"640x", -1, -1, shape + "'640x'"},
        {"+640x480", -1, -1, shape + "'+640x480'"},
        {"640x 480", -1, -1, shape + "'640x 480'"},
        {"640x480x2", -1, -1, shape + "'640x480x2'"},
        {"99999999999999999999x1", -1, -1, shape + "'99999999999999999999x1'"},
        {"0x480", -1, -1, "0x480: each side must be 1 to 8192 pixels"},
        {"8193x480", -1, -1, "8193x480: each side must be 1 to 8192 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        for (const char* name : {"--size", "-s"}) {
            const Read read = readOne({name, c.text});
            EXPECT_EQ(read.ok, c.width != -1);
            EXPECT_EQ(read.width, c.width);
            EXPECT_EQ(read.height, c.height);
            EXPECT_EQ(read.error, read.ok ? "" : std::string(name) + " " + c.error);
        }
    }
}

TEST(OptionReader, FlagsValuesAndTheFirstFailureWin) {
    struct Case {
        std::vector<std::string> args;
        std::string error;  // empty: read
    };
    // Two bad options in one line report only the earlier one.
    const Case cases[] = {
        {{"--count"}, "--count needs a value"},
        {{"--size", "2x2", "--count"}, "--count needs a value"},
        {{"--count", "0", "--size", "0x0"}, "--count wants a whole number from 1 to 100, not '0'"},
        {{"--other", "--count", "0"}, "unknown option --other"},
        {{"--count", "3", "--count", "4"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Read read = readOne(c.args);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(read.ok, c.error.empty());
    }
    // A repeated option is no error, and the last value wins.
    EXPECT_EQ(readOne({"--count", "3", "--count", "4"}).number, 4);

    // The refused "--help=now" is still claimed by common, which returns true, but its flag stays
    // unset.
    std::vector<std::string> args{"program", "-q", "--version", "--help=now"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    OptionReader reader(static_cast<int>(argv.size()), argv.data());
    CommonOptions common;
    while (reader.next()) EXPECT_TRUE(reader.common(common));
    EXPECT_TRUE(common.quiet);
    EXPECT_TRUE(common.version);
    EXPECT_FALSE(common.help);
    EXPECT_EQ(reader.error(), "--help takes no value");
}

}  // namespace
