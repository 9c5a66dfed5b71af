// Decoding and encoding the embedded picture, per picture.
#include "picture_model.h"
#include "picture_text.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void decodeEmbeddedPicture(benchmark::State& state)
{
    for (auto _ : state) {
        RangeDecoder::start(pictureText, pictureTextLength);
        benchmark::DoNotOptimize(PictureModel::decodePicture());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(decodeEmbeddedPicture);

void encodeEmbeddedPicture(benchmark::State& state)
{
    RangeDecoder::start(pictureText, pictureTextLength);
    PictureModel::decodePicture();
    std::string text(PictureModel::maxTextLength, '\0');
    for (auto _ : state) {
        RangeEncoder::start(text.data());
        benchmark::DoNotOptimize(PictureModel::encodePicture());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(encodeEmbeddedPicture);

} // namespace
