/*
 * Checks the picture codec and its range coder by sending pictures and bare decisions through both
 * directions and comparing what comes back. Pictures travel through PictureStore::pixels, which
 * the tests fill before encoding and read after decoding. RangeEncoder and RangeDecoder likewise
 * keep their progress in shared state, so a start call must open each stream, and lengths or
 * leftovers must be read before the next one begins. Crafted texts then pin down which fault
 * decodeText reports, and where.
 */
#include "picture_model.h"
#include "picture_text.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using PictureModel::pixelCount;
using PictureModel::TextFault;

// Encodes `picture`; empty when it cannot be encoded.
std::string encode(const Picture& picture, int32_t* encoded = nullptr)
{
    std::copy(picture.begin(), picture.end(), PictureStore::pixels);
    std::string text(PictureModel::maxTextLength, '\0');
    RangeEncoder::start(text.data());
    const int32_t pixels = PictureModel::encodePicture();
    if (encoded != nullptr) {
        *encoded = pixels;
    }
    // The buffer was sized for the longest text, so it is cut to what the encoder wrote. Any pixel
    // count other than pixelCount means the encoding stopped early, and the partial text is
    // dropped.
    text.resize(pixels == pixelCount ? size_t(RangeEncoder::length) : 0);
    return text;
}

TEST(Encoder, ReencodesTheEmbeddedPictureByteForByte)
{
    RangeDecoder::start(pictureText, pictureTextLength);
    ASSERT_EQ(PictureModel::decodePicture(), pixelCount);
    Picture picture{};
    // Copied out because encode takes a Picture and loads the store from it again.
    std::copy(std::begin(PictureStore::pixels), std::end(PictureStore::pixels), picture.begin());
    EXPECT_EQ(encode(picture), std::string(pictureText));
}

TEST(Encoder, EdgePicturesRoundTrip)
{
    for (const NamedPicture& edge : edgePictures()) {
        SCOPED_TRACE(edge.name);
        const std::string text = encode(edge.picture);
        ASSERT_FALSE(text.empty());
        const PictureModel::TextCheck check =
            PictureModel::decodeText(text.data(), int32_t(text.size()));
        ASSERT_EQ(check.fault, TextFault::none) << "at " << check.where;
        // Beyond the right pixels, the decoder must end with nothing left over in its code.
        EXPECT_EQ(RangeDecoder::code, 0);
        EXPECT_TRUE(std::equal(edge.picture.begin(), edge.picture.end(), PictureStore::pixels));
    }
}

TEST(Encoder, RefusesA94thColourBesidesBlack)
{
    const Picture picture = manyColours(94);
    int32_t encoded = 0;
    EXPECT_EQ(encode(picture, &encoded), "");
    // Pixels 0 ... 94 are 0 and the first 94 colours: the last of them is refused.
    EXPECT_EQ(encoded, 94);
}

// Random decisions under random probabilities, through both sides: carries
// run through digits already written, DEL digits among them.
TEST(RangeCoder, RandomDecisionsRoundTrip)
{
    // The fixed seed lets a failing stream number be reproduced.
    std::mt19937 random(7);
    for (int32_t stream = 0; stream < 200; ++stream) {
        std::vector<std::pair<int32_t, Probability>> decisions(1 + random() % 3000);
        for (auto& [bit, p] : decisions) {
            p = Probability(1 + random() % 32'767);
            // Mostly the likely outcome, as real models are.
            bit = int32_t(random() % 32'768 >= uint32_t(p)) ^ int32_t(random() % 8 == 0);
        }
        // The encoder gets only a pointer, so the room must suffice beforehand: two digits a
        // decision plus the priming digits, 6000 plus priming for 3000 decisions.
        std::string text(2 * decisions.size() + RangeCoder::primingLength, '\0');
        RangeEncoder::start(text.data());
        for (const auto& [bit, p] : decisions) {
            RangeEncoder::encodeBit(bit, p);
        }
        RangeEncoder::finish();
        text.resize(size_t(RangeEncoder::length));

        RangeDecoder::start(text.data(), int32_t(text.size()));
        RangeDecoder::prime();
        for (size_t i = 0; i < decisions.size(); ++i) {
            // Decoding needs the same probabilities in the same order as encoding.
            ASSERT_EQ(RangeDecoder::decodeBit(decisions[i].second), decisions[i].first)
                << "stream " << stream << ", decision " << i;
        }
        // The stream must be used up exactly, with no digit unread and none found missing.
        EXPECT_EQ(RangeDecoder::cursor, RangeDecoder::end);
        EXPECT_EQ(RangeDecoder::missingDigits, 0);
        EXPECT_EQ(RangeDecoder::code, 0);
    }
}

TEST(DecodeText, CraftedStreams)
{
    const std::string embedded(pictureText);
    auto with = [&](size_t offset, char c) {
        std::string text = embedded;
        text[offset] = c;
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        TextFault fault;
        int32_t where;
    };
    // The embedded text is 310 characters long. For a bad character, where is its offset; for a
    // short text, the length reached; for a long one, the first surplus offset, 310 however much
    // follows.
    const Case cases[] = {
        {"the embedded text", embedded, TextFault::none, 0},
        {"a control character", with(17, '\x1f'), TextFault::badCharacter, 17},
        {"a byte above DEL", with(0, '\x80'), TextFault::badCharacter, 0},
        {"a newline inside", with(309, '\n'), TextFault::badCharacter, 309},
        {"one character short", embedded.substr(0, 309), TextFault::tooShort, 309},
        {"only the priming digits", embedded.substr(0, 4), TextFault::tooShort, 4},
        {"one character over", embedded + "x", TextFault::leftOver, 310},
        {"many characters over", embedded + embedded, TextFault::leftOver, 310},
        {"escapes past 96 slots", std::string(20'000, ' '), TextFault::tooManySlots, 93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureModel::TextCheck check =
            PictureModel::decodeText(c.text.data(), int32_t(c.text.size()));
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.where, c.where);
    }
}

} // namespace
