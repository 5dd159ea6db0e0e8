/*
 * Converts GUIDs to and from their braced text, makes random ones, moves strings between QString
 * and BSTR, and turns failed result codes into exceptions. TryStringToGUID checks the whole text
 * itself before handing it to MakeGUID, so MakeGUID's throwing path is not reached from here.
 * StringToGUID turns that false into an EConvertError. OleCheck raises through OleError, which
 * builds every EOleSysError from HResultMessage's text and the code itself.
 */
#include "platform/com/Com.h"

#include <QRandomGenerator>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

QString GUIDToString(const GUID& guid)
{
    // Data1 gives 8 digits, Data2 and Data3 give 4 each, and the first two Data4 bytes are joined
    // into one 4-digit group: bytes 0xA3 and 0xC4 become A3C4.
    return QStringLiteral("{%1-%2-%3-%4-%5}")
        .arg(IntToHex(guid.Data1, 8), IntToHex(guid.Data2, 4), IntToHex(guid.Data3, 4),
             IntToHex(uint32_t(guid.Data4[0]) << 8 | guid.Data4[1], 4),
             [&] {
                 QString tail;
                 // Bytes 2 to 7 give 12 digits, two per byte, with no dashes between them.
                 for (int i = 2; i < 8; ++i)
                     tail += IntToHex(guid.Data4[i], 2);
                 return tail;
             }());
}

bool TryStringToGUID(const QString& text, GUID& guid)
{
    // The braced form is exactly 38 characters: 32 hex digits, four dashes and two braces.
    if (text.size() != 38)
        return false;
    char ascii[39];
    for (int i = 0; i < 38; ++i) {
        const QChar c = text[i];
        // Rejected before narrowing, so a non-ASCII character cannot become a byte that looks like
        // a digit or dash after the cast.
        if (c.unicode() > 0x7F)
            return false;
        ascii[i] = static_cast<char>(c.unicode());
    }
    ascii[38] = '\0';
    // The dashes sit at positions 9, 14, 19 and 24, the offsets MakeGUID reads.
    if (ascii[0] != '{' || ascii[37] != '}' || ascii[9] != '-' || ascii[14] != '-' || ascii[19] != '-' || ascii[24] != '-')
        return false;
    for (int i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24)
            continue;
        // The cast to unsigned char keeps isxdigit defined for every byte.
        if (!std::isxdigit(static_cast<unsigned char>(ascii[i])))
            return false;
    }
    // The terminated 39-byte buffer has the shape MakeGUID's array parameter needs; every check
    // MakeGUID makes has passed above, so it does not throw here.
    guid = MakeGUID(reinterpret_cast<const char(&)[39]>(ascii));
    return true;
}

GUID StringToGUID(const QString& text)
{
    GUID guid;
    // guid is written only on success; a bad text raises instead of giving a half-filled value.
    if (!TryStringToGUID(text, guid))
        throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
    return guid;
}

GUID CreateGUID()
{
    GUID guid;
    // Draws from the operating system's random source.
    auto* random = QRandomGenerator::system();
    guid.Data1 = random->generate();
    // Only the low 16 bits of the 32-bit value are kept.
    guid.Data2 = static_cast<uint16_t>(random->generate());
    // The top four bits of Data3 are forced to 0100, the version 4 mark: 0xBEEF becomes 0x4EEF.
    guid.Data3 = static_cast<uint16_t>((random->generate() & 0x0FFF) | 0x4000);
    for (uint8_t& byte : guid.Data4)
        byte = static_cast<uint8_t>(random->generate());
    // The top two bits of the first Data4 byte become 10, the standard variant: 0x3A and 0xFA both
    // become 0xBA.
    guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
    return guid;
}

// ---- BSTR ------------------------------------------------------------------------------------

BSTR SysAllocQString(const QString& text)
{
    // size() counts UTF-16 code units, the unit the BSTR length is kept in, so a character outside
    // the basic plane counts as two. Null comes back when allocation fails.
    return SysAllocStringLen(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<uint32_t>(text.size()));
}

QString BSTRToQString(BSTR text)
{
    // The length comes from the prefix rather than a search for a zero, so embedded zeros survive;
    // a null BSTR gives an empty QString.
    return text ? QString(reinterpret_cast<const QChar*>(text), SysStringLen(text)) : QString();
}

