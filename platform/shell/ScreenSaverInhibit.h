#pragma once
// Keeps the desktop's screen saver from starting while a show plays as a screen saver, through
// the session bus's org.freedesktop.ScreenSaver service. Without a session bus or the service it
// does nothing. GUI thread; the inhibition ends with the object.

#include <QString>

#include <cstdint>

class TScreenSaverInhibitor {
public:
    explicit TScreenSaverInhibitor(const QString& reason);
    ~TScreenSaverInhibitor();
    TScreenSaverInhibitor(const TScreenSaverInhibitor&) = delete;
    TScreenSaverInhibitor& operator=(const TScreenSaverInhibitor&) = delete;

    bool Active() const { return active_; }

private:
    uint32_t cookie_ = 0;
    bool active_ = false;
};
