/*
 * Builds the typed reads and writes on the string operations each container supplies. Integers and
 * booleans go through StrToIntDef and IntToStr, and floats through FloatToStr and StrToFloatDef.
 * The existence tests list a section's keys with ReadSection and search that list.
 */
#include "platform/vcl/IniFiles.h"

bool TCustomIniFile::SectionExists(const QString& section)
{
    TStringList keys;
    ReadSection(section, &keys);
    return keys.Count() > 0;
}

int TCustomIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue)
{
    return StrToIntDef(ReadString(section, ident, QString()), defaultValue);
}

void TCustomIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue)
{
    // A missing key reads as 0 or 1 from the default, so any non-zero integer, "$10" included, is
    // true; text such as "true" does not parse and gives the default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TCustomIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue)
{
    const QString text = ReadString(section, ident, QString());
    return text.isEmpty() ? defaultValue : StrToFloatDef(text, defaultValue);
}

void TCustomIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    WriteString(section, ident, FloatToStr(value));
}

bool TCustomIniFile::ValueExists(const QString& section, const QString& ident)
{
    TStringList keys;
    ReadSection(section, &keys);
    return keys.IndexOf(ident) >= 0;
}
