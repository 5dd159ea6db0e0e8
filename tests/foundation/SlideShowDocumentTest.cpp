// The show document in memory: settings defaults and copies, play durations, sorting, slides and
// the file-name views.

#include "foundation/documents/QvPlaylistCollection.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/documents/SlideShowComponents4.h"
#include "tests/support/TestSupport.h"

namespace {

// Fills the caller's list and returns its address, so a named TStringList can be passed inline
// where a TStrings pointer is wanted. The caller still owns the list.
TStringList* MakeList(TStringList& list, const QStringList& lines)
{
    list.SetStringList(lines);
    return &list;
}

} // namespace

// Fields are changed before SetDefaults, including ones in the nested font, list and background
// objects, so a nested default that SetDefaults misses fails here.
TEST(SlideShowSettings, DefaultsOfANewObjectAreThoseOfSetDefaults)
{
    TSlideProperties changed;
    changed.SetInterval(10);
    changed.SetCaptionAlignment(taLeftJustify);
    changed.DisabledEffects()->Add(QStringLiteral("x"));
    changed.CaptionFont()->SetColor(255);
    changed.BackgroundProperties()->SetBackgroundType(SlideShow4::btGradient);
    changed.SetDefaults();

    const TSlideProperties fresh;
    // Both the reset object and a fresh one are checked against the same values, which keeps the
    // constructor and SetDefaults in step.
    for (const TSlideProperties* p : std::initializer_list<const TSlideProperties*> { &changed, &fresh }) {
        EXPECT_EQ(p->Interval(), 3000);
        EXPECT_EQ(p->EffectDuration(), 1500);
        EXPECT_EQ(p->CaptionHorzPosition(), hpCenter);
        EXPECT_EQ(p->CaptionVertPosition(), vpBottom);
        EXPECT_EQ(p->CaptionAlignment(), taCenter);
        EXPECT_TRUE(p->FitImage());
        EXPECT_TRUE(p->CenterImage());
        EXPECT_FALSE(p->StretchImage());
        EXPECT_TRUE(p->ManualAdvance());
        EXPECT_TRUE(p->AutomaticAdvance());
        EXPECT_EQ(p->BkColor(), -16777201);
        EXPECT_EQ(p->DisabledEffects()->Count(), 0);
        // The font is compared with the shared default font, and its colour is checked separately.
        EXPECT_TRUE(p->CaptionFont()->IsEqual(SlideShowDefaultFont()));
        EXPECT_EQ(p->CaptionFont()->Color(), 0);
        EXPECT_EQ(p->BackgroundProperties()->BackgroundType(), SlideShow4::btColor);
        EXPECT_EQ(p->BackgroundProperties()->GradientBeginColor(), 16711680);
    }
}

TEST(SlideShowSettings, AssignCopiesContentAndRefusesOtherClasses)
{
    TSlideProperties source;
    source.SetMode(smAutomatic);
    source.InfoTextFont()->SetName(QStringLiteral("Mono"));
    source.DisabledEffects()->Add(QStringLiteral("A.B.C"));
    source.BackgroundProperties()->SetPictureFileName(QStringLiteral("bg.jpg"));
    TSlideProperties target;
    TFont* ownFont = target.InfoTextFont();
    target.Assign(&source);
    EXPECT_EQ(target.Mode(), smAutomatic);
    // Assign copies into the target's own font object instead of swapping the pointer, so pointers
    // taken from the target earlier stay valid.
    EXPECT_EQ(target.InfoTextFont(), ownFont);
    EXPECT_EQ(target.InfoTextFont()->Name(), "Mono");
    EXPECT_EQ(target.DisabledEffects()->Get(0), "A.B.C");
    EXPECT_EQ(target.BackgroundProperties()->PictureFileName(), "bg.jpg");

    TFormLayoutProperties layout;
    layout.SetPixelWidth(800);
    TSoundProperties sound;
    sound.SetAutoRepeat(true);
    // Each of the three property classes refuses the others with EConvertError. The checks that
    // follow show that no target lost its earlier value.
    EXPECT_THROW(target.Assign(&layout), EConvertError);
    EXPECT_THROW(layout.Assign(&sound), EConvertError);
    EXPECT_THROW(sound.Assign(&target), EConvertError);
    EXPECT_EQ(target.Mode(), smAutomatic);
    EXPECT_EQ(layout.PixelWidth(), 800);
    EXPECT_TRUE(sound.AutoRepeat());
}

