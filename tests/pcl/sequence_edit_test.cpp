// Reading the last value of the sequence being collected.
#include "pcl/sequence_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "pcl/sequence_test_support.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

using test::E;

// Digits alone behind a letter are read on a short way; every value must
// read as the value text read as a number does.
TEST(SequenceEdit, LastValueReadsAsItsText) {
    test::StateRecords records;
    struct Case {
        std::string seq;
        double value;
        std::int32_t whole;
    } cases[] = {
        {E + "&a1234V", 1234.0, 1234},
        {E + "(10U", 10.0, 10},
        {E + "(s0p12H", 12.0, 12},
        {E + "&a0012V", 12.0, 12},
        {E + "&a+12V", 12.0, 12},
        {E + "&a-12V", -12.0, -12},
        {E + "&a 12V", 12.0, 12},
        {E + "*c1.5A", 1.5, 1},
        {E + "*c.5A", 0.5, 0},
        {E + "&aV", 0.0, 0},
        {E + "&a1 2V", 1.0, 1},  // a blank ends the number
        {E + "*p999999999999999X", 999999999999999.0, 2147483647},
        {E + "*p1234567890123456X", 1234567890123456.0, 2147483647},
        {E + "*p-99999999999X", -99999999999.0, -2147483647 - 1},
        {E + "(s999999999T", 999999999.0, 999999999},
        {E + "(s2147483647T", 2147483647.0, 2147483647},
        {E + "(s2147483648T", 2147483648.0, 2147483647},
        {E + "(s-123456789T", -123456789.0, -123456789},
        {E + "(s1.999999999T", 1.999999999, 1},
        {E + "(s 0004148T", 4148.0, 4148},
        {E + "5V", 5.0, 5},
        {E + "V", 0.0, 0},
    };
    for (const Case& c : cases) {
        test::Collect(c.seq);
        EXPECT_EQ(LastValueDouble(), c.value) << c.seq.substr(1);
        EXPECT_EQ(LastValueDouble(), ReadSequenceNumber(LastValueText())) << c.seq.substr(1);
        EXPECT_EQ(LastValueLong(), c.whole) << c.seq.substr(1);
    }
}

}  // namespace
}  // namespace qor
