// Feeds arbitrary bytes to the WMF renderer.
#include "MetafileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzMetafile(data, size, imageio::TMetafileKind::Wmf, "fuzz_wmf_read");
}
