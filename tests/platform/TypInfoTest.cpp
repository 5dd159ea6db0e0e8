/*
 * Exercises the runtime property tables. TKinds publishes one property of each supported kind
 * through a TClassInfoBuilder chain, and TMoreKinds stacks its own table on top of its parent's.
 * The tests read those tables back through GetPropList and GetPropInfo, turn values into text and
 * back, parse and print sets, and push the typed setters to their limits. The last tests check
 * TFont's point size against its pixel height at 96 dots per inch, and the QFont it becomes for
 * drawing.
 */
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TypInfo.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>

namespace {

enum TTestColour { tcRed, tcGreen, tcBlue };
// Names are listed in ordinal order, so tcRed, tcGreen and tcBlue map to 0, 1 and 2, and the
// ordinal 3 has no name.
TESSARO_ENUM_TYPEINFO(TTestColour, "tcRed", "tcGreen", "tcBlue")

// A class with one property of every kind the tables support.
class TKinds : public TPersistent {
    TESSARO_PUBLISHED
public:
    int Count() const { return count_; }
    void SetCount(int v) { count_ = v; }
    uint8_t Percent() const { return percent_; }
    // Clamps anything above 100 itself. Values outside 0..255 are already cut to the uint8_t range
    // by SetOrdProp, so -5 arrives as 0 rather than wrapping to 251.
    void SetPercent(uint8_t v) { percent_ = std::min<uint8_t>(v, 100); }
    int64_t Big() const { return big_; }
    void SetBig(int64_t v) { big_ = v; }
    bool Flag() const { return flag_; }
    void SetFlag(bool v) { flag_ = v; }
    TTestColour Colour() const { return colour_; }
    void SetColour(TTestColour v) { colour_ = v; }
    TSet<TTestColour> Colours() const { return colours_; }
    void SetColours(TSet<TTestColour> v) { colours_ = v; }
    float Single() const { return single_; }
    void SetSingle(float v) { single_ = v; }
    double Double() const { return double_; }
    void SetDouble(double v) { double_ = v; }
    long double Extended() const { return extended_; }
    void SetExtended(long double v) { extended_ = v; }
    QChar Letter() const { return letter_; }
    void SetLetter(QChar v) { letter_ = v; }
    QString Text() const { return text_; }
    void SetText(const QString& v) { text_ = v; }
    TFont* Font() const { return font_.get(); }
    // Copies into the font it owns instead of keeping the pointer. Font hands out that owned
    // object without giving up ownership.
    void SetFont(const TFont* v) { font_->Assign(v); }
    // Has no setter, so its property is read-only, IsWritableProp is false and SetStrProp refuses
    // it.
    QString Constant() const { return QStringLiteral("fixed"); }

private:
    int count_ = 0;
    uint8_t percent_ = 100;
    int64_t big_ = 0;
    bool flag_ = false;
    TTestColour colour_ = tcRed;
    TSet<TTestColour> colours_;
    float single_ = 0;
    double double_ = 0;
    long double extended_ = 0;
    QChar letter_ = QLatin1Char('x');
    QString text_;
    std::unique_ptr<TFont> font_ = std::make_unique<TFont>();
};

const TTypeInfo* TKinds::StaticClassInfo()
{
    // Built once, on the first call. Each Property call adds an entry with a getter and an
    // optional setter, and Default attaches to the property just before it.
    static const TTypeInfo info = TClassInfoBuilder<TKinds>("TKinds")
                                      .Property("Count", &TKinds::Count, &TKinds::SetCount)
                                      .Property("Percent", &TKinds::Percent, &TKinds::SetPercent)
                                      .Default(100)
                                      .Property("Big", &TKinds::Big, &TKinds::SetBig)
                                      .Property("Flag", &TKinds::Flag, &TKinds::SetFlag)
                                      .Property("Colour", &TKinds::Colour, &TKinds::SetColour)
                                      .Property("Colours", &TKinds::Colours, &TKinds::SetColours)
                                      .Property("Single", &TKinds::Single, &TKinds::SetSingle)
                                      .Property("Double", &TKinds::Double, &TKinds::SetDouble)
                                      .Property("Extended", &TKinds::Extended, &TKinds::SetExtended)
                                      .Property("Letter", &TKinds::Letter, &TKinds::SetLetter)
                                      .Property("Text", &TKinds::Text, &TKinds::SetText)
                                      .Property("Font", &TKinds::Font, &TKinds::SetFont)
                                      .Property("Constant", &TKinds::Constant)
                                      .Property("C_Under", [](const TKinds&) { return 1; })
                                      .Build();
    return &info;
}

// A derived class adds a property and redeclares one of its parent's.
class TMoreKinds : public TKinds {
    TESSARO_PUBLISHED
public:
    int Extra() const { return 7; }
    QString CountText() const { return QString::number(Count()); }
};

const TTypeInfo* TMoreKinds::StaticClassInfo()
{
    // Passing the parent's table makes the parent's properties part of this one. "COUNT" matches
    // "Count" without regard to case, so here it replaces the integer Count with a string
    // property.
    static const TTypeInfo info = TClassInfoBuilder<TMoreKinds>("TMoreKinds", TKinds::StaticClassInfo())
                                      .Property("Extra", &TMoreKinds::Extra)
                                      .Property("COUNT", &TMoreKinds::CountText)
                                      .Build();
    return &info;
}

QStringList Names(const std::vector<const TPropInfo*>& props)
{
    QStringList names;
    for (const TPropInfo* prop : props) names.append(prop->Name);
    return names;
}

}  // namespace

