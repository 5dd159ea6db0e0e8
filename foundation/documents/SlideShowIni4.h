#pragma once
// The text of a show document (".ss", and the document copy inside produced shows): which
// sections are written and in which order, the one-line form of a slide, the names of per-slide
// sections, and the upgrades that bring documents of older format versions up to date. Reading
// never rejects a document: what it cannot use it leaves at the defaults.

#include "foundation/QvUtils/QvUtils.h"

#include <QStringView>

#include <vector>

class TExMemIniFile;
class TSlideItem;
class TSlideShow;

// The format version this writer produces.
constexpr TFourPartVersion SlideShowFormatVersion { 2, 6, 0, 0 };

// Writes the show into the container, replacing everything in it. Raises ESlideShowError for a
// slide whose file name holds a control character rather than writing a broken line.
void SaveSlideShowToIni(TSlideShow* show, TExMemIniFile* ini);
// Replaces the show's slides by the container's and reads its settings over the show's own: a
// setting the text lacks keeps the value the show has (a fresh show's defaults, or a caller's).
void LoadSlideShowFromIni(TSlideShow* show, TExMemIniFile* ini);

// How reading a show's or an album's file went.
enum class TDocumentFileRead { dfDocument, dfOther, dfTooLarge };
// Reads the file, once, into the container: dfOther when it cannot be the document (no `section`,
// or not a regular file, which is refused unread), dfTooLarge for a file over the documents' size
// limit, refused unread.
TDocumentFileRead ReadDocumentFile(const QString& fileName, const QString& section, TExMemIniFile& ini);

// The same for a document's loader: false when the file cannot be the document, and E raised with
// tooLargeMessage for a file over the size limit.
template <class E>
bool ReadDocumentFile(const QString& fileName, const QString& section, const QString& tooLargeMessage,
    TExMemIniFile& ini)
{
    const TDocumentFileRead read = ReadDocumentFile(fileName, section, ini);
    if (read == TDocumentFileRead::dfTooLarge)
        throw E(tooLargeMessage);
    return read == TDocumentFileRead::dfDocument;
}

// Replaces a show's or an album's file with its text (WriteFileAtomic). A text over the size limit
// that reading keeps to could never be opened again: E is raised with tooLargeMessage before
// anything is written, and the file stays as it was. So does a file the user may not write, with
// WriteFileAtomic's EFCreateError.
template <class E>
void WriteDocumentFile(const QString& fileName, const QByteArray& text, const QString& tooLargeMessage)
{
    if (text.size() > kMaxDocumentFileSize)
        throw E(tooLargeMessage);
    CheckSaveTargetWritable(fileName);
    WriteFileAtomic(fileName, text);
}

// `FileName: "name"; Caption: "text"; Rotation: 90; Sound: PlayList;` with the optional fields left
// out when they hold their defaults; the caption field is entity-escaped.
QString FormatSlideLine(const TSlideItem* slide);
// Applies a slide line to a fresh slide; unknown keys and malformed fields are ignored.
void ParseSlideLine(TSlideItem* slide, const QString& line);

// Words of `text` separated by runs of `delimiter` (at most maxWords of them when it is not
// negative); a delimiter inside double quotes does not split, two quotes in a row inside quotes
// are an escaped quote, and words keep their quotes. One pass, so a long hostile line costs linear
// time. The fields of document lines are split with it.
std::vector<QStringView> SplitQuoted(QStringView text, QChar delimiter, int maxWords = -1);

// "name#NNN\part", the index with at least three digits.
QString FormatSlideSectionName(const QString& fileName, int index, const QString& part);
// For reading: the indexed name when that section exists, else the unindexed "name\part" of older
// documents when that exists, else the indexed name.
QString FindSlideSection(TExMemIniFile* ini, const QString& fileName, int index, const QString& part);

// "2.6" for 2.6.0.0: the parts joined by "." with trailing zero parts dropped.
QString FormatFormatVersion(const TFourPartVersion& version);
// Up to four "."-separated decimal parts; a missing part or one that is no number gives 0.
TFourPartVersion ParseFormatVersion(const QString& text);
