/*
 * Turns output settings into streamable properties, and writes a slide show or an album into an
 * IStorage together with every picture and sound it names. Naming comes first: AssignOutputNames
 * pairs each source with a cleaned, unique target in parallel Sources/Targets lists. The copy
 * loops then write each distinct target once, by a kernel copy, a buffered stream copy or a JPEG
 * conversion. The deployers work on a copy of the document, rewrite its lists to the stored names
 * with RebaseFileNames, and save that copy last. ProgressRange maps each stage into the build's
 * 0..100; its Lo and Hi must be set before the stage reports through Handler().
 */
#include "viewer/output/Deploy.h"

#include "foundation/documents/Album4.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/QvUtils/QvUtils.h"
#include "foundation/storage/QvStorageStreams.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/core/GraphicDetails.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "viewer/output/BuildReads.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <vector>

// ---- Settings --------------------------------------------------------------------------------

void TNamingSettings::Assign(const TPersistent* source)
{
    // Only this class or a subclass is copied member by member; any other source is handed to the
    // base Assign.
    if (auto* other = dynamic_cast<const TNamingSettings*>(source)) {
        namingActions_ = other->namingActions_;
        maxNameLength_ = other->maxNameLength_;
        return;
    }
    TPersistent::Assign(source);
}

const TTypeInfo* TNamingSettings::StaticClassInfo()
{
    using C = TNamingSettings;
    // Built once, on the first call, as a function-local static; the defaults given here match the
    // members' initial values in the header (naShrink, 31).
    static const TTypeInfo info = TClassInfoBuilder<C>("TNamingSettings")
                                      .Property("NamingActions", &C::NamingActions, &C::SetNamingActions)
                                      .Default(TNamingActions { naShrink }.Bits())
                                      .Property("MaxNameLength", &C::MaxNameLength, &C::SetMaxNameLength)
                                      .Default(31)
                                      .Build();
    return &info;
}

void TConvertSettings::Assign(const TPersistent* source)
{
    if (auto* other = dynamic_cast<const TConvertSettings*>(source)) {
        convertImages_ = other->convertImages_;
        resizeImages_ = other->resizeImages_;
        imageWidth_ = other->imageWidth_;
        imageHeight_ = other->imageHeight_;
        bkColor_ = other->bkColor_;
        return;
    }
    TPersistent::Assign(source);
}

const TTypeInfo* TConvertSettings::StaticClassInfo()
{
    using C = TConvertSettings;
    // The defaults registered here are the same values the members start with, BkColor included.
    static const TTypeInfo info = TClassInfoBuilder<C>("TConvertSettings")
                                      .Property("ConvertImages", &C::ConvertImages, &C::SetConvertImages)
                                      .Default(0)
                                      .Property("ResizeImages", &C::ResizeImages, &C::SetResizeImages)
                                      .Default(0)
                                      .Property("ImageWidth", &C::ImageWidth, &C::SetImageWidth)
                                      .Default(0)
                                      .Property("ImageHeight", &C::ImageHeight, &C::SetImageHeight)
                                      .Default(0)
                                      .Property("BkColor", &C::BkColor, &C::SetBkColor)
                                      .Default(0xFFFFFF)
                                      .Property("UseAntiAliasing", &C::UseAntiAliasing, &C::SetUseAntiAliasing)
                                      .Default(0)
                                      .Build();
    return &info;
}

void TWebElementColors::Assign(const TPersistent* source)
{
    if (auto* other = dynamic_cast<const TWebElementColors*>(source)) {
        useCustomColors_ = other->useCustomColors_;
        background_ = other->background_;
        text_ = other->text_;
        link_ = other->link_;
        activeLink_ = other->activeLink_;
        visitedLink_ = other->visitedLink_;
        bannerBackground_ = other->bannerBackground_;
        return;
    }
    TPersistent::Assign(source);
}

const TTypeInfo* TWebElementColors::StaticClassInfo()
{
    using C = TWebElementColors;
    static const TTypeInfo info = TClassInfoBuilder<C>("TWebElementColors")
                                      .Property("UseCustomColors", &C::UseCustomColors, &C::SetUseCustomColors)
                                      .Default(0)
                                      .Property("Background", &C::Background, &C::SetBackground)
                                      .Default(0xFFFFFF)
                                      .Property("Text", &C::Text, &C::SetText)
                                      .Default(0)
                                      .Property("Link", &C::Link, &C::SetLink)
                                      .Default(0xFF0000)
                                      .Property("ActiveLink", &C::ActiveLink, &C::SetActiveLink)
                                      .Default(0x0000FF)
                                      .Property("VisitedLink", &C::VisitedLink, &C::SetVisitedLink)
                                      .Default(0x800080)
                                      .Property("BannerBackground", &C::BannerBackground, &C::SetBannerBackground)
                                      .Default(0x808080)
                                      .Build();
    return &info;
}

// The two convert settings and the colours exist from construction on, so their getters return a
// live object and SetElementColors copies into the existing one instead of replacing it.
TWebGallerySettings::TWebGallerySettings()
    : imageConvertSettings_(std::make_unique<TConvertSettings>())
    , thumbnailConvertSettings_(std::make_unique<TConvertSettings>())
    , elementColors_(std::make_unique<TWebElementColors>())
{
}

