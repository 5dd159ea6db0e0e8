#pragma once
// Effects by path ("library.group.effect" names built from the three GetName results), the list of
// every effect, finding one and the random choice (GUI thread); and TTransitionTimer, the
// player's pausable stopwatch in milliseconds (a plain object for one thread at a time).

#include "playback/TransitionInterfaces.h"
#include "platform/com/Com.h"
#include "platform/vcl/Classes.h"

#include <QString>

#include <chrono>
#include <vector>

// A stopwatch in milliseconds that can be paused and resumed without losing the time already run.
class TTransitionTimer {
public:
    TTransitionTimer() = default;

    // Starts, or resumes after Pause; does nothing while running. The time run so far is kept.
    void Start();
    // Stops counting while running; the time run so far is kept.
    void Pause();
    // Milliseconds run: the time before the last pause, plus the current run.
    double Elapsed() const;

    bool Stopped() const { return stopped_; }
    bool Paused() const { return paused_; }
    // The monotonic clock always has a high resolution here.
    bool HighResolution() const { return true; }

private:
    using Clock = std::chrono::steady_clock;

    double accumulated_ = 0.0;
    bool paused_ = false;
    bool stopped_ = true;
    Clock::time_point startCount_ {};
};

struct TTransitionEffectName {
    QString path;
    bool randomEligible = true;  // false when the effect keeps itself out of random choice
};
using TTransitionEffectNames = std::vector<TTransitionEffectName>;

// Every effect of every library, group and effect in list order.
TTransitionEffectNames GetTransitionEffectNames(ITransitionLibraryList* libraries);

// A uniformly chosen effect, or none when no path remains after removing the ineligible ones (when
// asked) and the disabled ones (compared without regard to case).
void GetRandomTransitionEffect(ITransitionLibraryList* libraries, bool onlyRandomEligible,
                               const TStrings* disabledEffects, ComPtr<ITransitionEffect>& effect);

void FindTransitionEffect(ITransitionLibraryList* libraries, const QString& path, ComPtr<ITransitionEffect>& effect);
// Exact, case-sensitive names at each level; the first match wins; none when any level fails.
void FindTransitionEffectByNames(ITransitionLibraryList* libraries, const QString& libraryName,
                                 const QString& groupName, const QString& effectName,
                                 ComPtr<ITransitionEffect>& effect);

void SplitEffectPath(const QString& path, QString& libraryName, QString& groupName, QString& effectName);
