// rand of the DOS run time: the sequence the C standard's example generator
// gives from its unseeded start, and its range.
#include <gtest/gtest.h>

#include "pc/dos/standard_random.h"

TEST(StandardRandom, TheExampleGeneratorsSequenceFromTheStart) {
    uint32_t state = 1;
    const int expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
    for (int value : expected) EXPECT_EQ(standardRandomStep(state), value);
    for (int i = 0; i < 100000; i++) {
        int value = standardRandomStep(state);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
    }
}