TWebGallerySettings::~TWebGallerySettings() = default;

const TTypeInfo* TWebGallerySettings::StaticClassInfo()
{
    using C = TWebGallerySettings;
    // The string properties are read through lambdas that return the string by value.
    // ImageConvertSettings and ThumbnailConvertSettings are registered with a getter only, no
    // setter.
    static const TTypeInfo info
        = TClassInfoBuilder<C>("TWebGallerySettings")
              .Property("Style", [](const C& c) { return c.Style(); }, &C::SetStyle)
              .Property("ImageConvertSettings", &C::ImageConvertSettings)
              .Property("ThumbnailConvertSettings", &C::ThumbnailConvertSettings)
              .Property("ThumbnailColumnCount", &C::ThumbnailColumnCount, &C::SetThumbnailColumnCount)
              .Property("ThumbnailRowCount", &C::ThumbnailRowCount, &C::SetThumbnailRowCount)
              .Property("ThumbnailInsertFileNames", &C::ThumbnailInsertFileNames, &C::SetThumbnailInsertFileNames)
              .Property("ThumbnailInsertWithExtensions", &C::ThumbnailInsertWithExtensions,
                  &C::SetThumbnailInsertWithExtensions)
              .Property("SiteTitle", [](const C& c) { return c.SiteTitle(); }, &C::SetSiteTitle)
              .Property("Author", [](const C& c) { return c.Author(); }, &C::SetAuthor)
              .Property("ContactInfo", [](const C& c) { return c.ContactInfo(); }, &C::SetContactInfo)
              .Property("Date", [](const C& c) { return c.Date(); }, &C::SetDate)
              .Property("ElementColors", &C::ElementColors, &C::SetElementColors)
              .Property("UseFrames", &C::UseFrames, &C::SetUseFrames)
              .Build();
    return &info;
}

// ---- Naming ----------------------------------------------------------------------------------

namespace {

// Characters that never reach an element name: the storages refuse them, and "\" and "/" would
// turn a name into a path.
bool IsReplacedNameChar(QChar c)
{
    static const QString replaced = QStringLiteral("!\\/:\"");
    // Codes below 32 and DEL (127) count as control characters.
    return c.unicode() < 32 || c.unicode() == 127 || replaced.contains(c);
}

int LastSeparator(const QString& fileName)
{
    // Each lastIndexOf gives -1 when its separator is missing, so a name with neither gives -1,
    // and a caller's +1 then starts at position 0.
    return std::max(fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u'/'));
}

QString ChangeExtension(const QString& fileName, const QString& newExt)
{
    // A dot counts as the extension's only when it lies after the last separator: "a.b\c" keeps
    // its whole text and becomes "a.b\c.jpg".
    const int dot = fileName.lastIndexOf(u'.');
    const QString stem = dot > LastSeparator(fileName) ? fileName.left(dot) : fileName;
    return stem + newExt;
}

QString BaseNameOf(const QString& name)
{
    // LocalFilePart has already dropped the folders, so any dot in what remains counts:
    // "Trip.v2.jpg" gives "Trip.v2".
    const QString part = LocalFilePart(name);
    const int dot = part.lastIndexOf(u'.');
    return dot >= 0 ? part.left(dot) : part;
}

// Halves to even, as the progress percentages are rounded everywhere.
uint8_t PercentOf(int done, int count)
{
    // count is never zero, because callers only use it inside loops over count items. With 8
    // items, 1 done gives 12.5, which rounds to 12, and 3 done gives 37.5, which rounds to 38.
    return uint8_t(std::nearbyint(double(done) * 100.0 / double(count)));
}

// Maps each step's 0..100 % into Lo..Hi of the whole build and forwards it as "running".
class ProgressRange {
public:
    explicit ProgressRange(TTaskProgressEvent onProgress)
        : onProgress_(std::move(onProgress))
    {
    }
    // Lo and Hi are read when the handler is called, not when it is made, so a caller sets them
    // before each stage and leaves them alone until that stage has reported.
    int Lo = 0;
    int Hi = 0;
    TTaskProgressEvent Handler()
    {
        // Without a receiver no handler is made, and Report then does nothing for this stage.
        if (!onProgress_)
            return nullptr;
        return [this](TObject* sender, int, uint8_t percent, const QString& text) {
            // Lo 40, Hi 80 and a step at 50 % give 40 + 50 * 40 / 100 = 60 of the whole build.
            const double mapped = Lo + double(percent) * (Hi - Lo) / 100.0;
            // Every mapped report goes out as stage 1, so a step's own start and end reports look
            // like running progress. The clamp keeps the value within 0..100 before it narrows to
            // uint8_t.
            onProgress_(sender, 1, uint8_t(std::clamp(std::nearbyint(mapped), 0.0, 100.0)), text);
        };
    }

private:
    TTaskProgressEvent onProgress_;
};

} // namespace

void Report(const TTaskProgressEvent& OnProgress, int Stage, uint8_t Percent)
{
    // The sender is null and the text empty: only the stage and the percentage carry anything.
    if (OnProgress)
        OnProgress(nullptr, Stage, Percent, QString());
}

