/*
 * Builds a screen and expects 32, a space, before anything is written.
 */
#include <gtest/gtest.h>
#include "console/text_screen.h"
TEST(Smoke, Builds) { karvelo::TextScreen s; EXPECT_EQ(s.readCell(1,1,0), 32); }
