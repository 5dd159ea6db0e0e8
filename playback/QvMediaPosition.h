#pragma once
// IQvMediaPosition: how anything that plays media tells its total duration and its present position, in
// seconds. Called on the main thread.

#include "platform/com/ComBase.h"

class IQvMediaPosition : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{D2C7B24D-40D5-445F-886E-AAC56BAA5EA3}");
    virtual double GetDuration() = 0;
    virtual double GetPosition() = 0;

protected:
    ~IQvMediaPosition() = default;
};
