/*
 * Computes what a show's slides display and how long they run, and reshapes slide lists. Template
 * codes are expanded through TExpansion, whose inserted values are final, so later codes never
 * match inside them. Caption tags are located by ParseStringInfoProps and spliced in one pass.
 * Shuffling and duplicate removal build a new TSlideShow that carries the old settings, then copy
 * it back with Assign. Durations come from a TMediaDurationSource, so callers can supply lengths
 * they have cached; the overloads without one read files through GetMediaDuration.
 */
#include "foundation/documents/SlideShowUtils4.h"

#include "foundation/documents/QvGraphicInterfaces.h"
#include "foundation/media/QvMediaInfo.h"
#include "foundation/documents/QvPlaylistCollection.h"
#include "foundation/persistence/QvPropMaster.h"
#include "foundation/documents/QvStringInfoProps.h"
#include "foundation/QvUtils/QvUtils.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vclgraphics/VclGraphics.h"

#include <QDateTime>
#include <QDir>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <random>
#include <vector>

namespace {

// ---- Template text with values that are never scanned again -----------------------------------

// A text being expanded: literal pieces, in which codes are still looked for, and inserted values,
// which are final. Replacing a code splits a literal piece around the value.
class TExpansion {
public:
    // Starts as a single literal piece holding the whole template, so the first Replace scans all
    // of it.
    explicit TExpansion(const QString& text) { pieces_.push_back({ text, false }); }

    // Replaces every occurrence of `code` in the literal pieces, left to right.
    void Replace(QStringView code, const QString& value, bool valueIsFinal = true)
    {
        // Builds a new piece list: final pieces pass through untouched, and each literal piece is
        // cut at every match. Example: piece "a&pb&p", code "&p", value "3" gives "a", "3"
        // (final), "b", "3" (final), with nothing trailing because the last match ends the text.
        std::vector<Piece> result;
        for (Piece& piece : pieces_) {
            if (piece.final) {
                result.push_back(std::move(piece));
                continue;
            }
            qsizetype from = 0;
            // Matches are looked for only within one piece, so a code whose characters would span
            // a literal piece and an inserted value is never found. The search resumes after each
            // match, so matches never overlap.
            for (qsizetype at = piece.text.indexOf(code); at >= 0; at = piece.text.indexOf(code, from)) {
                if (at > from)
                    result.push_back({ piece.text.mid(from, at - from), false });
                // With valueIsFinal false, the value becomes a literal piece that later Replace
                // calls still scan.
                result.push_back({ value, valueIsFinal });
                from = at + code.size();
            }
            // Empty leftovers are not kept, so a piece that ends in a code adds no empty piece.
            if (from < piece.text.size())
                result.push_back({ piece.text.mid(from), false });
        }
        pieces_ = std::move(result);
    }

    // Joins the pieces in order, giving the template with every replacement so far applied.
    QString Text() const
    {
        QString text;
        for (const Piece& piece : pieces_)
            text += piece.text;
        return text;
    }

private:
    struct Piece {
        QString text;
        bool final;
    };
    std::vector<Piece> pieces_;
};

// Text after the last '/', or the whole name when it has none (lastIndexOf gives -1, so mid starts
// at 0); a backslash does not separate here.
QString FileNameOnly(const QString& fileName)
{
    return fileName.mid(fileName.lastIndexOf(u'/') + 1);
}

QDateTime FileDateTime(TDateTime value)
{
    return DateTimeToQDateTime(value);
}

// The date or time part of a moment in one of the locale's formats; the whole moment is formatted
// so that a zone name in a long time format is the one in force at that moment.
QString FormatDate(const QDateTime& value, QLocale::FormatType type)
{
    const QLocale locale;
    return locale.toString(value, locale.dateFormat(type));
}

QString FormatTime(const QDateTime& value, QLocale::FormatType type)
{
    const QLocale locale;
    return locale.toString(value, locale.timeFormat(type));
}

QString ShortDate(const QDateTime& value)
{
    return FormatDate(value, QLocale::ShortFormat);
}

QString LongDate(const QDateTime& value)
{
    return FormatDate(value, QLocale::LongFormat);
}

QString ShortTime(const QDateTime& value)
{
    return FormatTime(value, QLocale::ShortFormat);
}

QString LongTime(const QDateTime& value)
{
    return FormatTime(value, QLocale::LongFormat);
}

// Order matters: CaptionPropertyIndex returns position + 1 and GetCaptionPropertyValue switches on
// those numbers, so inserting or moving a name changes the value each name yields.
const char* const CaptionPropertyNames[] = {
    "FileName",
    "FileNameWoExt",
    "FilePath",
    "FileSize",
    "FileDateShort",
    "FileTimeShort",
    "FileDateLong",
    "FileTimeLong",
    "SlideNumber",
    "SlideCount",
    "LoadingTime",
};

} // namespace

