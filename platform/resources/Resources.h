#pragma once
// Resources of the program file: blobs embedded at build time (see tessaro_embed_resource in this
// folder's CMakeLists.txt) and found by name without regard to case. Registration happens during
// static initialisation; lookups are safe from any thread after that.

#include "platform/vcl/Classes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

TESSARO_DECLARE_EXCEPTION(EResNotFound, Exception);

// Made only by the generated source of an embedded resource.
class TEmbeddedResource {
public:
    TEmbeddedResource(const char* name, const uint8_t* begin, const uint8_t* end);
};

// The bytes of the resource `name` (any letter case); false when there is none.
bool FindResourceData(const QString& name, std::span<const uint8_t>& data);
// The names of every embedded resource, as they were given.
QStringList ResourceNames();

// A read-only stream over an embedded resource; "Resource %s not found" (EResNotFound) when the
// program carries none of that name.
class TResourceStream : public TCustomMemoryStream {
public:
    explicit TResourceStream(const QString& ResName);
    const char* className() const override { return "TResourceStream"; }
    // EStreamError "Can't write to a read-only resource stream".
    int64_t Write(const void* buffer, int64_t count) override;
};
