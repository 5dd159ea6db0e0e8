#pragma once
// The abstract INI file: a file name and typed reads and writes built on ReadString/WriteString.
// Concrete containers (in memory, on disk, in the registry) supply the string operations.

#include "platform/vcl/Classes.h"

TESSARO_DECLARE_EXCEPTION(EIniFileException, Exception);

class TCustomIniFile : public TObject {
public:
    explicit TCustomIniFile(QString fileName) : fileName_(std::move(fileName)) {}
    const char* className() const override { return "TCustomIniFile"; }
    const QString& FileName() const { return fileName_; }

    virtual bool SectionExists(const QString& section);
    virtual QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) = 0;
    virtual void WriteString(const QString& section, const QString& ident, const QString& value) = 0;

    // Integers accept "0x" as well as "$" hex; a value that does not parse gives the default.
    virtual int ReadInteger(const QString& section, const QString& ident, int defaultValue);
    virtual void WriteInteger(const QString& section, const QString& ident, int value);
    // Booleans are written "1" and "0" and read as integers (non-zero is true).
    virtual bool ReadBool(const QString& section, const QString& ident, bool defaultValue);
    virtual void WriteBool(const QString& section, const QString& ident, bool value);
    virtual double ReadFloat(const QString& section, const QString& ident, double defaultValue);
    virtual void WriteFloat(const QString& section, const QString& ident, double value);

    virtual void ReadSection(const QString& section, TStrings* strings) = 0;
    virtual void ReadSections(TStrings* strings) = 0;
    virtual void ReadSectionValues(const QString& section, TStrings* strings) = 0;
    virtual void EraseSection(const QString& section) = 0;
    virtual void DeleteKey(const QString& section, const QString& ident) = 0;
    virtual void UpdateFile() = 0;

    bool ValueExists(const QString& section, const QString& ident);

private:
    QString fileName_;
};