// ---- Slide texts -------------------------------------------------------------------------------

QString ExpandInfoTemplate(const QString& templateText, const TSlideInfoValues& values)
{
    TExpansion text(templateText);
    // The file codes are replaced only when there is a name, so for an empty name they remain in
    // the text verbatim.
    if (!values.FileName.isEmpty()) {
        const QDateTime date = FileDateTime(values.FileDate);
        text.Replace(u"&fn", FileNameOnly(values.FileName));
        text.Replace(u"&fp", values.FileName);
        text.Replace(u"&fN", ExtractFileNameNoExt(values.FileName));
        text.Replace(u"&fs", FormatFileSizeKB(values.FileSize));
        text.Replace(u"&fd", ShortDate(date));
        text.Replace(u"&ft", ShortTime(date));
        text.Replace(u"&fD", LongDate(date));
        text.Replace(u"&fT", LongTime(date));
        text.Replace(u"&fl", QString::number(values.LoadingTime));
    }
    // SlideIndex counts from 0: index 4 shows as slide 5.
    text.Replace(u"&p", QString::number(values.SlideIndex + 1));
    text.Replace(u"&P", QString::number(values.SlideCount));
    // The clock is read once, so "&d" and "&t" in one text describe the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    text.Replace(u"&d", ShortDate(now));
    text.Replace(u"&t", ShortTime(now));
    text.Replace(u"&D", LongDate(now));
    text.Replace(u"&T", LongTime(now));
    // Runs last, so an "&&" followed by another code's letter is split by that code first: "&&P"
    // matches "&P" at its second character, leaving a lone "&" that "&&" cannot pair.
    text.Replace(u"&&", QStringLiteral("&"));
    return text.Text();
}

QString ExpandInfoTemplate(const QString& templateText, const QString& fileName, int64_t fileSize, TDateTime fileDate,
    int slideIndex, int slideCount, int64_t loadingTime)
{
    return ExpandInfoTemplate(
        templateText, TSlideInfoValues { fileName, fileSize, fileDate, slideIndex, slideCount, loadingTime });
}

int CaptionPropertyIndex(const QString& name)
{
    // Linear search with exact letter case; results start at 1 so that 0 can mean unknown.
    for (int i = 0; i < int(std::size(CaptionPropertyNames)); ++i)
        if (name == QLatin1String(CaptionPropertyNames[i]))
            return i + 1;
    return 0;
}

QString GetCaptionPropertyValue(const QString& name, const TSlideInfoValues& values)
{
    // Unknown names reach the default case and yield an empty string, which removes the tag from
    // the caption.
    switch (CaptionPropertyIndex(name)) {
    case 1:
        return FileNameOnly(values.FileName);
    case 2:
        return ExtractFileNameNoExt(values.FileName);
    case 3:
        return values.FileName;
    case 4:
        return FormatFileSizeKB(values.FileSize);
    case 5:
        return ShortDate(FileDateTime(values.FileDate));
    case 6:
        return ShortTime(FileDateTime(values.FileDate));
    case 7:
        return LongDate(FileDateTime(values.FileDate));
    case 8:
        return LongTime(FileDateTime(values.FileDate));
    case 9:
        return QString::number(values.SlideIndex + 1);
    case 10:
        return QString::number(values.SlideCount);
    case 11:
        return QString::number(values.LoadingTime);
    default:
        return QString();
    }
}

