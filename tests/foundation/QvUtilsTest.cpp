/*
 * Tests the string, path, command-line, file, stream and COM-style helpers from QvUtils. Most
 * tests are tables of inputs with expected outputs, and the traced positions and sizes below show
 * how each value comes about. Two small fixtures manage shared state. CmdLineSwitches sets the
 * command-line parameters and clears them in TearDown. SandboxTest supplies a folder for real
 * files. TWriteSizeStream records the largest single write, so the tests can check that stream
 * copies use a bounded buffer.
 */
#include "foundation/QvUtils/QvUtils.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <limits>

using testsupport::SandboxTest;

namespace {

const QString kSemicolon = QStringLiteral(";");
const QString kColon = QStringLiteral(":");

} // namespace

TEST(QuotedWords, SlideLineKeepsQuotedFileNameWhole)
{
    const QString line = QStringLiteral(R"(File:"/pics/a;b.jpg"; Caption:"Hi; ""you""";Rotate:90)");
    // Delimiters inside a quoted run do not split words. So "a;b" in the file name and "; " in the
    // caption stay whole, giving three words.
    ASSERT_EQ(QuotedWordCount(line, kSemicolon, u'"'), 3);
    EXPECT_EQ(ExtractQuotedWord(1, line, kSemicolon, u'"'), QStringLiteral(R"(File:"/pics/a;b.jpg")"));
    EXPECT_EQ(ExtractQuotedWord(2, line, kSemicolon, u'"'), QStringLiteral(R"( Caption:"Hi; ""you""")"));
    EXPECT_EQ(ExtractQuotedWord(3, line, kSemicolon, u'"'), QStringLiteral("Rotate:90"));
    // Positions are 1-based. Word 1 covers 20 characters, the ";" is character 21, and word 2
    // starts at 22 with its leading space, since only ";" delimits. A word past the end gives
    // position 0 and empty text.
    EXPECT_EQ(QuotedWordPosition(2, line, kSemicolon, u'"'), 22);
    EXPECT_EQ(QuotedWordPosition(4, line, kSemicolon, u'"'), 0);
    EXPECT_TRUE(ExtractQuotedWord(4, line, kSemicolon, u'"').isEmpty());

    const QString first = ExtractQuotedWord(1, line, kSemicolon, u'"');
    // Splitting the first word again on ":" keeps the quotes around the path. ExtractQuotedWord
    // does not remove them.
    EXPECT_EQ(ExtractQuotedWord(1, first, kColon, u'"'), QStringLiteral("File"));
    EXPECT_EQ(ExtractQuotedWord(2, first, kColon, u'"'), QStringLiteral(R"("/pics/a;b.jpg")"));
}

TEST(QuotedWords, DelimiterRunsAndQuoteStates)
{
    struct Case {
        const char* text;
        const char* delimiters;
        int count;
        int secondPosition;
        const char* second;
    };
    // Second positions are 1-based. In ";;a;;b;;" the "b" is at 6. In "x\"a;b\"y;c" the "c" is at
    // 9. In the backslash-delimited case the quoted "Key\Name" starts at 10 and stays one word.
    // Runs of delimiters produce no empty words.
    const Case cases[] = {
        {"", ";", 0, 0, ""},
        {";;;", ";", 0, 0, ""},
        {";;a;;b;;", ";", 2, 6, "b"},
        {"a b,c", " ,", 3, 3, "b"},
        {R"("a;b";c)", ";", 2, 7, "c"},
        {R"(x"a;b"y;c)", ";", 2, 9, "c"},            // a quote opens a run mid-word
        {R"("a"";b";c)", ";", 2, 9, "c"},            // a doubled quote does not close the run
        {R"("a";"";c)", ";", 3, 5, R"("")"},         // an empty quoted word is a word
        {R"("unterminated;c)", ";", 1, 0, ""},       // the open run swallows the rest
        {R"(Software\"Key\Name"\Sub)", "\\", 3, 10, R"("Key\Name")"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString delimiters = QString::fromUtf8(c.delimiters);
        EXPECT_EQ(QuotedWordCount(text, delimiters, u'"'), c.count) << c.text;
        EXPECT_EQ(QuotedWordPosition(2, text, delimiters, u'"'), c.secondPosition) << c.text;
        EXPECT_EQ(ExtractQuotedWord(2, text, delimiters, u'"'), QString::fromUtf8(c.second)) << c.text;
    }
    // Index 0 gives position 0 and a negative index gives empty text, so word numbers start at 1.
    EXPECT_EQ(QuotedWordPosition(0, QStringLiteral("a"), kSemicolon, u'"'), 0);
    EXPECT_TRUE(ExtractQuotedWord(-1, QStringLiteral("a"), kSemicolon, u'"').isEmpty());
}

