/*
 * Walks an effect library list three levels deep (libraries, their groups, their effects) to list
 * every effect as a path, pick one at random, or find one by path. Every count, item and name
 * request goes through OleCheck, so any failure raises and abandons the walk. The random pick
 * lists the names, filters them, then resolves the chosen path back through SplitEffectPath and
 * the name search. TTransitionTimer adds steady_clock runs into a millisecond total kept across
 * pauses.
 */
#include "playback/TransitionHelpers.h"

#include "foundation/QvUtils/QvUtils.h"

#include <QRandomGenerator>

#include <algorithm>

void TTransitionTimer::Start()
{
    // While running, a second Start is ignored, so the current run's start time is not reset.
    if (!stopped_ && !paused_)
        return;
    startCount_ = Clock::now();
    stopped_ = false;
    paused_ = false;
}

void TTransitionTimer::Pause()
{
    if (stopped_ || paused_)
        return;
    // Read before paused_ is set, while Elapsed still adds the current run. Example: run 300 ms
    // and Pause (accumulated_ 300), then Start and run 200 ms, and Elapsed gives 500.
    accumulated_ = Elapsed();
    paused_ = true;
}

double TTransitionTimer::Elapsed() const
{
    if (stopped_ || paused_)
        return accumulated_;
    return accumulated_ + std::chrono::duration<double, std::milli>(Clock::now() - startCount_).count();
}

namespace {

// Calls a GetName-like method and takes the string it returns.
template <class T>
QString nameOf(T* object, HRESULT (T::*getter)(BSTR*))
{
    // Starts null so nothing is freed that the getter did not set. The text is converted to
    // QString before it is freed.
    BSTR text = nullptr;
    OleCheck((object->*getter)(&text));
    QString result = BSTRToQString(text);
    SysFreeString(text);
    return result;
}

int32_t countOf(ITransitionLibraryList* list)
{
    int32_t count = 0;
    OleCheck(list->GetCount(&count));
    return count;
}

ComPtr<ITransitionLibrary> libraryAt(ITransitionLibraryList* list, int32_t index)
{
    ComPtr<ITransitionLibrary> library;
    OleCheck(list->GetItem(index, library.Receive()));
    return library;
}

ComPtr<ITransitionEffectGroup> groupAt(ITransitionLibrary* library, int32_t index)
{
    ComPtr<ITransitionEffectGroup> group;
    OleCheck(library->GetGroup(index, group.Receive()));
    return group;
}

ComPtr<ITransitionEffect> effectAt(ITransitionEffectGroup* group, int32_t index)
{
    ComPtr<ITransitionEffect> effect;
    OleCheck(group->GetEffect(index, effect.Receive()));
    return effect;
}

int32_t groupCount(ITransitionLibrary* library)
{
    int32_t count = 0;
    OleCheck(library->GetGroupCount(&count));
    return count;
}

int32_t effectCount(ITransitionEffectGroup* group)
{
    int32_t count = 0;
    OleCheck(group->GetEffectCount(&count));
    return count;
}

bool isRandomEligible(const ComPtr<ITransitionEffect>& effect)
{
    // Eligible unless the effect has the random interface, answers successfully, and says 0. value
    // starts at -1, so only an explicit false excludes the effect.
    auto random = effect.As<ITransitionEffectRandom>();
    WordBool value = -1;
    return !random || FAILED(random->GetRandomSelection(&value)) || value != 0;
}

} // namespace

