/*
 * Keeps a per-thread chain of size scopes linked through outer_. Only the innermost live scope
 * answers LeastSizeFor, and when it is destroyed the next one out takes over again.
 */
#include "imaging/core/PictureLoadSize.h"

#include <utility>

namespace {
// Top of this thread's chain; null while no scope lives on the thread.
thread_local TPictureLoadSizeScope* t_innermost = nullptr;
}

TPictureLoadSizeScope::TPictureLoadSizeScope(TLeastLoadSize leastSize)
    : leastSize_(std::move(leastSize))
    , outer_(t_innermost)
{
    t_innermost = this;
}

TPictureLoadSizeScope::~TPictureLoadSizeScope()
{
    // Pops this scope, so scopes must end in reverse order of creation on their own thread.
    t_innermost = outer_;
}

TSize TPictureLoadSizeScope::LeastSizeFor(const TSize& imageSize)
{
    const TPictureLoadSizeScope* scope = t_innermost;
    // An empty function counts the same as no scope, so the whole picture is asked for.
    if (!scope || !scope->leastSize_)
        return TSize {0, 0};
    return scope->leastSize_(imageSize);
}
