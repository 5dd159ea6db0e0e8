/*
 * Tests TExMemIniFile. It checks that text is parsed without trimming, that the first matching
 * section or key wins, that raw section lines are kept, and that line breaks in written names and
 * values are refused. It also checks loading from the current stream position and from files.
 * Render and Load go through memory streams, so results are compared as exact bytes, including the
 * CRLF endings and the blank line that follows each section. A randomized test compares the
 * container with ReferenceIni, which holds the same rules as plain linear scans.
 */
#include "foundation/persistence/QvExMemIni.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <random>
#include <utility>
#include <vector>

using testsupport::SandboxTest;

namespace {

QByteArray Render(TExMemIniFile& ini)
{
    // Writes the whole container into a fresh stream and returns every byte.
    TMemoryStream stream;
    ini.SaveToStream(&stream);
    return stream.ToByteArray();
}

void Load(TExMemIniFile& ini, const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    // Loading starts at the stream's current position, so the position is rewound after writing.
    stream.SetPosition(0);
    ini.LoadFromStream(&stream);
}

QStringList Lines(const std::initializer_list<const char*>& lines)
{
    QStringList result;
    for (const char* line : lines)
        result.append(QString::fromUtf8(line));
    return result;
}

QStringList ReadSectionValues(TExMemIniFile& ini, const QString& section)
{
    TStringList strings;
    ini.ReadSectionValues(section, &strings);
    return strings.ToStringList();
}

const QString A = QStringLiteral("A");

} // namespace

TEST(TExMemIniFile, ParsesAndRendersWithoutTrimmingFirstMatchWins)
{
    TExMemIniFile ini;
    // "k0" comes before any section and is dropped, as are ";comment" and the empty line. "  " is
    // kept as a raw line of A, and "[A]" and "[a]" stay two separate sections.
    Load(ini, "k0=before any section\r\n[A]\r\nk=v\r\n;comment\r\n\r\n  \r\n[a]\r\nk=w\r\n");

    TStringList sections;
    ini.ReadSections(&sections);
    EXPECT_EQ(sections.ToStringList(), Lines({"A", "a"}));
    // The lookup ignores case and takes the first matching section, A, so the value is "v", not
    // "w".
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("K"), QStringLiteral("none")), QStringLiteral("v"));
    EXPECT_EQ(ReadSectionValues(ini, A), Lines({"k=v", "  "}));
    EXPECT_EQ(Render(ini), QByteArray("[A]\r\nk=v\r\n  \r\n\r\n[a]\r\nk=w\r\n\r\n"));
}

TEST(TExMemIniFile, LineEndsHeadersAndBlanks)
{
    TExMemIniFile ini;
    // Lone CR and lone LF end lines too; a header needs "[" first and "]" last.
    Load(ini, "[S]\rk =v\n k2= v2\r\n [not a header]\r\n[also not] \r\n[]\r\nx=1\r\n[a]b]\r\n= lone\n");
    EXPECT_EQ(ReadSectionValues(ini, QStringLiteral("S")),
              Lines({"k =v", " k2= v2", " [not a header]", "[also not] "}));
    // The key was stored as "k ", so "k" misses.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k "), QStringLiteral("-")), QStringLiteral("v"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral(" k2"), QStringLiteral("-")), QStringLiteral(" v2"));
    // An empty section name finds the section opened by "[]".
    EXPECT_EQ(ini.ReadString(QString(), QStringLiteral("x"), QStringLiteral("-")), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("a]b"), QString(), QStringLiteral("-")), QStringLiteral(" lone"));
    EXPECT_EQ(Render(ini), QByteArray("[S]\r\nk =v\r\n k2= v2\r\n [not a header]\r\n[also not] \r\n\r\n"
                                      "[]\r\nx=1\r\n\r\n[a]b]\r\n= lone\r\n\r\n"));

    TExMemIniFile empty;
    EXPECT_TRUE(Render(empty).isEmpty());
    // Writing an empty list still creates the section, which renders as its header and a blank
    // line.
    empty.WriteSectionValues(QStringLiteral("E"), std::make_unique<TStringList>().get());
    EXPECT_EQ(Render(empty), QByteArray("[E]\r\n\r\n"));
}