TTransitionEffectNames GetTransitionEffectNames(ITransitionLibraryList* libraries)
{
    TTransitionEffectNames names;
    if (!libraries)
        return names;
    // Counts are asked again on every loop test. A failure at any level raises, and the partial
    // list is lost.
    for (int32_t l = 0; l < countOf(libraries); ++l) {
        auto library = libraryAt(libraries, l);
        const QString libraryName = nameOf(library.Get(), &ITransitionLibrary::GetName);
        for (int32_t g = 0; g < groupCount(library.Get()); ++g) {
            auto group = groupAt(library.Get(), g);
            const QString groupName = nameOf(group.Get(), &ITransitionEffectGroup::GetName);
            for (int32_t e = 0; e < effectCount(group.Get()); ++e) {
                auto effect = effectAt(group.Get(), e);
                const QString effectName = nameOf(effect.Get(), &ITransitionEffect::GetName);
                // Library A, group B and effect C give the path "A.B.C".
                names.push_back({Format(QStringLiteral("%s.%s.%s"), {libraryName, groupName, effectName}),
                                 isRandomEligible(effect)});
            }
        }
    }
    return names;
}

void GetRandomTransitionEffect(ITransitionLibraryList* libraries, bool onlyRandomEligible,
                               const TStrings* disabledEffects, ComPtr<ITransitionEffect>& effect)
{
    effect = nullptr;
    if (!libraries)
        return;
    TTransitionEffectNames names = GetTransitionEffectNames(libraries);
    if (onlyRandomEligible)
        std::erase_if(names, [](const TTransitionEffectName& name) { return !name.randomEligible; });
    // Each disabled entry removes only the first case-insensitive match, so a path listed twice
    // needs two entries. Entries that match nothing are ignored.
    for (int i = 0; disabledEffects && i < disabledEffects->Count(); ++i) {
        const QString disabled = disabledEffects->Get(i);
        auto it = std::find_if(names.begin(), names.end(), [&](const TTransitionEffectName& name) {
            return name.path.compare(disabled, Qt::CaseInsensitive) == 0;
        });
        if (it != names.end())
            names.erase(it);
    }
    if (names.empty())
        return;
    // bounded(n) gives 0 to n-1 uniformly, so 5 remaining paths give indexes 0 to 4. The chosen
    // path is resolved again by name, and the first effect with those names is returned.
    const auto index = QRandomGenerator::global()->bounded(static_cast<quint32>(names.size()));
    FindTransitionEffect(libraries, names[index].path, effect);
}

void FindTransitionEffect(ITransitionLibraryList* libraries, const QString& path, ComPtr<ITransitionEffect>& effect)
{
    QString libraryName, groupName, effectName;
    SplitEffectPath(path, libraryName, groupName, effectName);
    FindTransitionEffectByNames(libraries, libraryName, groupName, effectName, effect);
}

void FindTransitionEffectByNames(ITransitionLibraryList* libraries, const QString& libraryName,
                                 const QString& groupName, const QString& effectName,
                                 ComPtr<ITransitionEffect>& effect)
{
    // Cleared first, so every early return leaves no effect.
    effect = nullptr;
    if (!libraries)
        return;
    for (int32_t l = 0; l < countOf(libraries); ++l) {
        auto library = libraryAt(libraries, l);
        if (nameOf(library.Get(), &ITransitionLibrary::GetName) != libraryName)
            continue;
        for (int32_t g = 0; g < groupCount(library.Get()); ++g) {
            auto group = groupAt(library.Get(), g);
            if (nameOf(group.Get(), &ITransitionEffectGroup::GetName) != groupName)
                continue;
            for (int32_t e = 0; e < effectCount(group.Get()); ++e) {
                auto candidate = effectAt(group.Get(), e);
                if (nameOf(candidate.Get(), &ITransitionEffect::GetName) == effectName) {
                    effect = candidate;
                    return;
                }
            }
            return;  // only the first group of that name is searched
        }
        return;  // only the first library of that name is searched
    }
}

void SplitEffectPath(const QString& path, QString& libraryName, QString& groupName, QString& effectName)
{
    const QString delimiters = QStringLiteral(".");
    const QChar quote = QLatin1Char('"');
    // Words 1 to 3 of the path, split at dots, with the double quote as quote character.
    libraryName = ExtractQuotedWord(1, path, delimiters, quote);
    groupName = ExtractQuotedWord(2, path, delimiters, quote);
    effectName = ExtractQuotedWord(3, path, delimiters, quote);
}
