/*
 * Builds and reads the tables of published properties. Predefined types live in function-local
 * statics, built once on first use, so the pointers handed out stay valid for the program's life.
 * FinishClassInfo, run by TClassInfoBuilder::Build, merges a parent's sorted list with the class's
 * own properties, and GetPropList and GetPropInfo scan that list. The Get/Set functions check the
 * property and then call its stored accessor on the object. The text functions turn enumeration,
 * set and float values into text and back.
 */
#include "platform/vcl/TypInfo.h"

#include <algorithm>
#include <charconv>

namespace {

TTypeInfo SimpleType(TTypeKind kind, const char* name, int64_t minValue = 0, int64_t maxValue = 0)
{
    TTypeInfo info;
    info.Kind = kind;
    info.Name = QString::fromLatin1(name);
    info.MinValue = minValue;
    info.MaxValue = maxValue;
    return info;
}

[[noreturn]] void KindError(const TPropInfo* prop)
{
    throw EPropertyError(QStringLiteral("Property %1 has no value of this kind").arg(prop->Name));
}

// The kinds whose values travel through the Ord accessor pair; SetOrdProp refuses every other kind
// before it looks at the setter.
bool IsOrdinalKind(TTypeKind kind)
{
    switch (kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet:
    case tkInt64: return true;
    default: return false;
    }
}

// Words of a set text: split at blanks, ",", "[" and "]"; a run in double quotes (with "" for a
// quote inside) does not split and keeps its quotes.
QStringList SetWords(const QString& text)
{
    QStringList words;
    QString word;
    bool quoted = false;
    // Example: [a, "b c",d] yields a, "b c" and d; empty runs between separators, as in "a,,b",
    // add no word.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            word += c;
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes keeps both characters and the run goes on, so
                // "a""b" stays one word, "a""b".
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                    word += text.at(++i);
                else
                    quoted = false;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('[') || c == QLatin1Char(']')) {
            if (!word.isEmpty()) words.append(word);
            word.clear();
        } else {
            word += c;
            if (c == QLatin1Char('"')) quoted = true;
        }
    }
    if (!word.isEmpty()) words.append(word);
    return words;
}

int SignificantDigits(TFloatType floatType)
{
    switch (floatType) {
    case ftSingle: return 7;
    case ftDouble: return 15;
    case ftCurr: return 19;
    default: return 18;
    }
}

}  // namespace

// ---- predefined types ----

TTypeInfo MakeEnumTypeInfo(const char* name, std::initializer_list<const char*> valueNames)
{
    // MaxValue is the last ordinal: {"False", "True"} gives 0..1, and an empty list gives 0..-1.
    TTypeInfo info = SimpleType(tkEnumeration, name, 0, qsizetype(valueNames.size()) - 1);
    for (const char* value : valueNames) info.EnumNames.append(QString::fromLatin1(value));
    return info;
}

TTypeInfo MakeSetTypeInfo(const TTypeInfo* elementType)
{
    TTypeInfo info = SimpleType(tkSet, "set");
    // The element type is held by pointer, so it must outlive the set type.
    info.Name = QStringLiteral("set of ") + elementType->Name;
    info.CompType = elementType;
    return info;
}

const TTypeInfo* TypeInfoFor(bool*)
{
    static const TTypeInfo info = MakeEnumTypeInfo("Boolean", {"False", "True"});
    return &info;
}

const TTypeInfo* ObjectTypeInfo()
{
    static const TTypeInfo info = SimpleType(tkClass, "TObject");
    return &info;
}

const TTypeInfo* CharTypeInfo()
{
    static const TTypeInfo info = SimpleType(tkChar, "Char", 0, 255);
    return &info;
}

const TTypeInfo* WideCharTypeInfo()
{
    static const TTypeInfo info = SimpleType(tkWChar, "WideChar", 0, 0xFFFF);
    return &info;
}

const TTypeInfo* StringTypeInfo()
{
    static const TTypeInfo info = SimpleType(tkLString, "string");
    return &info;
}

const TTypeInfo* FloatTypeInfo(TFloatType floatType)
{
    // Indexed by TFloatType, so the entries must stay in the enumeration's order, ftSingle to
    // ftCurr, and floatType must be one of those five.
    static const TTypeInfo infos[] = {
        [] { TTypeInfo t = SimpleType(tkFloat, "Single"); t.FloatType = ftSingle; return t; }(),
        [] { TTypeInfo t = SimpleType(tkFloat, "Double"); t.FloatType = ftDouble; return t; }(),
        [] { TTypeInfo t = SimpleType(tkFloat, "Extended"); t.FloatType = ftExtended; return t; }(),
        [] { TTypeInfo t = SimpleType(tkFloat, "Comp"); t.FloatType = ftComp; return t; }(),
        [] { TTypeInfo t = SimpleType(tkFloat, "Currency"); t.FloatType = ftCurr; return t; }(),
    };
    return &infos[floatType];
}

