/*
 * Helpers for strings, command lines, paths, files, streams and the display. One scanner,
 * scanQuotedWords, splits text into words on any of a set of delimiters while treating quoted runs
 * as part of a word. Word counting, position and extraction all go through it, and
 * GetCmdLineSwitchValue builds on the last two. File paths use '/', while a separate group of
 * helpers works on backslash-separated paths.
 */
#include "foundation/QvUtils/QvUtils.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    // Returns -1 for anything that is not a hex digit, which the callers take as an error or as
    // the end.
    return -1;
}

// One word of a quote-aware split: [start, end) in the text.
struct WordSpan {
    qsizetype start = -1;
    qsizetype end = -1;
};

// Scans the text word by word and stops at the n-th word (or counts all words when n is 0).
// Returns the number of words seen; `span` holds the n-th word when it was reached.
int scanQuotedWords(QStringView text, QStringView delimiters, QChar quote, int n, WordSpan* span)
{
    int count = 0;
    qsizetype i = 0;
    const qsizetype length = text.size();
    while (i < length) {
        // Runs of delimiters count as one separator, and leading or trailing ones yield no empty
        // word.
        while (i < length && delimiters.contains(text[i]))
            ++i;
        if (i >= length)
            break;
        const qsizetype start = i;
        // Delimiters inside a quoted run belong to the word. With ':' as delimiter, a:"b:c":d
        // gives the words a, "b:c" and d, quotes kept. A quote left open runs to the end of the
        // text.
        bool inQuotes = false;
        while (i < length) {
            const QChar c = text[i];
            if (inQuotes) {
                if (c == quote) {
                    if (i + 1 < length && text[i + 1] == quote)
                        ++i;  // an escaped quote stays in the run
                    else
                        inQuotes = false;
                }
            } else if (c == quote) {
                inQuotes = true;
            } else if (delimiters.contains(c)) {
                break;
            }
            ++i;
        }
        ++count;
        // An n of 0 never matches, since count is at least 1 here, so the whole text is counted.
        if (count == n) {
            if (span)
                *span = {start, i};
            return count;
        }
    }
    return count;
}

}  // namespace

int QuotedWordCount(QStringView text, QStringView delimiters, QChar quote)
{
    return scanQuotedWords(text, delimiters, quote, 0, nullptr);
}

int QuotedWordPosition(int n, QStringView text, QStringView delimiters, QChar quote)
{
    if (n < 1)
        return 0;
    WordSpan span;
    if (scanQuotedWords(text, delimiters, quote, n, &span) != n)
        return 0;
    // Positions are 1-based: in "/play:/home/a:b.ss" word 2 starts at index 6, so 7 is returned; 0
    // means there is no such word.
    return static_cast<int>(span.start) + 1;
}

QString ExtractQuotedWord(int n, QStringView text, QStringView delimiters, QChar quote)
{
    if (n < 1)
        return {};
    WordSpan span;
    if (scanQuotedWords(text, delimiters, quote, n, &span) != n)
        return {};
    // The word is returned with its quotes.
    return text.mid(span.start, span.end - span.start).toString();
}

QString DequoteString(const QString& text, QChar quote)
{
    // Only text that both starts and ends with the quote is changed; a lone quote character is
    // returned as it is.
    if (text.size() < 2 || text.front() != quote || text.back() != quote)
        return text;
    QString result;
    result.reserve(text.size() - 2);
    const qsizetype last = text.size() - 1;
    for (qsizetype i = 1; i < last; ++i) {
        result += text[i];
        // A doubled quote collapses to one: "a""b" gives a"b.
        if (text[i] == quote && i + 1 < last && text[i + 1] == quote)
            ++i;
    }
    return result;
}

QString EscapeEntities(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // '&' and control characters become references, '&' as &#x26;, so UnescapeEntities can
        // tell them apart from plain text.
        if (c == u'&' || c.unicode() < 32)
            result += QStringLiteral("&#x") + IntToHex(c.unicode(), 2) + QLatin1Char(';');
        else
            result += c;
    }
    return result;
}

