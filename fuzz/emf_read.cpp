// Feeds arbitrary bytes to the EMF renderer.
#include "MetafileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzMetafile(data, size, imageio::TMetafileKind::Emf, "fuzz_emf_read");
}
