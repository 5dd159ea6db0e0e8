// The show document itself: slides, show-wide settings, file operations and file-name views.

#include "foundation/documents/SlideShow4.h"

#include "foundation/persistence/QvExMemIni.h"
#include "foundation/documents/SlideShowComponents4.h"
#include "foundation/documents/SlideShowIni4.h"

#include <QDir>

namespace {

// Used by the sound-name and background-picture views for the list operations they do not allow.
const QString NotSupported = QStringLiteral("Operation not supported");

// Marked noreturn so callers need nothing after the call; each call throws EStringListError
// carrying NotSupported.
[[noreturn]] void RaiseNotSupported()
{
    throw EStringListError(NotSupported);
}

// The default information text: name, then size, a bullet and date and time, then position.
QString DefaultInfoTextTemplate()
{
    return QStringLiteral("&fn (&fs \u2022 &fd &ft) &p/&P");
}

} // namespace

// Rejects any name holding a character below code 32 (tab, newline and the other C0 controls) by
// throwing ESlideShowError; an empty name passes. Example: "a\tb.jpg" is reported as "a?b.jpg".
// The slide name setter, AddFile, the list assignment and the file-name view all route names
// through here.
void CheckSlideFileName(const QString& fileName)
{
    // Checks the code units one by one; the first control character found ends the scan by
    // throwing, so any later ones are only replaced in the message copy.
    for (QChar c : fileName) {
        if (c.unicode() >= 32)
            continue;
        // Name the file with its control characters made visible.
        QString shown = fileName;
        for (QChar& d : shown)
            if (d.unicode() < 32)
                d = u'?';
        throw ESlideShowError(
            QStringLiteral("The file name \"%1\" contains a control character and cannot be part of a show")
                .arg(shown));
    }
}

// ---- TSlideItem ------------------------------------------------------------------------------

TSlideItem::TSlideItem(TCollection* collection)
    : TCollectionItem(collection)
    , soundProperties_(std::make_unique<TSoundProperties>())
    , componentList_(std::make_unique<TComponentList>())
{
}

// The unique_ptr members release the sound properties, the component list and any own slide
// properties.
TSlideItem::~TSlideItem() = default;

void TSlideItem::SetFileName(const QString& value)
{
    // The check comes before the assignment, so a rejected name leaves fileName_ unchanged.
    CheckSlideFileName(value);
    fileName_ = value;
}

// A null value drops the slide's own properties, so the slide falls back to the show-wide ones
// (see GetEffectiveSlideProperties). Otherwise the values are copied into an object the slide
// owns, created on first need, and the caller keeps its pointer.
void TSlideItem::SetSlideProperties(const TSlideProperties* value)
{
    if (!value) {
        slideProperties_.reset();
        return;
    }
    // Passing the slide's own object back would copy it onto itself, so nothing is done.
    if (value == slideProperties_.get())
        return;
    if (!slideProperties_)
        slideProperties_ = std::make_unique<TSlideProperties>();
    slideProperties_->Assign(value);
}

// Copies the contents in place; componentList_ is created in the constructor, so it is not null
// here.
void TSlideItem::SetComponentList(const TComponentList* value)
{
    componentList_->Assign(value);
}

// Resolution order: the slide's own properties, then the show's global ones when the owning
// collection is a TSlideShow, otherwise null.
TSlideProperties* TSlideItem::GetEffectiveSlideProperties() const
{
    if (slideProperties_)
        return slideProperties_.get();
    if (auto* show = dynamic_cast<TSlideShow*>(Collection()))
        return show->GlobalSlideProperties();
    return nullptr;
}

void TSlideItem::Assign(const TPersistent* source)
{
    // Any source that is not a slide is handed to the base class.
    const auto* other = dynamic_cast<const TSlideItem*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    if (other == this)
        return;
    fileName_ = other->fileName_;
    caption_ = other->caption_;
    rotation_ = other->rotation_;
    soundType_ = other->soundType_;
    // Goes through the setter, so a source without own properties also clears this slide's own
    // properties instead of leaving earlier ones in place.
    SetSlideProperties(other->slideProperties_.get());
    // Both items create their sound properties and component list in the constructor, so these are
    // copied in place.
    soundProperties_->Assign(other->soundProperties_.get());
    componentList_->Assign(other->componentList_.get());
}

// ---- TSlideShow ------------------------------------------------------------------------------