// ---- Errors ----------------------------------------------------------------------------------

QString HResultMessage(HRESULT hr)
{
    switch (hr) {
    case S_OK: return QStringLiteral("The operation completed successfully");
    case E_NOTIMPL: return QStringLiteral("Not implemented");
    case E_NOINTERFACE: return QStringLiteral("No such interface supported");
    case E_POINTER: return QStringLiteral("Invalid pointer");
    case E_ABORT: return QStringLiteral("Operation aborted");
    case E_FAIL: return QStringLiteral("Unspecified error");
    case E_UNEXPECTED: return QStringLiteral("Catastrophic failure");
    case E_ACCESSDENIED: return QStringLiteral("Access is denied");
    case E_HANDLE: return QStringLiteral("The handle is invalid");
    case E_OUTOFMEMORY: return QStringLiteral("Not enough storage is available to complete this operation");
    case E_INVALIDARG: return QStringLiteral("The parameter is incorrect");
    case CLASS_E_NOAGGREGATION: return QStringLiteral("Class does not support aggregation (or class object is remote)");
    case CLASS_E_CLASSNOTAVAILABLE: return QStringLiteral("ClassFactory cannot supply requested class");
    case REGDB_E_CLASSNOTREG: return QStringLiteral("Class not registered");
    case CO_E_NOTINITIALIZED: return QStringLiteral("CoInitialize has not been called");
    case STG_E_INVALIDFUNCTION: return QStringLiteral("Unable to perform requested operation");
    case STG_E_FILENOTFOUND: return QStringLiteral("The element could not be found");
    case STG_E_PATHNOTFOUND: return QStringLiteral("The path could not be found");
    case STG_E_ACCESSDENIED: return QStringLiteral("Access denied");
    case STG_E_INVALIDHANDLE: return QStringLiteral("Attempted an operation on an invalid object");
    case STG_E_INSUFFICIENTMEMORY: return QStringLiteral("There is insufficient memory available to complete operation");
    case STG_E_INVALIDPOINTER: return QStringLiteral("Invalid pointer error");
    case STG_E_NOMOREFILES: return QStringLiteral("There are no more entries to return");
    case STG_E_SEEKERROR: return QStringLiteral("An error occurred during a seek operation");
    case STG_E_WRITEFAULT: return QStringLiteral("A disk error occurred during a write operation");
    case STG_E_READFAULT: return QStringLiteral("A disk error occurred during a read operation");
    case STG_E_LOCKVIOLATION: return QStringLiteral("A lock violation has occurred");
    case STG_E_FILEALREADYEXISTS: return QStringLiteral("The element already exists or is not a storage");
    case STG_E_INVALIDPARAMETER: return QStringLiteral("Invalid parameter error");
    case STG_E_MEDIUMFULL: return QStringLiteral("The output exceeds 2 GB, the largest size a storage can hold");
    case STG_E_INVALIDHEADER: return QStringLiteral("The compound file has an invalid header");
    case STG_E_INVALIDNAME: return QStringLiteral("The name is not valid");
    case STG_E_UNIMPLEMENTEDFUNCTION: return QStringLiteral("Unimplemented function");
    case STG_E_INVALIDFLAG: return QStringLiteral("Invalid flag error");
    case STG_E_REVERTED: return QStringLiteral("The object has been invalidated by a subsequent revert or delete");
    case STG_E_DOCFILECORRUPT: return QStringLiteral("The compound file is corrupt");
    case E_DISKFULL: return QStringLiteral("There is not enough space on the disk");
    // Any code not listed ends here: 0x80070002 gives "Error" followed by its hex digits. The
    // unsigned cast lets a failed, negative code be shown as its 32-bit pattern.
    default: return QStringLiteral("Error %1").arg(IntToHex(static_cast<uint32_t>(hr), 8));
    }
}

void OleError(HRESULT hr)
{
    // The message and the raw code both travel in the exception, so handlers can test ErrorCode.
    throw EOleSysError(HResultMessage(hr), hr);
}

HRESULT OleCheck(HRESULT hr)
{
    // Only negative results raise; S_OK and S_FALSE both come back unchanged, so callers can still
    // tell them apart.
    if (FAILED(hr))
        OleError(hr);
    return hr;
}