// IsEqual compares content: file names case-sensitively, the flags, and the number of entries.
TEST(SlideShowSettings, SoundPropertiesCompareByContent)
{
    TSoundProperties a, b;
    a.PlaylistCollection()->AddFile(QStringLiteral("Song.mp3"))->SetFadeOutDuration(500);
    b.Assign(&a);
    EXPECT_TRUE(a.IsEqual(&b));
    // Only the letter case differs, and that alone makes the two unequal.
    b.PlaylistCollection()->Items(0)->SetFileName(QStringLiteral("song.mp3"));
    EXPECT_FALSE(a.IsEqual(&b));
    b.Assign(&a);
    b.SetAutoShuffle(true);
    EXPECT_FALSE(a.IsEqual(&b));
    b.Assign(&a);
    b.PlaylistCollection()->AddFile(QStringLiteral("more.mp3"));
    EXPECT_FALSE(a.IsEqual(&b));

    // Duration is measured, never copied.
    a.PlaylistCollection()->Items(0)->Duration = 12.5;
    b.Assign(&a);
    EXPECT_EQ(b.PlaylistCollection()->Items(0)->Duration, 0.0);
}

TEST(SlideShowSettings, PlayDurationOfPlaylistEntries)
{
    struct Case {
        double duration;
        int startMs, endMs;
        double expected;
    };
    // Duration is in seconds; start and end are in milliseconds. Traced with 100 s: start 30000
    // with end 0 (meaning to the end) gives 100 − 30 = 70, and start 10000 with end 40000 gives
    // 30. An end of 500000 is cut to 100, giving 100 − 0 = 100. An end before the start, or a
    // start past the end, falls back to the whole 100, and a zero duration gives 0.
    const Case cases[] = {
        { 100, 30000, 0, 70 }, // to the end of the file
        { 100, 30000, 20000, 100 }, // end before start: the whole file
        { 100, 150000, 0, 100 }, // start beyond the end
        { 100, 10000, 40000, 30 },
        { 100, 0, 500000, 100 }, // end limited to the file
        { 0, 1000, 2000, 0 },
    };
    SlideShow4::TPlaylistCollection playlist;
    // One item serves every case. Each case sets all three fields, so nothing carries over from
    // the one before.
    SlideShow4::TPlaylistItem* item = playlist.Add();
    for (const Case& c : cases) {
        item->Duration = c.duration;
        item->SetStartTime(c.startMs);
        item->SetEndTime(c.endMs);
        EXPECT_DOUBLE_EQ(item->GetPlayDuration(), c.expected) << c.startMs << ".." << c.endMs;
    }
}

// The player's playlist differs from the document's: start and end are in seconds (100 − 30.5 =
// 69.5), and Assign copies the measured Duration.
TEST(SlideShowSettings, PlayerPlaylistWorksInSecondsAndCopiesDuration)
{
    QvPlaylistCollection::TPlaylistCollection playlist;
    QvPlaylistCollection::TPlaylistItem* item = playlist.Add();
    EXPECT_EQ(item->VolumePercent(), 100);
    item->Duration = 100;
    item->SetStartTime(30.5);
    EXPECT_DOUBLE_EQ(item->GetPlayDuration(), 69.5);
    // An end of 20 s lies before the 30.5 s start, so the whole 100 s is played.
    item->SetEndTime(20);
    EXPECT_DOUBLE_EQ(item->GetPlayDuration(), 100);
    QvPlaylistCollection::TPlaylistCollection copy;
    copy.Assign(&playlist);
    EXPECT_EQ(copy.Items(0)->Duration, 100);
    EXPECT_EQ(copy.Items(0)->StartTime(), 30.5);
    SlideShow4::TPlaylistItem documentItem(nullptr);
    // Despite their likeness, the two item classes cannot be assigned to each other.
    EXPECT_THROW(documentItem.Assign(item), EConvertError);
}

