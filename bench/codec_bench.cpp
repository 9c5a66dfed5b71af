// Decoding and encoding the embedded picture, per picture.
#include "picture_model.h"
#include "picture_text.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace picturetext;

namespace {

void decodeEmbeddedPicture(benchmark::State& state)
{
    for (auto _ : state) {
        RangeDecoder decoder(pictureText, pictureTextLength);
        CandidateSlots slots;
        PictureStore picture;
        benchmark::DoNotOptimize(PictureModel::decodePicture(decoder, slots, picture));
        benchmark::DoNotOptimize(picture);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(decodeEmbeddedPicture);

void encodeEmbeddedPicture(benchmark::State& state)
{
    RangeDecoder decoder(pictureText, pictureTextLength);
    CandidateSlots decoded;
    PictureStore picture;
    PictureModel::decodePicture(decoder, decoded, picture);
    std::string text(PictureModel::maxTextLength, '\0');
    for (auto _ : state) {
        RangeEncoder encoder(text.data(), text.size());
        CandidateSlots slots;
        benchmark::DoNotOptimize(PictureModel::encodePicture(encoder, slots, picture));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(encodeEmbeddedPicture);

} // namespace
