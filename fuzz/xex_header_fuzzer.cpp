// libFuzzer target: the XEX2 header reader with any offset and length over a stream in memory.
#include <cstddef>
#include <cstdint>

#include "install/xex_header.h"
#include "read_budget.h"
#include "xbox-fixtures/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talvoren;
    const std::optional<fixtures::XexFuzzInput> input = fixtures::DecodeXexFuzzInput(data, size);
    if (!input) return 0;
    const fixtures::MemoryStream stream(input->stream);
    fuzzing::ReadBudget budget(stream, fuzzing::maxXexBytes, fuzzing::maxXexReads);
    IsFlagshipXex(ReaderOver(budget), input->offset, input->length);
    return 0;
}