// Percent values are clamped into 0..100 when set: 250 becomes 100, -1 becomes 0, and the show's
// 1000 becomes 100.
TEST(SlideShowSettings, BoundedValuesAreClamped)
{
    SlideShow4::TPlaylistItem item(nullptr);
    item.SetVolumePercent(250);
    EXPECT_EQ(item.VolumePercent(), 100);
    item.SetVolumePercent(-1);
    EXPECT_EQ(item.VolumePercent(), 0);
    TSlideShow show;
    show.SetBackgroundVolumePercent(1000);
    EXPECT_EQ(show.BackgroundVolumePercent(), 100);
}

TEST(SortableCollection, SortsInPlaceAndCallsCompareOnlyWhenThereAreItems)
{
    TSlideShow show;
    int calls = 0;
    // The comparator receives the collection, the two items and an integer argument it ignores. It
    // returns QString::compare, which is case-sensitive.
    auto byName = [&calls](TSortableCollection*, TCollectionItem* a, TCollectionItem* b, intptr_t) {
        ++calls;
        return static_cast<TSlideItem*>(a)->FileName().compare(static_cast<TSlideItem*>(b)->FileName());
    };
    // An empty collection never reaches the comparator.
    show.Sort(byName);
    EXPECT_EQ(calls, 0);

    TSlideItem* only = show.AddFile(QStringLiteral("only.jpg"));
    show.Sort(byName);
    // Even a single item reaches the comparator at least once, and it stays in place.
    EXPECT_GT(calls, 0);
    EXPECT_EQ(show.Items(0), only);

    // Eleven names, with "a" and "c" each appearing twice, so equal keys are part of the sort.
    const QStringList names = { "m", "c", "x", "a", "q", "c", "b", "z", "k", "a", "e" };
    show.Clear();
    std::vector<TSlideItem*> items;
    for (const QString& name : names)
        items.push_back(show.AddFile(name));
    int updates = 0;
    // The handler is attached after the adds, so only the sort's notifications are counted, and
    // the whole sort sends exactly one.
    show.OnUpdate = [&updates](TCollectionItem*) { ++updates; };
    show.Sort(byName);
    EXPECT_EQ(updates, 1);
    QStringList sorted = names;
    sorted.sort();
    for (int i = 0; i < show.Count(); ++i)
        EXPECT_EQ(show.Items(i)->FileName(), sorted[i]);
    // The same objects, only moved.
    std::vector<TSlideItem*> after;
    for (int i = 0; i < show.Count(); ++i)
        after.push_back(show.Items(i));
    // Sorting both pointer vectors by address compares the two sets of objects, which shows that
    // Sort moved the items rather than recreating them.
    std::sort(items.begin(), items.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(items, after);
}

TEST(SlideShowDocument, NewShowHoldsTheDefaults)
{
    TSlideShow show;
    show.AddFile(QStringLiteral("a.jpg"));
    show.SetAutoRepeat(false);
    show.SoundDisabled = true;
    // Reset empties the slides and puts back every default, including the public SoundDisabled
    // field.
    show.Reset();
    EXPECT_EQ(show.Count(), 0);
    EXPECT_TRUE(show.AutoRepeat());
    EXPECT_TRUE(show.Captions());
    EXPECT_FALSE(show.SoundDisabled);
    EXPECT_EQ(show.MonitorIndex(), -1);
    EXPECT_EQ(show.InfoTextTemplate(), QString::fromUtf8("&fn (&fs \u2022 &fd &ft) &p/&P"));
    EXPECT_TRUE(show.PopupMenuCommands().Contains(fcShowCaptions));
    EXPECT_FALSE(show.PopupMenuCommands().Contains(fcFitImage));
    EXPECT_FALSE(show.PopupMenuCommands().Contains(fcVolume));
    EXPECT_EQ(show.ToolbarCommands(), (TFullScreenCommands { fcNext, fcPrev, fcFirstSlide, fcPause, fcClose }));
}

TEST(SlideShowDocument, SynchronizationKeepsTheOldFlagInStep)
{
    TSlideShow show;
    // SetSynchronization also sets the older SynchWithSlidePlaylists flag, which is true only for
    // snSlidePlaylists.
    show.SetSynchronization(snSlidePlaylists);
    EXPECT_TRUE(show.SynchWithSlidePlaylists());
    show.SetSynchronization(snBackgroundPlaylist);
    EXPECT_FALSE(show.SynchWithSlidePlaylists());
}

TEST(SlideShowDocument, SlidesOwnSettingsComeAndGo)
{
    TSlideShow show;
    TSlideItem* slide = show.AddFile(QStringLiteral("a.jpg"));
    // Without its own settings, a slide resolves to the show's global settings object itself.
    EXPECT_EQ(slide->GetEffectiveSlideProperties(), show.GlobalSlideProperties());
    TSlideProperties own;
    own.SetInterval(42);
    slide->SetSlideProperties(&own);
    ASSERT_NE(slide->SlideProperties(), nullptr);
    // SetSlideProperties stores a copy, so own may go out of scope. Passing nullptr drops the copy
    // again.
    EXPECT_NE(slide->SlideProperties(), &own);
    EXPECT_EQ(slide->GetEffectiveSlideProperties()->Interval(), 42);
    slide->SetSlideProperties(nullptr);
    EXPECT_EQ(slide->SlideProperties(), nullptr);
}

TEST(SlideShowDocument, AssignCopiesSlidesAndSettingsDeeply)
{
    TSlideShow source;
    TSlideItem* slide = source.AddFile(QStringLiteral("a.jpg"));
    slide->SetCaption(QStringLiteral("cap"));
    slide->SetSoundType(stPlayList);
    slide->SoundProperties()->PlaylistCollection()->AddFile(QStringLiteral("s.mp3"));
    TSlideProperties own;
    slide->SetSlideProperties(&own);
    source.SetShowTimer(true);
    source.SoundDisabled = true;
    source.GlobalSlideProperties()->SetInterval(1234);

    TSlideShow copy;
    // This unrelated slide must be dropped by Assign.
    copy.AddFile(QStringLiteral("old.jpg"));
    copy.Assign(&source);
    ASSERT_EQ(copy.Count(), 1);
    // The copy holds new slide objects, equal in content, including the per-slide settings and the
    // sound playlist.
    EXPECT_NE(copy.Items(0), slide);
    EXPECT_EQ(copy.Items(0)->Caption(), "cap");
    EXPECT_NE(copy.Items(0)->SlideProperties(), nullptr);
    EXPECT_TRUE(copy.Items(0)->SoundProperties()->IsEqual(slide->SoundProperties()));
    EXPECT_TRUE(copy.ShowTimer());
    // The public SoundDisabled field is copied as well.
    EXPECT_TRUE(copy.SoundDisabled);
    EXPECT_EQ(copy.GlobalSlideProperties()->Interval(), 1234);

    // From names: one plain slide per name, the settings stay.
    TStringList names;
    // Assigning from names replaces the slides with one plain slide per name and keeps the show's
    // settings, so ShowTimer stays true.
    copy.Assign(MakeList(names, { "1.jpg", "2.jpg", "3.jpg" }));
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Items(2)->FileName(), "3.jpg");
    EXPECT_EQ(copy.Items(0)->SlideProperties(), nullptr);
    EXPECT_TRUE(copy.ShowTimer());
    TStringList out;
    out.Add(QStringLiteral("stale"));
    // AssignTo empties the target first, so "stale" is gone.
    copy.AssignTo(&out);
    EXPECT_EQ(out.ToStringList(), QStringList({ "1.jpg", "2.jpg", "3.jpg" }));
}

