// Decoding and encoding the embedded picture, per picture, and fitting
// pictures of the sizes the CLI hands the fit (it shrinks on load to about
// four times the square) and of a camera's full size.
#include "fit.h"
#include "picture_model.h"
#include "picture_text.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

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

// RGBA noise, which no fit can take a short cut through, stretched.
void fitRgba(benchmark::State& state)
{
    const auto width = int32_t(state.range(0));
    const auto height = int32_t(state.range(1));
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    uint32_t seed = 1;
    for (uint8_t& byte : pixels) {
        seed = seed * 1664525 + 1013904223;
        byte = uint8_t(seed >> 24);
    }
    PictureStore picture;
    for (auto _ : state) {
        fitPicture(pixels.data(), width, height, 4, {Fit::stretch, 0}, picture);
        benchmark::DoNotOptimize(picture);
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(fitRgba)->Args({256, 192})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

} // namespace
