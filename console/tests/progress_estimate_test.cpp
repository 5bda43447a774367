// When the progress line starts to tell the time left: only once the rate
// has settled, so that a slow start does not promise hours.
#include <gtest/gtest.h>

#include "console/progress_display.h"

TEST(ProgressEstimate, OnlyOnceTheRateHasSettled) {
    const double total = 1000;
    const struct {
        const char* name;
        ReadSample earlier;
        ReadSample now;
        int64_t secondsLeft;
    } cases[] = {
        {"no earlier sample", {0, 0}, {1, 10}, -1},
        {"a stretch under a second", {1, 10}, {1.5, 20}, -1},
        {"FastLoad starting: the last second read far more than the run's rate",
         {1, 1},
         {2, 40},
         -1},
        {"steady: the run's rate and the last second's agree", {4, 400}, {5, 500}, 5},
        {"within a quarter", {4, 300}, {5, 400}, 8},  // whole 80/s, recent 100/s
        {"stalled", {4, 400}, {5, 400}, -1},
        {"all read", {4, 900}, {5, 1000}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settledSecondsLeft(c.earlier, c.now, total), c.secondsLeft);
    }
}