TEST(TExMemIniFile, WriteStringKeepsPositionsAndAppends)
{
    TExMemIniFile ini;
    Load(ini, "[A]\r\nx=1\r\nK=2\r\ny=3\r\n[B]\r\nz=4\r\n");
    // The line keeps its place but takes the new key spelling, and a value containing "=" is
    // stored as is.
    ini.WriteString(A, QStringLiteral("k"), QStringLiteral("a=b"));  // replaces in place, new spelling
    ini.WriteString(A, QStringLiteral("new"), QStringLiteral("5"));
    // The new section is appended at the end, and an empty value renders as "c=".
    ini.WriteString(QStringLiteral("C"), QStringLiteral("c"), QString());
    EXPECT_EQ(Render(ini), QByteArray("[A]\r\nx=1\r\nk=a=b\r\ny=3\r\nnew=5\r\n\r\n[B]\r\nz=4\r\n\r\n[C]\r\nc=\r\n\r\n"));
    EXPECT_EQ(ini.ReadString(A, QStringLiteral("K"), QString()), QStringLiteral("a=b"));  // after the first "="
    EXPECT_EQ(ini.ReadInteger(A, QStringLiteral("NEW"), 0), 5);
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("c"), QStringLiteral("C")));
}

TEST(TExMemIniFile, RawSectionLinesSurviveAndHaveEmptyKeys)
{
    TExMemIniFile ini;
    TStringList lines;
    // The first line holds ";" inside the text and no "="; "b.jpg" and "x" also have no "=".
    lines.SetStringList(Lines({R"("/pics/a;b.jpg";Caption)", "b.jpg", "k=v", "x"}));
    ini.WriteSectionValues(QStringLiteral("Slides"), &lines);

    TExMemIniFile reloaded;
    Load(reloaded, Render(ini));
    EXPECT_EQ(ReadSectionValues(reloaded, QStringLiteral("slides")), lines.ToStringList());
    TStringList keys;
    reloaded.ReadSection(QStringLiteral("Slides"), &keys);
    // Lines without "=" report an empty key, and "k=v" reports "k".
    EXPECT_EQ(keys.ToStringList(), Lines({"", "", "k", ""}));
    // A line without "=" is no key=value pair: an empty ident neither reads nor overwrites it.
    EXPECT_EQ(reloaded.ReadString(QStringLiteral("Slides"), QString(), QStringLiteral("-")), QStringLiteral("-"));
    reloaded.DeleteKey(QStringLiteral("Slides"), QString());
    // Deleting with an empty ident removes nothing, so all four lines remain.
    EXPECT_EQ(ReadSectionValues(reloaded, QStringLiteral("Slides")).size(), 4);

    // Lines that are empty, start with ";" or look like a header do not survive a reload.
    lines.SetStringList(Lines({"keep", "", ";gone", "[Other]", "after"}));
    // This replaces the section's lines. On reload, "" and ";gone" are dropped, and "[Other]"
    // opens a new section that takes "after".
    ini.WriteSectionValues(QStringLiteral("Slides"), &lines);
    Load(reloaded, Render(ini));
    EXPECT_EQ(ReadSectionValues(reloaded, QStringLiteral("Slides")), Lines({"keep"}));
    EXPECT_EQ(ReadSectionValues(reloaded, QStringLiteral("Other")), Lines({"after"}));
}