TEST(TypInfo, PropertiesComeInFoldedNameOrderWithTheirKinds)
{
    TKinds object;
    // "C_Under" sorts after "Count" because "_" comes after the upper-case letters.
    EXPECT_EQ(Names(GetPropList(&object)),
              QStringList({"Big", "Colour", "Colours", "Constant", "Count", "C_Under", "Double", "Extended", "Flag",
                           "Font", "Letter", "Percent", "Single", "Text"}));
    // The second argument is a mask of kind bits; only class and set properties pass this one.
    EXPECT_EQ(Names(GetPropList(&object, TypeKindBit(tkClass) | TypeKindBit(tkSet))), QStringList({"Colours", "Font"}));

    struct Case {
        const char* name;
        TTypeKind kind;
    };
    // The lower-case "count" shows that lookup ignores case. A bool property reports
    // tkEnumeration.
    for (const Case& c : {Case{"count", tkInteger}, Case{"Big", tkInt64}, Case{"Flag", tkEnumeration},
                          Case{"Colour", tkEnumeration}, Case{"Colours", tkSet}, Case{"Single", tkFloat},
                          Case{"Letter", tkWChar}, Case{"Text", tkLString}, Case{"Font", tkClass}}) {
        const TPropInfo* prop = GetPropInfo(&object, QString::fromLatin1(c.name));
        ASSERT_NE(prop, nullptr) << c.name;
        EXPECT_EQ(prop->Kind(), c.kind) << c.name;
    }
    EXPECT_EQ(GetPropInfo(&object, QStringLiteral("Missing")), nullptr);
    EXPECT_EQ(GetPropInfo(&object, QStringLiteral("Single"))->PropType->FloatType, ftSingle);
    EXPECT_EQ(GetPropInfo(&object, QStringLiteral("Extended"))->PropType->FloatType, ftExtended);
    EXPECT_EQ(GetPropInfo(&object, QStringLiteral("Percent"))->Default, 100);
    EXPECT_EQ(GetPropInfo(&object, QStringLiteral("Font"))->PropType, TFont::StaticClassInfo());
    // A null object, and an object whose class publishes nothing, both give an empty list rather
    // than an error.
    EXPECT_TRUE(GetPropList(static_cast<TObject*>(nullptr)).empty());
    TObject plain;
    EXPECT_TRUE(GetPropList(&plain).empty());
}