TSlideShow::TSlideShow()
    : TSortableCollection([](TCollection* owner) { return new TSlideItem(owner); })
    , globalSlideProperties_(std::make_unique<TSlideProperties>())
    , backgroundSoundProperties_(std::make_unique<TSoundProperties>())
    , startScreenProperties_(std::make_unique<TStartScreenProperties>())
    , formLayoutProperties_(std::make_unique<TFormLayoutProperties>())
{
    // Runs only after the four owned property objects exist, because SetDefaults resets each of
    // them.
    SetDefaults();
}

TSlideShow::~TSlideShow()
{
    // Slides go first, while the settings they may refer to still exist.
    Clear();
}

// Restores every show-wide setting, resets the four owned property objects and removes all slides.
// The constructor relies on it for the initial state.
void TSlideShow::SetDefaults()
{
    autoShuffle_ = false;
    autoRepeat_ = true;
    autoClose_ = false;
    info_ = false;
    captions_ = true;
    transparentLabels_ = false;
    hideMouseCursor_ = false;
    infoTextTemplate_ = DefaultInfoTextTemplate();
    slideVolumePercent_ = 100;
    backgroundVolumePercent_ = 100;
    showTimer_ = false;
    synchWithSlidePlaylists_ = false;
    synchronization_ = snNone;
    showToolbar_ = false;
    toolbarVertPosition_ = vpTop;
    toolbarHorzPosition_ = hpCenter;
    // The toolbar gets five commands by default and the popup menu fourteen.
    toolbarCommands_ = TFullScreenCommands { fcNext, fcPrev, fcFirstSlide, fcPause, fcClose };
    popupMenuCommands_ = TFullScreenCommands({ fcNext, fcPrev, fcFirstSlide, fcLastSlide, fcPause, fcGoto, fcCopy,
        fcSave, fcPrint, fcRotate, fcShowInfo, fcShowCaptions, fcMute, fcClose });
    showStartScreen_ = false;
    leftMouseClickCommand_ = mcDefault;
    rightMouseClickCommand_ = mcDefault;
    proportionalTextSize_ = false;
    outputGUID_.clear();
    monitorIndex_ = -1;
    antiAliasingType_ = TAntiAliasingType::atNone;
    slideShowType_ = stExecutable;
    SoundDisabled = false;
    globalSlideProperties_->SetDefaults();
    backgroundSoundProperties_->SetDefaults();
    startScreenProperties_->SetDefaults();
    formLayoutProperties_->SetDefaults();
    // Removes the slides last, after the settings have been reset.
    Clear();
}

// Keeps the boolean in step with the enum: only snSlidePlaylists sets synchWithSlidePlaylists_ to
// true, and any other value clears it.
void TSlideShow::SetSynchronization(TSynchronization value)
{
    synchronization_ = value;
    synchWithSlidePlaylists_ = value == snSlidePlaylists;
}

// The name is checked before Add, so a rejected name leaves no empty slide behind; SetFileName
// checks it again.
TSlideItem* TSlideShow::AddFile(const QString& fileName)
{
    CheckSlideFileName(fileName);
    TSlideItem* slide = Add();
    slide->SetFileName(fileName);
    return slide;
}

// Returns the first slide whose name matches exactly or after QDir::cleanPath, otherwise -1.
// Example: "/pics/./a.jpg" and "/pics/a.jpg" both clean to "/pics/a.jpg" and match, while "A.jpg"
// does not match "a.jpg". cleanPath does not resolve links or turn relative names into absolute
// ones.
int TSlideShow::IndexOfFile(const QString& fileName) const
{
    // Linux names are case-sensitive: compare the lexically normalised names exactly.
    const QString wanted = QDir::cleanPath(fileName);
    for (int i = 0; i < Count(); ++i) {
        const QString& name = Items(i)->FileName();
        if (name == fileName || QDir::cleanPath(name) == wanted)
            return i;
    }
    return -1;
}

