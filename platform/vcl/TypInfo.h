#pragma once
// Type information of published properties: per class, a table of named properties with their
// kind, type details (enumeration value names, set element type, float width), getter, setter and
// optional default. The property persistence and the property lists walk these tables.
//
// A class publishes properties by putting TESSARO_PUBLISHED in its declaration and building its
// table once in StaticClassInfo:
//
//     const TTypeInfo* TFont::StaticClassInfo()
//     {
//         static const TTypeInfo info = TClassInfoBuilder<TFont>("TFont")
//             .Property("Color", &TFont::Color, &TFont::SetColor)
//             .Property("Style", &TFont::Style, &TFont::SetStyle)
//             .Build();
//         return &info;
//     }
//
// The kind follows from the getter's type: bool and enumerations (with TESSARO_ENUM_TYPEINFO
// beside the enumeration) are enumerations, TSet<E> a set, integral types integers (64-bit ones
// Int64), float/double/long double floats of single/double/extended width, char and QChar
// characters, QString a string, a pointer to a TObject descendant a class property. A derived
// class lists only its own properties and passes its parent's table to the builder.
//
// Tables are immutable once built and may be read from any thread; the Get/Set functions run the
// object's getters and setters on the caller's thread.

#include "platform/vcl/SysUtils.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

TESSARO_DECLARE_EXCEPTION(EPropertyError, Exception);
TESSARO_DECLARE_EXCEPTION(EPropertyConvertError, Exception);

enum TTypeKind {
    tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod,
    tkWChar, tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64, tkDynArray
};
// A set of kinds, bit n standing for kind n.
using TTypeKinds = uint32_t;
constexpr TTypeKinds TypeKindBit(TTypeKind kind) { return 1u << kind; }
constexpr TTypeKinds tkAny = (1u << (tkDynArray + 1)) - 1;
constexpr TTypeKinds tkMethods = TypeKindBit(tkMethod);
constexpr TTypeKinds tkProperties = tkAny & ~tkMethods;

enum TFloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

// A set of up to 32 enumeration values, bit n standing for the value of ordinal n.
template <typename E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> elements)
    {
        for (E element : elements) Include(element);
    }
    static constexpr TSet FromBits(uint32_t bits)
    {
        TSet set;
        set.bits_ = bits;
        return set;
    }
    constexpr uint32_t Bits() const { return bits_; }
    constexpr bool Contains(E element) const { return (bits_ & Bit(element)) != 0; }
    constexpr TSet& Include(E element)
    {
        bits_ |= Bit(element);
        return *this;
    }
    constexpr TSet& Exclude(E element)
    {
        bits_ &= ~Bit(element);
        return *this;
    }
    constexpr bool IsEmpty() const { return bits_ == 0; }
    friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.bits_ | b.bits_); }
    friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.bits_ & ~b.bits_); }
    friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.bits_ & b.bits_); }
    friend constexpr bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }

private:
    static constexpr uint32_t Bit(E element)
    {
        const auto ordinal = static_cast<uint32_t>(element);
        return ordinal < 32 ? 1u << ordinal : 0u;
    }
    uint32_t bits_ = 0;
};

// One published property. Which accessor pair is set depends on the kind: Ord for integers,
// Int64, characters, enumerations and sets (the set's bits); Float; Str for strings; Obj for
// classes. A missing setter makes the property read-only.
struct TPropInfo {
    QString Name;
    const TTypeInfo* PropType = nullptr;
    std::optional<int64_t> Default;

    std::function<int64_t(const TObject&)> GetOrd;
    std::function<void(TObject&, int64_t)> SetOrd;
    std::function<long double(const TObject&)> GetFloat;
    std::function<void(TObject&, long double)> SetFloat;
    std::function<QString(const TObject&)> GetStr;
    std::function<void(TObject&, const QString&)> SetStr;
    std::function<TObject*(const TObject&)> GetObj;
    std::function<void(TObject&, TObject*)> SetObj;

    TTypeKind Kind() const;
};

// A type: an ordinal or float type, an enumeration with its value names, a set with its element
// type, or a class with its published properties.
struct TTypeInfo {
    TTypeKind Kind = tkUnknown;
    QString Name;
    int64_t MinValue = 0;  // ordinal kinds
    int64_t MaxValue = 0;
    QStringList EnumNames;                  // tkEnumeration: value names by ordinal
    const TTypeInfo* CompType = nullptr;    // tkSet: the element enumeration
    TFloatType FloatType = ftDouble;        // tkFloat
    const TTypeInfo* ParentInfo = nullptr;  // tkClass: the parent's table, if any
    std::vector<std::unique_ptr<TPropInfo>> OwnProps;  // tkClass: declared here, in declaration order
    std::vector<const TPropInfo*> Props;    // tkClass: with the inherited ones, in name order
};

