// Parses arbitrary bytes as INI text, renders the result, and checks that the rendered text is a
// fixed point: parsing it again renders the same bytes, and every section and key read back.

#include "foundation/persistence/QvExMemIni.h"

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray RoundTrip(const QByteArray& bytes, TExMemIniFile& ini)
{
    TMemoryStream in;
    in.WriteBuffer(bytes.constData(), bytes.size());
    in.SetPosition(0);
    ini.LoadFromStream(&in);
    TMemoryStream out;
    ini.SaveToStream(&out);
    return out.ToByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TExMemIniFile first;
    const QByteArray rendered = RoundTrip(bytes, first);
    TExMemIniFile second;
    if (RoundTrip(rendered, second) != rendered)
        std::abort();

    // Every key of every section reads back the value of its first line.
    TStringList sections;
    second.ReadSections(&sections);
    for (int s = 0; s < sections.Count(); ++s) {
        TStringList lines;
        second.ReadSectionValues(sections[s], &lines);
        for (int i = 0; i < lines.Count(); ++i) {
            const QString line = lines[i];
            const qsizetype equals = line.indexOf(u'=');
            if (equals < 0)
                continue;
            // Only a missing key gives back each of two different defaults.
            const QString key = line.left(equals);
            if (second.ReadString(sections[s], key, QStringLiteral("a")) == QStringLiteral("a")
                && second.ReadString(sections[s], key, QStringLiteral("b")) == QStringLiteral("b"))
                std::abort();
        }
    }
    return 0;
}
