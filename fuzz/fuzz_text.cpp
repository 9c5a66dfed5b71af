#include "round_trip.h"

using namespace picturetext;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzReader(readText, data, size);
}