TEST(TExMemIniFile, DuplicateSectionsEraseAndDelete)
{
    TExMemIniFile ini;
    // S has the key k twice, and a second section "s" follows T.
    Load(ini, "[S]\r\nk=1\r\nk=2\r\n[T]\r\n[s]\r\nk=3\r\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("1"));
    // The section match ignores case and hits S, where the first "k=1" is removed, so the next
    // read gives "2".
    ini.DeleteKey(QStringLiteral("s"), QStringLiteral("K"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("2"));
    // A missing key or a missing section is a silent no-op.
    ini.DeleteKey(QStringLiteral("S"), QStringLiteral("missing"));
    ini.DeleteKey(QStringLiteral("missing"), QStringLiteral("k"));

    // Only the first matching section goes, so the later "[s]" then answers with "3".
    ini.EraseSection(QStringLiteral("s"));  // only the first one
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("3"));
    EXPECT_EQ(Render(ini), QByteArray("[T]\r\n\r\n[s]\r\nk=3\r\n\r\n"));
    ini.EraseSection(QStringLiteral("S"));
    // The second erase finds no match and does nothing.
    ini.EraseSection(QStringLiteral("S"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("s")));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("t")));

    TStringList strings;
    strings.Add(QStringLiteral("stale"));
    // The output list is cleared even when the section is missing.
    ini.ReadSectionValues(QStringLiteral("missing"), &strings);
    EXPECT_EQ(strings.Count(), 0);
    ini.Clear();
    EXPECT_TRUE(Render(ini).isEmpty());
}

TEST(TExMemIniFile, RefusesLineBreaksAndStaysUnchanged)
{
    TExMemIniFile ini;
    Load(ini, "[A]\r\nk=v\r\n");
    const QByteArray before = Render(ini);
    // The value would render as extra lines, including a new header, so it is refused.
    EXPECT_THROW(ini.WriteString(A, QStringLiteral("k"), QStringLiteral("one\r\n[Evil]\r\nx=y")), EIniFileException);
    EXPECT_THROW(ini.WriteString(A, QStringLiteral("k\n"), QStringLiteral("v")), EIniFileException);
    EXPECT_THROW(ini.WriteString(QStringLiteral("B\r"), QStringLiteral("k"), QStringLiteral("v")), EIniFileException);
    EXPECT_THROW(ini.WriteInteger(QStringLiteral("New\n"), QStringLiteral("k"), 1), EIniFileException);
    TStringList lines;
    lines.Add(QStringLiteral("fine"));
    lines.Add(QStringLiteral("bad\rline"));
    // The whole list is refused even though its first line is fine, and neither an existing nor a
    // new section is partly written, as the final render check shows.
    EXPECT_THROW(ini.WriteSectionValues(A, &lines), EIniFileException);
    EXPECT_THROW(ini.WriteSectionValues(QStringLiteral("New"), &lines), EIniFileException);
    EXPECT_EQ(Render(ini), before);
}

namespace {

// A stream that claims content but fails every read.
class TFailingStream : public TStream {
public:
    // Reads return zero bytes, so any load from this stream comes up short.
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        // Seeking from the end uses a size of 100, so Seek(0, soEnd) returns 100 and a loader sees
        // 100 bytes that it cannot read.
        position_ = origin == TSeekOrigin::soEnd ? 100 + offset : origin == TSeekOrigin::soCurrent ? position_ + offset : offset;
        return position_;
    }

private:
    int64_t position_ = 0;
};

} // namespace

TEST(TExMemIniFile, StreamsFromPositionAndFailedReadLeavesContainerUnchanged)
{
    TExMemIniFile ini;
    TMemoryStream stream;
    // The byte "\xe9" is not valid UTF-8, so the text is decoded as Windows-1252 and becomes "é".
    const QByteArray text("junk=1\r\n[S]\r\nk=caf\xe9\r\n");  // not UTF-8: read as Windows-1252
    stream.WriteBuffer(text.constData(), text.size());
    // 8 is the length of "junk=1\r\n", so loading starts at "[S]" and the junk line is never seen.
    stream.SetPosition(8);
    ini.LoadFromStream(&stream);
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("caf\u00e9"));

    TMemoryStream out;
    out.WriteBuffer("head", 4);
    ini.SaveToStream(&out);  // at the position, written as UTF-8
    // The text lands after "head", at the stream's position, and "é" becomes two UTF-8 bytes.
    EXPECT_EQ(out.ToByteArray(), QByteArray("head[S]\r\nk=caf\xc3\xa9\r\n\r\n"));

    const QByteArray before = Render(ini);
    TFailingStream failing;
    // The failed read raises EReadError and keeps the earlier contents.
    EXPECT_THROW(ini.LoadFromStream(&failing), EReadError);
    EXPECT_EQ(Render(ini), before);
}

