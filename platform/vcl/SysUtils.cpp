/*
 * Implements the component library's general routines on Qt and POSIX. Format parses its own
 * directive syntax and renders each argument through formatArgument. Integer parsing runs through
 * TryStrToInt64, with the int, default and throwing forms built on it. Date-times convert through
 * QDateTime from 1899-12-30. File helpers retry interrupted and short system calls and return
 * errno values instead of throwing, and the command-line list is one static QStringList that every
 * access reaches under a mutex.
 */
#include "platform/vcl/SysUtils.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

// One parsed directive: width and precision stay -1 when it gives none, and type holds the raw
// letter, which is matched case-insensitively later.
struct FormatSpec {
    bool leftAlign = false;
    int width = -1;
    int precision = -1;
    QChar type;
};

// Puts the separator before every group of three counted from the right: for "1234567" (count 7)
// it goes before i=1 and i=4, giving "1,234,567". Expects bare digits with no sign.
QString groupThousands(const QString& digits, const QString& separator)
{
    QString grouped;
    const int count = digits.size();
    for (int i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % 3 == 0)
            grouped += separator;
        grouped += digits[i];
    }
    return grouped;
}

QString formatNumberWithSeparators(double value, int precision)
{
    if (precision < 0)
        precision = 2;
    // Formats the magnitude so the sign can be added after grouping; QString::number always writes
    // "." here, and the locale's point replaces it below.
    QString text = QString::number(std::fabs(value), 'f', precision);
    const int dot = text.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? text : text.left(dot);
    // Display numbers take the user's separators; no stored format uses this type.
    const QLocale locale;
    QString fraction = dot < 0 ? QString() : locale.decimalPoint() + text.mid(dot + 1);
    QString result = groupThousands(whole, locale.groupSeparator()) + fraction;
    // A value that rounds to zero, such as -0.001 at precision 2, prints "0.00" with no minus
    // sign.
    if (value < 0 && result.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        result.prepend(QLatin1Char('-'));
    return result;
}

bool isIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

[[noreturn]] void raiseFormatError(const QString& format)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

QString formatArgument(const FormatSpec& spec, const QVariant& arg, const QString& format)
{
    // The letter is case-insensitive: %D, %X and %S act as %d, %x and %s, and %x still prints
    // upper-case digits.
    const char type = spec.type.toLower().toLatin1();
    QString text;
    switch (type) {
    case 'd':
    case 'u': {
        if (!isIntegral(arg))
            raiseFormatError(format);
        qlonglong value = arg.toLongLong();
        // For %u a negative value is taken as its 32-bit pattern: -1 becomes 4294967295.
        if (type == 'u' && value < 0)
            value = static_cast<qlonglong>(static_cast<uint32_t>(value));
        text = QString::number(std::llabs(value));
        // For integers, precision is a minimum digit count, padded with zeros before the sign is
        // added: %.4d of -5 gives "-0005".
        if (spec.precision > text.size())
            text = text.rightJustified(spec.precision, QLatin1Char('0'));
        if (value < 0)
            text.prepend(QLatin1Char('-'));
        break;
    }
    case 'x': {
        if (!isIntegral(arg))
            raiseFormatError(format);
        text = QString::number(arg.toULongLong(), 16).toUpper();
        if (spec.precision > text.size())
            text = text.rightJustified(spec.precision, QLatin1Char('0'));
        break;
    }
    case 's':
        // Any argument that is not floating-point is converted by QVariant::toString, so %s of an
        // integer prints its digits; precision cuts the text to that many characters.
        if (isFloating(arg))
            raiseFormatError(format);
        text = arg.toString();
        if (spec.precision >= 0)
            text.truncate(spec.precision);
        break;
    case 'f':
    case 'e':
    case 'g':
    case 'n':
    case 'm': {
        if (!isFloating(arg) && !isIntegral(arg))
            raiseFormatError(format);
        // Precision means decimals for f (default 2) and significant digits for e (so %.3e keeps 2
        // mantissa decimals; default 15 digits) and for g (default FloatToStr's 15); n and m group
        // with the user's locale.
        const double value = arg.toDouble();
        if (type == 'f')
            text = QString::number(value, 'f', spec.precision < 0 ? 2 : spec.precision);
        else if (type == 'e')
            text = QString::number(value, 'E', spec.precision < 0 ? 14 : std::max(spec.precision - 1, 0));
        else if (type == 'g')
            text = spec.precision < 0 ? FloatToStr(value)
                                      : QString::number(value, 'G', spec.precision);
        else
            text = formatNumberWithSeparators(value, spec.precision);
        break;
    }
    default:
        raiseFormatError(format);
    }
    if (spec.width > text.size())
        text = spec.leftAlign ? text.leftJustified(spec.width) : text.rightJustified(spec.width);
    return text;
}

// Reads a decimal number at pos, or "*" which takes the next argument.
int readFormatNumber(const QString& format, qsizetype& pos, const QVariantList& args, int& argIndex)
{
    // "*" consumes the next argument as the number, so in "%*d" the width argument comes before
    // the value; a missing or non-integral one raises EConvertError.
    if (pos < format.size() && format[pos] == QLatin1Char('*')) {
        ++pos;
        if (argIndex >= args.size() || !isIntegral(args[argIndex]))
            raiseFormatError(format);
        return args[argIndex++].toInt();
    }
    // -1 means no digits followed; runs past 100000 raise instead of overflowing int.
    int value = -1;
    while (pos < format.size() && format[pos].isDigit()) {
        value = (value < 0 ? 0 : value) * 10 + format[pos].digitValue();
        if (value > 100000)
            raiseFormatError(format);
        ++pos;
    }
    return value;
}

std::mutex paramsMutex;
QStringList& params()
{
    static QStringList list;
    return list;
}

constexpr double kSecondsPerDay = 86400.0;

} // namespace

