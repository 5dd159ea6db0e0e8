// Loads the published properties of a settings object with every persisted kind from arbitrary
// INI text, then stores them again. Loading must neither fail nor grow without bound.
#include "foundation/persistence/QvExMemIni.h"
#include "foundation/persistence/QvPropStorage.h"
#include "tests/foundation/PropsTestClasses.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemoryStream stream;
    stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    TExMemIniFile ini;
    try {
        ini.LoadFromStream(&stream);
    } catch (const Exception&) {
        return 0;
    }
    propstest::TSettings settings;
    LoadPropsFromIni(&ini, QStringLiteral("S"), &settings);
    if (settings.Playlist()->Count() > int(size) || settings.Lines()->Count() > int(size)) std::abort();

    propstest::TRecordingIni out;
    try {
        SavePropsToIni(&out, QStringLiteral("S"), &settings);
    } catch (const Exception&) {
    }
    return 0;
}
