#pragma once
// The component library's general base: the object root, exceptions with formatted messages,
// number and text conversions with the component library's rules, date-times as days since
// 1899-12-30, and the process's command line. Safe to use from any thread.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <exception>
#include <initializer_list>

struct TTypeInfo;

// Root of the system's objects: a class name for messages and type tests.
class TObject {
public:
    virtual ~TObject() = default;
    virtual const char* className() const { return "TObject"; }
    // The type information of the object's class with its published properties (TypInfo.h);
    // none for a class that publishes nothing.
    virtual const TTypeInfo* ClassInfo() const { return nullptr; }
};

// Format in the component library's style: %[index:][-][width][.precision]type with the types
// d, u, x (upper-case hex), s, f, e, g, n (the user's thousands separator and decimal point) and m (money, as n); "%%" is "%".
// Arguments are QVariants; a missing or mistyped argument raises EConvertError.
QString Format(const QString& format, std::initializer_list<QVariant> args);
QString Format(const QString& format, const QVariantList& args);

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    Exception(const QString& format, std::initializer_list<QVariant> args);
    ~Exception() override;

    const QString& Message() const { return message_; }
    void SetMessage(const QString& message);
    const char* what() const noexcept override { return utf8_.constData(); }
    virtual const char* className() const { return "Exception"; }

private:
    QString message_;
    QByteArray utf8_;
};

// Declares an exception class of the component library's kind with its own class name.
#define TESSARO_DECLARE_EXCEPTION(Name, Base)                                                 \
    class Name : public Base {                                                                \
    public:                                                                                   \
        using Base::Base;                                                                     \
        const char* className() const override { return #Name; }                              \
    }

TESSARO_DECLARE_EXCEPTION(EAbort, Exception);
TESSARO_DECLARE_EXCEPTION(EConvertError, Exception);
TESSARO_DECLARE_EXCEPTION(EInvalidOperation, Exception);
TESSARO_DECLARE_EXCEPTION(EListError, Exception);
TESSARO_DECLARE_EXCEPTION(EOSError, Exception);
TESSARO_DECLARE_EXCEPTION(EOutOfResources, Exception);

// The system's error text for an errno value.
QString SysErrorMessage(int errorCode);
// Raises EOSError with the text of the current errno.
[[noreturn]] void RaiseLastOSError();
// Writes all count bytes to an open file, going on after short writes and interruptions: 0 or the
// system's error number (EIO when the file takes nothing).
int WriteAll(int handle, const void* buffer, int64_t count);
// Appends the whole content of the open regular file from, read from its start whatever its
// position, to the open file to at its position: inside the kernel (copy_file_range) where it
// can, through a buffer from where the kernel stopped otherwise. 0 or the system's error number.
int CopyFileContent(int from, int to);

// The longest start of the UTF-8 text in bytes that takes at most maxBytes and ends between two
// characters: a name cut to fit a limit never ends in a broken character.
QByteArray Utf8Prefix(const QByteArray& bytes, qsizetype maxBytes);

// Integers as the component library reads them: optional blanks, sign, decimal or "$"/"0x" hex.
bool TryStrToInt(const QString& text, int& value);
bool TryStrToInt64(const QString& text, int64_t& value);
int StrToInt(const QString& text);  // EConvertError "'%s' is not a valid integer value"
int StrToIntDef(const QString& text, int defaultValue);
int64_t StrToInt64Def(const QString& text, int64_t defaultValue);
QString IntToStr(int64_t value);
QString IntToHex(uint64_t value, int digits);  // upper case, at least `digits` digits

// Floats with "." as decimal separator, 15 significant digits, as "1.5", "1E20", "1.5E-7".
QString FloatToStr(double value);
bool TryStrToFloat(const QString& text, double& value);
double StrToFloatDef(const QString& text, double defaultValue);

// Rounds halves to even, as the component library's Round does.
int64_t Round(double value);

// Dates and times: days since 1899-12-30 in local time, the fraction being the time of day.
using TDateTime = double;
TDateTime Now();
TDateTime EncodeDate(int year, int month, int day);      // EConvertError on an invalid date
TDateTime EncodeTime(int hour, int minute, int second, int msec);
class QDateTime;
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
TDateTime UnixTimeToDateTime(int64_t seconds, int64_t nanoseconds = 0);  // to local time
QString DateTimeToStr(TDateTime value);  // "yyyy-MM-dd hh:mm:ss"

// The process's parameters; ParamStr(0) is the program file. `main` sets them once at start.
void SetCommandLineParams(const QStringList& params);
int ParamCount();
QString ParamStr(int index);