void CheckTerminated(ITerminable* Task)
{
    // A null task cannot be asked to stop, so a build run without one is never interrupted here.
    if (Task && Task->Terminated())
        RaiseTerminate(QString());
}

QString OutputFilePart(const QString& fileName)
{
    // Both separators count: "a/b\c.jpg" gives "c.jpg", and a name with no separator is returned
    // whole.
    return fileName.mid(LastSeparator(fileName) + 1);
}

QString LocalFilePart(const QString& fileName)
{
    // Only "/" splits here: "x/a\b.jpg" gives "a_b.jpg".
    return fileName.mid(fileName.lastIndexOf(u'/') + 1).replace(u'\\', u'_');
}

QString MakeOutputFileName(const QString& FileName, const TNamingSettings* Naming, int Index, int MinExtLength)
{
    // The path prefix, separator included, is kept untouched; only the last part is cleaned, given
    // a suffix and shrunk.
    const int separator = LastSeparator(FileName);
    const QString path = FileName.left(separator + 1);
    const QString fileName = FileName.mid(separator + 1);
    const int dot = fileName.lastIndexOf(u'.');
    // No dot means no extension. A leading dot, as in ".cfg", gives an empty name, and the whole
    // text becomes the extension.
    QString name = dot >= 0 ? fileName.left(dot) : fileName;
    QString ext = dot >= 0 ? fileName.mid(dot) : QString();

    if (Naming) {
        if (Naming->NamingActions().Contains(naReplaceSpacesWithUnderlines))
            name.replace(u' ', u'_');
        if (Naming->NamingActions().Contains(naConvertToLowerCase))
            name = QLocale().toLower(name);
    }
    // The extension is cleaned too, so a refused character after the dot becomes "_" as well.
    for (QString* part : { &name, &ext })
        for (QChar& c : *part)
            if (IsReplacedNameChar(c))
                c = u'_';

    const QString suffix = Index == 0 ? QString() : QStringLiteral("[%1]").arg(Index);
    // A negative MaxNameLength turns shrinking off even when naShrink is set.
    if (Naming && Naming->NamingActions().Contains(naShrink) && Naming->MaxNameLength() >= 0) {
        // MinExtLength reserves room for a longer extension to come: a name ending in ".ss" is cut
        // as if its extension had four characters.
        const int extLength = std::max<int>(ext.size(), MinExtLength);
        // A 20-character name with "[1]" and ".jpeg" against a limit of 20 has excess 28 - 20 = 8
        // and is cut to 12. A 3-character name with excess 10 keeps max(-7, 1) = 1 character, and
        // an empty name stays empty.
        const int excess = int(name.size() + suffix.size() + extLength) - Naming->MaxNameLength();
        // A name never shrinks to nothing: "[1].jpg" or ".jpg" would be no name at all.
        if (excess > 0)
            name.truncate(std::max<int>(name.size() - excess, std::min<int>(name.size(), 1)));
    }
    return path + name + suffix + ext;
}

QString MakeUniqueOutputName(const QString& SourceFile, const QString& TargetName, const TStrings* Sources,
    const TStrings* Targets, const TNamingSettings* Naming, TUniqueness Uniqueness)
{
    // By base name, "a.png" and "a.bmp" clash, because both would later give the thumbnail
    // "a.jpg".
    const bool byBase = Uniqueness == TUniqueness::unBaseName;
    const int minExt = byBase ? 4 : 0; // room for ".jpg"
    // Tries Index 0, 1, 2, ... in turn. Each index adds a different "[n]" suffix, which shrinking
    // never cuts.
    for (int index = 0;; ++index) {
        const QString result = MakeOutputFileName(TargetName, Naming, index, minExt);
        const QString key = byBase ? BaseNameOf(result) : result;
        // Sources and Targets are parallel lists, and only the first target that clashes is looked
        // at. When it belongs to another file, the next index is tried.
        int found = -1;
        for (int i = 0; i < Targets->Count() && found < 0; ++i) {
            const QString other = byBase ? BaseNameOf(Targets->Get(i)) : Targets->Get(i);
            // Targets are compared without case, so "A.jpg" and "a.jpg" are one name inside a
            // storage.
            if (other.compare(key, Qt::CaseInsensitive) == 0)
                found = i;
        }
        if (found < 0)
            return result;
        // The same file keeps the one name it was given. File names are compared exactly: names
        // that differ in case are two files here.
        if (Sources->Get(found) == SourceFile)
            return Targets->Get(found);
    }
}

void AssignOutputNames(TStrings* Files, const QString& Folder, const QString& NewExt, const TNamingSettings* Naming,
    bool Rewrite, TStrings* Sources, TStrings* Targets, TUniqueness Uniqueness)
{
    // Empty entries keep their place and are skipped, so the indices of Files still line up with
    // the list it was copied from.
    for (int i = 0; i < Files->Count(); ++i) {
        const QString entry = Files->Get(i);
        if (entry.isEmpty())
            continue;
        // Folder "AlImages", the entry "/p/cat.png" and NewExt ".bmp" give "AlImages\cat.bmp". An
        // empty Folder leaves just the local file part.
        QString target = (Folder.isEmpty() ? QString() : Folder + u'\\') + LocalFilePart(entry);
        if (!NewExt.isEmpty())
            target = ChangeExtension(target, NewExt);
        // Each pair is added before the next entry is named, so later entries see it. Two
        // different files named cat.png become cat.png and cat[1].png, while one file listed twice
        // gets one target.
        target = MakeUniqueOutputName(entry, target, Sources, Targets, Naming, Uniqueness);
        Sources->Add(entry);
        Targets->Add(target);
        if (Rewrite)
            Files->Put(i, target);
    }
}