namespace typinfo_detail {

void ReadOnlyError(const QString& name)
{
    throw EPropertyError(QStringLiteral("Property %1 is read-only").arg(name));
}

void RangeError(const QString& name)
{
    throw EPropertyError(QStringLiteral("Property %1: value out of range").arg(name));
}

// The parent's table must already be finished, as its own Build has run. Example: parent {Color,
// Font}, own {color, Size}: color takes Color's slot, Size is appended, and the sort gives color,
// Font, Size. Two own properties of one name also meet here, where the later replaces the earlier,
// so each name appears once.
void FinishClassInfo(TTypeInfo& info)
{
    std::vector<const TPropInfo*> props;
    // These pointers point into the OwnProps of the parent and its ancestors, so those tables must
    // outlive this one.
    if (info.ParentInfo) props = info.ParentInfo->Props;
    for (const auto& own : info.OwnProps) {
        auto same = std::find_if(props.begin(), props.end(), [&](const TPropInfo* p) {
            return QString::compare(p->Name, own->Name, Qt::CaseInsensitive) == 0;
        });
        if (same != props.end())
            *same = own.get();  // a redeclared property replaces the inherited one
        else
            props.push_back(own.get());
    }
    // Stable, so entries that ComparePropNames ranks equal keep their merged order.
    std::stable_sort(props.begin(), props.end(),
                     [](const TPropInfo* a, const TPropInfo* b) { return ComparePropNames(a->Name, b->Name) < 0; });
    info.Props = std::move(props);
}

}  // namespace typinfo_detail

// ---- looking up ----

