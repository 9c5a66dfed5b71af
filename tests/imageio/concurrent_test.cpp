// Pictures read at once on several threads, each as it reads alone.
#include "picture_io.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace picturetext;

namespace {

class Concurrent : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(startImages("concurrent_test"), ""); }
};

std::string pngOf(const PictureStore& picture, int scale)
{
    std::string png;
    EXPECT_EQ(writePng({&picture, 1}, scale, png), "");
    return png;
}

// Two pictures, one exact and one shrunk from a larger PNG, each read over
// and over on its own thread while the other is read: every read is clean
// and gives the picture and facts that reading it alone gives.
TEST_F(Concurrent, PicturesReadAtOnceMatchEachReadAlone)
{
    struct Reading {
        std::string png;
        PictureStore alone{};
        ImageFacts aloneFacts;
        int mismatches = 0;
        std::string fault;
    };
    std::vector<Reading> readings(2);
    readings[0].png = pngOf(noise(1, 93), 1);
    readings[1].png = pngOf(noise(2, 40), 7);
    const FitOptions fit{Fit::contain, autoBackground};
    for (Reading& reading : readings) {
        ASSERT_EQ(readImage(reading.png, fit, reading.alone, &reading.aloneFacts), "");
    }
    ASSERT_NE(readings[0].alone.pixels, readings[1].alone.pixels);

    constexpr int rounds = 200;
    std::vector<std::jthread> threads;
    threads.reserve(readings.size());
    for (Reading& reading : readings) {
        threads.emplace_back([&reading, &fit] {
            for (int round = 0; round < rounds && reading.fault.empty(); ++round) {
                PictureStore picture{};
                ImageFacts facts;
                SharedLog shared;
                reading.fault = readImage(reading.png, fit, picture, &facts, &shared);
                if (shared.unsure) {
                    reading.fault = "unsure: " + reading.fault;
                }
                reading.mismatches += picture.pixels != reading.alone.pixels ||
                                      facts.background != reading.aloneFacts.background ||
                                      facts.severalColours != reading.aloneFacts.severalColours;
            }
        });
    }
    threads.clear();
    for (const Reading& reading : readings) {
        EXPECT_EQ(reading.fault, "");
        EXPECT_EQ(reading.mismatches, 0);
    }
}

// A read that shares libvips' log and faults cannot tell whose the fault's
// line is: it says so, and the read alone words the fault as it always has.
TEST_F(Concurrent, ASharedReadThatFaultsIsUnsureAndAloneWordsIt)
{
    const std::string png = pngOf(noise(3, 20), 1);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut short", png.substr(0, png.size() / 2)},
        {"no known format", "GIF89a"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        PictureStore picture{};
        SharedLog shared;
        EXPECT_NE(readImage(each.bytes, {}, picture, nullptr, &shared), "");
        EXPECT_TRUE(shared.unsure);
        const std::string fault = readImage(each.bytes, {}, picture);
        EXPECT_EQ(fault.rfind("cannot read picture: ", 0), 0u) << fault;
        EXPECT_EQ(fault.find("libvips gave no reason"), std::string::npos) << fault;
        // Alone, the read leaves the log empty for the next one.
        SharedLog after;
        EXPECT_EQ(readImage(png, {}, picture, nullptr, &after), "");
        EXPECT_FALSE(after.unsure);
    }
}

} // namespace