TEST_F(SandboxTest, TExMemIniFileLoadsAndReplacesItsFile)
{
    const QString missing = sandbox.FilePath(QStringLiteral("missing.ini"));
    // Neither a missing file nor a folder raises; both give an empty container.
    EXPECT_TRUE(Render(*std::make_unique<TExMemIniFile>(missing)).isEmpty());
    EXPECT_TRUE(Render(*std::make_unique<TExMemIniFile>(sandbox.Path())).isEmpty());  // a folder

    const QString path = sandbox.WriteFile(QStringLiteral("show.ss"), "[File]\nFormatVersion=2.6\n");
    // Group read is set first, so the later check shows that the rewrite keeps it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    TExMemIniFile ini(path);
    EXPECT_EQ(ini.FileName(), path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("file"), QStringLiteral("formatversion"), QString()), QStringLiteral("2.6"));
    ini.WriteString(QStringLiteral("Slides"), QStringLiteral("n"), QStringLiteral("1"));
    ini.UpdateFile();
    // The file was read with LF endings and is written back with CRLF endings and a blank line
    // after each section.
    EXPECT_EQ(testsupport::ReadFileBytes(path), QByteArray("[File]\r\nFormatVersion=2.6\r\n\r\n[Slides]\r\nn=1\r\n\r\n"));
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ReadUser | QFileDevice::WriteUser);

    // LoadValues re-reads the file and drops what was changed since.
    ini.WriteString(QStringLiteral("Slides"), QStringLiteral("n"), QStringLiteral("2"));
    ini.LoadValues();
    EXPECT_EQ(ini.ReadString(QStringLiteral("Slides"), QStringLiteral("n"), QString()), QStringLiteral("1"));

    // The parent folder does not exist, so the write fails with EFCreateError, as it does for an
    // empty file name.
    TExMemIniFile nowhere(sandbox.FilePath(QStringLiteral("no/such/folder.ini")));
    nowhere.WriteString(A, QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_THROW(nowhere.UpdateFile(), EFCreateError);
    TExMemIniFile unnamed;
    EXPECT_THROW(unnamed.UpdateFile(), EFCreateError);
}

namespace {

// The container's rules written as plain linear scans, to check the indexed look-ups against.
class ReferenceIni {
public:
    // Each entry holds a section name and its raw lines; a line is a key=value pair only if it
    // contains "=".
    std::vector<std::pair<QString, QStringList>> sections;