// Copies every show-wide setting and the four property objects but no slides; LoadFromIni uses it
// to seed its working copy. source must not be null.
void TSlideShow::AssignSettings(const TSlideShow* source)
{
    if (source == this)
        return;
    autoShuffle_ = source->autoShuffle_;
    autoRepeat_ = source->autoRepeat_;
    autoClose_ = source->autoClose_;
    info_ = source->info_;
    captions_ = source->captions_;
    transparentLabels_ = source->transparentLabels_;
    hideMouseCursor_ = source->hideMouseCursor_;
    infoTextTemplate_ = source->infoTextTemplate_;
    slideVolumePercent_ = source->slideVolumePercent_;
    backgroundVolumePercent_ = source->backgroundVolumePercent_;
    showTimer_ = source->showTimer_;
    // Both synchronization fields are copied directly rather than through SetSynchronization, so
    // the pair stays exactly as it is in the source.
    synchWithSlidePlaylists_ = source->synchWithSlidePlaylists_;
    synchronization_ = source->synchronization_;
    showToolbar_ = source->showToolbar_;
    toolbarVertPosition_ = source->toolbarVertPosition_;
    toolbarHorzPosition_ = source->toolbarHorzPosition_;
    toolbarCommands_ = source->toolbarCommands_;
    popupMenuCommands_ = source->popupMenuCommands_;
    showStartScreen_ = source->showStartScreen_;
    leftMouseClickCommand_ = source->leftMouseClickCommand_;
    rightMouseClickCommand_ = source->rightMouseClickCommand_;
    proportionalTextSize_ = source->proportionalTextSize_;
    outputGUID_ = source->outputGUID_;
    monitorIndex_ = source->monitorIndex_;
    antiAliasingType_ = source->antiAliasingType_;
    slideShowType_ = source->slideShowType_;
    // SoundDisabled is a public field and is copied along with the rest.
    SoundDisabled = source->SoundDisabled;
    globalSlideProperties_->Assign(source->globalSlideProperties_.get());
    backgroundSoundProperties_->Assign(source->backgroundSoundProperties_.get());
    startScreenProperties_->Assign(source->startScreenProperties_.get());
    formLayoutProperties_->Assign(source->formLayoutProperties_.get());
}

