#pragma once
// Small routines that many parts of the system share: the quote-aware word splitter beneath every
// document and list parser, the entity escaping of document texts, version comparison,
// command-line switch tests, path and file-name routines, file facts, stream copying and
// hexadecimal encoding, rectangle and point routines, the display's colour depth, and an interface
// base without reference counting.
//
// File paths use "/" (an absolute path starts with "/"); INI section paths and registry key paths
// keep "\". Everything here may be called from any thread, except GetShiftState,
// GetDisplayBitsPerPixel and IsTrueColorDisplay, which belong to the GUI thread.

#include "platform/com/Com.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringView>
#include <Qt>

#include <array>
#include <cstdint>

// ---- Words with a quote character ------------------------------------------------------------

// Words are runs of characters separated by one or more of the `delimiters` characters. Outside
// quotes a quote character opens a quoted run; inside one, two quote characters in a row are an
// escaped quote (both stay) and any other quote character closes the run. A delimiter inside a
// quoted run does not split, and words keep their quote characters.
int QuotedWordCount(QStringView text, QStringView delimiters, QChar quote);
// 1-based position of the n-th word's first character; 0 when there is no such word.
int QuotedWordPosition(int n, QStringView text, QStringView delimiters, QChar quote);
// The n-th word (1-based) with its quote characters kept; empty when there is none.
QString ExtractQuotedWord(int n, QStringView text, QStringView delimiters, QChar quote);
// A text that begins and ends with the quote character gives the text between them with every
// pair of quote characters made one; any other text comes back unchanged.
QString DequoteString(const QString& text, QChar quote);

// ---- Entities --------------------------------------------------------------------------------

// Every "&" and every character below 32 becomes "&#x" + two upper-case hex digits + ";".
QString EscapeEntities(const QString& text);
// The exact inverse of EscapeEntities: scanning from the end, each "&#x" with three more characters
// after it is replaced, six characters by one. Never raises: a reference whose two digits are no
// hexadecimal digits stands for U+FFFD; an "&" not followed by "#x" stays.
QString UnescapeEntities(const QString& text);

// ---- Versions --------------------------------------------------------------------------------

// A four-part version: major, minor, release, build.
using TFourPartVersion = std::array<uint32_t, 4>;
// Part by part, first part first: -1 when a is older than b, 0 when equal, 1 when a is newer.
int CompareVersions(const TFourPartVersion& a, const TFourPartVersion& b);

// ---- Command line ----------------------------------------------------------------------------
// Both look at the parameters after the program file (ParamStr(1) on, set by SetCommandLineParams).

// True when a parameter equals the switch text; with ignoreCase both are lower-cased first.
bool HasCmdLineSwitch(const QString& switchText, bool ignoreCase);
// Finds the first parameter whose first word, split at ":" with '"' as quote, equals the switch;
// the value is everything from the parameter's second word on, quotes kept ("/play:/a/b.ss" gives
// "/a/b.ss"), or empty when there is none. A path such as "/play/b.ss" is never the switch "/play".
bool GetCmdLineSwitchValue(const QString& switchText, QString& value, bool ignoreCase);

// ---- File paths ("/") ------------------------------------------------------------------------

// Appends "/" to a non-empty path that does not end with one.
QString AddTrailingBackslash(const QString& path);
// Removes one final "/", but never the root "/" itself.
QString RemoveTrailingBackslash(const QString& path);
// True unless the path is absolute (starts with "/").
bool IsRelativePath(const QString& path);
// The name without folder and extension.
QString ExtractFileNameNoExt(const QString& fileName);
// The extension without its dot; empty when there is none.
QString ExtractFileExtNoDot(const QString& fileName);
// Folder (with its final "/") + prefix + name without extension + suffix + extension.
QString AddFileNameAffixes(const QString& fileName, const QString& prefix, const QString& suffix);

// ---- INI section paths and registry key paths ("\") ------------------------------------------

// Prefixes "\" to a non-empty path that does not start with one.
QString AddLeadingBackslash(const QString& path);
// Removes a first "\".
QString RemoveLeadingBackslash(const QString& path);
// The last non-empty part of a "\"-separated path, and the number of non-empty parts.
QString LastPathPart(const QString& path);
int PathPartCount(const QString& path);

// ---- File facts ------------------------------------------------------------------------------

// True when the name exists and is not a folder.
bool IsExistingFile(const QString& fileName);
// The file's size; -1 for a missing file or a folder.
int64_t FileSizeByName(const QString& fileName);
// Creation, last-access and last-write times as local date-times. The creation time is the birth
// time where the file system records it, else the status-change or modification time. False and
// all zero for a missing file or a folder.
bool GetFileTimes(const QString& fileName, TDateTime& creationTime, TDateTime& lastAccessTime,
                  TDateTime& lastWriteTime);
// The modification date-time; 0 for a missing file or a folder.
TDateTime GetFileDateTime(const QString& fileName);
// The size in whole kilobytes of 1024 bytes (a partial one counts), with thousands separators,
// followed by "KB": 0 gives "0KB", 1025 gives "2KB". A negative size counts as 0.
QString FormatFileSizeKB(int64_t size);

// ---- Streams ---------------------------------------------------------------------------------

// Rewinds both streams and copies the whole source through a fixed buffer; the destination ends
// up exactly the source's size.
void CopyStreamContents(TStream* source, TStream* destination);
// The whole content from the start as upper-case hexadecimal text, two digits per byte.
QString StreamToHex(TStream* stream);
// Replaces the stream's content by the bytes of the hexadecimal text and rewinds it. Decoding
// stops at the first pair that is not two hexadecimal digits (and at an odd final digit).
void HexToStream(TStream* stream, const QString& text);

// ---- Rectangles, points, input and display ---------------------------------------------------

inline int RectWidth(const QRect& rect) { return rect.width(); }
inline int RectHeight(const QRect& rect) { return rect.height(); }
inline QPoint MakePoint(int x, int y) { return QPoint(x, y); }
inline bool PointsEqual(const QPoint& a, const QPoint& b) { return a == b; }
// The Shift, Ctrl and Alt keys held down now (no other modifiers); none without a GUI application.
Qt::KeyboardModifiers GetShiftState();
// Colour bits per pixel of the primary screen; 0 when there is no screen.
int GetDisplayBitsPerPixel();
// True when the display has 24 or 32 bits per pixel.
bool IsTrueColorDisplay();

// ---- Interfaces without reference counting ---------------------------------------------------

// Implements IUnknown and the listed interfaces for an object whose owner controls its lifetime:
// QueryInterface answers IUnknown and each listed interface with S_OK (without counting a
// reference) and anything else with E_NOINTERFACE; AddRef and Release return -1 and never free
// the object. Derived classes answer further interfaces by overriding QueryOtherInterface.
template <class... Interfaces>
class TUnknown : public TObject, public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "TUnknown needs at least one interface (IUnknown will do)");

public:
    const char* className() const override { return "TUnknown"; }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!FindListedInterface<Interfaces...>(this, iid, object) && !QueryOtherInterface(iid, object))
            return E_NOINTERFACE;
        return S_OK;
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(-1); }
    uint32_t Release() override { return static_cast<uint32_t>(-1); }

protected:
    // Answers an interface that is not in the list: stores the pointer and returns true.
    virtual bool QueryOtherInterface(REFIID, void**) { return false; }
};
