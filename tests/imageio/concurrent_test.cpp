// Pictures read at once on several threads, each as it reads alone.
#include "picture_io.h"
#include "test_pictures.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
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
    std::shared_mutex log;
    std::vector<std::jthread> threads;
    threads.reserve(readings.size());
    for (Reading& reading : readings) {
        threads.emplace_back([&reading, &fit, &log] {
            for (int round = 0; round < rounds && reading.fault.empty(); ++round) {
                PictureStore picture{};
                ImageFacts facts;
                SharedLog shared{log};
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
    std::shared_mutex log;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        PictureStore picture{};
        SharedLog shared{log};
        EXPECT_NE(readImage(each.bytes, {}, picture, nullptr, &shared), "");
        EXPECT_TRUE(shared.unsure);
        const std::string fault = readImage(each.bytes, {}, picture);
        EXPECT_EQ(fault.rfind("cannot read picture: ", 0), 0u) << fault;
        EXPECT_EQ(fault.find("libvips gave no reason"), std::string::npos) << fault;
        // Alone, the read leaves the log empty for the next one.
        SharedLog after{log};
        EXPECT_EQ(readImage(png, {}, picture, nullptr, &after), "");
        EXPECT_FALSE(after.unsure);
    }
}

// A JPEG whose entropy-coded data meets an end-of-image marker half way:
// libjpeg warns and hands back pixels, and libvips notes the warning in its
// log.
std::string damagedJpeg()
{
    const std::string png = pngOf(noise(4, 90), 2);
    VipsImage* image = vips_image_new_from_buffer(png.data(), png.size(), "", nullptr);
    void* buffer = nullptr;
    size_t length = 0;
    EXPECT_EQ(vips_jpegsave_buffer(image, &buffer, &length, "Q", 90, nullptr), 0);
    g_object_unref(image);
    std::string jpeg(static_cast<const char*>(buffer), length);
    g_free(buffer);
    const size_t scan = jpeg.find("\xFF\xDA");
    EXPECT_NE(scan, std::string::npos);
    const size_t middle = (scan + jpeg.size()) / 2;
    jpeg[middle] = '\xFF';
    jpeg[middle + 1] = '\xD9';
    return jpeg;
}

// As the program reads in a batch: shared, then alone when unsure.
std::string readAsBatch(std::shared_mutex& log, const std::string& bytes)
{
    PictureStore picture{};
    SharedLog shared{log};
    std::string fault = readPicture(bytes, picture, {}, nullptr, &shared);
    if (shared.unsure) {
        const std::unique_lock alone(log);
        fault = readPicture(bytes, picture);
    }
    return fault;
}

// libvips drops whatever any thread logs while one tries loaders on bytes
// (an SVG holds the log frozen longest): a damaged picture read while other
// threads open theirs must never be taken for a clean one.
TEST_F(Concurrent, DamageNotedWhileOthersOpenPicturesIsNeverLost)
{
    const std::string jpeg = damagedJpeg();
    PictureStore picture{};
    const std::string aloneFault = readPicture(jpeg, picture);
    ASSERT_NE(aloneFault.find("Corrupt JPEG data"), std::string::npos) << aloneFault;

    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
                            "<rect width='4' height='4' fill='red'/></svg>";
    std::shared_mutex log;
    std::atomic<bool> done = false;
    std::vector<std::string> cleanFaults(3);
    std::vector<std::jthread> threads;
    threads.reserve(cleanFaults.size());
    for (std::string& cleanFault : cleanFaults) {
        threads.emplace_back([&] {
            while (!done && cleanFault.empty()) {
                cleanFault = readAsBatch(log, svg);
            }
        });
    }
    constexpr int rounds = 300;
    int unlikeAlone = 0;
    for (int round = 0; round < rounds; ++round) {
        unlikeAlone += readAsBatch(log, jpeg) != aloneFault;
    }
    done = true;
    threads.clear();
    EXPECT_EQ(unlikeAlone, 0);
    for (const std::string& cleanFault : cleanFaults) {
        EXPECT_EQ(cleanFault, "");
    }
}

} // namespace

// The caller's clock for a shared read runs only while the read holds the
// lock: told of each part as it takes the lock and as it lets it go, in
// pairs, whatever the read comes to, and never while waiting for it.
TEST_F(Concurrent, HoldingIsToldOfEachPartOfASharedRead)
{
    const std::string png = pngOf(noise(5, 30), 1);
    const struct {
        const char* name;
        std::string bytes;
        int parts; // opening, then decoding when it opened cleanly
    } cases[] = {
        {"clean", png, 2},
        {"no known format", "GIF89a", 1},
    };
    std::shared_mutex log;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<bool> told;
        bool lockFree = false;
        SharedLog shared{log};
        shared.holding = [&](bool held) {
            told.push_back(held);
            // Another thread cannot take the lock uniquely while a part holds it.
            std::thread([&] {
                lockFree = log.try_lock();
                if (lockFree) {
                    log.unlock();
                }
            }).join();
            EXPECT_FALSE(lockFree);
        };
        PictureStore picture{};
        (void)readImage(each.bytes, {}, picture, nullptr, &shared);
        std::vector<bool> pairs;
        for (int part = 0; part < each.parts; ++part) {
            pairs.insert(pairs.end(), {true, false});
        }
        EXPECT_EQ(told, pairs);
    }
}