TEST(SlideShowDocument, FileNamesCompareExactly)
{
    TSlideShow show;
    show.AddFile(QStringLiteral("A.jpg"));
    show.AddFile(QStringLiteral("a.jpg"));
    show.AddFile(QStringLiteral("dir/b.jpg"));
    // Letter case counts in the comparison, yet a path with a "./" step still finds the slide
    // stored without it.
    EXPECT_EQ(show.IndexOfFile(QStringLiteral("a.jpg")), 1);
    EXPECT_EQ(show.IndexOfFile(QStringLiteral("A.jpg")), 0);
    EXPECT_EQ(show.IndexOfFile(QStringLiteral("A.JPG")), -1);
    EXPECT_EQ(show.IndexOfFile(QStringLiteral("dir/./b.jpg")), 2);
}

// Line breaks, a tab and the character 1 are refused on every route a name can take into the show:
// AddFile, SetFileName, the FileNames view and Assign from a list.
TEST(SlideShowDocument, NamesWithControlCharactersAreRefused)
{
    TSlideShow show;
    show.AddFile(QStringLiteral("ok.jpg"));
    for (const QString& bad :
        { QStringLiteral("a\nb.jpg"), QStringLiteral("a\rb.jpg"), QStringLiteral("tab\t.jpg"), QString(QChar(1)) }) {
        EXPECT_THROW(show.AddFile(bad), ESlideShowError);
        EXPECT_THROW(show.Items(0)->SetFileName(bad), ESlideShowError);
        EXPECT_THROW(show.FileNames()->Add(bad), ESlideShowError);
        TStringList names;
        // The failing Assign leaves the show as it was, even though the list starts with a valid
        // name.
        EXPECT_THROW(show.Assign(MakeList(names, { "fine.jpg", bad })), ESlideShowError);
    }
    ASSERT_EQ(show.Count(), 1);
    EXPECT_EQ(show.Items(0)->FileName(), "ok.jpg");
}