TEST(DequoteString, MakesDoubledQuotesOneOnlyForAWhollyQuotedText)
{
    // The text must start and end with the quote character, or it comes back unchanged. A lone
    // quote fails this test, since one character cannot be both ends. For example, six quotes lose
    // the outer two, and the four left become two.
    const std::pair<const char*, const char*> cases[] = {
        {R"("""""")", R"("")"},  // four quotes inside become two
        {R"("a ""b"" c")", R"(a "b" c)"},
        {R"("")", ""},
        {R"(")", R"(")"},
        {R"("abc)", R"("abc)"},
        {R"(abc")", R"(abc")"},
        {"abc", "abc"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(DequoteString(QString::fromUtf8(text), u'"'), QString::fromUtf8(expected)) << text;
    EXPECT_EQ(DequoteString(QStringLiteral("'it''s'"), u'\''), QStringLiteral("it's"));
}

TEST(Entities, EscapeAndUnescape)
{
    // Characters below 32 and "&" become "&#x" + two upper-case hex digits + ";". Any existing
    // "&#x41;" therefore has its "&" escaped and is not read as a reference.
    EXPECT_EQ(EscapeEntities(QStringLiteral("\t")), QStringLiteral("&#x09;"));
    EXPECT_EQ(UnescapeEntities(QStringLiteral("&#x09;")), QStringLiteral("\t"));
    EXPECT_EQ(EscapeEntities(QStringLiteral("a&b\r\nc\x1f")), QStringLiteral("a&#x26;b&#x0D;&#x0A;c&#x1F;"));
    EXPECT_EQ(EscapeEntities(QStringLiteral("&#x41;")), QStringLiteral("&#x26;#x41;"));
    EXPECT_EQ(UnescapeEntities(QStringLiteral("&#x26;#x41;")), QStringLiteral("&#x41;"));
    EXPECT_EQ(UnescapeEntities(QStringLiteral("&#x41;")), QStringLiteral("A"));
    EXPECT_EQ(UnescapeEntities(QStringLiteral("&#x0a;")), QStringLiteral("\n"));  // either letter case
    // A reference is "&#x" with two hex digits and a sixth character, which is consumed but not
    // checked. Decimal forms, named forms and a text cut short stay as they are.
    EXPECT_EQ(UnescapeEntities(QStringLiteral("&#x41!")), QStringLiteral("A"));   // the sixth character is whatever it is
    // An "&" that starts no reference, or one too short, stays.
    EXPECT_EQ(UnescapeEntities(QStringLiteral("R&D &amp; &#41; &#x4")), QStringLiteral("R&D &amp; &#41; &#x4"));
}

TEST(Entities, MalformedDigitsGiveReplacementCharacterWithoutRaising)
{
    EXPECT_EQ(UnescapeEntities(QStringLiteral("a&#xZZ;b")), QStringLiteral("a\uFFFDb"));
    // Each six-character group "&#x4G;" and "&#x;;;" has bad digits, so each gives one U+FFFD and
    // the text is used up.
    EXPECT_EQ(UnescapeEntities(QStringLiteral("&#x4G;&#x;;;")), QStringLiteral("\uFFFD\uFFFD"));
}

TEST(Entities, UnescapeInvertsEscapeForEveryCharacter)
{
    QString all;
    for (char16_t c = 0; c < 0x180; ++c)
        all += QChar(c);
    all += QStringLiteral("&&#x26;&#x&#x41;;\u00e9\u20ac&");
    const QString escaped = EscapeEntities(all);
    // Escaping leaves no character below 32. Unescaping returns exactly the input for every code
    // point up to 0x17F and for the tricky "&" sequences.
    for (const QChar c : escaped)
        ASSERT_GE(c.unicode(), 32);
    EXPECT_EQ(UnescapeEntities(escaped), all);
    // Escaping twice needs unescaping twice.
    EXPECT_EQ(UnescapeEntities(UnescapeEntities(EscapeEntities(escaped))), all);
}

TEST(CompareVersions, ComparesPartsAsNumbersFirstPartFirst)
{
    struct Case {
        TFourPartVersion a, b;
        int expected;
    };
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    // The result is -1, 0 or 1, found part by part from the first part. The kMax rows show the
    // comparison is not done by subtraction.
    const Case cases[] = {
        {{2, 5, 0, 0}, {2, 10, 0, 0}, -1},
        {{2, 10, 0, 0}, {2, 5, 0, 0}, 1},
        {{2, 6, 0, 0}, {2, 6, 0, 0}, 0},
        {{3, 0, 0, 0}, {2, 99, 99, 99}, 1},
        {{1, 2, 3, 4}, {1, 2, 3, 5}, -1},
        {{kMax, 0, 0, 0}, {0, 0, 0, 0}, 1},  // a plain subtraction would wrap here
        {{0, 0, 0, 0}, {kMax, 0, 0, 0}, -1},
        {{0, 0, 0, kMax}, {0, 0, 0, 1}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a[0] << "." << c.a[1] << "." << c.a[3];
}

class CmdLineSwitches : public ::testing::Test {
protected:
    // Puts a program path in front of the parameters, because the helpers skip the first entry.
    // TearDown clears them so no other test sees them.
    void SetParams(const QStringList& params) { SetCommandLineParams(QStringList{QStringLiteral("/usr/bin/tessaro")} + params); }
    void TearDown() override { SetCommandLineParams({}); }
};

TEST_F(CmdLineSwitches, HasSwitchNeedsTheWholeParameter)
{
    SetParams({QStringLiteral("/P"), QStringLiteral("/home/me/p"), QStringLiteral("/c:5")});
    // The second argument makes the comparison ignore case. A parameter must equal the switch as a
    // whole, so "/c:5" and "/home/me/p" do not match.
    EXPECT_FALSE(HasCmdLineSwitch(QStringLiteral("/p"), false));
    EXPECT_TRUE(HasCmdLineSwitch(QStringLiteral("/p"), true));
    EXPECT_FALSE(HasCmdLineSwitch(QStringLiteral("/c"), true));  // carries a value
    EXPECT_FALSE(HasCmdLineSwitch(QStringLiteral("/home"), true));
    EXPECT_FALSE(HasCmdLineSwitch(QStringLiteral("/usr/bin/tessaro"), false));  // the program file is no parameter
}

TEST_F(CmdLineSwitches, SwitchValueKeepsAbsolutePathsAndQuotes)
{
    QString value;
    // Only "/PLAY:..." matches "/play", ignoring case. The value runs from after the first ":" to
    // the end of the parameter, so "a:b" is kept.
    SetParams({QStringLiteral("/home/me/show.ss"), QStringLiteral("/play/x.ss"), QStringLiteral("/PLAY:/home/me/a:b.ss")});
    EXPECT_FALSE(GetCmdLineSwitchValue(QStringLiteral("/play"), value, false));
    EXPECT_FALSE(GetCmdLineSwitchValue(QStringLiteral("/home"), value, true));
    ASSERT_TRUE(GetCmdLineSwitchValue(QStringLiteral("/play"), value, true));
    EXPECT_EQ(value, QStringLiteral("/home/me/a:b.ss"));  // from the second word to the end

    SetParams({QStringLiteral(R"(/play:"/my docs/a:b.ss")"), QStringLiteral("/play:/second.ss")});
    ASSERT_TRUE(GetCmdLineSwitchValue(QStringLiteral("/play"), value, false));
    EXPECT_EQ(value, QStringLiteral(R"("/my docs/a:b.ss")"));  // the first match, quotes kept

    // A switch with no ":" part still counts as found and sets value to empty, overwriting what
    // was there.
    SetParams({QStringLiteral("/c")});
    value = QStringLiteral("stale");
    ASSERT_TRUE(GetCmdLineSwitchValue(QStringLiteral("/c"), value, false));
    EXPECT_TRUE(value.isEmpty());

    SetParams({QStringLiteral(R"("/play:x")")});  // a quoted parameter is one word
    EXPECT_FALSE(GetCmdLineSwitchValue(QStringLiteral("/play"), value, false));
}

TEST(Paths, FilePathsUseSlash)
{
    // On these file paths the separator is "/". An empty path stays empty, only one trailing "/"
    // is removed, the root is kept, and "\" is an ordinary character.
    EXPECT_EQ(AddTrailingBackslash(QStringLiteral("/a/b")), QStringLiteral("/a/b/"));
    EXPECT_EQ(AddTrailingBackslash(QStringLiteral("/a/b/")), QStringLiteral("/a/b/"));
    EXPECT_EQ(AddTrailingBackslash(QString()), QString());
    EXPECT_EQ(RemoveTrailingBackslash(QStringLiteral("/a/b/")), QStringLiteral("/a/b"));
    EXPECT_EQ(RemoveTrailingBackslash(QStringLiteral("/a/b//")), QStringLiteral("/a/b/"));
    EXPECT_EQ(RemoveTrailingBackslash(QStringLiteral("/")), QStringLiteral("/"));  // never the root
    EXPECT_EQ(RemoveTrailingBackslash(QStringLiteral("a\\")), QStringLiteral("a\\"));
    EXPECT_FALSE(IsRelativePath(QStringLiteral("/tmp/x")));
    EXPECT_TRUE(IsRelativePath(QStringLiteral("tmp/x")));
    EXPECT_TRUE(IsRelativePath(QStringLiteral("C:\\x")));

    // The extension is taken from the last part only: "/pics.d/holiday" has none. "/a/name." has
    // an empty one, and the affixes go before that trailing dot.
    const std::tuple<const char*, const char*, const char*, const char*> names[] = {
        // file name, name without extension, extension, with prefix "p_" and suffix "_s"
        {"/pics/holiday.jpeg", "holiday", "jpeg", "/pics/p_holiday_s.jpeg"},
        {"/pics.d/holiday", "holiday", "", "/pics.d/p_holiday_s"},
        {"archive.tar.gz", "archive.tar", "gz", "p_archive.tar_s.gz"},
        {"/a/name.", "name", "", "/a/p_name_s."},
        {"/a/b\\c.txt", "b\\c", "txt", "/a/p_b\\c_s.txt"},
    };
    for (const auto& [fileName, bare, ext, affixed] : names) {
        const QString name = QString::fromUtf8(fileName);
        EXPECT_EQ(ExtractFileNameNoExt(name), QString::fromUtf8(bare)) << fileName;
        EXPECT_EQ(ExtractFileExtNoDot(name), QString::fromUtf8(ext)) << fileName;
        EXPECT_EQ(AddFileNameAffixes(name, QStringLiteral("p_"), QStringLiteral("_s")), QString::fromUtf8(affixed)) << fileName;
    }
}

TEST(Paths, KeyAndSectionPathsUseBackslash)
{
    // Key and section paths use "\" as the separator. RemoveLeadingBackslash removes only one.
    // LastPathPart ignores a trailing "\" and treats "/" as ordinary.
    EXPECT_EQ(AddLeadingBackslash(QStringLiteral("Software\\Tessaro")), QStringLiteral("\\Software\\Tessaro"));
    EXPECT_EQ(AddLeadingBackslash(QStringLiteral("\\Software")), QStringLiteral("\\Software"));
    EXPECT_EQ(AddLeadingBackslash(QString()), QString());
    EXPECT_EQ(RemoveLeadingBackslash(QStringLiteral("\\\\a")), QStringLiteral("\\a"));
    EXPECT_EQ(RemoveLeadingBackslash(QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_EQ(LastPathPart(QStringLiteral("Viewer\\FullScreen\\")), QStringLiteral("FullScreen"));
    EXPECT_EQ(LastPathPart(QStringLiteral("a/b")), QStringLiteral("a/b"));
    EXPECT_EQ(LastPathPart(QString()), QString());
    // Empty parts between doubled or trailing separators are not counted: "\a\\b\c\" has a, b and
    // c.
    EXPECT_EQ(PathPartCount(QStringLiteral("\\a\\\\b\\c\\")), 3);
    EXPECT_EQ(PathPartCount(QStringLiteral("\\")), 0);
}

TEST(FormatFileSizeKB, RoundsPartialKilobytesUpAndGroupsThousands)
{
    // Any partial kilobyte rounds up, so 1025 bytes gives 2KB. A negative size gives 0KB. For
    // int64 max, 2^63−1 bytes is just under 2^53 KB and rounds up to 9,007,199,254,740,992.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0KB"},
        {1, "1KB"},
        {1024, "1KB"},
        {1025, "2KB"},
        {999 * 1024, "999KB"},
        {1000 * 1024, "1,000KB"},
        {1234567LL * 1024 - 1, "1,234,567KB"},
        {-1, "0KB"},
        {std::numeric_limits<int64_t>::max(), "9,007,199,254,740,992KB"},
    };
    for (const auto& [size, expected] : cases)
        EXPECT_EQ(FormatFileSizeKB(size), QString::fromUtf8(expected)) << size;
}

TEST_F(SandboxTest, FileFactsOfFileFolderAndMissingName)
{
    const QString file = sandbox.WriteFile(QStringLiteral("a.bin"), QByteArray(5000, 'x'));
    EXPECT_TRUE(IsExistingFile(file));
    EXPECT_EQ(FileSizeByName(file), 5000);
    TDateTime created = -1, accessed = -1, written = -1;
    ASSERT_TRUE(GetFileTimes(file, created, accessed, written));
    const TDateTime now = Now();
    // TDateTime counts days, so 1.0/24 is an hour either side of now. 1.0/86400 is one second of
    // slack between the created and written times.
    for (const TDateTime time : {created, accessed, written}) {
        EXPECT_GT(time, now - 1.0 / 24);
        EXPECT_LT(time, now + 1.0 / 24);
    }
    EXPECT_LE(created, written + 1.0 / 86400);
    EXPECT_DOUBLE_EQ(GetFileDateTime(file), written);

    // A folder, a missing name and an empty name are not existing files. Size is -1, and
    // GetFileTimes returns false and sets all three outputs to 0.
    for (const QString& name : {sandbox.Path(), sandbox.FilePath(QStringLiteral("missing")), QString()}) {
        EXPECT_FALSE(IsExistingFile(name)) << name.toStdString();
        EXPECT_EQ(FileSizeByName(name), -1);
        created = accessed = written = 5;
        EXPECT_FALSE(GetFileTimes(name, created, accessed, written));
        EXPECT_EQ(created + accessed + written, 0);
        EXPECT_EQ(GetFileDateTime(name), 0);
    }
}

namespace {

// Remembers the largest single write, to show that copies go through a bounded buffer.
class TWriteSizeStream : public TMemoryStream {
public:
    int64_t Write(const void* buffer, int64_t count) override
    {
        largestWrite = std::max(largestWrite, count);
        return TMemoryStream::Write(buffer, count);
    }
    int64_t largestWrite = 0;
};

} // namespace

TEST(Streams, CopyStreamContentsCopiesWholeSourceAndTrimsDestination)
{
    TMemoryStream source;
    QByteArray bytes(3 * 1024 * 1024 + 5, Qt::Uninitialized);  // more than the copy buffer
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 + i / 7);
    source.WriteBuffer(bytes.constData(), bytes.size());
    // The copy starts from the beginning of the source despite this position, since all the bytes
    // are expected.
    source.SetPosition(100);

    TWriteSizeStream destination;
    const QByteArray old(4 * 1024 * 1024, 'o');
    destination.WriteBuffer(old.constData(), old.size());

    destination.largestWrite = 0;
    // The destination held 4 MiB and must end at exactly the source size. Each write must be at
    // most 1 MiB, below the 3 MiB source.
    CopyStreamContents(&source, &destination);
    EXPECT_LE(destination.largestWrite, 1024 * 1024);
    EXPECT_EQ(destination.Size(), bytes.size());
    EXPECT_EQ(destination.ToByteArray(), bytes);

    TMemoryStream empty;
    CopyStreamContents(&empty, &destination);
    EXPECT_EQ(destination.Size(), 0);
}

TEST(Streams, HexRoundTrip)
{
    TMemoryStream stream;
    const QByteArray bytes("\x00\x01\x7f\x80\xab\xff", 6);
    stream.WriteBuffer(bytes.constData(), bytes.size());
    EXPECT_EQ(StreamToHex(&stream), QStringLiteral("00017F80ABFF"));

    // Input may mix letter cases. The stream's contents are replaced and its position is left at
    // 0.
    HexToStream(&stream, QStringLiteral("00017f80ABff"));
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.ToByteArray(), bytes);

    HexToStream(&stream, QString());
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_TRUE(StreamToHex(&stream).isEmpty());

    // Parsing stops at the first pair that is not hex, and a single trailing digit is dropped.
    HexToStream(&stream, QStringLiteral("4142zz43"));  // stops at the first bad pair
    EXPECT_EQ(stream.ToByteArray(), QByteArray("AB"));
    HexToStream(&stream, QStringLiteral("414"));  // an odd last digit is no byte
    EXPECT_EQ(stream.ToByteArray(), QByteArray("A"));
}

namespace {

class ITestShape : public IUnknown {
public:
    // MakeGUID is constexpr here, so each interface carries its IID as a compile-time constant
    // that QueryInterface compares against.
    static constexpr GUID IID = MakeGUID("{6A1C31B2-5E1D-4F7A-9C59-0D3E2B7A4C11}");
    virtual int Sides() = 0;

protected:
    // The destructor is protected, so an object cannot be deleted through an interface pointer.
    ~ITestShape() = default;
};

class ITestOther : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{0F6E2D4C-8B3A-4C29-A1D7-5E9F3B2C6A80}");

protected:
    ~ITestOther() = default;
};

// TUnknown<ITestShape> answers ITestShape and IUnknown. ITestOther is not listed, so asking for it
// fails.
class TTestSquare : public TUnknown<ITestShape> {
public:
    int Sides() override { return 4; }
};

} // namespace

TEST(TUnknown, AnswersDeclaredInterfacesWithoutCountingReferences)
{
    TTestSquare square;
    void* object = nullptr;
    ASSERT_EQ(square.QueryInterface(ITestShape::IID, &object), S_OK);
    EXPECT_EQ(static_cast<ITestShape*>(object)->Sides(), 4);
    ASSERT_EQ(square.QueryInterface(IUnknown::IID, &object), S_OK);
    EXPECT_EQ(object, static_cast<IUnknown*>(static_cast<ITestShape*>(&square)));
    // An unknown interface clears the output to null. A null output pointer gives E_POINTER.
    EXPECT_EQ(square.QueryInterface(ITestOther::IID, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(square.QueryInterface(ITestShape::IID, nullptr), E_POINTER);

    // Releasing more often than adding never frees the object (ASan would report it).
    EXPECT_EQ(square.Release(), 0xFFFFFFFFu);
    EXPECT_EQ(square.Release(), 0xFFFFFFFFu);
    EXPECT_EQ(square.AddRef(), 0xFFFFFFFFu);
    EXPECT_EQ(square.Sides(), 4);
}