void RebaseFileNames(TStrings* Files, const QString& Folder)
{
    // Only the part after the last separator is kept: "cat.jpg" and "X\cat.jpg", rebased to
    // "Images", both become "Images\cat.jpg".
    for (int i = 0; i < Files->Count(); ++i) {
        const QString entry = Files->Get(i);
        if (!entry.isEmpty())
            Files->Put(i, Folder + u'\\' + OutputFilePart(entry));
    }
}

// ---- Storage writing -------------------------------------------------------------------------

namespace {

// STGM_CREATE replaces an element of the same name. Sub-elements of a compound file have to be
// opened with exclusive sharing.
constexpr uint32_t kCreateMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kOpenMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// The buffered copy reads and writes 1 MiB at a time.
constexpr int64_t kCopyBufferSize = 1 << 20;
// Small enough that a stop request is seen well within a second between two pieces.
constexpr int64_t kKernelCopyPiece = 8 << 20;

std::u16string ElementName(const QString& name)
{
    // The storage interfaces take element names as UTF-16.
    return name.toStdU16String();
}

ComPtr<IStream> CreateElementStream(IStorage* storage, const QString& name)
{
    ComPtr<IStream> stream;
    // OleCheck raises on a failed HRESULT, so a name the storage refuses ends the build here.
    OleCheck(storage->CreateStream(ElementName(name).c_str(), kCreateMode, 0, 0, stream.Receive()));
    return stream;
}

// A file time (UTC) of the element records, from a file's date-time.
FILETIME FileTimeOf(const QDateTime& time)
{
    constexpr uint64_t kEpochDifference = 116444736000000000ULL; // 1601 to 1970 in 100 ns
    // Milliseconds times 10000 give 100 ns ticks: 1 ms after 1970 gives 116444736000010000.
    return UInt64ToFileTime(kEpochDifference + uint64_t(time.toMSecsSinceEpoch()) * 10000ULL);
}

// Copies the file's bytes into the element inside the kernel where its storage can (a program
// file's storage: the stream lies contiguously in the output); returns how many went that way.
// A refused or failed piece leaves the element at its start, for the buffered copy.
int64_t CopyFileInKernel(TFileStream& source, IStream* element, ITerminable* task)
{
    // An element without IStreamFileCopy copies nothing here; the 0 it returns sends the whole
    // file through the buffer.
    ComPtr<IStreamFileCopy> copier;
    if (FAILED(element->QueryInterface(IStreamFileCopy::IID, reinterpret_cast<void**>(copier.Receive()))))
        return 0;
    const int64_t size = source.Size();
    int64_t done = 0;
    while (done < size) {
        // The first piece starts at once. After that, a stop is checked between pieces, so an
        // interrupt can leave the element partly written.
        if (done > 0)
            CheckTerminated(task);
        // A 20 MiB file goes as pieces of 8, 8 and 4 MiB.
        const uint32_t piece = uint32_t(std::min<int64_t>(size - done, kKernelCopyPiece));
        uint32_t copied = 0;
        // A short copy counts as a failure too, so done only ever counts pieces that were copied
        // whole.
        if (FAILED(copier->CopyFromFile(source.Handle(), uint64_t(done), piece, &copied)) || copied != piece) {
            // A piece that failed may have grown the element already.
            element->SetSize(uint64_t(done));
            break;
        }
        done += piece;
    }
    // The buffered copy takes over from this offset.
    return done;
}

} // namespace

ComPtr<IStorage> CreateSubStorage(IStorage* Storage, const QString& Name)
{
    ComPtr<IStorage> result;
    // Uses the same create mode as streams: an existing sub-storage of that name is replaced along
    // with its content.
    OleCheck(Storage->CreateStorage(ElementName(Name).c_str(), kCreateMode, 0, 0, result.Receive()));
    return result;
}

ComPtr<IStorage> ForceStoragePath(IStorage* Storage, const QString& Path)
{
    ComPtr<IStorage> current = ComPtr<IStorage>::Retain(Storage);
    for (QString level : Path.split(u'\\', Qt::SkipEmptyParts)) {
        while (level.startsWith(u' '))
            level.remove(0, 1);
        if (level.isEmpty())
            continue;
        ComPtr<IStorage> next;
        const std::u16string name = ElementName(level);
        // An existing level is opened and keeps its content. Any failure to open it, not only a
        // missing element, leads to an attempt to create it.
        if (FAILED(current->OpenStorage(name.c_str(), nullptr, kOpenMode, nullptr, 0, next.Receive())))
            OleCheck(current->CreateStorage(name.c_str(), kCreateMode, 0, 0, next.Receive()));
        current = next;
    }
    return current;
}