TEST(SlideShowViews, FileNamesReadAndWriteSlides)
{
    TSlideShow show;
    // FileNames is a live view, and each edit goes straight to the slides. Traced: Add gives [b],
    // Insert at 0 gives [a, b], and Put at 1 gives [a, c]. Get(2) is then out of range, Delete(0)
    // leaves [c], and Clear removes every slide.
    TStrings* names = show.FileNames();
    names->Add(QStringLiteral("b.jpg"));
    names->Insert(0, QStringLiteral("a.jpg"));
    names->Put(1, QStringLiteral("c.jpg"));
    ASSERT_EQ(show.Count(), 2);
    EXPECT_EQ(show.Items(1)->FileName(), "c.jpg");
    EXPECT_THROW(names->Get(2), EStringListError);
    names->Delete(0);
    EXPECT_EQ(names->ToStringList(), QStringList({ "c.jpg" }));
    names->Clear();
    EXPECT_EQ(show.Count(), 0);
}

// The view lists the background playlist first, then the playlists of slides whose sound type is
// stPlayList, in slide order.
TEST(SlideShowViews, SoundNamesListBackgroundThenSlidePlaylists)
{
    TSlideShow show;
    show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(QStringLiteral("bg.mp3"));
    TSlideItem* playing = show.AddFile(QStringLiteral("1.jpg"));
    playing->SetSoundType(stPlayList);
    playing->SoundProperties()->PlaylistCollection()->AddFile(QStringLiteral("one.mp3"));
    playing->SoundProperties()->PlaylistCollection()->AddFile(QStringLiteral("two.mp3"));
    // A playlist that is not played is not listed.
    TSlideItem* silent = show.AddFile(QStringLiteral("2.jpg"));
    silent->SoundProperties()->PlaylistCollection()->AddFile(QStringLiteral("unused.mp3"));
    TSlideProperties own;
    own.BackgroundProperties()->SetBackgroundType(SlideShow4::btPicture);
    silent->SetSlideProperties(&own);

    TStrings* sounds = show.SoundFileNames();
    EXPECT_EQ(sounds->ToStringList(), QStringList({ "bg.mp3", "one.mp3", "two.mp3" }));
    // Put renames the entry it lists: index 2 is two.mp3 in the first slide's playlist.
    sounds->Put(2, QStringLiteral("TWO.mp3"));
    EXPECT_EQ(playing->SoundProperties()->PlaylistCollection()->Items(1)->FileName(), "TWO.mp3");
    // Unary + turns each captureless lambda into a plain function pointer, so both share one type
    // in the initializer list.
    for (auto op : { +[](TStrings* s) { s->Delete(0); }, +[](TStrings* s) { s->Insert(0, QStringLiteral("x")); } }) {
        try {
            op(sounds);
            ADD_FAILURE() << "expected an error";
        } catch (const Exception& e) {
            // Delete and Insert are both refused with this message, and the three entries stay.
            EXPECT_EQ(e.Message(), "Operation not supported");
        }
    }
    EXPECT_EQ(sounds->Count(), 3);
    // Clear is allowed, but it empties only the listed playlists; the silent slide keeps its one
    // entry.
    sounds->Clear();
    EXPECT_EQ(sounds->Count(), 0);
    EXPECT_EQ(silent->SoundProperties()->PlaylistCollection()->Count(), 1);
}

