/*
 * Holds an INI document in memory as a list of sections, each with its raw lines, and renders it
 * back with CR LF endings only when saved. ParseText decodes the text, splits it into lines and
 * groups them into sections. A hash of case-folded names points at the first section of each name.
 * Each section builds a key index on its first look-up and drops it whenever its line positions
 * change. Duplicate sections and keys are kept in place, and every look-up sees the first one.
 * Writes refuse line breaks before changing anything.
 */
#include "foundation/persistence/QvExMemIni.h"

#include "platform/vcl/TextCodec.h"

#include <QFileInfo>

#include <utility>

namespace {

QString fold(const QString& name)
{
    return name.toCaseFolded();
}

// The key of a line for look-ups: the text before its first "=". A line without "=" has no
// key=value pair and is found by no look-up.
bool lineKey(const QString& line, QStringView& key)
{
    // The key is not trimmed: a =1 has the key "a " (with a trailing space), which the ident a
    // does not find.
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return false;
    key = QStringView(line).left(equals);
    return true;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

void checkNoLineBreak(const QString& text, const QString& section)
{
    if (hasLineBreak(text))
        throw EIniFileException(
            QStringLiteral("Cannot write a line break into section [%1] of an INI text").arg(section));
}

// Calls `line` for each line of the text; lines end at CR LF, at a lone CR or at a lone LF.
template <class Fn>
void forEachLine(const QString& text, Fn&& line)
{
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && data[end] != u'\r' && data[end] != u'\n')
            ++end;
        line(QStringView(data + start, end - start));
        // CR LF counts as one break, and a final break yields no empty last line. So a CR LF b LF
        // gives a and b, while a CR CR b gives a, an empty line and b.
        if (end < size && data[end] == u'\r' && end + 1 < size && data[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}

} // namespace

TExMemIniFile::TExMemIniFile(const QString& fileName) : TCustomIniFile(fileName)
{
    LoadValues();
}

// A nameless file starts empty and loads nothing.
TExMemIniFile::TExMemIniFile() : TCustomIniFile(QString()) {}

TExMemIniFile::~TExMemIniFile() = default;

void TExMemIniFile::Clear()
{
    sections_.clear();
    sectionIndex_.clear();
}

void TExMemIniFile::LoadValues()
{
    const QFileInfo info(FileName());
    // A missing name, a missing file or a folder gives an empty document, not an error. Any other
    // refusal or failed read raises with the reason, and kMaxDocumentFileSize bounds what is read.
    if (FileName().isEmpty() || !info.exists() || info.isDir()) {
        Clear();
        return;
    }
    QByteArray bytes;
    const TRegularFileRead read = ReadRegularFile(FileName(), kMaxDocumentFileSize, bytes);
    if (read != TRegularFileRead::rfRead)
        throw EIniFileException(
            QStringLiteral("Cannot read \"%1\": %2").arg(FileName(), RefusedSettingsFileReason(read)));
    LoadFromBytes(bytes);
}

void TExMemIniFile::LoadFromBytes(const QByteArray& bytes)
{
    ParseText(DecodeText(bytes));
}

void TExMemIniFile::LoadFromStream(TStream* stream)
{
    // ReadAll raises before anything here has changed.
    ParseText(DecodeText(stream->ReadAll()));
}

void TExMemIniFile::SaveToStream(TStream* stream)
{
    const QByteArray bytes = EncodeText(RenderText());
    stream->WriteBuffer(bytes.constData(), bytes.size());
}

void TExMemIniFile::UpdateFile()
{
    WriteFileAtomic(FileName(), EncodeText(RenderText()));
}

void TExMemIniFile::ParseText(const QString& text)
{
    std::vector<Section> sections;
    Section* current = nullptr;
    forEachLine(text, [&](QStringView line) {
        // Empty lines and lines starting with ";" are dropped and not written back, and so are
        // lines before the first section.
        if (line.isEmpty() || line.front() == u';')
            return;
        // [] makes a section with an empty name. Nothing is trimmed, so " [a]" with a leading
        // space is an ordinary line.
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            sections.push_back(Section{line.mid(1, line.size() - 2).toString(), {}, {}, false});
            // Current is taken again after each push_back, because growing the vector may move
            // earlier sections.
            current = &sections.back();
        } else if (current) {
            current->lines.append(line.toString());
        }
    });
    // Parsing fills a separate list that replaces the document only at the end.
    ReplaceSections(std::move(sections));
}

void TExMemIniFile::SetStrings(const TStrings* strings)
{
    // Each string is one line; a string that itself holds line breaks is split like a text.
    ParseText(strings->Text());
}

QStringList TExMemIniFile::RenderLines() const
{
    QStringList lines;
    for (const Section& section : sections_) {
        lines.append(u'[' + section.name + u']');
        lines.append(section.lines);
        // Each section is followed by an empty line, as in RenderText.
        lines.append(QString());
    }
    return lines;
}

void TExMemIniFile::GetStrings(TStrings* strings) const
{
    strings->SetStringList(RenderLines());
}

QString TExMemIniFile::RenderText() const
{
    static const QString lineEnd = QStringLiteral("\r\n");
    qsizetype length = 0;
    for (const Section& section : sections_) {
        // Six counts the two brackets, the CR LF after the name and the CR LF of the blank line
        // after the section. Each line then adds its own CR LF.
        length += section.name.size() + 6;
        for (const QString& line : section.lines)
            length += line.size() + 2;
    }
    QString text;
    text.reserve(length);
    for (const Section& section : sections_) {
        text += u'[';
        text += section.name;
        text += u']';
        text += lineEnd;
        for (const QString& line : section.lines) {
            text += line;
            text += lineEnd;
        }
        text += lineEnd;
    }
    return text;
}

void TExMemIniFile::ReplaceSections(std::vector<Section>&& sections)
{
    sections_ = std::move(sections);
    RebuildSectionIndex();
}

void TExMemIniFile::RebuildSectionIndex()
{
    // Walking backwards leaves each name at its first position.
    sectionIndex_.clear();
    sectionIndex_.reserve(static_cast<qsizetype>(sections_.size()));
    for (int i = static_cast<int>(sections_.size()) - 1; i >= 0; --i)
        sectionIndex_.insert(fold(sections_[i].name), i);
}

int TExMemIniFile::FindSection(const QString& name) const
{
    return sectionIndex_.value(fold(name), -1);
}

int TExMemIniFile::AddSection(const QString& name)
{
    const int index = static_cast<int>(sections_.size());
    sections_.push_back(Section{name, {}, {}, false});
    const QString key = fold(name);
    // A later section whose name folds the same stays out of the index, which keeps pointing at
    // the first.
    if (!sectionIndex_.contains(key))
        sectionIndex_.insert(key, index);
    return index;
}

int TExMemIniFile::FindOrAddSection(const QString& name)
{
    const int index = FindSection(name);
    return index >= 0 ? index : AddSection(name);
}

int TExMemIniFile::FindKey(Section& section, const QString& ident)
{
    if (!section.keyIndexValid) {
        section.keyIndex.clear();
        // Backwards insertion lets the earliest line of a key win, as for sections. Lines without
        // "=" are skipped.
        for (int i = static_cast<int>(section.lines.size()) - 1; i >= 0; --i) {
            QStringView key;
            if (lineKey(section.lines[i], key))
                section.keyIndex.insert(key.toString().toCaseFolded(), i);
        }
        section.keyIndexValid = true;
    }
    return section.keyIndex.value(fold(ident), -1);
}

bool TExMemIniFile::SectionExists(const QString& section)
{
    return FindSection(section) >= 0;
}

QString TExMemIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue)
{
    const int sectionIndex = FindSection(section);
    if (sectionIndex < 0)
        return defaultValue;
    Section& found = sections_[sectionIndex];
    const int line = FindKey(found, ident);
    if (line < 0)
        return defaultValue;
    const QString& text = found.lines[line];
    // The value is everything after the first "=", untrimmed: a=b=c read as a gives b=c.
    return text.mid(text.indexOf(u'=') + 1);
}

void TExMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    // All three checks run before the section is found or added, so a refused write changes
    // nothing.
    checkNoLineBreak(section, section);
    checkNoLineBreak(ident, section);
    checkNoLineBreak(value, section);
    Section& target = sections_[FindOrAddSection(section)];
    const QString line = ident + u'=' + value;
    // FindKey also rebuilds a stale index, so the incremental update below always works on a valid
    // one.
    const int existing = FindKey(target, ident);
    if (existing >= 0) {
        target.lines[existing] = line;
        return;
    }
    target.lines.append(line);
    // An ident holding "=" gives a line whose key is shorter than the ident; an earlier line may
    // already have that key and stays the first match.
    QStringView key;
    if (lineKey(line, key)) {
        const QString folded = key.toString().toCaseFolded();
        if (!target.keyIndex.contains(folded))
            target.keyIndex.insert(folded, static_cast<int>(target.lines.size()) - 1);
    }
}

void TExMemIniFile::ReadSection(const QString& section, TStrings* strings)
{
    QStringList keys;
    const int index = FindSection(section);
    if (index >= 0) {
        for (const QString& line : sections_[index].lines) {
            const qsizetype equals = line.indexOf(u'=');
            // A line without "=" gives an empty entry, so the result has one entry per line of the
            // section.
            keys.append(equals < 0 ? QString() : line.left(equals));
        }
    }
    strings->SetStringList(keys);
}

void TExMemIniFile::ReadSections(TStrings* strings)
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(sections_.size()));
    for (const Section& section : sections_)
        names.append(section.name);
    strings->SetStringList(names);
}

void TExMemIniFile::ReadSectionValues(const QString& section, TStrings* strings)
{
    const int index = FindSection(section);
    strings->SetStringList(index >= 0 ? sections_[index].lines : QStringList());
}

void TExMemIniFile::EraseSection(const QString& section)
{
    const int index = FindSection(section);
    if (index < 0)
        return;
    // Erasing shifts the indices of later sections, so the whole name index is rebuilt.
    sections_.erase(sections_.begin() + index);
    RebuildSectionIndex();
}

void TExMemIniFile::DeleteKey(const QString& section, const QString& ident)
{
    const int sectionIndex = FindSection(section);
    if (sectionIndex < 0)
        return;
    Section& found = sections_[sectionIndex];
    const int line = FindKey(found, ident);
    if (line < 0)
        return;
    found.lines.removeAt(line);
    // Later lines move up one place, so the key index is rebuilt on the next look-up.
    found.keyIndexValid = false;
}

void TExMemIniFile::WriteSectionValues(const QString& section, const TStrings* strings)
{
    checkNoLineBreak(section, section);
    QStringList lines = strings->ToStringList();
    // Every line is checked before the section is touched, so a refusal leaves it as it was.
    for (const QString& line : lines)
        checkNoLineBreak(line, section);
    Section& target = sections_[FindOrAddSection(section)];
    target.lines = std::move(lines);
    target.keyIndexValid = false;
}
