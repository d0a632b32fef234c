#include <gtest/gtest.h>
#include "core/opcode_table.h"
TEST(Placeholder, Builds) { EXPECT_EQ(opcode_table[0xFF], EMPTY); }