QString ExpandCaptionMacros(const QString& caption, const TSlideInfoValues& values)
{
    // Only the "SlideInfo" kind is expanded; a caption with no such tags is returned as it is,
    // including tags of other kinds.
    const std::unique_ptr<TPropKindCollection> kinds = ParseStringInfoProps(caption);
    const TPropKindItem* slideInfo = kinds->Find(QStringLiteral("SlideInfo"));
    if (!slideInfo)
        return caption;
    // The tags never overlap and come in text order: copy the text between them and put each
    // tag's value in its place, in one pass whatever the number of tags.
    QString text;
    qsizetype copied = 0;
    const TPropDataCollection* tags = slideInfo->Data();
    for (int i = 0; i < tags->Count(); ++i) {
        const TPropDataItem* tag = tags->Items(i);
        // Position counts from 1, hence the subtraction. Example: in "At {SlideInfo:SlideNumber}!"
        // the tag has position 4 and length 23, so the loop copies "At ", inserts "5" for index 4
        // and jumps to 26; "!" is copied after the loop, giving "At 5!".
        const qsizetype start = tag->Position - 1;
        text += QStringView(caption).mid(copied, start - copied);
        text += GetCaptionPropertyValue(tag->Name, values);
        copied = start + tag->Length;
    }
    // Copies whatever follows the last tag, or the whole caption when the kind has no tags.
    text += QStringView(caption).mid(copied);
    return text;
}

QString ExpandCaptionMacros(const QString& caption, const QString& fileName, int64_t fileSize, TDateTime fileDate,
    int slideIndex, int slideCount, int64_t loadingTime)
{
    return ExpandCaptionMacros(
        caption, TSlideInfoValues { fileName, fileSize, fileDate, slideIndex, slideCount, loadingTime });
}

// ---- Slide lists -------------------------------------------------------------------------------

bool ShuffleSlideShow(TSlideShow* show)
{
    const int count = show->Count();
    if (count < 2)
        return false;

    // One generator for the process, seeded once, so that two shuffles in quick succession differ.
    static std::mutex generatorMutex;
    static std::mt19937_64 generator { std::random_device {}() };
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    {
        // Static locals are initialised once even across threads, but std::shuffle advances the
        // shared generator, so each use is serialised.
        std::lock_guard lock(generatorMutex);
        std::shuffle(order.begin(), order.end(), generator);
    }

    // Building a separate show and assigning it once replaces all the slides in one step, and
    // AssignSettings keeps the original's settings. Example: three slides shuffled to order 2, 0,
    // 1 make the new first slide a copy of old slide 2.
    TSlideShow result;
    result.AssignSettings(show);
    result.BeginUpdate();
    for (int index : order)
        result.Add()->Assign(show->Items(index));
    result.EndUpdate();
    show->Assign(&result);
    return true;
}

bool DeleteDuplicateSlides(TSlideShow* show)
{
    TSlideShow result;
    result.AssignSettings(show);
    // The names already kept, normalised as TSlideShow::IndexOfFile compares them.
    QSet<QString> kept;
    result.BeginUpdate();
    for (int i = 0; i < show->Count(); ++i) {
        const TSlideItem* slide = show->Items(i);
        const QString& name = slide->FileName();
        // Slides without a file name never enter the set, so every one of them is kept.
        if (!name.isEmpty()) {
            // cleanPath makes "pics/./a.jpg" and "pics/a.jpg" one name, while letter case still
            // tells names apart.
            const QString normalised = QDir::cleanPath(name);
            if (kept.contains(normalised))
                continue;
            kept.insert(normalised);
        }
        result.Add()->Assign(slide);
    }
    result.EndUpdate();
    // Comparing counts tells whether anything was dropped; the show is assigned only then, so an
    // unchanged show is left untouched.
    const bool removed = result.Count() != show->Count();
    if (removed)
        show->Assign(&result);
    return removed;
}