inline TTypeKind TPropInfo::Kind() const { return PropType ? PropType->Kind : tkUnknown; }

// Declares the type information of a class; place it first in the class body.
#define TESSARO_PUBLISHED                                                                         \
public:                                                                                           \
    static const TTypeInfo* StaticClassInfo();                                                    \
    const TTypeInfo* ClassInfo() const override { return StaticClassInfo(); }

// Declares an enumeration's value names, in ordinal order, beside the enumeration (same namespace).
#define TESSARO_ENUM_TYPEINFO(Type, ...)                                                          \
    inline const TTypeInfo* TypeInfoFor(Type*)                                                    \
    {                                                                                             \
        static const TTypeInfo info = MakeEnumTypeInfo(#Type, {__VA_ARGS__});                     \
        return &info;                                                                             \
    }

TTypeInfo MakeEnumTypeInfo(const char* name, std::initializer_list<const char*> valueNames);
TTypeInfo MakeSetTypeInfo(const TTypeInfo* elementType);
const TTypeInfo* TypeInfoFor(bool*);  // Boolean: "False", "True"
const TTypeInfo* ObjectTypeInfo();    // class properties whose class publishes nothing
const TTypeInfo* CharTypeInfo();
const TTypeInfo* WideCharTypeInfo();
const TTypeInfo* StringTypeInfo();
const TTypeInfo* FloatTypeInfo(TFloatType floatType);

// ---- looking up and accessing properties ----

// Property names in the order of the tables: letter by letter with letters folded to upper case;
// a name that is a prefix of another comes first.
int ComparePropNames(const QString& a, const QString& b);

// The published properties of an object's class (none for a null object or a class without a
// table) whose kinds are in `kinds`, in name order.
std::vector<const TPropInfo*> GetPropList(const TObject* object, TTypeKinds kinds = tkProperties);
std::vector<const TPropInfo*> GetPropList(const TTypeInfo* classInfo, TTypeKinds kinds = tkProperties);
// The property of that name, compared without regard to case; null when there is none.
const TPropInfo* GetPropInfo(const TObject* object, const QString& name);
const TPropInfo* GetPropInfo(const TTypeInfo* classInfo, const QString& name);

// Accessors; EPropertyError for a property of another kind or a read-only one.
int64_t GetOrdProp(const TObject* object, const TPropInfo* prop);
void SetOrdProp(TObject* object, const TPropInfo* prop, int64_t value);
inline int64_t GetInt64Prop(const TObject* object, const TPropInfo* prop) { return GetOrdProp(object, prop); }
inline void SetInt64Prop(TObject* object, const TPropInfo* prop, int64_t value) { SetOrdProp(object, prop, value); }
long double GetFloatProp(const TObject* object, const TPropInfo* prop);
void SetFloatProp(TObject* object, const TPropInfo* prop, long double value);
QString GetStrProp(const TObject* object, const TPropInfo* prop);
void SetStrProp(TObject* object, const TPropInfo* prop, const QString& value);
TObject* GetObjectProp(const TObject* object, const TPropInfo* prop);
void SetObjectProp(TObject* object, const TPropInfo* prop, TObject* value);
bool IsWritableProp(const TPropInfo* prop);

// ---- value texts ----

// The value's name; empty for an ordinal outside the enumeration.
QString GetEnumName(const TTypeInfo* enumType, int64_t value);
// The ordinal of a value name compared without regard to case; -1 when the type has none.
int GetEnumValue(const TTypeInfo* enumType, const QString& name);
// "[" + the names of the members in ascending order joined by "," + "]" ("[]" when empty).
QString SetToString(const TTypeInfo* setType, uint32_t bits, bool brackets = true);
// Splits the text into words at blanks, ",", "[" and "]" (a word in double quotes may hold them)
// and makes every word that names an element (without regard to case) a member. Words that name
// no element are left out and, when asked, collected in `unknownWords`.
uint32_t StringToSet(const TTypeInfo* setType, const QString& text, QStringList* unknownWords = nullptr);

// General format: the shorter of fixed and scientific notation with 7 (single), 15 (double),
// 18 (extended, comp) or 19 (currency) significant digits and "." as decimal separator:
// "1.5", "1E20", "1.5E-7", "INF", "NAN".
QString FloatToText(long double value, TFloatType floatType);
// Reads such a text (also with a sign, "e", or the text of INF/NAN); false when it is no number.
bool TextToFloat(const QString& text, long double& value);

// The text of a property's value: integers in decimal, enumerations by value name, sets as above,
// floats in general format, characters as themselves, strings as they are; empty for class and
// other kinds.
QString GetPropValueText(const TObject* object, const TPropInfo* prop);

// ---- building tables ----

namespace typinfo_detail {

template <typename T>
struct SetTraits : std::false_type {};
template <typename E>
struct SetTraits<TSet<E>> : std::true_type {
    using Element = E;
};

template <typename T>
concept HasStaticClassInfo = requires { { T::StaticClassInfo() } -> std::convertible_to<const TTypeInfo*>; };

template <typename V>
const TTypeInfo* OrdinalTypeInfo()
{
    static const TTypeInfo info = [] {
        TTypeInfo t;
        t.Kind = sizeof(V) > 4 ? tkInt64 : tkInteger;
        t.Name = sizeof(V) > 4 ? QStringLiteral("Int64") : QStringLiteral("Integer");
        t.MinValue = int64_t(std::numeric_limits<V>::min());
        if constexpr (std::is_unsigned_v<V> && sizeof(V) >= 8)
            t.MaxValue = std::numeric_limits<int64_t>::max();
        else
            t.MaxValue = int64_t(std::numeric_limits<V>::max());
        return t;
    }();
    return &info;
}

template <typename E>
const TTypeInfo* SetTypeInfo()
{
    static const TTypeInfo info = MakeSetTypeInfo(TypeInfoFor(static_cast<E*>(nullptr)));
    return &info;
}

template <typename V>
V ClampOrdinal(int64_t value)
{
    if constexpr (std::is_signed_v<V>) {
        if (value < int64_t(std::numeric_limits<V>::min())) return std::numeric_limits<V>::min();
        if (value > int64_t(std::numeric_limits<V>::max())) return std::numeric_limits<V>::max();
    } else {
        if (value < 0) return 0;
        if (uint64_t(value) > uint64_t(std::numeric_limits<V>::max())) return std::numeric_limits<V>::max();
    }
    return V(value);
}

template <typename V>
V ClampFloat(long double value)
{
    // Out of the narrower type's range becomes an infinity rather than undefined behaviour.
    if (std::isfinite(value) && std::fabs(value) > (long double)std::numeric_limits<V>::max())
        return value > 0 ? std::numeric_limits<V>::infinity() : -std::numeric_limits<V>::infinity();
    return V(value);
}

[[noreturn]] void ReadOnlyError(const QString& name);
[[noreturn]] void RangeError(const QString& name);

template <typename C, typename V, typename Getter, typename Setter>
void Bind(TPropInfo& prop, Getter getter, Setter setter)
{
    constexpr bool writable = !std::is_same_v<Setter, std::nullptr_t>;
    auto get = [getter](const TObject& object) -> V { return std::invoke(getter, static_cast<const C&>(object)); };
    const QString name = prop.Name;

    if constexpr (std::is_same_v<V, bool>) {
        prop.PropType = TypeInfoFor(static_cast<bool*>(nullptr));
        prop.GetOrd = [get](const TObject& o) -> int64_t { return get(o) ? 1 : 0; };
        if constexpr (writable)
            prop.SetOrd = [setter](TObject& o, int64_t v) { std::invoke(setter, static_cast<C&>(o), v != 0); };
    } else if constexpr (std::is_enum_v<V>) {
        const TTypeInfo* type = TypeInfoFor(static_cast<V*>(nullptr));
        prop.PropType = type;
        prop.GetOrd = [get](const TObject& o) -> int64_t { return int64_t(get(o)); };
        if constexpr (writable)
            prop.SetOrd = [setter, type, name](TObject& o, int64_t v) {
                if (v < 0 || v >= type->EnumNames.size()) RangeError(name);
                std::invoke(setter, static_cast<C&>(o), static_cast<V>(v));
            };
    } else if constexpr (SetTraits<V>::value) {
        using E = typename SetTraits<V>::Element;
        const TTypeInfo* type = SetTypeInfo<E>();
        prop.PropType = type;
        prop.GetOrd = [get](const TObject& o) -> int64_t { return get(o).Bits(); };
        if constexpr (writable) {
            const qsizetype count = type->CompType->EnumNames.size();
            const uint32_t mask = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
            prop.SetOrd = [setter, mask](TObject& o, int64_t v) {
                std::invoke(setter, static_cast<C&>(o), V::FromBits(uint32_t(v) & mask));
            };
        }
    } else if constexpr (std::is_same_v<V, QString>) {
        prop.PropType = StringTypeInfo();
        prop.GetStr = get;
        if constexpr (writable)
            prop.SetStr = [setter](TObject& o, const QString& v) { std::invoke(setter, static_cast<C&>(o), v); };
    } else if constexpr (std::is_same_v<V, QChar>) {
        prop.PropType = WideCharTypeInfo();
        prop.GetOrd = [get](const TObject& o) -> int64_t { return get(o).unicode(); };
        if constexpr (writable)
            prop.SetOrd = [setter](TObject& o, int64_t v) {
                std::invoke(setter, static_cast<C&>(o), QChar(ClampOrdinal<char16_t>(v)));
            };
    } else if constexpr (std::is_same_v<V, char>) {
        prop.PropType = CharTypeInfo();
        prop.GetOrd = [get](const TObject& o) -> int64_t { return static_cast<unsigned char>(get(o)); };
        if constexpr (writable)
            prop.SetOrd = [setter](TObject& o, int64_t v) {
                std::invoke(setter, static_cast<C&>(o), static_cast<char>(ClampOrdinal<unsigned char>(v)));
            };
    } else if constexpr (std::is_floating_point_v<V>) {
        prop.PropType = FloatTypeInfo(std::is_same_v<V, float> ? ftSingle : std::is_same_v<V, double> ? ftDouble : ftExtended);
        prop.GetFloat = [get](const TObject& o) -> long double { return get(o); };
        if constexpr (writable)
            prop.SetFloat = [setter](TObject& o, long double v) { std::invoke(setter, static_cast<C&>(o), ClampFloat<V>(v)); };
    } else if constexpr (std::is_integral_v<V>) {
        prop.PropType = OrdinalTypeInfo<V>();
        prop.GetOrd = [get](const TObject& o) -> int64_t { return int64_t(get(o)); };
        if constexpr (writable)
            prop.SetOrd = [setter](TObject& o, int64_t v) { std::invoke(setter, static_cast<C&>(o), ClampOrdinal<V>(v)); };
    } else if constexpr (std::is_pointer_v<V> && std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<V>>>) {
        using T = std::remove_cv_t<std::remove_pointer_t<V>>;
        if constexpr (HasStaticClassInfo<T>)
            prop.PropType = T::StaticClassInfo();
        else
            prop.PropType = ObjectTypeInfo();
        prop.GetObj = [get](const TObject& o) -> TObject* { return const_cast<T*>(get(o)); };
        if constexpr (writable)
            prop.SetObj = [setter, name](TObject& o, TObject* v) {
                T* value = dynamic_cast<T*>(v);
                if (v && !value) throw EPropertyError(QStringLiteral("Invalid property value for %1").arg(name));
                std::invoke(setter, static_cast<C&>(o), value);
            };
    } else {
        static_assert(sizeof(V) == 0, "no published property kind for this type");
    }
}

void FinishClassInfo(TTypeInfo& info);

}  // namespace typinfo_detail

template <class C>
class TClassInfoBuilder {
public:
    explicit TClassInfoBuilder(const char* className, const TTypeInfo* parentInfo = nullptr)
    {
        info_.Kind = tkClass;
        info_.Name = QString::fromLatin1(className);
        info_.ParentInfo = parentInfo;
    }

    // Getter: a const member function or a callable taking `const C&`. Setter: a member function
    // or a callable taking `C&` and the value; nullptr for a read-only property.
    template <typename Getter, typename Setter = std::nullptr_t>
    TClassInfoBuilder& Property(const char* name, Getter getter, Setter setter = nullptr)
    {
        using V = std::remove_cvref_t<std::invoke_result_t<Getter, const C&>>;
        auto prop = std::make_unique<TPropInfo>();
        prop->Name = QString::fromLatin1(name);
        typinfo_detail::Bind<C, V>(*prop, getter, setter);
        info_.OwnProps.push_back(std::move(prop));
        return *this;
    }

    // The declared default of the property added last (ordinal kinds).
    TClassInfoBuilder& Default(int64_t value)
    {
        info_.OwnProps.back()->Default = value;
        return *this;
    }

    TTypeInfo Build()
    {
        typinfo_detail::FinishClassInfo(info_);
        return std::move(info_);
    }

private:
    TTypeInfo info_;
};
