#pragma once
// The program's binding of the stream-source module: maps the module from the program's resource
// "StreamSourceFilterDLL" (a TVirtualLib) and creates stream-source filters through its class factory.
// `main` loads it at start and unloads it at the end; CreateStreamSourceFilter may be called from any
// thread and maps the module itself when nobody did.

#include "platform/com/ComBase.h"
#include "platform/media/MediaTypes.h"

// Maps the module and binds "DllGetClassObject"; raises the resource, loader or GetProcAddressX error.
void LoadStreamSourceFilterDLL();
// Unloads the module; filters made from it must all be released by then.
void UnloadStreamSourceFilterDLL();

// A new stream-source filter; a failing result of the module is raised as a COM error (EOleSysError).
void CreateStreamSourceFilter(ComPtr<IBaseFilter>& filter);