bool HasNonAutomaticSlides(TSlideShow* show)
{
    for (int i = 0; i < show->Count(); ++i) {
        const TSlideProperties* properties = show->Items(i)->GetEffectiveSlideProperties();
        // A slide whose effective properties are null counts as automatic.
        if (properties && !properties->AutomaticAdvance())
            return true;
    }
    return false;
}

// ---- Labels ------------------------------------------------------------------------------------

void CalcLabelRect(TCanvas* canvas, const QString& text, THorzPosition horzPosition, TAlignment alignment,
    TVertPosition vertPosition, const TSize& areaSize, TRect& rect)
{
    constexpr int Margin = 10;
    // The alignment places the lines inside the rectangle but never changes its size, and Qt
    // expands tabs only in left-aligned text: measure left-aligned whatever the label's alignment.
    (void)alignment;
    const int flags = Qt::TextExpandTabs | Qt::AlignLeft;
    // Without a canvas the default QFont is used; without a paint device the metrics are
    // device-independent.
    QPainter* painter = canvas ? canvas->Handle() : nullptr;
    const QFont font = painter ? painter->font() : QFont();
    QPaintDevice* device = painter ? painter->device() : nullptr;
    const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
    // Tab stops every eight average characters, as the platform's text drawing puts them.
    const QRect measured = metrics.boundingRect(QRect(0, 0, 0, 0), flags, text, 8 * metrics.averageCharWidth());
    const int width = measured.width();
    const int height = measured.height();

    // Each coordinate starts at Margin and is clamped to at least Margin. Example: in an area 200
    // wide, a text 50 wide is placed at 75 when centred and at 140 when right; a text 250 wide
    // gives (200-250)/2 = -25 when centred, clamped to 10.
    int x = Margin;
    switch (horzPosition) {
    case hpLeft:
        break;
    case hpCenter:
        x = std::max((areaSize.cx - width) / 2, Margin);
        break;
    case hpRight:
        x = std::max(areaSize.cx - width - Margin, Margin);
        break;
    }
    int y = Margin;
    switch (vertPosition) {
    case vpTop:
        break;
    case vpCenter:
        y = std::max((areaSize.cy - height) / 2, Margin);
        break;
    case vpBottom:
        y = std::max(areaSize.cy - height - Margin, Margin);
        break;
    }
    // The measured width and height are kept even when the text is larger than the area; only the
    // position is clamped.
    rect = Bounds(x, y, width, height);
}

// ---- Durations ---------------------------------------------------------------------------------

void UpdatePlaylistDurations(SlideShow4::TPlaylistCollection* playlist)
{
    UpdatePlaylistDurations(playlist, GetMediaDuration);
}

void UpdatePlaylistDurations(SlideShow4::TPlaylistCollection* playlist, const TMediaDurationSource& durationOf)
{
    // Each entry's Duration is overwritten, with 0 for a file the source cannot read, so a length
    // stored earlier is not kept.
    for (int i = 0; i < playlist->Count(); ++i) {
        SlideShow4::TPlaylistItem* item = playlist->Items(i);
        item->Duration = durationOf(item->FileName());
    }
}

float GetPlaylistDuration(SlideShow4::TPlaylistCollection* playlist)
{
    return GetPlaylistDuration(playlist, GetMediaDuration);
}

float GetPlaylistDuration(SlideShow4::TPlaylistCollection* playlist, const TMediaDurationSource& durationOf)
{
    // Durations are refreshed before summing, so the total reflects the source rather than stored
    // values, and the playlist's entries are modified as a side effect.
    UpdatePlaylistDurations(playlist, durationOf);
    float total = 0;
    for (int i = 0; i < playlist->Count(); ++i)
        total += static_cast<float>(playlist->Items(i)->GetPlayDuration());
    return total;
}

