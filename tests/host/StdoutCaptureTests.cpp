#include "tests/host/HostTestUtil.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

using namespace vh::hosttest;

// A plug-in prints its SCAN report from a message thread of its own while the test polls the
// capture. Every poll must leave the writer's position alone: a read that moved the shared file
// position let the next line land over the start of the report, which then never matched.
TEST (StdoutCapture, PollingWhileAnotherThreadPrintsLosesNothing)
{
    constexpr int lines = 3000;
    std::string expected;
    for (int i = 0; i < lines; ++i)
        expected += "line " + std::to_string (i) + " of the report\n";

    std::string polled, final;
    {
        StdoutCapture capture;
        std::atomic<bool> done { false };
        std::thread writer ([&]
        {
            for (int i = 0; i < lines; ++i)
                std::cout << "line " << i << " of the report" << std::endl;
            done = true;
        });
        while (! done)
            polled = capture.text();
        writer.join();
        final = capture.text();
    }

    // Compared by hand: a failure names the first byte out of place instead of printing 80 kB.
    const auto firstDifference = [&] (const std::string& got)
    {
        return (size_t) (std::mismatch (got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin());
    };
    EXPECT_TRUE (final == expected) << "the capture lost or overwrote output: " << final.size() << " of "
                                    << expected.size() << " bytes, first difference at byte " << firstDifference (final);
    EXPECT_EQ (firstDifference (polled), polled.size()) << "a poll saw output out of place";
}
