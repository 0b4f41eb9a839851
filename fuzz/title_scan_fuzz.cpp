// The buffered title scan gives what the scan's rules, read one character
// at a time, give.

#include "check.h"
#include "core/reading/title_scan.h"
#include "support/title_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(fuzzBytes(data, size));
    FUZZ_CHECK(ondrilo::core::TitleScanner::scan(bytes) == ondrilo::test::stepByStep(bytes));
    return 0;
}
