/*
 * Throws the exception through which a stopped long operation leaves.
 */
#include "foundation/documents/QvInterfaces.h"

void RaiseTerminate(const QString& Msg)
{
    throw EQvTerminateException(Msg);
}