QString Format(const QString& format, std::initializer_list<QVariant> args)
{
    return Format(format, QVariantList(args));
}

QString Format(const QString& format, const QVariantList& args)
{
    QString result;
    int argIndex = 0;
    qsizetype pos = 0;
    while (pos < format.size()) {
        const QChar c = format[pos++];
        if (c != QLatin1Char('%')) {
            result += c;
            continue;
        }
        if (pos < format.size() && format[pos] == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++pos;
            continue;
        }
        FormatSpec spec;
        // An explicit argument index "%1:s" restarts the sequence there.
        qsizetype digitsEnd = pos;
        while (digitsEnd < format.size() && format[digitsEnd].isDigit())
            ++digitsEnd;
        // Digits count as an index only when a colon follows; otherwise they are left for the
        // width, so "%10d" has width 10 and "%1:10d" is argument 1 with width 10.
        if (digitsEnd > pos && digitsEnd < format.size() && format[digitsEnd] == QLatin1Char(':')) {
            argIndex = format.mid(pos, digitsEnd - pos).toInt();
            pos = digitsEnd + 1;
        }
        if (pos < format.size() && format[pos] == QLatin1Char('-')) {
            spec.leftAlign = true;
            ++pos;
        }
        spec.width = readFormatNumber(format, pos, args, argIndex);
        if (pos < format.size() && format[pos] == QLatin1Char('.')) {
            ++pos;
            // A "." with no digits gives precision 0, not the default, and a negative "*" value is
            // clamped to 0.
            spec.precision = std::max(readFormatNumber(format, pos, args, argIndex), 0);
        }
        // A directive cut off at the end of the format, or one with no argument left, raises
        // EConvertError; surplus arguments are ignored.
        if (pos >= format.size() || argIndex >= args.size())
            raiseFormatError(format);
        spec.type = format[pos++];
        result += formatArgument(spec, args[argIndex++], format);
    }
    return result;
}

Exception::Exception(QString message)
{
    SetMessage(message);
}

Exception::Exception(const QString& format, std::initializer_list<QVariant> args)
{
    SetMessage(Format(format, args));
}