int ComparePropNames(const QString& a, const QString& b)
{
    // Compares UTF-16 units after upper-casing each. "Left" and "left" give 0. "Tag" against
    // "TabOrder" gives 1, as G follows B. "Font" against "FontSize" gives -1 on length.
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t ca = a.at(i).toUpper().unicode();
        const char16_t cb = b.at(i).toUpper().unicode();
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::vector<const TPropInfo*> GetPropList(const TTypeInfo* classInfo, TTypeKinds kinds)
{
    std::vector<const TPropInfo*> result;
    if (!classInfo) return result;
    // kinds is a bit mask tested through TypeKindBit; the default tkProperties drops only
    // tkMethod. The table's name order is kept.
    for (const TPropInfo* prop : classInfo->Props)
        if (kinds & TypeKindBit(prop->Kind())) result.push_back(prop);
    return result;
}

std::vector<const TPropInfo*> GetPropList(const TObject* object, TTypeKinds kinds)
{
    return GetPropList(object ? object->ClassInfo() : nullptr, kinds);
}

const TPropInfo* GetPropInfo(const TTypeInfo* classInfo, const QString& name)
{
    if (!classInfo) return nullptr;
    // Uses the same case-insensitive comparison FinishClassInfo merged by, so at most one entry
    // can match.
    for (const TPropInfo* prop : classInfo->Props)
        if (QString::compare(prop->Name, name, Qt::CaseInsensitive) == 0) return prop;
    return nullptr;
}

const TPropInfo* GetPropInfo(const TObject* object, const QString& name)
{
    return GetPropInfo(object ? object->ClassInfo() : nullptr, name);
}

// ---- accessors ----

int64_t GetOrdProp(const TObject* object, const TPropInfo* prop)
{
    // Getters test only that the getter exists, not the kind, so reading a float property here
    // fails on its empty GetOrd. object is dereferenced and must not be null.
    if (!prop->GetOrd) KindError(prop);
    return prop->GetOrd(*object);
}

void SetOrdProp(TObject* object, const TPropInfo* prop, int64_t value)
{
    // Setters test the kind before the setter, so writing an ordinal to a float property reports
    // the kind, not read-only.
    if (!IsOrdinalKind(prop->Kind())) KindError(prop);
    if (!prop->SetOrd) typinfo_detail::ReadOnlyError(prop->Name);
    prop->SetOrd(*object, value);
}

long double GetFloatProp(const TObject* object, const TPropInfo* prop)
{
    if (!prop->GetFloat) KindError(prop);
    return prop->GetFloat(*object);
}

void SetFloatProp(TObject* object, const TPropInfo* prop, long double value)
{
    if (prop->Kind() != tkFloat) KindError(prop);
    if (!prop->SetFloat) typinfo_detail::ReadOnlyError(prop->Name);
    prop->SetFloat(*object, value);
}

QString GetStrProp(const TObject* object, const TPropInfo* prop)
{
    if (!prop->GetStr) KindError(prop);
    return prop->GetStr(*object);
}

void SetStrProp(TObject* object, const TPropInfo* prop, const QString& value)
{
    if (prop->Kind() != tkLString && prop->Kind() != tkString) KindError(prop);
    if (!prop->SetStr) typinfo_detail::ReadOnlyError(prop->Name);
    prop->SetStr(*object, value);
}

TObject* GetObjectProp(const TObject* object, const TPropInfo* prop)
{
    if (!prop->GetObj) KindError(prop);
    return prop->GetObj(*object);
}

void SetObjectProp(TObject* object, const TPropInfo* prop, TObject* value)
{
    if (prop->Kind() != tkClass) KindError(prop);
    if (!prop->SetObj) typinfo_detail::ReadOnlyError(prop->Name);
    prop->SetObj(*object, value);
}

bool IsWritableProp(const TPropInfo* prop)
{
    return prop->SetOrd || prop->SetFloat || prop->SetStr || prop->SetObj;
}

// ---- value texts ----

QString GetEnumName(const TTypeInfo* enumType, int64_t value)
{
    if (!enumType || value < 0 || value >= enumType->EnumNames.size()) return {};
    return enumType->EnumNames.at(qsizetype(value));
}

int GetEnumValue(const TTypeInfo* enumType, const QString& name)
{
    if (!enumType) return -1;
    for (qsizetype i = 0; i < enumType->EnumNames.size(); ++i)
        if (QString::compare(enumType->EnumNames.at(i), name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QString SetToString(const TTypeInfo* setType, uint32_t bits, bool brackets)
{
    // Accepts either the set type or its element enumeration directly.
    const TTypeInfo* elements = setType->Kind == tkSet ? setType->CompType : setType;
    QStringList names;
    // Only the first 32 names can have a bit. Example: names {A, B, C} with bits 5 (binary 101)
    // give "[A,C]", or "A,C" without brackets.
    const qsizetype count = std::min<qsizetype>(elements->EnumNames.size(), 32);
    for (qsizetype i = 0; i < count; ++i)
        if (bits & (1u << i)) names.append(elements->EnumNames.at(i));
    const QString joined = names.join(QLatin1Char(','));
    return brackets ? QLatin1Char('[') + joined + QLatin1Char(']') : joined;
}

uint32_t StringToSet(const TTypeInfo* setType, const QString& text, QStringList* unknownWords)
{
    const TTypeInfo* elements = setType->Kind == tkSet ? setType->CompType : setType;
    uint32_t bits = 0;
    for (const QString& word : SetWords(text)) {
        // A name whose ordinal is 32 or more has no bit and counts as unknown. A repeated word
        // sets the same bit again.
        const int ordinal = GetEnumValue(elements, word);
        if (ordinal >= 0 && ordinal < 32)
            bits |= 1u << ordinal;
        else if (unknownWords)
            unknownWords->append(word);
    }
    return bits;
}

QString FloatToText(long double value, TFloatType floatType)
{
    // These fixed texts read back through TextToFloat, since from_chars accepts INF and NAN.
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0) return QStringLiteral("0");  // also for a negative zero
    char buffer[128];
    // General format chooses fixed or scientific notation the way printf's %g does.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                      SignificantDigits(floatType));
    const QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e < 0) return text;
    // "1e+20" becomes "1E20", "1.5e-07" becomes "1.5E-7".
    return text.left(e) + QLatin1Char('E') + QString::number(text.mid(e + 1).toInt());
}

bool TextToFloat(const QString& text, long double& value)
{
    // Characters outside Latin-1 become '?', which makes the parse below fail.
    QByteArray latin = text.toLatin1();
    // from_chars takes no leading '+', so one is dropped: "+1.5" reads as 1.5. "+-5" keeps its '+'
    // and fails.
    if (latin.startsWith('+') && !latin.startsWith("+-")) latin.remove(0, 1);
    if (latin.isEmpty()) return false;
    long double parsed = 0;
    const auto result = std::from_chars(latin.constData(), latin.constData() + latin.size(), parsed);
    // The whole text must be consumed, so "1.5x", texts with blanks and values out of range fail.
    // value is left untouched on failure.
    if (result.ec != std::errc() || result.ptr != latin.constData() + latin.size()) return false;
    value = parsed;
    return true;
}

QString GetPropValueText(const TObject* object, const TPropInfo* prop)
{
    // Each case goes through the checked accessors, so a property without a getter throws
    // EPropertyError instead of giving empty text.
    switch (prop->Kind()) {
    case tkInteger:
    case tkInt64: return QString::number(GetOrdProp(object, prop));
    case tkEnumeration: return GetEnumName(prop->PropType, GetOrdProp(object, prop));
    case tkSet: return SetToString(prop->PropType, uint32_t(GetOrdProp(object, prop)));
    case tkFloat: return FloatToText(GetFloatProp(object, prop), prop->PropType->FloatType);
    case tkChar:
    case tkWChar: return QString(QChar(char16_t(GetOrdProp(object, prop))));
    case tkString:
    case tkLString: return GetStrProp(object, prop);
    default: return {};
    }
}
