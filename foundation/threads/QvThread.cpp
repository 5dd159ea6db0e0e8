#include "foundation/threads/QvThread.h"

void TQvThread::DoTerminate()
{
    TThread::DoTerminate();
    done_.store(true, std::memory_order_release);
}

void TQvThread::BeforeDestruction()
{
    if (Done() || Finished())
        return;
    Terminate();
    AfterConstruction(); // a thread created running that never started may start now
    // Every suspension is lifted: the thread has to reach its end before the object goes.
    while (Suspended())
        Resume();
    WaitFor();
}
