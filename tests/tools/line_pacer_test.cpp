#include "line_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvex::sim {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

struct Take {
    int atUs;
    size_t count;
    uint32_t baud;
};

TEST(LinePacer, HandsBytesOnWhenTheirLastBitHasArrived) {
    const TimePoint t0{};
    const struct {
        const char* name;
        std::vector<Take> takes;
        std::vector<int64_t> arrivalsNs;
        bool pacing = true;
    } cases[] = {
        // 10 bits at 1 Mbaud: a byte every 10 us.
        {"one write", {{0, 3, 1000000}}, {10000, 20000, 30000}},
        {"a write while the line is busy queues behind",
         {{0, 2, 1000000}, {5, 1, 1000000}},
         {10000, 20000, 30000}},
        {"a write after the line fell idle starts then",
         {{0, 1, 1000000}, {100, 1, 1000000}},
         {10000, 110000}},
        {"each write at its own rate", {{0, 1, 1000000}, {0, 1, 100000}}, {10000, 110000}},
        {"a byte time that is no whole number of ns", {{0, 3, 921600}}, {10851, 21701, 32552}},
        {"unpaced bytes are handed on at once",
         {{0, 2, 115200}, {7, 1, 115200}},
         {0, 0, 7000},
         false},
    };
    for (const auto& c : cases) {
        LinePacer pacer;
        pacer.SetPacing(c.pacing);
        uint8_t next = 0;
        std::vector<uint32_t> rates;
        for (const Take& take : c.takes) {
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i < take.count; ++i) bytes.push_back(next++);
            rates.insert(rates.end(), take.count, take.baud);
            pacer.Take(t0 + microseconds(take.atUs), take.baud, bytes.data(), bytes.size());
        }
        std::vector<TimePoint> arrivals;
        for (int64_t ns : c.arrivalsNs) arrivals.push_back(t0 + nanoseconds(ns));
        ASSERT_EQ(pacer.Queued(), arrivals.size()) << c.name;
        for (size_t i = 0; i < arrivals.size(); ++i) {
            uint8_t byte = 0;
            TimePoint arrived;
            uint32_t baud = 0;
            ASSERT_EQ(pacer.NextDue(), arrivals[i]) << c.name << ", byte " << i;
            if (arrivals[i] > t0) {
                EXPECT_FALSE(pacer.Next(arrivals[i] - nanoseconds(1), &byte, &arrived, &baud))
                    << c.name << ", byte " << i << " is still on the line";
            }
            ASSERT_TRUE(pacer.Next(arrivals[i], &byte, &arrived, &baud))
                << c.name << ", byte " << i;
            EXPECT_EQ(byte, i) << c.name;
            EXPECT_EQ(baud, rates[i]) << c.name << ", byte " << i << " keeps its rate";
            EXPECT_EQ(arrived, arrivals[i]) << c.name << ", byte " << i;
        }
        EXPECT_EQ(pacer.NextDue(), std::nullopt) << c.name;
        EXPECT_EQ(pacer.Queued(), 0u) << c.name;
    }
}

}  // namespace
}  // namespace korvex::sim