void CopyFileToStorage(IStorage* Storage, const QString& SourceFile, const QString& TargetName, ITerminable* Task)
{
    // Noted before the file is opened, so it is recorded even when opening fails.
    NoteBuildRead(SourceFile);
    // Writers are kept out while the bytes are copied and the file's times are read; the file
    // stays open until the function ends.
    TFileStream source(SourceFile, fmOpenRead | fmShareDenyWrite);
    {
        // The element is released at the end of this block, before SetElementTimes names it below.
        ComPtr<IStream> element = CreateElementStream(Storage, TargetName);
        // What the kernel did not copy (all of it, where it cannot) goes through the buffer. A
        // file copied whole makes no buffer: zeroing a fresh megabyte for each picture took about
        // a tenth of a build of many pictures.
        source.SetPosition(CopyFileInKernel(source, element.Get(), Task));
        // Reaching this point means the kernel copy stopped short or was not available; the reads
        // go on from where it stopped.
        if (source.Position() < source.Size()) {
            TQvOleStream target(element);
            std::vector<char> buffer(kCopyBufferSize);
            // sinceCheck counts the bytes since the last stop check, so a stop is checked once
            // every eight reads of 1 MiB.
            int64_t sinceCheck = 0;
            for (;;) {
                // A stop request is looked at as often as between the pieces of a kernel copy.
                if (sinceCheck >= kKernelCopyPiece) {
                    CheckTerminated(Task);
                    sinceCheck = 0;
                }
                const int64_t count = source.Read(buffer.data(), kCopyBufferSize);
                // End of file (0) ends the copy; a negative count ends it too.
                if (count <= 0)
                    break;
                target.WriteBuffer(buffer.data(), count);
                sinceCheck += count;
            }
        }
    }
    // The element's times follow the file's; a storage that keeps none does not fail the copy.
    const QFileInfo info(SourceFile);
    // A file system that records no birth time gives an invalid date, and the creation time then
    // falls back to the last change.
    const FILETIME created = FileTimeOf(info.birthTime().isValid() ? info.birthTime() : info.lastModified());
    const FILETIME accessed = FileTimeOf(info.lastRead());
    const FILETIME written = FileTimeOf(info.lastModified());
    Storage->SetElementTimes(ElementName(TargetName).c_str(), &created, &accessed, &written);
}

void WriteStreamToStorage(IStorage* Storage, TStream* Stream, const QString& Name)
{
    TQvOleStream target(CreateElementStream(Storage, Name));
    // The new element replaces any element of that name.
    CopyStreamContents(Stream, &target);
}

void ConvertPictureToStorage(IStorage* Storage, const QString& SourceFile, const QString& TargetName,
    const TConvertSettings* Convert)
{
    NoteBuildRead(SourceFile);
    TPicture picture;
    // A copy much smaller than its JPEG file comes from a reduced decode of it.
    if (Convert->ResizeImages())
        LoadPictureForFittedCopy(picture, SourceFile, Convert->ImageWidth(), Convert->ImageHeight(),
            Convert->UseAntiAliasing());
    else
        picture.LoadFromFile(SourceFile);
    std::unique_ptr<TQvJpegGraphic> jpeg(CreateResizedJpeg(picture.Graphic(), Convert->ResizeImages(),
        Convert->ImageWidth(), Convert->ImageHeight(), Convert->BkColor(), 80, Convert->UseAntiAliasing()));
    // The JPEG is made before the element is created, so a picture that fails to load or convert
    // leaves no empty element behind.
    TQvOleStream target(CreateElementStream(Storage, TargetName));
    jpeg->SaveToStream(&target);
}

void CopyFilesToStorage(TStrings* Files, IStorage* Storage, const QString& NewExt, const TNamingSettings* Naming,
    const TTaskProgressEvent& OnProgress, ITerminable* Task, const TCopyFileProc& CopyProc, TUniqueness Uniqueness)
{
    // The lists are local, so names are unique only among this call's files, not against elements
    // already in Storage.
    TStringList sources;
    TStringList targets;
    Report(OnProgress, 0, 0);
    // All names are assigned before anything is written. The lists hold one pair per non-empty
    // entry, so count can be smaller than Files->Count().
    AssignOutputNames(Files, QString(), NewExt, Naming, true, &sources, &targets, Uniqueness);
    const int count = sources.Count();
    for (int i = 0; i < count; ++i) {
        CheckTerminated(Task);
        // A file named twice got one name: it is written once.
        if (targets.IndexOf(targets.Get(i)) == i) {
            if (CopyProc)
                CopyProc(Storage, sources.Get(i), targets.Get(i));
            else
                CopyFileToStorage(Storage, sources.Get(i), targets.Get(i), Task);
        }
        // Progress counts pairs, duplicates included: 3 pairs report 33, 67 and 100.
        Report(OnProgress, 1, PercentOf(i + 1, count));
    }
    Report(OnProgress, 2, 100);
}

