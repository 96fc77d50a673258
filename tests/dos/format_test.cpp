// The DOS run time's formatter against the host's printf: the same text for
// every conversion the system uses, on the clock readout's values and on a
// spread of random ones, including the halfway cases where rounding shows.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "pc/dos/format.h"

namespace {

std::string dosFormat(const char* format, ...) {
    // The buffer holds even the longest value tried: a sign, 309 digits, a point and three
    // decimals make 314 characters. Nothing is cut, so the returned length must equal that of the
    // text.
    char text[400];
    va_list arguments;
    va_start(arguments, format);
    int length = formatText(text, sizeof text, format, arguments);
    va_end(arguments);
    EXPECT_EQ(length, int(std::string(text).size())) << format;
    return text;
}

std::string hostFormat(const char* format, double value) {
    char text[400];
    snprintf(text, sizeof text, format, value);
    return text;
}

const char* const fixedFormats[] = {"%.1f", "%8.3f", "%8.2f", "%8.1f", "%8.0f"};

TEST(DosFormat, ReadoutValuesAsTheHostPrintsThem) {
    // Carries and ties show here: 9.99999 becomes 10.000 at three decimals, 2.5 becomes 2 at none,
    // and 0.25 becomes 0.2 at one. -0.0 keeps its sign.
    const double values[] = {9.99999, 233.8666, 2999.6, 3000.0, 3500, 0.0, -0.0, 233.001131, 0.05, 0.25, 2.5, 1e300};
    for (const char* format : fixedFormats)
        for (double value : values) EXPECT_EQ(dosFormat(format, value), hostFormat(format, value)) << format << " " << value;
}

TEST(DosFormat, RandomValuesAsTheHostPrintsThem) {
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> magnitude(-3, 7);  // 0.001 .. 10^7
    std::uniform_int_distribution<int> halfway(0, 99999);
    for (const char* format : fixedFormats) {
        for (int i = 0; i < 4000; i++) {
            // Drawing the exponent spreads the values evenly over the powers of ten; drawing the
            // value itself would leave few small ones.
            double value = std::pow(10.0, magnitude(random));
            if (i % 2) value = -value;
            EXPECT_EQ(dosFormat(format, value), hostFormat(format, value)) << format << " " << value;
            // Exactly halfway in binary (k / 8): ties go to the even digit.
            double tie = halfway(random) / 8.0;
            // For example 1 / 8 = 0.125 gives 0.12 at two decimals, and 3 / 8 = 0.375 gives 0.38.
            EXPECT_EQ(dosFormat(format, tie), hostFormat(format, tie)) << format << " " << tie;
        }
    }
    // Raw bit patterns reach subnormals, huge values, infinities and NaNs.
    for (int i = 0; i < 2000; i++) {
        uint64_t bits = random();
        double value;
        // Copying the bytes keeps the bit pattern; a conversion would keep the number instead.
        memcpy(&value, &bits, sizeof value);
        for (const char* format : fixedFormats)
            EXPECT_EQ(dosFormat(format, value), hostFormat(format, value)) << format << " bits " << std::hex << bits;
    }
}

TEST(DosFormat, IntegersAsTheHostPrintsThem) {
    // The values straddle the 16-bit limits. The lowest int is written as a difference because
    // 2147483648 alone does not fit an int.
    const int signedValues[] = {0, 1, -1, 9, 10, -10, 32767, -32768, 65535, 2147483647, -2147483647 - 1};
    const char* const patterns[] = {"%d", "%8d", "%-6d|", "%05d"};
    for (const char* pattern : patterns)
        for (int value : signedValues) {
            char host[64];
            snprintf(host, sizeof host, pattern, value);
            EXPECT_EQ(dosFormat(pattern, value), host) << pattern << " " << value;
        }
    // 4294967295 would come out as -1 if %u were read as signed.
    const unsigned unsignedValues[] = {0u, 5u, 65535u, 4294967295u};
    for (unsigned value : unsignedValues) {
        char host[64];
        snprintf(host, sizeof host, "errno=%u]", value);
        EXPECT_EQ(dosFormat("errno=%u]", value), host);
    }
}

TEST(DosFormat, StringsAsTheHostPrintsThem) {
    const char* const patterns[] = {"%s|", "%8s CPU", "%-5s|", "on %s, in"};
    // The last text has 17 characters, more than either width: a width pads but does not cut.
    const char* const texts[] = {"", "486", "longer than eight"};
    for (const char* pattern : patterns)
        for (const char* text : texts) {
            char host[64];
            snprintf(host, sizeof host, pattern, text);
            EXPECT_EQ(dosFormat(pattern, text), host) << pattern << " " << text;
        }
}

TEST(DosFormat, TheSystemsWholeTextsAsTheHostPrintsThem) {
    const char report[] = "\033[0m\r\nSimulation ended in tty%d [nread=%d,errno=%u]\r\n";
    char host[128];
    snprintf(host, sizeof host, report, 2, -1, 5u);
    EXPECT_EQ(dosFormat(report, 2, -1, 5u), host);
    snprintf(host, sizeof host, "%8.3f GHz 100%%", 3.5);
    EXPECT_EQ(dosFormat("%8.3f GHz 100%%", 3.5), host);
}

TEST(DosFormat, TruncatesAsSnprintfAndCountsTheWholeText) {
    char text[6] = "xxxxx";
    // The size is passed apart from the buffer, so that a call can claim less room than text has.
    auto format = [&](size_t size, const char* pattern, ...) {
        va_list arguments;
        va_start(arguments, pattern);
        int length = formatText(text, size, pattern, arguments);
        va_end(arguments);
        return length;
    };
    // The whole text is "   233.9", 8 characters; five of them and the NUL fill the buffer.
    EXPECT_EQ(format(sizeof text, "%8.1f", 233.8666), 8);
    EXPECT_STREQ(text, "   23");
    text[0] = 'x';
    EXPECT_EQ(format(0, "%d", 12345), 5);
    EXPECT_EQ(text[0], 'x');  // nothing written, not even the NUL
    // A size of 1 has room for the NUL alone, yet the count is still 1 for the digit left out.
    EXPECT_EQ(format(1, "%d", 7), 1);
    EXPECT_STREQ(text, "");
}

}  // namespace
