// Reads arbitrary bytes as a registry store file. Reading never fails, and what was read renders
// to a text that reads back to the same text.
#include "platform/registry/RegistryStore.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::unique_ptr<TRegKeyNode> root = TRegistryStore::Parse(text);
    const QByteArray rendered = TRegistryStore::Render(*root);
    if (TRegistryStore::Render(*TRegistryStore::Parse(rendered)) != rendered) std::abort();
    return 0;
}
