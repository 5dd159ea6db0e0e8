/*
 * Keeps a per-thread chain of warning scopes, built like the load-size chain, so that Report
 * appends only to the list of the innermost live scope.
 */
#include "imaging/core/PictureLoadWarnings.h"

namespace {
thread_local TPictureLoadWarningScope* t_innermost = nullptr;
}

TPictureLoadWarningScope::TPictureLoadWarningScope()
    : outer_(t_innermost)
{
    t_innermost = this;
}

TPictureLoadWarningScope::~TPictureLoadWarningScope()
{
    // Restores the enclosing scope; its earlier warnings stay in it, and this scope's stay here.
    t_innermost = outer_;
}

void TPictureLoadWarningScope::Report(const QString& warning)
{
    // Outside every scope the warning is dropped.
    if (TPictureLoadWarningScope* scope = t_innermost)
        scope->warnings_ << warning;
}