// BkImageFileNames lists the global picture when the global background is btPicture, then the
// picture of each slide whose own settings use btPicture.
TEST(SlideShowViews, BackgroundPicturesListGlobalThenSlides)
{
    TSlideShow show;
    TSlideProperties picture;
    picture.BackgroundProperties()->SetBackgroundType(SlideShow4::btPicture);
    for (const char* name : { "1.jpg", "2.jpg", "3.jpg" }) {
        TSlideItem* slide = show.AddFile(QString::fromLatin1(name));
        if (QByteArray(name) != "2.jpg") {
            // picture is reused, but SetSlideProperties stores a copy, so the first and third
            // slides keep "bk-1.jpg" and "bk-3.jpg".
            picture.BackgroundProperties()->SetPictureFileName(QStringLiteral("bk-") + QString::fromLatin1(name));
            slide->SetSlideProperties(&picture);
        }
    }
    TStrings* images = show.BkImageFileNames();
    EXPECT_EQ(images->ToStringList(), QStringList({ "bk-1.jpg", "bk-3.jpg" }));

    show.GlobalSlideProperties()->BackgroundProperties()->SetBackgroundType(SlideShow4::btPicture);
    show.GlobalSlideProperties()->BackgroundProperties()->SetPictureFileName(QStringLiteral("global.jpg"));
    // The same images pointer now shows the global picture, so the view reads the show each time
    // it is asked.
    EXPECT_EQ(images->ToStringList(), QStringList({ "global.jpg", "bk-1.jpg", "bk-3.jpg" }));
    // Traced: the view holds global, bk-1 and bk-3, so index 2 is the picture of the slide at
    // index 2.
    images->Put(2, QStringLiteral("new.jpg"));
    EXPECT_EQ(show.Items(2)->SlideProperties()->BackgroundProperties()->PictureFileName(), "new.jpg");
    // Clearing this view throws, and the three entries stay.
    EXPECT_THROW(images->Clear(), Exception);
    EXPECT_EQ(images->Count(), 3);
}

TEST(SlideShowViews, PlaylistFileNamesRebuildThePlaylist)
{
    SlideShow4::TPlaylistCollection playlist;
    playlist.AddFile(QStringLiteral("old.mp3"))->SetVolumePercent(10);
    TStringList names;
    // SetFileNames rebuilds the playlist from the names: the old entry with volume 10 goes, and
    // the new entries take the default volume of 100.
    playlist.SetFileNames(MakeList(names, { "a.mp3", "b.mp3" }));
    ASSERT_EQ(playlist.Count(), 2);
    EXPECT_EQ(playlist.Items(0)->FileName(), "a.mp3");
    EXPECT_EQ(playlist.Items(0)->VolumePercent(), 100);
    // The playlist's own FileNames view accepts Insert, unlike SoundFileNames.
    playlist.FileNames()->Insert(1, QStringLiteral("mid.mp3"));
    EXPECT_EQ(playlist.FileNames()->ToStringList(), QStringList({ "a.mp3", "mid.mp3", "b.mp3" }));
}
