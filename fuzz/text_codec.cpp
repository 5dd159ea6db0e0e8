// Document and INI bytes of any kind decode to text without failing.

#include "platform/vcl/TextCodec.h"

#include <cstdint>
#include <cstddef>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) { DecodeText(QByteArray(reinterpret_cast<const char*>(d), n)); return 0; }