void CopyPicturesToStorage(TStrings* Files, IStorage* Storage, const TConvertSettings* Convert, ITerminable* Task,
    const TTaskProgressEvent& OnProgress, const TNamingSettings* Naming, TUniqueness Uniqueness)
{
    // A null Convert, or ConvertImages off, copies the files unchanged and keeps their extensions.
    if (Convert && Convert->ConvertImages()) {
        const TCopyFileProc convert = [Convert](IStorage* storage, const QString& source, const QString& target) {
            ConvertPictureToStorage(storage, source, target, Convert);
        };
        // The extension changes before the names are made unique, so a.png and a.bmp become a.jpg
        // and a[1].jpg.
        CopyFilesToStorage(Files, Storage, QStringLiteral(".jpg"), Naming, OnProgress, Task, convert, Uniqueness);
    } else {
        CopyFilesToStorage(Files, Storage, QString(), Naming, OnProgress, Task, nullptr, Uniqueness);
    }
}

void WriteAutorunInf(IStorage* Storage, const QString& ProgramName, const QString& DocumentName,
    const QString& IconName)
{
    // Always quoted, so that the line reads back whatever the name holds.
    const QString program = u'"' + QString(ProgramName).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    // An empty DocumentName leaves the Open line with the program alone; otherwise the document
    // follows after a space, in quotes.
    const QString document = DocumentName.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(DocumentName);
    // Lines end in CR LF, and the text is stored as UTF-8: an Open line such as Open="Show.exe"
    // "Trip.ssr".
    const QString text = QStringLiteral("[autorun]\r\nOpen=%1%2\r\nIcon=%3").arg(program, document, IconName);
    TMemoryStream stream;
    const QByteArray bytes = text.toUtf8();
    stream.WriteBuffer(bytes.constData(), bytes.size());
    WriteStreamToStorage(Storage, &stream, QStringLiteral("Autorun.inf"));
}

void CopyFolderToStorage(IStorage* Storage, const QString& Folder, const TNamingSettings* Naming)
{
    // Regular files only: links and sub-folders stay behind.
    NoteBuildRead(Folder);
    TStringList files;
    const QDir dir(Folder);
    // NoSort keeps the directory's own order, and that order decides which of two clashing names
    // gets "[1]".
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort))
        files.Add(info.absoluteFilePath());
    // No handler and no task: this copy reports no progress and cannot be stopped.
    CopyFilesToStorage(&files, Storage, QString(), Naming, nullptr, nullptr);
}

// ---- Shows and albums ------------------------------------------------------------------------

