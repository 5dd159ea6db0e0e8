/*
 * Reads the "Libraries" section of an effects list, from a file or from in-memory text, and turns
 * each line into a transition library object held in one COM list. Each line is parsed into a file
 * name and a class identifier, and the object is created either through COM registration or by
 * loading the named module directly. Directly loaded modules are kept in a process-wide vector
 * guarded by handlesMutex until UnloadTransitionLibraries frees them in reverse order. A line that
 * raises an Exception shows its message and is skipped, so the list holds only the libraries that
 * loaded.
 */
#include "playback/TransitionLibs.h"

#include "foundation/modules/QvComUtils.h"
#include "foundation/persistence/QvExMemIni.h"
#include "foundation/QvUtils/QvUtils.h"
#include "platform/com/ComModules.h"
#include "platform/dialogs/Dialogs.h"

#include <QDir>

#include <memory>
#include <mutex>

namespace {

const QString kLibrariesSection = QStringLiteral("Libraries");
const QChar kQuote = QLatin1Char('"');

// Modules loaded directly, in load order, until UnloadTransitionLibraries.
std::mutex handlesMutex;
// A function-local static, so the vector exists on first use whatever the static initialisation
// order; each access in this file holds handlesMutex.
std::vector<std::unique_ptr<TComLibraryLoader>>& libraryHandles()
{
    static std::vector<std::unique_ptr<TComLibraryLoader>> handles;
    return handles;
}

QString stripOneQuotePair(const QString& value)
{
    if (value.size() >= 2 && value.startsWith(kQuote) && value.endsWith(kQuote))
        return value.mid(1, value.size() - 2);
    return value;
}

// A library must be a bare file name inside the Effects folder: the list travels with produced
// shows, so it may not point anywhere else.
void checkBareFileName(const QString& fileName)
{
    // Any slash, backslash or colon rejects the name, as do the bare "." and ".." entries: fx.so
    // passes, while ../fx.so, sub/fx.so and C:fx.so throw.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))
        || fileName == QLatin1String(".") || fileName == QLatin1String("..") || fileName.contains(QLatin1Char(':')))
        throw Exception(QStringLiteral("%1: The library must be a file in the Effects folder").arg(fileName));
}

// The COM path never reads entry.fileName; only the direct path validates it and joins it to
// folder, which the caller has already ended with a slash.
ComPtr<ITransitionLibrary> createLibrary(const TTransitionLibraryLine& entry, const QString& folder, bool useCom)
{
    const GUID classId = StringToGUID(entry.classId);
    ComPtr<ITransitionLibrary> library;
    if (useCom) {
        OleCheck(CoCreateInstance(classId, nullptr, ITransitionLibrary::IID, library.ReceiveVoid()));
    } else {
        checkBareFileName(entry.fileName);
        LoadTransitionLibrary(folder + entry.fileName, classId, ITransitionLibrary::IID, library.ReceiveVoid());
    }
    return library;
}

} // namespace

HRESULT TTransitionLibraryList::GetCount(int32_t* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<int32_t>(items_.size());
    return S_OK;
}

// The out pointer is cleared before the range check, so on E_INVALIDARG the caller holds null
// rather than a stale value; detaching a fresh ComPtr copy hands the caller a reference of its own
// while items_ keeps its entry.
HRESULT TTransitionLibraryList::GetItem(int32_t index, ITransitionLibrary** library)
{
    if (!library)
        return E_POINTER;
    *library = nullptr;
    if (index < 0 || index >= static_cast<int32_t>(items_.size()))
        return E_INVALIDARG;
    *library = ComPtr<ITransitionLibrary>(items_[index]).Detach();
    return S_OK;
}

// Items are only ever appended; the list has no removal.
void TTransitionLibraryList::Add(ComPtr<ITransitionLibrary> library)
{
    items_.push_back(std::move(library));
}