// Replaces the slides and then the settings with those of another show; any other persistent type
// goes to the base class.
void TSlideShow::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TSlideShow*>(source);
    if (!other) {
        TSortableCollection::Assign(source);
        return;
    }
    if (other == this)
        return;
    // BeginUpdate batches change notifications. If copying a slide throws, the catch keeps
    // EndUpdate balanced and rethrows; the slides copied so far stay, and the settings are not
    // touched.
    BeginUpdate();
    try {
        Clear();
        for (int i = 0; i < other->Count(); ++i)
            Add()->Assign(other->Items(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    // Settings are copied after the slides, outside the update bracket.
    AssignSettings(other);
}

// Replaces all slides with one per name, in list order; the show-wide settings are left as they
// are.
void TSlideShow::Assign(const TStrings* fileNames)
{
    // Check every name first so that a bad one leaves the show as it was.
    for (int i = 0; i < fileNames->Count(); ++i)
        CheckSlideFileName(fileNames->Get(i));
    // No try block is needed here: every name has already passed the check that SetFileName
    // repeats.
    BeginUpdate();
    Clear();
    for (int i = 0; i < fileNames->Count(); ++i)
        Add()->SetFileName(fileNames->Get(i));
    EndUpdate();
}

// Writes the slide file names into dest in slide order, replacing its previous content; captions
// and other slide data are not included.
void TSlideShow::AssignTo(TStrings* dest) const
{
    dest->BeginUpdate();
    dest->Clear();
    for (int i = 0; i < Count(); ++i)
        dest->Add(Items(i)->FileName());
    dest->EndUpdate();
}

// ---- Files and streams -----------------------------------------------------------------------

namespace {

// Text counts as a slide show only when its ini content has this section; ReadFile,
// IsSlideShowStream and IsSlideShowFile all test for it.
const QString SlidesSection = QStringLiteral("Slides");

} // namespace

// Serialises the whole show to memory first, then WriteDocumentFile writes the bytes and raises
// ESlideShowError with this message when they exceed kMaxDocumentFileSize. The limit is shown in
// MB by shifting right 20 bits; for example, 8388608 bytes is shown as 8.
void TSlideShow::SaveToFile(const QString& fileName)
{
    TMemoryStream stream;
    SaveToStream(&stream);
    WriteDocumentFile<ESlideShowError>(fileName, stream.ToByteArray(),
        QStringLiteral("The slide show cannot be saved as \"%1\": its file would be larger than %2 MB, "
                       "too large to be opened again.")
            .arg(fileName)
            .arg(kMaxDocumentFileSize >> 20));
}

// Fills ini from the file and returns whether it holds the Slides section; ESlideShowError and the
// too-large message are passed on to ReadDocumentFile.
bool TSlideShow::ReadFile(const QString& fileName, TExMemIniFile& ini)
{
    return ReadDocumentFile<ESlideShowError>(fileName, SlidesSection,
        QStringLiteral("The file \"%1\" is too large for a slide show.").arg(fileName), ini);
}

void TSlideShow::LoadFromFile(const QString& fileName)
{
    TExMemIniFile ini;
    // Anything else (a picture chosen by mistake) would load as an empty show, and saving that
    // would overwrite the file.
    if (!ReadFile(fileName, ini))
        throw ESlideShowError(QStringLiteral("The file \"%1\" is not a slide show.").arg(fileName));
    // LoadFromIni replaces this show only once the whole text has been read.
    LoadFromIni(&ini);
}

// SaveSlideShowToIni fills an in-memory ini, and that text is then written to the stream at its
// current position.
void TSlideShow::SaveToStream(TStream* stream)
{
    TExMemIniFile ini;
    SaveSlideShowToIni(this, &ini);
    ini.SaveToStream(stream);
}

void TSlideShow::LoadFromStream(TStream* stream)
{
    // Rewinds first, so the whole stream is read whatever its position. Unlike LoadFromFile, this
    // path does not check for the Slides section.
    stream->SetPosition(0);
    TExMemIniFile ini;
    ini.LoadFromStream(stream);
    LoadFromIni(&ini);
}

void TSlideShow::LoadFromIni(TExMemIniFile* ini)
{
    // Read into a copy, so that this show changes only once reading has finished; the copy starts
    // from this show's settings, which keep their values where the text has none.
    TSlideShow fresh;
    fresh.AssignSettings(this);
    LoadSlideShowFromIni(&fresh, ini);
    // If LoadSlideShowFromIni throws, this line is never reached and the local copy is discarded,
    // so this show keeps its previous slides and settings.
    Assign(&fresh);
}

// Rewinds and parses the whole stream, leaving its position wherever loading stopped.
bool TSlideShow::IsSlideShowStream(TStream* stream)
{
    stream->SetPosition(0);
    TExMemIniFile ini;
    ini.LoadFromStream(stream);
    return ini.SectionExists(SlidesSection);
}

// Uses the overload without a message; only the dfDocument result counts as a slide show, and
// every other result returns false.
bool TSlideShow::IsSlideShowFile(const QString& fileName)
{
    TExMemIniFile ini;
    return ReadDocumentFile(fileName, SlidesSection, ini) == TDocumentFileRead::dfDocument;
}

// ---- File-name views -------------------------------------------------------------------------

namespace SlideShow4 {

// Presents the slides' file names as a TStrings list: each index is the slide at that index, and
// edits go straight to the show.
int TFileNameStrings::Count() const
{
    return show_->Count();
}

// An index outside 0..Count-1 is reported through Error together with the index.
QString TFileNameStrings::Get(int index) const
{
    if (index < 0 || index >= Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    return show_->Items(index)->FileName();
}

// Renames a slide in place; SetFileName rejects control characters.
void TFileNameStrings::Put(int index, const QString& text)
{
    if (index < 0 || index >= Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    show_->Items(index)->SetFileName(text);
}

// The view carries no objects, and PutObject ignores whatever it is given.
TObject* TFileNameStrings::GetObject(int) const
{
    return nullptr;
}

void TFileNameStrings::PutObject(int, TObject*) { }

// The index may equal Count, which appends. The name is checked before the slide is created, so a
// rejected name leaves no empty slide.
void TFileNameStrings::Insert(int index, const QString& text)
{
    if (index < 0 || index > Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    CheckSlideFileName(text);
    show_->Insert(index)->SetFileName(text);
}

// Removes the whole slide, not just its name.
void TFileNameStrings::Delete(int index)
{
    if (index < 0 || index >= Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    show_->Delete(index);
}

// Removes every slide from the show.
void TFileNameStrings::Clear()
{
    show_->Clear();
}

} // namespace SlideShow4

// Sound names: the background playlist, then each slide that plays its own playlist.

SlideShow4::TPlaylistItem* TSoundNameStrings::Entry(int index) const
{
    // Maps a flat index onto the background playlist first, then onto each stPlayList slide's
    // playlist in slide order. Example: the background has 2 entries, slide 0 (stPlayList) has 3,
    // slide 1 uses another sound type and slide 2 (stPlayList) has 1. Index 4 leaves rest 2 after
    // the background and gives slide 0 item 2; index 5 gives slide 2 item 0.
    if (index >= 0) {
        int rest = index;
        SlideShow4::TPlaylistCollection* background = show_->BackgroundSoundProperties()->PlaylistCollection();
        if (rest < background->Count())
            return background->Items(rest);
        rest -= background->Count();
        for (int i = 0; i < show_->Count(); ++i) {
            TSlideItem* slide = show_->Items(i);
            if (slide->SoundType() != stPlayList)
                continue;
            SlideShow4::TPlaylistCollection* playlist = slide->SoundProperties()->PlaylistCollection();
            if (rest < playlist->Count())
                return playlist->Items(rest);
            rest -= playlist->Count();
        }
    }
    // Reached for a negative index or one past the last entry.
    Error(QStringLiteral("List index out of bounds (%1)"), index);
}

// Walks the same sources in the same order as Entry, so that Count and the indexes agree.
int TSoundNameStrings::Count() const
{
    int count = show_->BackgroundSoundProperties()->PlaylistCollection()->Count();
    for (int i = 0; i < show_->Count(); ++i) {
        TSlideItem* slide = show_->Items(i);
        if (slide->SoundType() == stPlayList)
            count += slide->SoundProperties()->PlaylistCollection()->Count();
    }
    return count;
}

QString TSoundNameStrings::Get(int index) const
{
    return Entry(index)->FileName();
}

// Renames the playlist entry in place; no entry is added or moved.
void TSoundNameStrings::Put(int index, const QString& text)
{
    Entry(index)->SetFileName(text);
}

TObject* TSoundNameStrings::GetObject(int) const
{
    return nullptr;
}

void TSoundNameStrings::PutObject(int, TObject*) { }

// Entries cannot be added or removed through this view, so both operations throw EStringListError.
void TSoundNameStrings::Insert(int, const QString&)
{
    RaiseNotSupported();
}

void TSoundNameStrings::Delete(int)
{
    RaiseNotSupported();
}

// Empties the background playlist and the playlist of every stPlayList slide; slides with other
// sound types keep their playlists.
void TSoundNameStrings::Clear()
{
    show_->BackgroundSoundProperties()->PlaylistCollection()->Clear();
    for (int i = 0; i < show_->Count(); ++i) {
        TSlideItem* slide = show_->Items(i);
        if (slide->SoundType() == stPlayList)
            slide->SoundProperties()->PlaylistCollection()->Clear();
    }
}

// Background pictures: the global one when it is a picture, then the slides' own.

namespace {

// Null properties (a slide without its own) count as having no picture background.
bool HasPictureBackground(const TSlideProperties* properties)
{
    return properties && properties->BackgroundProperties()->BackgroundType() == SlideShow4::btPicture;
}

} // namespace

// Index 0 is the global background when it is a picture, followed by each slide that has its own
// picture background. Example: with a global picture and own pictures on slides 0 and 2, index 1
// is slide 0 and index 2 is slide 2; without the global picture, index 0 is slide 0. Slides that
// use the global properties are not listed separately.
SlideShow4::TBackgroundProperties* TBkImageNameStrings::Entry(int index) const
{
    if (index >= 0) {
        int rest = index;
        if (HasPictureBackground(show_->GlobalSlideProperties())) {
            if (rest == 0)
                return show_->GlobalSlideProperties()->BackgroundProperties();
            --rest;
        }
        for (int i = 0; i < show_->Count(); ++i) {
            TSlideProperties* own = show_->Items(i)->SlideProperties();
            if (!HasPictureBackground(own))
                continue;
            if (rest == 0)
                return own->BackgroundProperties();
            --rest;
        }
    }
    Error(QStringLiteral("List index out of bounds (%1)"), index);
}

// Counts the same entries that Entry walks through: at most one for the global background, plus
// one per slide with its own picture.
int TBkImageNameStrings::Count() const
{
    int count = HasPictureBackground(show_->GlobalSlideProperties()) ? 1 : 0;
    for (int i = 0; i < show_->Count(); ++i)
        if (HasPictureBackground(show_->Items(i)->SlideProperties()))
            ++count;
    return count;
}

QString TBkImageNameStrings::Get(int index) const
{
    return Entry(index)->PictureFileName();
}

void TBkImageNameStrings::Put(int index, const QString& text)
{
    // Changes the picture name in place; the background type is left as it is.
    Entry(index)->SetPictureFileName(text);
}

TObject* TBkImageNameStrings::GetObject(int) const
{
    return nullptr;
}

void TBkImageNameStrings::PutObject(int, TObject*) { }

void TBkImageNameStrings::Insert(int, const QString&)
{
    RaiseNotSupported();
}

void TBkImageNameStrings::Delete(int)
{
    RaiseNotSupported();
}

// Unlike the sound view, clearing is not allowed here either.
void TBkImageNameStrings::Clear()
{
    RaiseNotSupported();
}

// ---- Published properties --------------------------------------------------------------------

const TTypeInfo* TSlideItem::StaticClassInfo()
{
    using C = TSlideItem;
    // Built once, on the first call, as a function-local static. A name set through the FileName
    // property goes through SetFileName and is checked there.
    static const TTypeInfo info = TClassInfoBuilder<C>("TSlideItem")
                                      .Property(
                                          "FileName", [](const C& c) { return c.FileName(); }, &C::SetFileName)
                                      .Property(
                                          "Caption", [](const C& c) { return c.Caption(); }, &C::SetCaption)
                                      .Property("Rotation", &C::Rotation, &C::SetRotation)
                                      .Property("SoundType", &C::SoundType, &C::SetSoundType)
                                      .Property("SlideProperties", &C::SlideProperties, &C::SetSlideProperties)
                                      .Property("SoundProperties", &C::SoundProperties, &C::SetSoundProperties)
                                      .Property("ComponentList", &C::ComponentList, &C::SetComponentList)
                                      .Build();
    return &info;
}

const TTypeInfo* TSlideShow::StaticClassInfo()
{
    using C = TSlideShow;
    // Registers 26 show-wide settings; SoundDisabled, the four owned property objects and the
    // slides are not in this list.
    static const TTypeInfo info
        = TClassInfoBuilder<C>("TSlideShow")
              .Property("AutoShuffle", &C::AutoShuffle, &C::SetAutoShuffle)
              .Property("AutoRepeat", &C::AutoRepeat, &C::SetAutoRepeat)
              .Property("AutoClose", &C::AutoClose, &C::SetAutoClose)
              .Property("Info", &C::Info, &C::SetInfo)
              .Property("Captions", &C::Captions, &C::SetCaptions)
              .Property("TransparentLabels", &C::TransparentLabels, &C::SetTransparentLabels)
              .Property("HideMouseCursor", &C::HideMouseCursor, &C::SetHideMouseCursor)
              .Property(
                  "InfoTextTemplate", [](const C& c) { return c.InfoTextTemplate(); }, &C::SetInfoTextTemplate)
              .Property("SlideVolumePercent", &C::SlideVolumePercent, &C::SetSlideVolumePercent)
              .Property("BackgroundVolumePercent", &C::BackgroundVolumePercent, &C::SetBackgroundVolumePercent)
              .Property("ShowTimer", &C::ShowTimer, &C::SetShowTimer)
              .Property("SynchWithSlidePlaylists", &C::SynchWithSlidePlaylists, &C::SetSynchWithSlidePlaylists)
              .Property("Synchronization", &C::Synchronization, &C::SetSynchronization)
              .Property("ShowToolbar", &C::ShowToolbar, &C::SetShowToolbar)
              .Property("ToolbarVertPosition", &C::ToolbarVertPosition, &C::SetToolbarVertPosition)
              .Property("ToolbarHorzPosition", &C::ToolbarHorzPosition, &C::SetToolbarHorzPosition)
              .Property("ToolbarCommands", &C::ToolbarCommands, &C::SetToolbarCommands)
              .Property("PopupMenuCommands", &C::PopupMenuCommands, &C::SetPopupMenuCommands)
              .Property("ShowStartScreen", &C::ShowStartScreen, &C::SetShowStartScreen)
              .Property("LeftMouseClickCommand", &C::LeftMouseClickCommand, &C::SetLeftMouseClickCommand)
              .Property("RightMouseClickCommand", &C::RightMouseClickCommand, &C::SetRightMouseClickCommand)
              .Property("ProportionalTextSize", &C::ProportionalTextSize, &C::SetProportionalTextSize)
              .Property(
                  "OutputGUID", [](const C& c) { return c.OutputGUID(); }, &C::SetOutputGUID)
              .Property("MonitorIndex", &C::MonitorIndex, &C::SetMonitorIndex)
              .Property("AntiAliasingType", &C::AntiAliasingType, &C::SetAntiAliasingType)
              .Property("SlideShowType", &C::SlideShowType, &C::SetSlideShowType)
              .Build();
    return &info;
}
