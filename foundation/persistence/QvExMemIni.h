#pragma once
// TExMemIniFile: INI text held in memory as an ordered list of sections, each an ordered list of
// raw lines. It is the text container beneath the show and album documents, the autorun file of a
// produced show and the effect-library list. Unlike an ordinary INI file it never trims, re-spaces
// or re-orders lines, keeps comment-free raw lines that are not key=value pairs, and can replace a
// section's lines wholesale.
//
// Section names and keys compare without regard to letter case and the first match wins; look-ups
// go through hash indexes from the case-folded name to its first position, so they do not grow
// with the number of sections or lines. Nothing is trimmed: a line's key is the text before its
// first "=", its value everything after it. Lines are written with CR LF; a key, value, line or
// section name holding CR or LF is refused with EIniFileException rather than written.
//
// An object is used by one thread at a time.

#include "platform/vcl/Classes.h"
#include "platform/vcl/IniFiles.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class TExMemIniFile : public TCustomIniFile {
public:
    // Create: takes the file name and loads the file (LoadValues).
    explicit TExMemIniFile(const QString& fileName);
    // CreateEmpty: no file name, no sections; nothing is loaded.
    TExMemIniFile();
    ~TExMemIniFile() override;
    TExMemIniFile(const TExMemIniFile&) = delete;
    TExMemIniFile& operator=(const TExMemIniFile&) = delete;
    const char* className() const override { return "TExMemIniFile"; }

    // Reads the whole text from the stream's position and replaces all sections by it. The text is
    // read before anything changes, so a failed read leaves the container as it was.
    void LoadFromStream(TStream* stream);
    // Replaces all sections by the text of the bytes.
    void LoadFromBytes(const QByteArray& bytes);
    // Writes the rendered text at the stream's position.
    void SaveToStream(TStream* stream);

    bool SectionExists(const QString& section) override;
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    // The key of every line of the section; an empty string for a line without "=".
    void ReadSection(const QString& section, TStrings* strings) override;
    void ReadSections(TStrings* strings) override;
    // The section's raw lines.
    void ReadSectionValues(const QString& section, TStrings* strings) override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    // Replaces the file with the rendered text (temporary file, flush, rename).
    void UpdateFile() override;
    // Finds or appends the section and replaces all its lines by a copy of the given raw lines.
    virtual void WriteSectionValues(const QString& section, const TStrings* strings);

    // Frees all sections.
    void Clear();
    // Loads the file named by FileName when it is an existing file; otherwise clears all sections.
    void LoadValues();
    // Renders all sections as lines: "[name]", the section's lines, an empty line.
    void GetStrings(TStrings* strings) const;
    // Parses lines into sections, replacing all sections.
    void SetStrings(const TStrings* strings);

private:
    struct Section {
        QString name;
        QStringList lines;
        // Case-folded key -> index of the first line with that key; built on first look-up.
        QHash<QString, int> keyIndex;
        bool keyIndexValid = false;
    };

    int FindSection(const QString& name) const;
    int FindOrAddSection(const QString& name);
    int AddSection(const QString& name);
    int FindKey(Section& section, const QString& ident);
    void RebuildSectionIndex();
    void ReplaceSections(std::vector<Section>&& sections);
    QStringList RenderLines() const;
    // The whole text with CR LF after every line.
    QString RenderText() const;
    void ParseText(const QString& text);

    std::vector<Section> sections_;
    // Case-folded section name -> index of the first section with that name.
    QHash<QString, int> sectionIndex_;
};