QString UnescapeEntities(const QString& text)
{
    // Scanning backwards, the text after position i is what has been produced so far. It is kept
    // reversed in `produced`, so its first characters are at the back and a reference at i can be
    // replaced in place without moving the rest.
    QString produced;
    produced.reserve(text.size());
    auto ahead = [&produced](qsizetype k) { return produced[produced.size() - 1 - k]; };
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text[i];
        // Five produced characters are dropped: '#x', two digits and the one after them; bad
        // digits give the replacement character. The decoded character is not scanned again, so
        // "&#x26;#x41;" gives "&#x41;".
        if (c == u'&' && produced.size() >= 5 && ahead(0) == u'#' && ahead(1) == u'x') {
            const int high = hexDigitValue(ahead(2));
            const int low = hexDigitValue(ahead(3));
            produced.chop(5);
            produced += (high < 0 || low < 0) ? QChar(QChar::ReplacementCharacter) : QChar(high * 16 + low);
        } else {
            produced += c;
        }
    }
    std::reverse(produced.begin(), produced.end());
    return produced;
}

int CompareVersions(const TFourPartVersion& a, const TFourPartVersion& b)
{
    // Parts are compared in order as numbers, so 1.2 comes before 1.10.
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

bool HasCmdLineSwitch(const QString& switchText, bool ignoreCase)
{
    const QString wanted = ignoreCase ? switchText.toLower() : switchText;
    // The whole argument must equal the switch; ParamStr is read from 1 to ParamCount.
    for (int i = 1; i <= ParamCount(); ++i) {
        const QString param = ParamStr(i);
        if ((ignoreCase ? param.toLower() : param) == wanted)
            return true;
    }
    return false;
}

bool GetCmdLineSwitchValue(const QString& switchText, QString& value, bool ignoreCase)
{
    // Only the whole first word before ":" can match, so an absolute path such as "/play/x.ss" is
    // never taken for the switch "/play", and "/play:/home/a:b.ss" gives "/home/a:b.ss".
    static const QString colon = QStringLiteral(":");
    const QString wanted = ignoreCase ? switchText.toLower() : switchText;
    // The first matching argument wins. A switch with no value, as in "/play" or "/play:", gives
    // an empty value but still returns true. With ignoreCase only the name is lowered, not the
    // value.
    for (int i = 1; i <= ParamCount(); ++i) {
        const QString param = ParamStr(i);
        QString first = ExtractQuotedWord(1, param, colon, u'"');
        if (ignoreCase)
            first = first.toLower();
        if (first != wanted)
            continue;
        const int valueStart = QuotedWordPosition(2, param, colon, u'"');
        value = valueStart > 0 ? param.mid(valueStart - 1) : QString();
        return true;
    }
    return false;
}

QString AddTrailingBackslash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(u'/'))
        return path;
    return path + u'/';
}

QString RemoveTrailingBackslash(const QString& path)
{
    // The root "/" is the drive part of an absolute path and stays.
    if (path.size() > 1 && path.endsWith(u'/'))
        return path.left(path.size() - 1);
    return path;
}

bool IsRelativePath(const QString& path)
{
    return !path.startsWith(u'/');
}

namespace {

qsizetype fileNameStart(const QString& fileName)
{
    // lastIndexOf gives -1 when there is no '/', so the name then starts at 0.
    return fileName.lastIndexOf(u'/') + 1;
}

// Index of the extension's dot, or -1 when the name part has none.
qsizetype extensionDot(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot in a directory part does not count: "dir.v2/file" has no extension, while ".profile"
    // has the extension "profile" and an empty name.
    return dot >= fileNameStart(fileName) ? dot : -1;
}

}  // namespace

QString ExtractFileNameNoExt(const QString& fileName)
{
    const qsizetype start = fileNameStart(fileName);
    const qsizetype dot = extensionDot(fileName);
    return fileName.mid(start, (dot < 0 ? fileName.size() : dot) - start);
}

QString ExtractFileExtNoDot(const QString& fileName)
{
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString AddFileNameAffixes(const QString& fileName, const QString& prefix, const QString& suffix)
{
    const qsizetype dot = extensionDot(fileName);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot);
    // "/a/b.txt" with prefix "x_" and suffix "_1" gives "/a/x_b_1.txt"; a name with no directory
    // keeps none, since an empty directory part gets no '/'.
    return AddTrailingBackslash(fileName.left(fileNameStart(fileName))) + prefix
        + ExtractFileNameNoExt(fileName) + suffix + extension;
}