TEST(TypInfo, DerivedTablesInheritAndRedeclare)
{
    TMoreKinds object;
    object.SetCount(5);
    const std::vector<const TPropInfo*> props = GetPropList(&object);
    // TKinds has 14 properties. COUNT takes the place of Count and Extra is new, giving 15.
    EXPECT_EQ(props.size(), 15u);
    const TPropInfo* count = GetPropInfo(&object, QStringLiteral("Count"));
    EXPECT_EQ(count->Name, QStringLiteral("COUNT"));
    EXPECT_EQ(count->Kind(), tkLString);
    // CountText is the getter behind COUNT, so the integer 5 set above comes back as the text "5".
    EXPECT_EQ(GetStrProp(&object, count), QStringLiteral("5"));
    EXPECT_NE(GetPropInfo(&object, QStringLiteral("Extra")), nullptr);
    // The parent's own table is unchanged.
    EXPECT_EQ(GetPropInfo(TKinds::StaticClassInfo(), QStringLiteral("Count"))->Kind(), tkInteger);
}

TEST(TypInfo, ValueTextsByKind)
{
    TKinds object;
    object.SetCount(-42);
    object.SetBig(-9000000000LL);
    object.SetFlag(true);
    object.SetColour(tcBlue);
    object.SetColours({tcRed, tcBlue});
    object.SetSingle(1.5f);
    object.SetDouble(0.1);
    object.SetExtended(1.0L / 3);
    object.SetText(QStringLiteral(" spaced "));
    struct Case {
        const char* name;
        const char* text;
    };
    // Flag prints as "True", a class property as empty text, Extended with 18 significant digits,
    // and Percent keeps its initial 100.
    for (const Case& c : {Case{"Count", "-42"}, Case{"Big", "-9000000000"}, Case{"Flag", "True"},
                          Case{"Colour", "tcBlue"}, Case{"Colours", "[tcRed,tcBlue]"}, Case{"Single", "1.5"},
                          Case{"Double", "0.1"}, Case{"Extended", "0.333333333333333333"}, Case{"Letter", "x"},
                          Case{"Text", " spaced "}, Case{"Font", ""}, Case{"Percent", "100"}}) {
        EXPECT_EQ(GetPropValueText(&object, GetPropInfo(&object, QString::fromLatin1(c.name))), QString::fromUtf8(c.text))
            << c.name;
    }
    object.SetColours({});
    EXPECT_EQ(GetPropValueText(&object, GetPropInfo(&object, QStringLiteral("Colours"))), QStringLiteral("[]"));
}

TEST(TypInfo, FloatTextsUseTheWidthsDigitsAndADot)
{
    // Under a locale with a decimal comma the texts keep their dot.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case {
        long double value;
        TFloatType type;
        const char* text;
    };
    // Worked cases: 0.0001 stays in fixed notation but 0.00001 becomes "1E-5". A single keeps 7
    // significant digits, so 1234567 fits while 123456789 becomes 1.234568E8. A double keeps 15
    // digits and an extended 18. Negative zero prints as "0".
    for (const Case& c : {Case{1.5L, ftDouble, "1.5"}, Case{0.1f, ftSingle, "0.1"}, Case{1e20L, ftDouble, "1E20"},
                          Case{1.5e-7L, ftDouble, "1.5E-7"}, Case{0.0001L, ftDouble, "0.0001"},
                          Case{0.00001L, ftDouble, "1E-5"}, Case{123456789.0L, ftSingle, "1.234568E8"}, Case{1234567.0L, ftSingle, "1234567"},
                          Case{1234567890123456789.0L, ftDouble, "1.23456789012346E18"},
                          Case{-2.0L / 3, ftExtended, "-0.666666666666666667"}, Case{-0.0L, ftDouble, "0"},
                          Case{HUGE_VALL, ftDouble, "INF"}, Case{-HUGE_VALL, ftDouble, "-INF"}}) {
        EXPECT_EQ(FloatToText(c.value, c.type), QString::fromLatin1(c.text)) << c.text;
        long double back = 0;
        // Every produced text must parse back; the parsed value itself is not compared.
        ASSERT_TRUE(TextToFloat(QString::fromLatin1(c.text), back)) << c.text;
    }
    long double value = 7;
    // Empty text, a decimal comma, trailing letters, a leading blank, and a doubled or lone sign
    // are all refused.
    for (const char* bad : {"", "1,5", "abc", "1.5x", " 1.5", "--1", "+"}) EXPECT_FALSE(TextToFloat(QString::fromLatin1(bad), value)) << bad;
    EXPECT_TRUE(TextToFloat(QStringLiteral("+2.5e3"), value));
    EXPECT_EQ(value, 2500.0L);
    // The numeric locale goes back to "C" only when the German locale was actually set; otherwise
    // nothing changed.
    if (previous) std::setlocale(LC_NUMERIC, "C");
}

