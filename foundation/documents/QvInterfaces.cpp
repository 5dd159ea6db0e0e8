#include "foundation/documents/QvInterfaces.h"

// The unit holds declarations only; this file keeps it a unit of its library.
