#pragma once
// The two ways a replacement file starts: unnamed where the file system allows it, else under a
// hidden, locked name. Tests of writers run them both ways.

#include "platform/vcl/TempFiles.h"

namespace testsupport {

struct TempFileMode {
    const char* name;
    bool unnamed;
};

inline constexpr TempFileMode kTempFileModes[] = { { "unnamed", true }, { "named", false } };

// Replacement files start as the mode says for the life of the object.
class UseTempFileMode {
public:
    explicit UseTempFileMode(const TempFileMode& mode) { AllowUnnamedTempFiles = mode.unnamed; }
    ~UseTempFileMode() { AllowUnnamedTempFiles = true; }
    UseTempFileMode(const UseTempFileMode&) = delete;
    UseTempFileMode& operator=(const UseTempFileMode&) = delete;
};

} // namespace testsupport
