#include <gtest/gtest.h>

#include "forms/SysUtils.h"

namespace {

struct Case {
  const char* text;
  bool converts;
  std::int32_t value;
};

// Delay values as a settings file may hold them.
const Case kCases[] = {
    {"10", true, 10},
    {"0x1F", true, 31},
    {"0X1f", true, 31},
    {"$1F", true, 31},
    {"x1F", true, 31},
    {"X1f", true, 31},
    {"007", true, 7},
    {"+5", true, 5},
    {"-3", true, -3},
    {"-0", true, 0},
    {"  12", true, 12},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, INT32_MIN},
    {"$FFFFFFFF", true, -1},
    {"$80000000", true, INT32_MIN},
    {"$000000000001", true, 1},  // leading zeros are not significant
    {"0", true, 0},
    {"7s", false, 0},
    {"", false, 0},
    {"+", false, 0},
    {"-", false, 0},
    {"$", false, 0},
    {"0x", false, 0},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"99999999999999999999", false, 0},
    {"-$5", false, 0},
    {"+0x5", false, 0},
    {"$FFFFFFFF0", false, 0},
    {"$1G", false, 0},
    {"\t5", false, 0},  // only spaces lead
    {"5 ", false, 0},
    {"1e3", false, 0},
};

TEST(StrToInt, ConvertsByTheDelayRules) {
  for (const Case& c : kCases) {
    std::int32_t v = 12345;
    EXPECT_EQ(TryStrToInt(c.text, v), c.converts) << '"' << c.text << '"';
    if (c.converts) EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    else EXPECT_EQ(v, 12345) << '"' << c.text << "\" changed the value";
    EXPECT_EQ(StrToIntDef(c.text, 4), c.converts ? c.value : 4) << '"' << c.text << '"';
  }
}

}  // namespace