QString AddLeadingBackslash(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'\\'))
        return path;
    return u'\\' + path;
}

QString RemoveLeadingBackslash(const QString& path)
{
    return path.startsWith(u'\\') ? path.mid(1) : path;
}

QString LastPathPart(const QString& path)
{
    const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.back();
}

int PathPartCount(const QString& path)
{
    return static_cast<int>(path.split(u'\\', Qt::SkipEmptyParts).size());
}

bool IsExistingFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    // Directories and the empty name count as not existing.
    return !fileName.isEmpty() && info.exists() && !info.isDir();
}

int64_t FileSizeByName(const QString& fileName)
{
    return IsExistingFile(fileName) ? QFileInfo(fileName).size() : -1;
}

bool GetFileTimes(const QString& fileName, TDateTime& creationTime, TDateTime& lastAccessTime,
                  TDateTime& lastWriteTime)
{
    // All three times are zeroed first, so they read 0 whenever false is returned.
    creationTime = lastAccessTime = lastWriteTime = 0;
    if (fileName.isEmpty())
        return false;
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir())
        return false;
    // Birth time is not kept by every file system, so the metadata change time, then the last
    // write time, stand in for it.
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.metadataChangeTime();
    if (!created.isValid())
        created = info.lastModified();
    auto toDateTime = [](const QDateTime& time) { return time.isValid() ? QDateTimeToDateTime(time) : 0.0; };
    creationTime = toDateTime(created);
    lastAccessTime = toDateTime(info.lastRead());
    lastWriteTime = toDateTime(info.lastModified());
    return true;
}

TDateTime GetFileDateTime(const QString& fileName)
{
    if (!IsExistingFile(fileName))
        return 0;
    const QDateTime modified = QFileInfo(fileName).lastModified();
    return modified.isValid() ? QDateTimeToDateTime(modified) : 0;
}

QString FormatFileSizeKB(int64_t size)
{
    // Rounds up to whole kilobytes: 1 byte gives 1, 1024 gives 1 and 1025 gives 2; zero and
    // negative sizes give 0.
    const int64_t kilobytes = size <= 0 ? 0 : size / 1024 + (size % 1024 != 0 ? 1 : 0);
    const QString number = Format(QStringLiteral("%.0n"), {static_cast<double>(kilobytes)});
    return Format(QStringLiteral("%sKB"), {number});
}

void CopyStreamContents(TStream* source, TStream* destination)
{
    source->SetPosition(0);
    destination->SetPosition(0);
    // CopyFrom moves the bytes through one fixed buffer of 1 MiB.
    const int64_t copied = destination->CopyFrom(source, 0);
    // A destination that was larger keeps no stale bytes past the copied ones.
    if (destination->Size() != copied)
        destination->SetSize(copied);
}

QString StreamToHex(TStream* stream)
{
    stream->SetPosition(0);
    return QString::fromLatin1(stream->ReadAll().toHex().toUpper());
}

void HexToStream(TStream* stream, const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    // Decoding stops at the first pair with a non-hex digit, and an odd last digit is ignored:
    // "0A1G" gives one byte, 10.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes.append(static_cast<char>(high * 16 + low));
    }
    // The stream's old contents are discarded, and it is left at position 0 for reading.
    stream->SetSize(0);
    stream->SetPosition(0);
    stream->WriteBuffer(bytes.constData(), bytes.size());
    stream->SetPosition(0);
}

Qt::KeyboardModifiers GetShiftState()
{
    // Without a QGuiApplication instance the query is skipped and no modifiers are reported;
    // otherwise only Shift, Control and Alt are kept.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Qt::NoModifier;
    return QGuiApplication::queryKeyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

int GetDisplayBitsPerPixel()
{
    // Gives 0 without a GUI application or a primary screen.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 0;
}

bool IsTrueColorDisplay()
{
    const int bits = GetDisplayBitsPerPixel();
    return bits == 24 || bits == 32;
}
