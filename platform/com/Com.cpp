#include "platform/com/Com.h"

#include <QRandomGenerator>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

QString GUIDToString(const GUID& guid)
{
    return QStringLiteral("{%1-%2-%3-%4-%5}")
        .arg(IntToHex(guid.Data1, 8), IntToHex(guid.Data2, 4), IntToHex(guid.Data3, 4),
             IntToHex(uint32_t(guid.Data4[0]) << 8 | guid.Data4[1], 4),
             [&] {
                 QString tail;
                 for (int i = 2; i < 8; ++i)
                     tail += IntToHex(guid.Data4[i], 2);
                 return tail;
             }());
}

bool TryStringToGUID(const QString& text, GUID& guid)
{
    if (text.size() != 38)
        return false;
    char ascii[39];
    for (int i = 0; i < 38; ++i) {
        const QChar c = text[i];
        if (c.unicode() > 0x7F)
            return false;
        ascii[i] = static_cast<char>(c.unicode());
    }
    ascii[38] = '\0';
    if (ascii[0] != '{' || ascii[37] != '}' || ascii[9] != '-' || ascii[14] != '-' || ascii[19] != '-' || ascii[24] != '-')
        return false;
    for (int i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24)
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(ascii[i])))
            return false;
    }
    guid = MakeGUID(reinterpret_cast<const char(&)[39]>(ascii));
    return true;
}

GUID StringToGUID(const QString& text)
{
    GUID guid;
    if (!TryStringToGUID(text, guid))
        throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
    return guid;
}

GUID CreateGUID()
{
    GUID guid;
    auto* random = QRandomGenerator::system();
    guid.Data1 = random->generate();
    guid.Data2 = static_cast<uint16_t>(random->generate());
    guid.Data3 = static_cast<uint16_t>((random->generate() & 0x0FFF) | 0x4000);
    for (uint8_t& byte : guid.Data4)
        byte = static_cast<uint8_t>(random->generate());
    guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
    return guid;
}

// ---- BSTR ------------------------------------------------------------------------------------

BSTR SysAllocQString(const QString& text)
{
    return SysAllocStringLen(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<uint32_t>(text.size()));
}

QString BSTRToQString(BSTR text)
{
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
    default: return QStringLiteral("Error %1").arg(IntToHex(static_cast<uint32_t>(hr), 8));
    }
}

void OleError(HRESULT hr)
{
    throw EOleSysError(HResultMessage(hr), hr);
}

HRESULT OleCheck(HRESULT hr)
{
    if (FAILED(hr))
        OleError(hr);
    return hr;
}