Exception::~Exception() = default;

// Keeps a UTF-8 copy so what() can return a pointer that lives as long as the exception.
void Exception::SetMessage(const QString& message)
{
    message_ = message;
    utf8_ = message.toUtf8();
}

QString SysErrorMessage(int errorCode)
{
    char buffer[256];
    // The GNU strerror_r returns the text pointer, which need not be buffer, so its result is
    // used.
    const char* text = strerror_r(errorCode, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

void RaiseLastOSError()
{
    const int error = errno;
    throw EOSError(QStringLiteral("System Error.  Code: %1.\n%2").arg(error).arg(SysErrorMessage(error)));
}

int WriteAll(int handle, const void* buffer, int64_t count)
{
    const char* data = static_cast<const char*>(buffer);
    while (count > 0) {
        const ssize_t n = ::write(handle, data, size_t(count));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes zero bytes would loop forever, so it ends the copy with EIO.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data += n;
        count -= n;
    }
    return 0;
}

int CopyFileContent(int from, int to)
{
    off_t offset = 0;
    ssize_t n = 0;
    // copy_file_range advances offset itself, so after a failure offset marks where the kernel
    // stopped and the buffered copy resumes from there; output goes through to's own position.
    do
        n = ::copy_file_range(from, &offset, to, nullptr, size_t(1) << 30, 0);
    while (n > 0 || (n < 0 && errno == EINTR));
    if (n == 0)
        return 0;
    // Files the kernel cannot copy between.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // The fallback uses pread from the saved offset in 1 MiB blocks and leaves from's position
    // untouched; WriteAll finishes each block before offset moves.
    std::vector<char> buffer(size_t(1) << 20);
    while ((n = ::pread(from, buffer.data(), buffer.size(), offset)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (const int error = WriteAll(to, buffer.data(), n))
            return error;
        offset += n;
    }
    return 0;
}

QByteArray Utf8Prefix(const QByteArray& bytes, qsizetype maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes;
    // A negative limit counts as zero. The byte at cut is the first one dropped, and while it is a
    // continuation byte cut backs up to the lead byte: for "é" (C3 A9) with maxBytes 1 the result
    // is empty.
    qsizetype cut = std::max<qsizetype>(maxBytes, 0);
    // Back over the continuation bytes (10xxxxxx) of the character the limit falls in.
    while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return bytes.left(cut);
}

bool TryStrToInt64(const QString& text, int64_t& value)
{
    // Blanks around the text are allowed, and the sign comes before the hex marker, so "-$10"
    // parses but "$-10" does not.
    QString s = text.trimmed();
    bool negative = false;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        negative = s[0] == QLatin1Char('-');
        s.remove(0, 1);
    }
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) {
        base = 16;
        s.remove(0, 1);
    } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s.remove(0, 2);
    }
    if (s.isEmpty())
        return false;
    // Each remaining character must be a digit of the base, so no second sign or blank reaches
    // toULongLong.
    for (QChar c : s) {
        if (base == 10 ? !c.isDigit() : !isxdigit(c.toLatin1()))
            return false;
    }
    bool ok = false;
    const qulonglong magnitude = s.toULongLong(&ok, base);
    if (!ok)
        return false;
    // Hex values up to 64 bits wrap into int64_t without a range check: "$FFFFFFFFFFFFFFFF" gives
    // -1, and a minus sign negates the pattern.
    if (base == 16) {
        // Hexadecimal text names a bit pattern, as in "$FFFFFFFF".
        value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
        return true;
    }
    // The negative limit is one larger, so "-9223372036854775808" parses and "9223372036854775808"
    // fails.
    const qulonglong limit = negative ? qulonglong(std::numeric_limits<int64_t>::max()) + 1
                                      : qulonglong(std::numeric_limits<int64_t>::max());
    if (magnitude > limit)
        return false;
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool TryStrToInt(const QString& text, int& value)
{
    int64_t wide = 0;
    if (!TryStrToInt64(text, wide))
        return false;
    // Hex is detected on the original text, so "$FFFFFFFF" (4294967295) becomes the 32-bit pattern
    // -1, while decimal 4294967295 is out of range and fails.
    const bool hex = text.contains(QLatin1Char('$')) || text.contains(QLatin1String("0x"), Qt::CaseInsensitive);
    if (hex && wide >= 0 && wide <= int64_t(std::numeric_limits<uint32_t>::max())) {
        value = static_cast<int32_t>(static_cast<uint32_t>(wide));
        return true;
    }
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(wide);
    return true;
}

int StrToInt(const QString& text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

int StrToIntDef(const QString& text, int defaultValue)
{
    int value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

int64_t StrToInt64Def(const QString& text, int64_t defaultValue)
{
    int64_t value = 0;
    return TryStrToInt64(text, value) ? value : defaultValue;
}

QString IntToStr(int64_t value)
{
    return QString::number(value);
}

QString IntToHex(uint64_t value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

QString FloatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString text = QString::number(value, 'g', 15);
    const int e = text.indexOf(QLatin1Char('e'));
    if (e < 0)
        return text;
    // "1e+20" becomes "1E20", "1.5e-07" becomes "1.5E-7".
    QString mantissa = text.left(e);
    int exponent = text.mid(e + 1).toInt();
    return mantissa + QLatin1Char('E') + QString::number(exponent);
}

bool TryStrToFloat(const QString& text, double& value)
{
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    if (ok)
        value = parsed;
    return ok;
}

double StrToFloatDef(const QString& text, double defaultValue)
{
    double value = 0;
    return TryStrToFloat(text, value) ? value : defaultValue;
}

int64_t Round(double value)
{
    // nearbyint follows the current rounding mode, round-half-to-even by default: 2.5 gives 2 and
    // 3.5 gives 4.
    return static_cast<int64_t>(std::nearbyint(value));
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    // A negative TDateTime counts whole days backwards, but its fraction is still the time of day.
    const double wholeDays = std::trunc(value);
    // For -1.25, wholeDays is -1 (1899-12-29) and the fraction's magnitude 0.25 adds 21600000 ms,
    // so the result is 06:00 that day.
    const qint64 msecs = std::llround(std::fabs(value - wholeDays) * kSecondsPerDay * 1000.0);
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addDays(static_cast<qint64>(wholeDays)).addMSecs(msecs);
}

TDateTime QDateTimeToDateTime(const QDateTime& value)
{
    const QDateTime local = value.toLocalTime();
    const qint64 days = QDate(1899, 12, 30).daysTo(local.date());
    const double fraction = local.time().msecsSinceStartOfDay() / (kSecondsPerDay * 1000.0);
    // The inverse: before the epoch the time of day is subtracted, so 1899-12-29 06:00 gives -1 -
    // 0.25 = -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

TDateTime Now()
{
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime EncodeDate(int year, int month, int day)
{
    const QDate date(year, month, day);
    // Years are held to 1..9999 on top of QDate's own validity check, which accepts a wider range.
    if (!date.isValid() || year < 1 || year > 9999)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return static_cast<double>(QDate(1899, 12, 30).daysTo(date));
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / (kSecondsPerDay * 1000.0);
}

TDateTime UnixTimeToDateTime(int64_t seconds, int64_t nanoseconds)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1000000, Qt::UTC);
    return QDateTimeToDateTime(utc);
}

QString DateTimeToStr(TDateTime value)
{
    return DateTimeToQDateTime(value).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void SetCommandLineParams(const QStringList& list)
{
    std::lock_guard lock(paramsMutex);
    params() = list;
}

int ParamCount()
{
    std::lock_guard lock(paramsMutex);
    // The program file at index 0 is not counted, and an empty list also gives 0.
    return std::max<int>(0, params().size() - 1);
}

QString ParamStr(int index)
{
    std::lock_guard lock(paramsMutex);
    return index >= 0 && index < params().size() ? params()[index] : QString();
}
