/*
 * Defines settings classes whose published properties cover integers, a 64-bit integer, a boolean,
 * an enum, a set, two floating types, a character, a string, a font, a string list, a collection
 * of items and a nested persistent object. It also defines TRecordingIni, an in-memory INI
 * container for persistence tests. Each class registers its properties in a StaticClassInfo
 * defined after the class bodies. Properties registered with only a getter are owned objects that
 * a loader must fill in place. TSettings also exposes two more string values through
 * IStringPropertyList. TRecordingIni keeps sections in write order, counts reads, records erase
 * requests, and can render and parse its contents so tests can compare exact text.
 */
#pragma once
// Settings classes with a property of every persisted kind, and an INI container that records
// sections and keys in the order they were written, for the persistence tests.

#include "foundation/persistence/QvPropStorage.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/IniFiles.h"

#include <algorithm>
#include <memory>

namespace propstest {

// The registration lists the three names in the same order as the enumerators.
enum TMode { mdFirst, mdSecond, mdThird };
TESSARO_ENUM_TYPEINFO(TMode, "mdFirst", "mdSecond", "mdThird")

class TBackground : public TPersistent {
    TESSARO_PUBLISHED
public:
    // A fresh background already holds one file name, so default-state checks see a non-empty
    // list.
    TBackground() { files_->Add(QStringLiteral("default.jpg")); }
    const char* className() const override { return "TBackground"; }
    int Color() const { return color_; }
    void SetColor(int v) { color_ = v; }
    TMode Kind() const { return kind_; }
    void SetKind(TMode v) { kind_ = v; }
    // Files is registered without a setter, so the list is only ever changed in place; the pointer
    // is valid while this object lives.
    TStringList* Files() const { return files_.get(); }

private:
    int color_ = -16777201;
    TMode kind_ = mdFirst;
    std::unique_ptr<TStringList> files_ = std::make_unique<TStringList>();
};

class TItem : public TCollectionItem {
    TESSARO_PUBLISHED
public:
    using TCollectionItem::TCollectionItem;
    const char* className() const override { return "TItem"; }
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& v) { fileName_ = v; }
    uint8_t Volume() const { return volume_; }
    // Clamps to 0..100: SetVolume(150) stores 100.
    void SetVolume(uint8_t v) { volume_ = std::min<uint8_t>(v, 100); }
    int Start() const { return start_; }
    void SetStart(int v) { start_ = v; }

private:
    QString fileName_;
    uint8_t volume_ = 100;
    int start_ = 0;
};

class TSettings : public TPersistent, public IStringPropertyList {
    TESSARO_PUBLISHED
public:
    // The owned font is set to clBlack on every construction, before any load can change it.
    TSettings() { font_->SetColor(clBlack); }
    const char* className() const override { return "TSettings"; }