TEST(TypInfo, SetTextsSplitAtBlanksCommasAndBrackets)
{
    const TTypeInfo* setType = GetPropInfo(TKinds::StaticClassInfo(), QStringLiteral("Colours"))->PropType;
    QStringList unknown;
    // Bits follow the ordinals: tcRed is bit 0 and tcBlue is bit 2, giving 0b101. Names match
    // without regard to case.
    EXPECT_EQ(StringToSet(setType, QStringLiteral("[tcRed, TCBLUE]"), &unknown), 0b101u);
    // Blanks and commas both separate words, but a quoted run stays one word even with a comma
    // inside. tcPurple and the quoted word go to unknown in order; the rest give 0b011.
    EXPECT_EQ(StringToSet(setType, QStringLiteral("tcGreen,tcPurple,\"tcRed,tcBlue\"  tcRed"), &unknown), 0b011u);
    EXPECT_EQ(unknown, QStringList({"tcPurple", "\"tcRed,tcBlue\""}));
    EXPECT_EQ(StringToSet(setType, QStringLiteral("[]")), 0u);
    // Bits beyond the enum's three values are left out of the text.
    EXPECT_EQ(SetToString(setType, 0xFFFFFFFFu), QStringLiteral("[tcRed,tcGreen,tcBlue]"));
    EXPECT_EQ(SetToString(setType, 0b110u, false), QStringLiteral("tcGreen,tcBlue"));
    // GetEnumValue ignores case and gives -1 for an unknown name. GetEnumName gives empty text for
    // an ordinal past the end.
    EXPECT_EQ(GetEnumValue(setType->CompType, QStringLiteral("TCgreen")), 1);
    EXPECT_EQ(GetEnumValue(setType->CompType, QStringLiteral("tcPurple")), -1);
    EXPECT_EQ(GetEnumName(setType->CompType, 3), QString());
}

TEST(TypInfo, SettersClampAndRefuse)
{
    TKinds object;
    // 300 is first held at the uint8_t limit; the setter's own limit then brings it down to 100.
    SetOrdProp(&object, GetPropInfo(&object, QStringLiteral("Percent")), 300);
    EXPECT_EQ(object.Percent(), 100);
    SetOrdProp(&object, GetPropInfo(&object, QStringLiteral("Percent")), -5);
    EXPECT_EQ(object.Percent(), 0);
    // 2^40 is beyond int, so the value is held at INT_MAX rather than cut to its low bits.
    SetOrdProp(&object, GetPropInfo(&object, QStringLiteral("Count")), 1LL << 40);
    EXPECT_EQ(object.Count(), std::numeric_limits<int>::max());
    // 1e300 overflows float and arrives as infinity.
    SetFloatProp(&object, GetPropInfo(&object, QStringLiteral("Single")), 1e300L);
    EXPECT_TRUE(std::isinf(object.Single()));
    // Bits past the three colours are dropped, leaving 0b111.
    SetOrdProp(&object, GetPropInfo(&object, QStringLiteral("Colours")), 0xFF);
    EXPECT_EQ(object.Colours().Bits(), 0b111u);

    // Ordinal 3 names no colour, so the setter is never reached and Colour stays tcRed.
    EXPECT_THROW(SetOrdProp(&object, GetPropInfo(&object, QStringLiteral("Colour")), 3), EPropertyError);
    EXPECT_EQ(object.Colour(), tcRed);
    EXPECT_THROW(SetStrProp(&object, GetPropInfo(&object, QStringLiteral("Constant")), QStringLiteral("x")), EPropertyError);
    // A string cannot be set into an integer property, and a float cannot be read from one.
    EXPECT_THROW(SetStrProp(&object, GetPropInfo(&object, QStringLiteral("Count")), QStringLiteral("x")), EPropertyError);
    EXPECT_THROW(GetFloatProp(&object, GetPropInfo(&object, QStringLiteral("Count"))), EPropertyError);
    TStringList notAFont;
    // Font takes only a TFont, so a TStringList is refused.
    EXPECT_THROW(SetObjectProp(&object, GetPropInfo(&object, QStringLiteral("Font")), &notAFont), EPropertyError);
    EXPECT_FALSE(IsWritableProp(GetPropInfo(&object, QStringLiteral("Constant"))));
}

