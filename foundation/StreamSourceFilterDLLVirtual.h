#pragma once
// The program's binding of the stream-source module: loads the module once and creates stream-source
// filters through its class factory. Loading and unloading belong to the main thread at start and end;
// CreateStreamSourceFilter may be called from any thread (it loads the module first when nobody did).

#include "platform/com/ComBase.h"
#include "platform/media/MediaTypes.h"

// Loads the module and binds "DllGetClassObject"; raises when the module or the entry point is missing.
void LoadStreamSourceFilterDLL();
// Unloads the module; filters made from it must all be released by then.
void UnloadStreamSourceFilterDLL();

// A new stream-source filter; a failing result of the module is raised as a COM error (EOleSysError).
void CreateStreamSourceFilter(ComPtr<IBaseFilter>& filter);