    int Interval() const { return interval_; }
    void SetInterval(int v) { interval_ = v; }
    int64_t Big() const { return big_; }
    void SetBig(int64_t v) { big_ = v; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    TMode Mode() const { return mode_; }
    void SetMode(TMode v) { mode_ = v; }
    TSet<TMode> Modes() const { return modes_; }
    void SetModes(TSet<TMode> v) { modes_ = v; }
    double Ratio() const { return ratio_; }
    void SetRatio(double v) { ratio_ = v; }
    float Scale() const { return scale_; }
    void SetScale(float v) { scale_ = v; }
    QChar Letter() const { return letter_; }
    void SetLetter(QChar v) { letter_ = v; }
    QString Caption() const { return caption_; }
    void SetCaption(const QString& v) { caption_ = v; }
    TFont* Font() const { return font_.get(); }
    // Copies through Assign into the owned font; the caller keeps ownership of v.
    void SetFont(const TFont* v) { font_->Assign(v); }
    TStringList* Lines() const { return lines_.get(); }
    TCollection* Playlist() const { return playlist_.get(); }
    TBackground* Background() const { return background_.get(); }
    TItem* AddItem(const QString& fileName, int volume, int start)
    {
        // Add creates items through the factory given to playlist_, which makes each one a TItem,
        // so the cast holds.
        auto* item = static_cast<TItem*>(playlist_->Add());
        item->SetFileName(fileName);
        // The int is narrowed to uint8_t before clamping: 150 stays 150 and is clamped to 100, 300
        // wraps to 44, and -1 becomes 255 and then 100.
        item->SetVolume(uint8_t(volume));
        item->SetStart(start);
        return item;
    }
    // The cast relies on the same factory; index checking is left to TCollection.
    TItem* Item(int index) const { return static_cast<TItem*>(playlist_->Items(index)); }

    // Extra string values: "Extra" (stored) and "Hidden" (not stored).
    QString extra = QStringLiteral("extra value");
    QString hidden = QStringLiteral("hidden value");
    // Index 0 is Extra and index 1 is Hidden.
    int GetStringPropertyCount() override { return 2; }
    void GetStringPropertyInfo(int index, TQvStringPropertyInfo& info) override
    {
        // Any index other than 0 selects hidden, so out-of-range indices also describe "Hidden".
        QString* target = index == 0 ? &extra : &hidden;
        info.Name = index == 0 ? QStringLiteral("Extra") : QStringLiteral("Hidden");
        // The lambdas capture a pointer into this object, so they are valid only while it lives; a
        // copy of the object would still point at the original's fields.
        info.Getter = [target] { return *target; };
        info.Setter = [target](const QString& v) { *target = v; };
        // Only Extra is marked for storing; Hidden can still be read and set.
        info.Store = index == 0;
    }

private:
    int interval_ = 3000;
    int64_t big_ = 0;
    bool enabled_ = true;
    TMode mode_ = mdFirst;
    // Starts as an empty set.
    TSet<TMode> modes_;
    double ratio_ = 1;
    float scale_ = 1;
    QChar letter_ = QLatin1Char('a');
    QString caption_;
    std::unique_ptr<TFont> font_ = std::make_unique<TFont>();
    std::unique_ptr<TStringList> lines_ = std::make_unique<TStringList>();
    std::unique_ptr<TCollection> playlist_ =
        std::make_unique<TCollection>([](TCollection* c) -> TCollectionItem* { return new TItem(c); });
    std::unique_ptr<TBackground> background_ = std::make_unique<TBackground>();
};

// Builds the class info once in a function-local static and returns its address for every later
// call; Files has only a getter, while Color and Kind go through their setters.
inline const TTypeInfo* TBackground::StaticClassInfo()
{
    static const TTypeInfo info = TClassInfoBuilder<TBackground>("TBackground")
                                      .Property("Color", &TBackground::Color, &TBackground::SetColor)
                                      .Property("Kind", &TBackground::Kind, &TBackground::SetKind)
                                      .Property("Files", &TBackground::Files)
                                      .Build();
    return &info;
}

// Registers the three item properties with setters, so loaded volumes pass through the clamp in
// SetVolume.
inline const TTypeInfo* TItem::StaticClassInfo()
{
    static const TTypeInfo info = TClassInfoBuilder<TItem>("TItem")
                                      .Property("FileName", &TItem::FileName, &TItem::SetFileName)
                                      .Property("Volume", &TItem::Volume, &TItem::SetVolume)
                                      .Property("Start", &TItem::Start, &TItem::SetStart)
                                      .Build();
    return &info;
}

// Registers thirteen properties in declaration order. Lines, Playlist and Background have only
// getters and must be filled in place, and Font is set through a copying setter. The Extra and
// Hidden strings are not in this table; they come through IStringPropertyList.
inline const TTypeInfo* TSettings::StaticClassInfo()
{
    static const TTypeInfo info = TClassInfoBuilder<TSettings>("TSettings")
                                      .Property("Interval", &TSettings::Interval, &TSettings::SetInterval)
                                      .Property("Big", &TSettings::Big, &TSettings::SetBig)
                                      .Property("Enabled", &TSettings::Enabled, &TSettings::SetEnabled)
                                      .Property("Mode", &TSettings::Mode, &TSettings::SetMode)
                                      .Property("Modes", &TSettings::Modes, &TSettings::SetModes)
                                      .Property("Ratio", &TSettings::Ratio, &TSettings::SetRatio)
                                      .Property("Scale", &TSettings::Scale, &TSettings::SetScale)
                                      .Property("Letter", &TSettings::Letter, &TSettings::SetLetter)
                                      .Property("Caption", &TSettings::Caption, &TSettings::SetCaption)
                                      .Property("Font", &TSettings::Font, &TSettings::SetFont)
                                      .Property("Lines", &TSettings::Lines)
                                      .Property("Playlist", &TSettings::Playlist)
                                      .Property("Background", &TSettings::Background)
                                      .Build();
    return &info;
}

// An INI container that keeps sections and keys in the order of writing and renders them as
// "[section]" and "key=value" lines joined by "\n". Names compare without regard to case.
class TRecordingIni : public TCustomIniFile {
public:
    // The base gets an empty file name, and UpdateFile does nothing, so no file is ever touched.
    TRecordingIni() : TCustomIniFile(QString()) {}

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) override
    {
        // Every call counts, including misses that return the default.
        ++reads;
        const Section* s = Find(section);
        if (!s) return defaultValue;
        for (const auto& [key, value] : s->values)
            if (QString::compare(key, ident, Qt::CaseInsensitive) == 0) return value;
        return defaultValue;
    }
    void WriteString(const QString& section, const QString& ident, const QString& value) override
    {
        // Section lookup ignores case, so writing to "general" after "General" reuses the first
        // section and keeps its spelling.
        Section* s = Find(section);
        if (!s) {
            sections.push_back({section, {}});
            // The pointer is taken after push_back, so a reallocation of the vector cannot leave
            // it stale.
            s = &sections.back();
        }
        for (auto& [key, old] : s->values)
            if (QString::compare(key, ident, Qt::CaseInsensitive) == 0) {
                // An existing key keeps its spelling and position, and only its value changes:
                // writing "Key"="1" and then "KEY"="2" leaves "Key=2".
                old = value;
                return;
            }
        s->values.push_back({ident, value});
    }
    void ReadSection(const QString& section, TStrings* strings) override
    {
        // The list is cleared first, so a missing section yields an empty list rather than stale
        // entries.
        strings->Clear();
        if (const Section* s = Find(section))
            for (const auto& entry : s->values) strings->Add(entry.first);
    }
    void ReadSections(TStrings* strings) override
    {
        strings->Clear();
        for (const Section& s : sections) strings->Add(s.name);
    }
    void ReadSectionValues(const QString& section, TStrings* strings) override
    {
        strings->Clear();
        if (const Section* s = Find(section))
            for (const auto& [key, value] : s->values) strings->Add(key + QLatin1Char('=') + value);
    }
    void EraseSection(const QString& section) override
    {
        // Every requested name is recorded as given, even when no section matches.
        erased.append(section);
        // Removes every section whose name matches regardless of case.
        std::erase_if(sections, [&](const Section& s) { return QString::compare(s.name, section, Qt::CaseInsensitive) == 0; });
    }
    // Deleting keys and flushing do nothing here.
    void DeleteKey(const QString&, const QString&) override {}
    void UpdateFile() override {}