TEST(Font, SizeAndHeightAtNinetySixDotsPerInch)
{
    TFont font;
    // Height is the negated pixel size at 96 dpi: 8 points times 96/72 is 10.67, which rounds to
    // 11.
    EXPECT_EQ(font.Size(), 8);
    EXPECT_EQ(font.Height(), -11);
    int changes = 0;
    font.OnChange = [&](TObject*) { ++changes; };
    font.SetSize(12);
    EXPECT_EQ(font.Height(), -16);
    font.SetHeight(-13);
    EXPECT_EQ(font.Size(), 10);  // 9.75 points round to 10
    font.SetName(QString());
    EXPECT_EQ(font.Name(), QStringLiteral("Sans Serif"));
    // The handler counts two changes for the three setters called after it was attached.
    EXPECT_EQ(changes, 2);

    TFont copy;
    copy.SetStyle({fsBold, fsStrikeOut});
    copy.SetColor(clBtnFace);
    font.Assign(&copy);
    EXPECT_TRUE(font.IsEqual(&copy));
    EXPECT_EQ(GetPropValueText(&font, GetPropInfo(&font, QStringLiteral("Style"))), QStringLiteral("[fsBold,fsStrikeOut]"));
    // A system colour has its top byte set, so as a signed 32-bit value it prints as a negative
    // number.
    EXPECT_EQ(GetPropValueText(&font, GetPropInfo(&font, QStringLiteral("Color"))), QStringLiteral("-16777201"));
    EXPECT_EQ(Names(GetPropList(&font)), QStringList({"Charset", "Color", "Height", "Name", "Pitch", "Size", "Style"}));
    TKinds other;
    EXPECT_THROW(font.Assign(&other), EConvertError);
    // MulDiv rounds halves away from zero: -8.25 gives -8, 1.5 gives 2 and -1.5 gives -2. A zero
    // divisor yields -1.
    EXPECT_EQ(MulDiv(-11, 72, 96), -8);
    EXPECT_EQ(MulDiv(3, 1, 2), 2);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

#include "platform/vcl/GraphicsQt.h"

TEST(Font, DrawingFormKeepsFaceHeightAndStyle)
{
    TFont font;
    font.SetName(QStringLiteral("DejaVu Sans Mono"));
    font.SetSize(12);
    font.SetStyle({fsBold, fsUnderline});
    font.SetPitch(fpFixed);
    const QFont qfont = FontToQFont(font);
    EXPECT_EQ(qfont.family(), QStringLiteral("DejaVu Sans Mono"));
    // The pixel size is the magnitude of the height: 12 points are 16 pixels, as with Height
    // above.
    EXPECT_EQ(qfont.pixelSize(), 16);
    EXPECT_TRUE(qfont.bold());
    EXPECT_FALSE(qfont.italic());
    EXPECT_TRUE(qfont.underline());
    EXPECT_TRUE(qfont.fixedPitch());
    // The magnitude of INT_MIN does not fit in an int, and the pixel size is held at 32767.
    font.SetHeight(std::numeric_limits<int>::min());
    EXPECT_EQ(FontToQFont(font).pixelSize(), 32767);
}
