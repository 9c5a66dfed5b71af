/*
 * Checks a picture codec that turns pixels into text through an adaptive range coder, and the
 * coder beneath it. The Encoder tests take whole pictures to text and back, one of them driving
 * the model pixel by pixel. The RangeCoder tests leave pictures out and feed raw pairs of bit and
 * probability through encoder, counter and decoder. The last test hands altered texts to the
 * checking decoder and compares the fault and position reported. In each path a stream must be
 * ended with finish before its length is final or its text can be decoded.
 */
#include "picture_model.h"
#include "picture_text.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace picturetext;

namespace {

using PictureModel::pixelCount;
using PictureModel::TextFault;

PictureStore embeddedPicture()
{
    PictureStore picture;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that returns one. After a fault the caller still runs, on whatever picture was
    // left.
    EXPECT_EQ(PictureModel::decodeCheckedText(pictureText, pictureTextLength, picture).fault,
              TextFault::none);
    return picture;
}

TEST(Encoder, ReencodesTheEmbeddedPictureByteForByte)
{
    EXPECT_EQ(exactText(embeddedPicture()), std::string(pictureText));
}

TEST(Encoder, EdgePicturesRoundTrip)
{
    for (const NamedPicture& edge : edgePictures()) {
        SCOPED_TRACE(edge.name);
        const std::string text = exactText(edge.picture);
        // ASSERT ends the whole test, so one failing picture also skips the edge pictures after
        // it.
        ASSERT_FALSE(text.empty());
        RangeDecoder decoder(text.data(), text.size());
        CandidateSlots slots;
        PictureStore decoded;
        // Uses the bare decoder instead of decodeCheckedText so that its end state can be looked
        // at: every digit read, none wanted past the end, and no remainder left in code.
        ASSERT_EQ(PictureModel::decodePicture(decoder, slots, decoded), pixelCount);
        EXPECT_EQ(decoder.cursor, decoder.end);
        EXPECT_EQ(decoder.missingDigits, 0);
        EXPECT_EQ(decoder.code, 0);
        EXPECT_EQ(decoded, edge.picture);
    }
}

// Two pictures coded at once, pixel by pixel in turn: nothing is shared
// between the states, so each text is the one it would be alone.
TEST(Encoder, TwoPicturesInterleaved)
{
    const PictureStore pictures[2] = {embeddedPicture(), noise(3, 40)};
    std::string texts[2] = {std::string(PictureModel::maxTextLength, '\0'),
                            std::string(PictureModel::maxTextLength, '\0')};
    // The encoders write straight into the two strings, so neither may be resized or reassigned
    // until its encoder is finished.
    RangeEncoder encoders[2] = {{texts[0].data(), texts[0].size()},
                                {texts[1].data(), texts[1].size()}};
    CandidateSlots slots[2];
    for (int32_t i = 0; i < pixelCount; ++i) {
        for (int32_t n = 0; n < 2; ++n) {
            PictureModel::enterPixel(slots[n], pictures[n], i);
            const Colour colour = pictures[n].pixels[i];
            int32_t k = 0;
            // One decision per candidate, 0 for a miss and 1 for the match that ends the loop: a
            // colour in slot 2 is coded as 0, 0, 1.
            for (; k < slots[n].slotCount; ++k) {
                const int32_t accepted = slots[n].slots[k] == colour;
                encodeBit(encoders[n], accepted, slots[n].slotProbability[k]);
                // Adapted only after the bit is coded. A decoder learns the bit by using the old
                // probability, so adapting first would put the two sides out of step.
                slots[n].slotProbability[k] =
                    PictureModel::adapted(slots[n].slotProbability[k], accepted);
                if (accepted != 0) {
                    break;
                }
            }
            // No candidate matched, or there were none: the colour follows bit by bit, highest
            // first, at even odds. It then becomes a candidate itself, which a decoder can repeat
            // because it knows the colour by now.
            if (k == slots[n].slotCount) {
                for (int32_t b = PictureModel::colourBits - 1; b >= 0; --b) {
                    encodeBit(encoders[n], (colour >> b) & 1, RangeCoder::evenProbability);
                }
                slots[n].slots[slots[n].slotCount++] = colour;
            }
        }
    }
    for (int32_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        finish(encoders[n]);
        texts[n].resize(encoders[n].length);
        EXPECT_EQ(texts[n], exactText(pictures[n]));
        PictureStore decoded;
        ASSERT_EQ(PictureModel::decodeCheckedText(texts[n].data(), texts[n].size(), decoded).fault,
                  TextFault::none);
        EXPECT_EQ(decoded, pictures[n]);
    }
}

TEST(Encoder, RefusesA94thColourBesidesBlack)
{
    const PictureStore picture = manyColours(94);
    std::string text;
    // A refusal leaves the text empty and returns the index of the pixel that could not be coded,
    // which is also the number of pixels before it.
    const int32_t encoded = PictureModel::encodeExactly(picture, text);
    EXPECT_EQ(text, "");
    // Pixels 0 ... 94 are 0 and the first 94 colours: the last of them is refused.
    EXPECT_EQ(encoded, 94);
}

using Decisions = std::vector<std::pair<int32_t, Probability>>;

// Encodes `decisions` into room for `capacity` digits.
RangeEncoder encodeDecisions(const Decisions& decisions, std::string& text, size_t capacity)
{
    // The text stays at full capacity on return, padded with NULs past encoder.length; callers
    // that decode it must cut it to that length first.
    text.assign(capacity, '\0');
    RangeEncoder encoder(text.data(), text.size());
    for (const auto& [bit, p] : decisions) {
        encodeBit(encoder, bit, p);
    }
    finish(encoder);
    return encoder;
}

size_t longestStream(const Decisions& decisions)
{
    // An upper bound: the most digits each decision can write, plus primingLength for the ending.
    return RangeCoder::maxDigitsPerDecision * decisions.size() + RangeCoder::primingLength;
}

// Up to 3000 decisions under random probabilities.
Decisions randomDecisions(std::mt19937& random)
{
    Decisions decisions(1 + random() % 3000);
    for (auto& [bit, p] : decisions) {
        // Keeps p within 1 ... 32,767 of 32,768, so both outcomes always have a share of the
        // range.
        p = Probability(1 + random() % 32'767);
        // Mostly the likely outcome, as real models are.
        bit = int32_t(random() % 32'768 >= uint32_t(p)) ^ int32_t(random() % 8 == 0);
    }
    return decisions;
}

// Random decisions under random probabilities, through both sides: carries
// run through digits already written, DEL digits among them.
TEST(RangeCoder, RandomDecisionsRoundTrip)
{
    std::mt19937 random(7);
    for (int32_t stream = 0; stream < 200; ++stream) {
        const Decisions decisions = randomDecisions(random);
        std::string text;
        const RangeEncoder encoder = encodeDecisions(decisions, text, longestStream(decisions));
        // Must come before the resize: length goes on counting digits that found no room, so the
        // resize could otherwise lengthen the text with NULs.
        ASSERT_FALSE(encoder.outOfRoom());
        text.resize(encoder.length);

        RangeDecoder decoder(text.data(), text.size());
        // decodeBit needs the first digits loaded. The picture test makes no such call before
        // decodePicture.
        prime(decoder);
        for (size_t i = 0; i < decisions.size(); ++i) {
            // ASSERT, since after one wrong bit the decoder's state no longer matches and each
            // later mismatch would mean nothing.
            ASSERT_EQ(decodeBit(decoder, decisions[i].second), decisions[i].first)
                << "stream " << stream << ", decision " << i;
        }
        EXPECT_EQ(decoder.cursor, decoder.end);
        EXPECT_EQ(decoder.missingDigits, 0);
        EXPECT_EQ(decoder.code, 0);
    }
}

// A counter's length is the encoder's, decision by decision and at the end,
// carries or not.
TEST(RangeCoder, CounterCountsTheDigitsTheEncoderWrites)
{
    std::mt19937 random(11);
    for (int32_t stream = 0; stream < 200; ++stream) {
        const Decisions decisions = randomDecisions(random);
        std::string text(longestStream(decisions), '\0');
        RangeEncoder encoder(text.data(), text.size());
        RangeCounter counter;
        for (size_t i = 0; i < decisions.size(); ++i) {
            encodeBit(encoder, decisions[i].first, decisions[i].second);
            encodeBit(counter, decisions[i].first, decisions[i].second);
            // Compared after every decision, so a difference is caught where it arises and cannot
            // cancel out by the end.
            ASSERT_EQ(counter.length, encoder.length) << "stream " << stream << ", decision " << i;
        }
        finish(encoder);
        finish(counter);
        EXPECT_EQ(counter.length, encoder.length) << "stream " << stream;
    }
}

// The unlikely outcome at the extreme probabilities leaves the narrowest
// range and writes the most digits a decision can; within the model's
// probabilities a decision writes two at most.
TEST(RangeCoder, UnlikelyDecisionsStayWithinTheirBound)
{
    struct Case {
        int32_t bit;
        Probability p;
        size_t digitsPerDecision; // at most
        size_t moreThan;          // digits in all, seen: p = 1 needs the third digit
    };
    // Outcome 0 at p = 1 has 1 chance in 32,768 and costs 15 bits. A thousand make 15,000 bits,
    // more than 2142 characters of seven bits can hold, hence the floor of 2000. The last two rows
    // mirror each other: 32,768 - 32,753 = 15.
    const Case cases[] = {
        {0, 1, RangeCoder::maxDigitsPerDecision, 2000},
        {1, 32'767, RangeCoder::maxDigitsPerDecision, 1000},
        {0, 15, PictureModel::maxDigitsPerModelDecision, 1000},
        {1, 32'753, PictureModel::maxDigitsPerModelDecision, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        const Decisions decisions(1000, {c.bit, c.p});
        std::string text;
        const RangeEncoder encoder = encodeDecisions(decisions, text, longestStream(decisions));
        EXPECT_FALSE(encoder.outOfRoom());
        EXPECT_GT(encoder.length, c.moreThan);
        EXPECT_LE(encoder.length,
                  c.digitsPerDecision * decisions.size() + RangeCoder::primingLength);
    }
}

// An encoder given too little room writes none of it beyond, and says so;
// its length is what the stream would have needed.
TEST(RangeCoder, EncoderStopsAtItsCapacity)
{
    const Decisions decisions(1000, {0, 1});
    std::string whole;
    const size_t needed = encodeDecisions(decisions, whole, longestStream(decisions)).length;
    // No room, one digit, half, one digit short and an exact fit; the exact fit must not count as
    // out of room.
    for (const size_t capacity : {size_t(0), size_t(1), needed / 2, needed - 1, needed}) {
        SCOPED_TRACE(capacity);
        // The 16 characters after the capacity are a guard: the encoder is told only of capacity,
        // so any change there is a write past its room.
        std::string text(capacity + 16, '#');
        RangeEncoder encoder(text.data(), capacity);
        for (const auto& [bit, p] : decisions) {
            encodeBit(encoder, bit, p);
        }
        finish(encoder);
        EXPECT_EQ(encoder.length, needed);
        EXPECT_EQ(encoder.outOfRoom(), capacity < needed);
        EXPECT_EQ(text.substr(capacity), std::string(16, '#'));
        // The digits that did fit must equal the full stream's, so a carry that arises after the
        // room has run out must still reach back into them.
        EXPECT_EQ(text.substr(0, std::min(capacity, needed)),
                  whole.substr(0, std::min(capacity, needed)));
    }
}

TEST(DecodeText, CraftedStreams)
{
    const std::string embedded(pictureText);
    // Replaces one character in a copy; offset must lie within the embedded text, whose last index
    // is 309.
    auto with = [&](size_t offset, char c) {
        std::string text = embedded;
        text[offset] = c;
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        TextFault fault;
        // Depends on the fault: the offending character's index, the text's whole length when it
        // is too short, or the index of the first unused character when some are left over.
        size_t where;
    };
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
        PictureStore picture;
        const PictureModel::TextCheck check =
            PictureModel::decodeCheckedText(c.text.data(), c.text.size(), picture);
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.where, c.where);
    }
}

} // namespace