// Splits the trimmed line on semicolons, honouring quotes, and each field into key and value on a
// colon; for example FileName: "fx.so"; CLSID: {id} gives fileName fx.so. Keys are compared
// case-sensitively, unknown keys are ignored, a missing key leaves its string empty, and a
// repeated key keeps the last value.
TTransitionLibraryLine ParseTransitionLibraryLine(const QString& line)
{
    const QString text = line.trimmed();
    const QString fieldDelimiters = QStringLiteral(";");
    const QString keyDelimiters = QStringLiteral(":");
    TTransitionLibraryLine entry;
    const int fields = QuotedWordCount(text, fieldDelimiters, kQuote);
    for (int i = 1; i <= fields; ++i) {
        const QString field = ExtractQuotedWord(i, text, fieldDelimiters, kQuote);
        const QString key = ExtractQuotedWord(1, field, keyDelimiters, kQuote).trimmed();
        const QString value = stripOneQuotePair(ExtractQuotedWord(2, field, keyDelimiters, kQuote).trimmed());
        if (key == QLatin1String("FileName"))
            entry.fileName = value;
        else if (key == QLatin1String("CLSID"))
            entry.classId = value;
    }
    return entry;
}

// The object pointer is cleared before loading; if CreateInstance raises, the unique_ptr destroys
// the loader and nothing is recorded, so only modules that produced an object stay loaded.
void LoadTransitionLibrary(const QString& fileName, REFCLSID classId, REFIID interfaceId, void** object)
{
    *object = nullptr;
    auto loader = std::make_unique<TComLibraryLoader>(fileName, classId);
    loader->CreateInstance(interfaceId, object);
    std::lock_guard lock(handlesMutex);
    libraryHandles().push_back(std::move(loader));
}

void LoadTransitionLibraries(const QString& iniFileName, const QString& folder, bool forceUseCom,
                             ComPtr<ITransitionLibraryList>& libraries)
{
    auto list = MakeComObject<TTransitionLibraryList>();
    // The caller receives the list before anything can fail, so it always gets a list, possibly
    // empty.
    libraries = list;
    try {
        TExMemIniFile ini(iniFileName);
        TStringList lines;
        ini.ReadSectionValues(kLibrariesSection, &lines);
        // Normalises the folder to end in a slash, so /fx and /fx/ both give /fx/fx.so.
        const QString libraryFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        for (int i = 0; i < lines.Count(); ++i) {
            try {
                list->Add(createLibrary(ParseTransitionLibraryLine(lines[i]), libraryFolder, forceUseCom));
            } catch (const Exception& error) {
                ShowMessage(error.Message());
            }
        }
    } catch (...) {
        // An unreadable list gives the libraries loaded so far.
    }
}

// Same flow as LoadTransitionLibraries without the COM path: the text is copied into a memory
// stream and rewound to position 0 so LoadFromStream reads it from the start.
void LoadTransitionLibrariesFromImages(const QByteArray& iniText,
    const std::function<QByteArray(const QString& fileName)>& ReadModule, ComPtr<ITransitionLibraryList>& libraries)
{
    auto list = MakeComObject<TTransitionLibraryList>();
    libraries = list;
    try {
        TMemoryStream stream;
        stream.WriteBuffer(iniText.constData(), iniText.size());
        stream.SetPosition(0);
        TExMemIniFile ini;
        ini.LoadFromStream(&stream);
        TStringList lines;
        ini.ReadSectionValues(kLibrariesSection, &lines);
        for (int i = 0; i < lines.Count(); ++i) {
            try {
                const TTransitionLibraryLine entry = ParseTransitionLibraryLine(lines[i]);
                const GUID classId = StringToGUID(entry.classId);
                // The name is checked before ReadModule is called, so ReadModule is only ever
                // asked for bare file names.
                checkBareFileName(entry.fileName);
                const QByteArray image = ReadModule(entry.fileName);
                auto loader = std::make_unique<TComLibraryLoader>(entry.fileName,
                    std::span(reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size())), classId);
                ComPtr<ITransitionLibrary> library;
                loader->CreateInstance(ITransitionLibrary::IID, library.ReceiveVoid());
                {
                    std::lock_guard lock(handlesMutex);
                    libraryHandles().push_back(std::move(loader));
                }
                list->Add(library);
            } catch (const Exception& error) {
                ShowMessage(error.Message());
            }
        }
    } catch (...) {
        // An unreadable list gives the libraries loaded so far.
    }
}

// Swaps the vector out under the lock and destroys the loaders after releasing it, so loader
// destructors never run while the mutex is held, and a load during unloading goes into the emptied
// vector; modules loaded as A, B, C are freed as C, B, A.
void UnloadTransitionLibraries()
{
    std::vector<std::unique_ptr<TComLibraryLoader>> handles;
    {
        std::lock_guard lock(handlesMutex);
        handles.swap(libraryHandles());
    }
    while (!handles.empty())
        handles.pop_back();  // last loaded first
}