namespace {

float SlidePlaylistDuration(TSlideItem* slide, const TMediaDurationSource& durationOf)
{
    return GetPlaylistDuration(slide->SoundProperties()->PlaylistCollection(), durationOf);
}

// The slide's own time on screen: its transition (when it has one and it is not run before the
// interval timer) and its interval or playlist.
float UnsynchronisedSlideDuration(TSlideItem* slide, const TMediaDurationSource& durationOf)
{
    const TSlideProperties* properties = slide->GetEffectiveSlideProperties();
    if (!properties)
        return 0;
    float duration = 0;
    // With PreTimer in interval mode the transition runs inside the interval, so it adds nothing.
    const bool preTimed = properties->PreTimer() && properties->AutomaticMode() == amInterval;
    // No transition time is ever counted for the first slide (index 0). Example: an interval of
    // 5000 ms and a 1000 ms effect give 6 s for a later slide, and 5 s for the first slide or a
    // pre-timed one.
    if (slide->Index() > 0 && properties->EffectType() != etNone && !preTimed)
        duration += static_cast<float>(properties->EffectDuration()) / 1000;
    if (properties->AutomaticMode() == amInterval)
        duration += static_cast<float>(properties->Interval()) / 1000;
    else if (properties->AutomaticMode() == amPlaylist && slide->SoundType() == stPlayList)
        duration += SlidePlaylistDuration(slide, durationOf);
    return duration;
}

} // namespace

float GetSlideDuration(TSlideItem* slide, bool synchronization)
{
    // A slide outside any TSlideShow, or a false `synchronization`, falls back to the slide's own
    // timing.
    auto* show = dynamic_cast<TSlideShow*>(slide->Collection());
    const TSynchronization mode = synchronization && show ? show->Synchronization() : snNone;
    switch (mode) {
    case snNone:
        break;
    case snBackgroundPlaylist: {
        const float background = GetPlaylistDuration(show->BackgroundSoundProperties()->PlaylistCollection());
        // The background length is shared evenly: 60 s over 12 slides gives 5 s each. A zero
        // length falls through to the slide's own timing.
        if (background > 0)
            return background / static_cast<float>(show->Count());
        break;
    }
    case snSlidePlaylists: {
        // The slide whose sound governs this one: the nearest one at or before it with a sound
        // setting, or the first slide.
        int first = slide->Index();
        // The walk stops at slide 0 even when that slide has no sound; slide 0 then governs only
        // if its sound is a playlist.
        while (first > 0 && show->Items(first)->SoundType() == stNoSound)
            --first;
        TSlideItem* governing = show->Items(first);
        if (governing->SoundType() != stPlayList)
            break;
        // The group runs from the governing slide up to, but not including, the next slide with a
        // sound setting. Example: slide 0 has a 30 s playlist, slides 1 and 2 are silent and slide
        // 3 has sound; for slide 2, first is 0, end is 3, and it gets 30/3 = 10 s.
        int end = first + 1;
        while (end < show->Count() && show->Items(end)->SoundType() == stNoSound)
            ++end;
        // Reads files through GetMediaDuration, since this function takes no duration source.
        const float playlist = SlidePlaylistDuration(governing, GetMediaDuration);
        if (playlist > 0)
            return playlist / static_cast<float>(end - first);
        break;
    }
    }
    return UnsynchronisedSlideDuration(slide, GetMediaDuration);
}

float GetSlideShowDuration(TSlideShow* show)
{
    return GetSlideShowDuration(show, GetMediaDuration);
}

float GetSlideShowDuration(TSlideShow* show, const TMediaDurationSource& durationOf)
{
    const TSynchronization mode = show->Synchronization();
    // A background playlist with a positive length is the whole show's duration; at 0 the slides
    // are summed one by one.
    if (mode == snBackgroundPlaylist) {
        const float background
            = GetPlaylistDuration(show->BackgroundSoundProperties()->PlaylistCollection(), durationOf);
        if (background > 0)
            return background;
    }
    float total = 0;
    int i = 0;
    while (i < show->Count()) {
        TSlideItem* slide = show->Items(i);
        ++i;
        // In slide-playlist mode a slide's playlist stands for its silent successors. With slides
        // 0 to 3 of the example above, the total is 30 s plus slide 3's own time, the same as the
        // three 10 s shares that GetSlideDuration gives slides 0 to 2.
        if (mode == snSlidePlaylists && slide->SoundType() == stPlayList) {
            const float playlist = SlidePlaylistDuration(slide, durationOf);
            if (playlist > 0) {
                // The playlist covers the silent slides that follow it.
                total += playlist;
                while (i < show->Count() && show->Items(i)->SoundType() == stNoSound)
                    ++i;
                continue;
            }
        }
        total += UnsynchronisedSlideDuration(slide, durationOf);
    }
    return total;
}

