#pragma once
// Objects of registered classes. A class is registered in our registry under
// HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32, whose default value is the absolute path of the
// module (.so) that serves it through its exported DllGetClassObject. Main thread.

#include "platform/com/Com.h"

// Creates an object of a registered class: REGDB_E_CLASSNOTREG when the class has no registered
// absolute module path, CLASS_E_CLASSNOTAVAILABLE when the module cannot be loaded or lacks the
// entry point. The module stays loaded for the life of the process, as in-process servers do.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object);

// The module path registered for a class (the default value of its InprocServer32 key), as it
// stands; empty when the class has none.
QString RegisteredInprocServer(REFCLSID clsid);

// Writes or removes the registration of a class.
void RegisterInprocServer(REFCLSID clsid, const QString& modulePath);
void UnregisterInprocServer(REFCLSID clsid);