    int FindSection(const QString& name) const
    {
        for (size_t i = 0; i < sections.size(); ++i)
            if (sections[i].first.compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    }
    // The key is the text before the first "=", so lines without "=" never match, and "=x" matches
    // an empty ident.
    static int FindKey(const QStringList& lines, const QString& ident)
    {
        for (int i = 0; i < lines.size(); ++i) {
            const qsizetype equals = lines[i].indexOf(u'=');
            if (equals >= 0 && lines[i].left(equals).compare(ident, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    // An absent section is appended at the end, as WriteString does.
    QStringList& Section(const QString& name)
    {
        const int index = FindSection(name);
        if (index >= 0)
            return sections[index].second;
        sections.emplace_back(name, QStringList());
        return sections.back().second;
    }
    QString Read(const QString& section, const QString& ident) const
    {
        const int index = FindSection(section);
        const int line = index < 0 ? -1 : FindKey(sections[index].second, ident);
        // The value is everything after the first "=", so "key=a=b" reads "a=b".
        return line < 0 ? QStringLiteral("<default>") : sections[index].second[line].mid(sections[index].second[line].indexOf(u'=') + 1);
    }
    // Each section is followed by a blank line, and an empty list renders as no bytes.
    QByteArray Render() const
    {
        QByteArray text;
        for (const auto& [name, lines] : sections) {
            text += "[" + name.toUtf8() + "]\r\n";
            for (const QString& line : lines)
                text += line.toUtf8() + "\r\n";
            text += "\r\n";
        }
        return text;
    }
};

} // namespace

TEST(TExMemIniFile, IndexedLookupsMatchLinearScansThroughManyChanges)
{
    const QStringList names = Lines({"S", "s", "T", "Stra\u00dfe", "STRASSE", ""});
    // "k=2" contains "=": writing it with value 5 appends "k=2=5", whose key is "k". A later read
    // of "k" then gives "2=5" in both models, and "k=2" never matches a line.
    const QStringList idents = Lines({"k", "K", "key", "x", "k=2", "", "\u00c9t\u00e9"});
    const QStringList rawLines = Lines({"raw", "k=1", "K=2", "=x", "key=a=b", "\u00e9t\u00e9=3"});

    // A fixed seed makes the failing step number reproducible.
    std::mt19937 random(20261213);
    auto pick = [&random](const QStringList& list) { return list[std::uniform_int_distribution<int>(0, list.size() - 1)(random)]; };

    TExMemIniFile ini;
    ReferenceIni reference;
    // Start from a text with duplicate sections and keys.
    const QByteArray start = "[S]\r\nk=1\r\nraw\r\nK=2\r\n[T]\r\nx=0\r\n[s]\r\nk=3\r\n";
    Load(ini, start);
    // The reference starts from the same duplicate sections and keys as the loaded text.
    reference.sections = {{"S", Lines({"k=1", "raw", "K=2"})}, {"T", Lines({"x=0"})}, {"s", Lines({"k=3"})}};

    for (int step = 0; step < 3000; ++step) {
        const QString section = pick(names);
        const QString ident = pick(idents);
        // Out of ten outcomes, four write a value, two delete a key, one erases a section, one
        // replaces a whole section and two change nothing, so those steps only read.
        switch (std::uniform_int_distribution<int>(0, 9)(random)) {
        case 0: case 1: case 2: case 3: {
            const QString value = QString::number(step);
            ini.WriteString(section, ident, value);
            QStringList& lines = reference.Section(section);
            const int line = ReferenceIni::FindKey(lines, ident);
            if (line >= 0)
                lines[line] = ident + u'=' + value;
            else
                lines.append(ident + u'=' + value);
            break;
        }
        case 4: case 5: {
            ini.DeleteKey(section, ident);
            const int index = reference.FindSection(section);
            if (index >= 0) {
                const int line = ReferenceIni::FindKey(reference.sections[index].second, ident);
                if (line >= 0)
                    reference.sections[index].second.removeAt(line);
            }
            break;
        }
        case 6: {
            ini.EraseSection(section);
            const int index = reference.FindSection(section);
            if (index >= 0)
                reference.sections.erase(reference.sections.begin() + index);
            break;
        }
        case 7: {
            QStringList lines;
            for (int i = std::uniform_int_distribution<int>(0, 4)(random); i > 0; --i)
                lines.append(pick(rawLines));
            TStringList strings;
            strings.SetStringList(lines);
            ini.WriteSectionValues(section, &strings);
            // Section either finds the first match or appends a new section, and the assignment
            // replaces all of its lines.
            reference.Section(section) = lines;
            break;
        }
        default:
            break;
        }
        // A read is compared on every step, a full render every 50 steps, and once more after the
        // loop.
        ASSERT_EQ(ini.ReadString(section, ident, QStringLiteral("<default>")), reference.Read(section, ident)) << step;
        if (step % 50 == 0) {
            ASSERT_EQ(Render(ini), reference.Render()) << step;
        }
    }
    EXPECT_EQ(Render(ini), reference.Render());
}