// ---- Sound and pictures ------------------------------------------------------------------------

std::unique_ptr<QvPlaylistCollection::TPlaylistCollection> CreatePlayerPlaylist(
    const SlideShow4::TPlaylistCollection* playlist)
{
    // The returned collection is new and owned by the caller. Document times are divided by 1000.0
    // into seconds: a 1500 fade-in becomes 1.5.
    auto result = std::make_unique<QvPlaylistCollection::TPlaylistCollection>();
    for (int i = 0; i < playlist->Count(); ++i) {
        const SlideShow4::TPlaylistItem* source = playlist->Items(i);
        QvPlaylistCollection::TPlaylistItem* item = result->Add();
        item->SetFileName(source->FileName());
        item->SetVolumePercent(source->VolumePercent());
        item->SetFadeInDuration(source->FadeInDuration() / 1000.0);
        item->SetFadeOutDuration(source->FadeOutDuration() / 1000.0);
        item->SetStartTime(source->StartTime() / 1000.0);
        item->SetEndTime(source->EndTime() / 1000.0);
    }
    return result;
}

bool RotateSlideGraphic(TGraphic* picture, TSlideRotation rotation)
{
    // srNone leaves the picture untouched and returns false; each other rotation picks the code
    // handed to Rotate.
    uint8_t code = 0;
    switch (rotation) {
    case srNone:
        return false;
    case sr90Right:
        code = 1;
        break;
    case sr90Left:
        code = 0;
        break;
    case sr180:
        code = 2;
        break;
    }
    // Pictures of the picture model answer through their interface table; others may simply
    // implement the interface.
    ComPtr<IGraphicRotation> rotator;
    // The interface-table query is tried first, and rotator holds its reference until return. Only
    // when the query yields nothing is the picture itself cast to IGraphicRotation.
    if (auto* graphic = dynamic_cast<IGraphicObject*>(picture))
        rotator = QueryGraphicInterface<IGraphicRotation>(graphic);
    IGraphicRotation* target = rotator ? rotator.Get() : dynamic_cast<IGraphicRotation*>(picture);
    if (!target)
        return false;
    target->Rotate(code);
    return true;
}

// ---- Reflection --------------------------------------------------------------------------------

TStringList* GetPublishedPropNames(const TObject* object)
{
    // Returns a newly allocated list that the caller must free.
    auto* names = new TStringList();
    for (const TPropInfo* prop : GetPropList(object, tkProperties))
        names->Add(prop->Name);
    return names;
}

void CopyPublishedProps(const TObject* source, TObject* destination)
{
    for (const TPropInfo* prop : GetPropList(source, tkProperties)) {
        const TPropInfo* target = GetPropInfo(destination, prop->Name);
        if (!target)
            continue;
        // Object-valued properties are not replaced: their contents are copied into the
        // destination's existing object, and only when both sides hold one.
        if (prop->Kind() == tkClass) {
            if (target->Kind() != tkClass)
                continue;
            const TObject* from = GetObjectProp(source, prop);
            TObject* to = GetObjectProp(destination, target);
            if (from && to)
                CopyPublishedProps(from, to);
            continue;
        }
        // Read-only targets are skipped, and so is a simple source property whose target is
        // object-valued.
        if (target->Kind() == tkClass || !IsWritableProp(target))
            continue;
        // Values travel as text, so the source and target types may differ as long as the
        // converter can parse the text.
        TPropConverter::TextToProp(destination, target, TPropConverter::PropToText(source, prop));
    }
}
