// A module the tests load from memory: module-wide state behind a few exported functions.

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int counter = 0;
}

TEST_EXPORT int CounterNext()
{
    return ++counter;
}

TEST_EXPORT int CounterValue()
{
    return counter;
}