    // The result has no trailing newline and no blank line between sections, so two sections give
    // "[A]\nk=v\n[B]".
    QString Text() const
    {
        QStringList lines;
        for (const Section& s : sections) {
            lines.append(QLatin1Char('[') + s.name + QLatin1Char(']'));
            for (const auto& [key, value] : s.values) lines.append(key + QLatin1Char('=') + value);
        }
        return lines.join(QLatin1Char('\n'));
    }
    // Loads "[section]" and "key=value" lines (nothing trimmed).
    void SetText(const QString& text)
    {
        // Replaces all sections but leaves reads and erased as they were.
        sections.clear();
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            // Lines are split on "\n" only, so "[A]\r" ends in "\r" and is not a header. "[]"
            // opens a section with an empty name. Lines before the first header, and lines without
            // "=", are dropped. The key is the text before the first "=" and the value is the
            // rest, so "a=b=c" gives key "a" and value "b=c".
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
                sections.push_back({line.mid(1, line.size() - 2), {}});
            else if (!sections.empty() && line.contains(QLatin1Char('=')))
                sections.back().values.push_back({line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1)});
        }
    }

    // The pairs are kept in write order, which is the order Text renders them in.
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> values;
    };
    // These members are public so tests can inspect the recorded state directly.
    std::vector<Section> sections;
    QStringList erased;
    int reads = 0;

private:
    // Uses a linear scan and returns the first section whose name matches regardless of case, or
    // null.
    Section* Find(const QString& name)
    {
        for (Section& s : sections)
            if (QString::compare(s.name, name, Qt::CaseInsensitive) == 0) return &s;
        return nullptr;
    }
    // The const overload reuses the non-const scan, which does not modify anything.
    const Section* Find(const QString& name) const { return const_cast<TRecordingIni*>(this)->Find(name); }
};

}  // namespace propstest