namespace {

// Writes the show's media into Storage and rewrites the copy's names to point into it.
void WriteShowMedia(IStorage* storage, TSlideShow* show, ITerminable* task, ProgressRange& progress,
    const TNamingSettings* naming, const TConvertSettings* convert)
{
    TStrings* slides = show->FileNames();
    const int slideCount = slides->Count();
    const int soundCount = show->SoundFileNames()->Count();
    // A show without sounds (or without anything) gives its pictures the whole share.
    int share = slideCount + soundCount == 0 ? 100 : int(int64_t(slideCount) * 100 / (slideCount + soundCount));
    progress.Lo = 0;
    progress.Hi = 0;

    const bool startScreen = show->ShowStartScreen();
    // With a start screen the pictures' names differ without their extension, so that the ".jpg"
    // thumbnails named after them differ too.
    const TUniqueness uniqueness = startScreen ? TUniqueness::unBaseName : TUniqueness::unWholeName;
    TStringList pictureNames;
    // The names are rewritten on a copy; the show's slides keep their entries until the images are
    // written.
    pictureNames.Assign(slides);
    TStringList sources;
    TStringList targets;
    const bool converting = convert && convert->ConvertImages();
    // Targets are made against lists of their own here, since the thumbnails go to a separate
    // sub-storage.
    AssignOutputNames(&pictureNames, QString(), converting ? QStringLiteral(".jpg") : QString(), naming, true,
        &sources, &targets, uniqueness);

    if (startScreen) {
        share /= 2;
        progress.Hi = share;
        ComPtr<IStorage> thumbs = CreateSubStorage(storage, QStringLiteral("Thumbs"));
        // Thumbnails are always converted and resized to the start screen's size, whatever convert
        // asks; UseAntiAliasing keeps its default.
        TConvertSettings thumbSettings;
        thumbSettings.SetConvertImages(true);
        thumbSettings.SetResizeImages(true);
        const TStartScreenProperties* screen = show->StartScreenProperties();
        thumbSettings.SetImageWidth(screen->ThumbWidth());
        thumbSettings.SetImageHeight(screen->ThumbHeight());
        thumbSettings.SetBkColor(screen->BkColor());
        // Each thumbnail is named after its picture's element, with ".jpg".
        TStringList thumbSources;
        TStringList thumbTargets;
        for (int i = 0; i < sources.Count(); ++i) {
            thumbSources.Add(sources.Get(i));
            // The target "beach.png" gives the thumbnail "beach.jpg"; base-name uniqueness above
            // keeps "beach.png" and "beach.bmp" from both giving it.
            thumbTargets.Add(ChangeExtension(targets.Get(i), QStringLiteral(".jpg")));
        }
        const TTaskProgressEvent handler = progress.Handler();
        Report(handler, 0, 0);
        for (int i = 0; i < thumbSources.Count(); ++i) {
            CheckTerminated(task);
            // A target listed twice is converted only for its first pair.
            if (thumbTargets.IndexOf(thumbTargets.Get(i)) == i)
                ConvertPictureToStorage(thumbs.Get(), thumbSources.Get(i), thumbTargets.Get(i), &thumbSettings);
            Report(handler, 1, PercentOf(i + 1, thumbSources.Count()));
        }
        Report(handler, 2, 100);
    }

    // Without a start screen Hi is still 0 here, so the images take 0..share.
    progress.Lo = progress.Hi;
    progress.Hi += share;
    {
        ComPtr<IStorage> images = CreateSubStorage(storage, QStringLiteral("Images"));
        const TTaskProgressEvent handler = progress.Handler();
        Report(handler, 0, 0);
        for (int i = 0; i < sources.Count(); ++i) {
            CheckTerminated(task);
            if (targets.IndexOf(targets.Get(i)) == i) {
                if (converting)
                    ConvertPictureToStorage(images.Get(), sources.Get(i), targets.Get(i), convert);
                else
                    CopyFileToStorage(images.Get(), sources.Get(i), targets.Get(i), task);
            }
            Report(handler, 1, PercentOf(i + 1, sources.Count()));
        }
        Report(handler, 2, 100);
        // Entry by entry: assigning the whole view would make new slides and lose their settings.
        for (int i = 0; i < slides->Count(); ++i)
            slides->Put(i, pictureNames.Get(i));
        // "beach.jpg" becomes "Images\beach.jpg", the path stored in the document copy.
        RebaseFileNames(slides, QStringLiteral("Images"));
    }

    TStrings* backgrounds = show->BkImageFileNames();
    // Background images are copied unconverted, without progress, and unique by whole name; their
    // entries are rewritten like the slides'.
    if (backgrounds->Count() > 0) {
        ComPtr<IStorage> bkImages = CreateSubStorage(storage, QStringLiteral("BkImages"));
        CopyPicturesToStorage(backgrounds, bkImages.Get(), nullptr, task, nullptr, naming);
        RebaseFileNames(backgrounds, QStringLiteral("BkImages"));
    }

    // The sounds take what is left up to 100. The "Sounds" storage is created even for a show with
    // no sounds.
    progress.Lo = progress.Hi;
    progress.Hi = 100;
    ComPtr<IStorage> sounds = CreateSubStorage(storage, QStringLiteral("Sounds"));
    TStrings* soundNames = show->SoundFileNames();
    CopyFilesToStorage(soundNames, sounds.Get(), QString(), naming, progress.Handler(), task);
    RebaseFileNames(soundNames, QStringLiteral("Sounds"));
}

// The file name with "r" appended to its extension: Trip.ss gives Trip.ssr.
QString DocumentCopyName(const QString& fileName)
{
    return LocalFilePart(fileName) + u'r';
}

void DeployShowWith(IStorage* storage, QString& documentName, const TSlideShow* show, ITerminable* task,
    ProgressRange& progress, const TNamingSettings* naming, const TConvertSettings* convert)
{
    // The caller's show is never changed: the copy takes the rewritten names, and the copy is what
    // gets saved.
    TSlideShow copy;
    copy.Assign(show);
    WriteShowMedia(storage, &copy, task, progress, naming, convert);
    // Only the local part of the wished name is kept and cleaned, and the result goes back to the
    // caller: "C:/out/Trip.ssr" gives "Trip.ssr".
    documentName = MakeOutputFileName(LocalFilePart(documentName), naming, 0);
    // The document is written after all its media, so every name it stores refers to an element
    // already written.
    TQvOleStream target(CreateElementStream(storage, documentName));
    copy.SaveToStream(&target);
}

} // namespace

void DeploySlideShow(IStorage* Storage, QString& DocumentName, const TSlideShow* Show, ITerminable* Task,
    const TTaskProgressEvent& OnProgress, const TNamingSettings* Naming, const TConvertSettings* Convert)
{
    // Every handler taken from progress refers to it, and all of them are used before this call
    // returns.
    ProgressRange progress(OnProgress);
    DeployShowWith(Storage, DocumentName, Show, Task, progress, Naming, Convert);
}

