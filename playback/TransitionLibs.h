#pragma once
// Effect libraries: the "Effects.ini" list in the "Effects" folder, the loader that turns it into
// one library list, and the unloading of the modules at the end of a role. GUI thread.

#include "playback/TransitionInterfaces.h"
#include "platform/com/Com.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// The list handed to players and dialogs; libraries are added while it is built.
class TTransitionLibraryList final : public ComObject<ITransitionLibraryList> {
public:
    HRESULT GetCount(int32_t* count) override;
    HRESULT GetItem(int32_t index, ITransitionLibrary** library) override;
    void Add(ComPtr<ITransitionLibrary> library);

private:
    std::vector<ComPtr<ITransitionLibrary>> items_;
};

// Builds a new list from the INI file. Never raises: a line that fails shows its message and the
// other lines still load; an unreadable file gives what was loaded so far. Libraries are created
// through COM registration only when `forceUseCom` (the command-line switch) asks for it; the
// file's own "UseCom" is not honoured, because the file travels with produced shows.
void LoadTransitionLibraries(const QString& iniFileName, const QString& folder, bool forceUseCom,
                             ComPtr<ITransitionLibraryList>& libraries);

// The same from an "Effects.ini" text and module images read by file name (a produced show's
// stored "Effects"): each module is mapped from memory and never written to disk. ReadModule
// raises when a module is missing; that line then fails like any other.
void LoadTransitionLibrariesFromImages(const QByteArray& iniText,
    const std::function<QByteArray(const QString& fileName)>& ReadModule, ComPtr<ITransitionLibraryList>& libraries);

// Loads one library module directly and creates its object; raises with the module's message.
void LoadTransitionLibrary(const QString& fileName, REFCLSID classId, REFIID interfaceId, void** object);

// Frees every directly loaded module, last loaded first. Release every list and effect first.
void UnloadTransitionLibraries();

// One line of the "Libraries" section: the module's file name and class identifier text.
struct TTransitionLibraryLine {
    QString fileName;
    QString classId;
};
TTransitionLibraryLine ParseTransitionLibraryLine(const QString& line);
