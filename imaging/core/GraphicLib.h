#pragma once
// The seven picture formats of the program, registered with the picture holder (so that loading
// by extension reads every format through our classes) and with the format registry. `main`
// registers them before a role starts and unregisters them when it has ended.

void RegisterAllFormats();
void UnregisterAllFormats();
