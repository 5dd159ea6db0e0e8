#pragma once
// The Qt side of the component object model: GUID texts, BSTR conversions and the exceptions that
// failed result codes become.

#include "platform/com/ComBase.h"
#include "platform/vcl/SysUtils.h"

#include <QString>

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
QString GUIDToString(const GUID& guid);
// Accepts the braced text form in either letter case; false for anything else.
bool TryStringToGUID(const QString& text, GUID& guid);
// EConvertError "'%s' is not a valid GUID value" for a malformed text.
GUID StringToGUID(const QString& text);
// A new random (version 4) GUID.
GUID CreateGUID();

BSTR SysAllocQString(const QString& text);
QString BSTRToQString(BSTR text);

// ---- Errors ----------------------------------------------------------------------------------

TESSARO_DECLARE_EXCEPTION(EOleError, Exception);

// An object asked for an interface it must have but does not answer ("Interface not supported").
TESSARO_DECLARE_EXCEPTION(EIntfCastError, Exception);

class EOleSysError : public EOleError {
public:
    EOleSysError(const QString& message, HRESULT errorCode)
        : EOleError(message), errorCode_(errorCode) {}
    const char* className() const override { return "EOleSysError"; }
    HRESULT ErrorCode() const { return errorCode_; }

private:
    HRESULT errorCode_;
};

// The text the system gives for a result code, "Unspecified error" for E_FAIL and so on; an
// unknown code gives its hexadecimal form.
QString HResultMessage(HRESULT hr);
// Raises EOleSysError for a failed result; returns the result otherwise.
HRESULT OleCheck(HRESULT hr);
[[noreturn]] void OleError(HRESULT hr);