void WriteAlbumImages(TAlbum* Album, IStorage* Storage, const TNamingSettings* Naming,
    const TTaskProgressEvent& OnProgress, ITerminable* Task)
{
    Report(OnProgress, 0, 0);
    TStringList sources;
    TStringList targets;
    TStrings* images = Album->ImageFileNames();
    // The names stay as they are until the pictures are written, so that an item's own entry can
    // be emptied when its picture cannot be loaded.
    TStringList names;
    names.Assign(images);
    // Targets carry "AlImages" and ".bmp": "/p/cat.png" gives "AlImages\cat.bmp", and the element
    // itself is "cat.bmp".
    AssignOutputNames(&names, QStringLiteral("AlImages"), QStringLiteral(".bmp"), Naming, true, &sources, &targets);
    TStringList written;
    TStringList failed;
    const int count = sources.Count();
    for (int i = 0; i < count; ++i) {
        CheckTerminated(Task);
        const QString element = OutputFilePart(targets.Get(i));
        // A target already written, such as the same file listed again, is skipped without a
        // progress report.
        if (written.IndexOf(element) >= 0)
            continue;
        std::unique_ptr<TBitmap> bitmap;
        NoteBuildRead(sources.Get(i));
        // Only a stop leaves the loop. Any other load error marks the source as failed, and the
        // loop goes on.
        try {
            bitmap.reset(LoadFittedBitmap(sources.Get(i), Album->ImageWidth(), Album->ImageHeight(),
                Album->MenuColor(), true));
        } catch (const EQvTerminateException&) {
            throw;
        } catch (const Exception&) {
            failed.Add(sources.Get(i));
            continue;
        }
        TQvOleStream target(CreateElementStream(Storage, element));
        bitmap->SaveToStream(&target);
        written.Add(element);
        Report(OnProgress, 1, PercentOf(i + 1, count));
    }
    // Entries are matched by index: names lines up with images because AssignOutputNames keeps
    // every index.
    for (int i = 0; i < images->Count(); ++i) {
        const QString source = images->Get(i);
        if (source.isEmpty())
            continue;
        // failed holds source paths, so every entry naming a failed file is emptied.
        if (failed.IndexOf(source) >= 0)
            images->Put(i, QString());
        else
            images->Put(i, names.Get(i));
    }
    Report(OnProgress, 2, 100);
}

void DeployAlbum(IStorage* Storage, QString& DocumentName, const TAlbum* Album, ITerminable* Task,
    const TTaskProgressEvent& OnProgress, const TNamingSettings* Naming, const TConvertSettings* Convert)
{
    ProgressRange progress(OnProgress);
    const int itemCount = Album->Count();
    // The shows share 80 of the 100: 4 items get 20 each, and the sounds (10 when present) and the
    // images share the rest.
    const double step = itemCount == 0 ? 0.0 : 80.0 / itemCount;

    // Each distinct show file gets its own sub-storage: Shows\Trip, Shows\Trip[1], ...; one file
    // named by several items is written once.
    TStringList showSources;
    TStringList showFolders;
    std::vector<QString> itemDocuments(itemCount);
    for (int i = 0; i < itemCount; ++i) {
        CheckTerminated(Task);
        const QString showFile = Album->Items(i)->FileName();
        // The folder is the show file's base name, unique across earlier items. The same file gets
        // its folder back, while another "Trip.ss" from elsewhere gets "Trip[1]".
        const QString folder = MakeUniqueOutputName(showFile, BaseNameOf(showFile), &showSources, &showFolders, Naming);
        QString showDoc = MakeOutputFileName(DocumentCopyName(showFile), Naming, 0);
        // Checked before the pair is added: a folder already listed means an earlier item deployed
        // this file.
        const bool firstUse = showFolders.IndexOf(folder) < 0;
        const QString subPath = QStringLiteral("Shows\\") + folder;
        showSources.Add(showFile);
        showFolders.Add(folder);
        progress.Lo = progress.Hi;
        // Every item advances the range, written or not. With 3 items, step is 26.67, and the
        // truncation gives the ends 26, 52 and 78.
        progress.Hi = int(progress.Hi + step);
        if (firstUse) {
            // A show of its own for every file: settings one file lacks keep the defaults, never
            // the values of the show before it.
            TSlideShow work;
            NoteBuildRead(showFile);
            work.LoadFromFile(showFile);
            // "Shows\<folder>" is opened or created, so all items share one "Shows" storage.
            ComPtr<IStorage> sub = ForceStoragePath(Storage, subPath);
            DeployShowWith(sub.Get(), showDoc, &work, Task, progress, Naming, Convert);
        }
        // Every item, written or not, gets the stored path of its show's document copy, such as
        // "Shows\Trip\Trip.ssr".
        itemDocuments[i] = subPath + u'\\' + showDoc;
    }

    TAlbum copy;
    // The caller's album stays unchanged; its copy carries the rewritten sounds, pictures and item
    // paths.
    copy.Assign(Album);
    TStrings* sounds = copy.GetSoundFileNames();
    if (sounds->Count() > 0) {
        progress.Lo = progress.Hi;
        // The sounds get 10 points only when there are any; otherwise the images run from the end
        // of the shows up to 100.
        progress.Hi += 10;
        ComPtr<IStorage> alSounds = CreateSubStorage(Storage, QStringLiteral("AlSounds"));
        CopyFilesToStorage(sounds, alSounds.Get(), QString(), Naming, progress.Handler(), Task);
        RebaseFileNames(sounds, QStringLiteral("AlSounds"));
    }

    progress.Lo = progress.Hi;
    progress.Hi = 100;
    ComPtr<IStorage> alImages = CreateSubStorage(Storage, QStringLiteral("AlImages"));
    // Rewrites the copy's picture names to "AlImages\..." and empties the names of pictures that
    // failed.
    WriteAlbumImages(&copy, alImages.Get(), Naming, progress.Handler(), Task);

    for (int i = 0; i < itemCount; ++i)
        copy.Items(i)->SetFileName(itemDocuments[i]);

    DocumentName = MakeOutputFileName(LocalFilePart(DocumentName), Naming, 0);
    TQvOleStream target(CreateElementStream(Storage, DocumentName));
    copy.SaveToStream(&target);
}
