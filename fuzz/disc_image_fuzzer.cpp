// libFuzzer target: the disc image reader, and through it the XEX2 reader, over an image made
// of the input's body at one partition start and zeros up to a size the input chooses.
#include <cstddef>
#include <cstdint>

#include "install/disc_image_reader.h"
#include "read_budget.h"
#include "xbox-fixtures/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talvoren;
    std::optional<fixtures::VirtualImage> image = fixtures::DecodeDiscFuzzInput(data, size);
    if (!image) return 0;
    fuzzing::ReadBudget budget(*image, fuzzing::maxDiscBytes, fuzzing::maxDiscReads);
    IsFlagshipDiscImage(ReaderOver(budget), image->size());
    return 0;
}
