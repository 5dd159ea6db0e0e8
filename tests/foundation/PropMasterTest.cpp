// The property master on INI nodes, and per-slide component lists stored through it.

#include "foundation/persistence/QvExMemIni.h"
#include "foundation/persistence/QvIniPropStorage.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/documents/SlideShowComponents4.h"
#include "foundation/documents/SlideShowIni4.h"
#include "tests/support/TestSupport.h"

namespace {

// Writes the whole file through a memory stream, so tests compare section and key text exactly as
// saved, with CR LF line ends.
QString IniText(TExMemIniFile& ini)
{
    TMemoryStream stream;
    ini.SaveToStream(&stream);
    return QString::fromUtf8(stream.ToByteArray());
}

// A component with published settings, answering ISlideComponent.
class TTestComponent : public TPersistent, public ISlideComponent {
    TESSARO_PUBLISHED
public:
    const char* className() const override { return "TTestComponent"; }
    // The interface methods are inert: no other interface is ever found, and AddRef/Release return
    // 1 without deleting, so the object's lifetime stays with whoever holds it.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    void Reserved1() override { }
    // Records what the item passes in, so tests can check the class name and property names it
    // received.
    void SetItemClass(const char* name) override { itemClass = name; }
    void Reserved3() override { }
    void SetPublishedPropNames(const TStrings* names) override { propNames = names->ToStringList(); }

    QString Text() const { return text_; }
    void SetText(const QString& v) { text_ = v; }
    TSlideRotation Turn() const { return turn_; }
    void SetTurn(TSlideRotation v) { turn_ = v; }
    // Font has only a getter. It is registered read-only, so a copy has to change this font
    // object's settings rather than replace it.
    TFont* Font() const { return font_.get(); }

    QString itemClass;
    QStringList propNames;

private:
    QString text_;
    TSlideRotation turn_ = srNone;
    std::unique_ptr<TFont> font_ = std::make_unique<TFont>();
};

const TTypeInfo* TTestComponent::StaticClassInfo()
{
    // The slide-component test expects Text, Turn and Font to arrive here under these names from
    // the item's properties of the same names.
    static const TTypeInfo info = TClassInfoBuilder<TTestComponent>("TTestComponent")
                                      .Property("Text", &TTestComponent::Text, &TTestComponent::SetText)
                                      .Property("Turn", &TTestComponent::Turn, &TTestComponent::SetTurn)
                                      .Property("Font", &TTestComponent::Font)
                                      .Build();
    return &info;
}

class TLabelItem : public TComponentItem {
    TESSARO_PUBLISHED
public:
    const char* className() const override { return "TLabelItem"; }
    TObject* CreateComponent(QObject*) override { return new TTestComponent(); }
    TComponentItem* NewInstance() const override { return new TLabelItem(); }
    // Its own fields are copied only when the source is also a TLabelItem; the base part is copied
    // in every case. The font is copied by its settings, so each item keeps its own TFont.
    void Assign(const TPersistent* source) override
    {
        if (const auto* other = dynamic_cast<const TLabelItem*>(source)) {
            text_ = other->text_;
            turn_ = other->turn_;
            font_->Assign(other->font_.get());
        }
        TComponentItem::Assign(source);
    }
    QString Text() const { return text_; }
    void SetText(const QString& v) { text_ = v; }
    TSlideRotation Turn() const { return turn_; }
    void SetTurn(TSlideRotation v) { turn_ = v; }
    TFont* Font() const { return font_.get(); }
    // Read-only and with no counterpart on TTestComponent, yet it still appears among the names
    // handed to the component.
    int Unshared() const { return 7; }

private:
    QString text_;
    TSlideRotation turn_ = srNone;
    std::unique_ptr<TFont> font_ = std::make_unique<TFont>();
};

const TTypeInfo* TLabelItem::StaticClassInfo()
{
    static const TTypeInfo info = TClassInfoBuilder<TLabelItem>("TLabelItem")
                                      .Property("Text", &TLabelItem::Text, &TLabelItem::SetText)
                                      .Property("Turn", &TLabelItem::Turn, &TLabelItem::SetTurn)
                                      .Property("Font", &TLabelItem::Font)
                                      .Property("Unshared", &TLabelItem::Unshared)
                                      .Build();
    return &info;
}

// An item whose component lacks ISlideComponent.
class TPlainItem : public TComponentItem {
public:
    const char* className() const override { return "TPlainItem"; }
    // Returns a TStringList, which has no ISlideComponent, for the test that expects
    // CreateSlideComponent to reject it.
    TObject* CreateComponent(QObject*) override { return new TStringList(); }
    TComponentItem* NewInstance() const override { return new TPlainItem(); }
};

const TItemClass LabelItemClass { "TLabelItem", [] { return new TLabelItem(); } };
const TItemClass PlainItemClass { "TPlainItem", [] { return new TPlainItem(); } };
// Registered under an item-class record although its factory makes a TFont; it is never
// registered, and it serves the error test of Add.
const TItemClass NotAnItemClass { "TFont", [] { return new TFont(); } };

class PropMasterTest : public ::testing::Test {
protected:
    // Only the label and plain classes are registered, and TearDown removes them again, so each
    // test starts with the same registry.
    void SetUp() override
    {
        RegisterItemClass(&LabelItemClass);
        RegisterItemClass(&PlainItemClass);
    }
    void TearDown() override
    {
        UnregisterItemClass(&LabelItemClass);
        UnregisterItemClass(&PlainItemClass);
    }
};

} // namespace

TEST(IniNodes, ChildSectionsAreExactlyOneLevelBelow)
{
    // A direct child needs exactly one more non-empty segment after a backslash. The match is
    // case-sensitive, and a trailing backslash on the parent is accepted.
    EXPECT_TRUE(IsDirectChildSection("X\\A", "X\\A\\B"));
    EXPECT_FALSE(IsDirectChildSection("X\\A", "X\\AB"));
    EXPECT_FALSE(IsDirectChildSection("X\\A", "X\\AB\\C"));
    EXPECT_FALSE(IsDirectChildSection("X\\A", "X\\A\\B\\C"));
    EXPECT_FALSE(IsDirectChildSection("X\\A", "x\\a\\B"));
    EXPECT_FALSE(IsDirectChildSection("X\\A", "X\\A\\"));
    EXPECT_TRUE(IsDirectChildSection("X\\A\\", "X\\A\\B"));
}

TEST(IniNodes, ItemNamesArePaddedToTheCount)
{
    // Padding uses the number of digits in the count: a count of 10 pads to two digits, 9 to one.
    // The last argument set to false turns padding off.
    EXPECT_EQ(FormatItemName(0, 10, true), "Item00");
    EXPECT_EQ(FormatItemName(9, 10, true), "Item09");
    EXPECT_EQ(FormatItemName(8, 9, true), "Item8");
    EXPECT_EQ(FormatItemName(7, 12, false), "Item7");

    TExMemIniFile ini;
    TQvIniPropStorage storage(&ini, "Root");
    TStringList list;
    for (int i = 0; i < 10; ++i)
        list.Add(i == 3 ? QStringLiteral("Rock & Roll") : QString::number(i));
    SaveToNode(storage.RootNode(), &list);
    EXPECT_TRUE(IniText(ini).startsWith("[Root]\r\nItem00=0\r\n"));
    EXPECT_TRUE(IniText(ini).contains("Item03=Rock &#x26; Roll\r\n"));
    TStringList back;
    LoadFromNode(storage.RootNode(), &back);
    EXPECT_EQ(back.ToStringList(), list.ToStringList());
}

TEST(IniNodes, ClearingANodeErasesAllItsDescendants)
{
    TExMemIniFile ini;
    for (const char* section : { "R", "R\\A", "R\\A\\Deep", "R\\B", "RX", "Other" })
        ini.WriteString(QString::fromLatin1(section), "k", "v");
    TQvIniPropStorage storage(&ini, "R");
    // Clearing R removes R and every section below it, but keeps RX, which only shares the prefix
    // without a backslash, and Other.
    storage.RootNode()->Clear();
    TStringList sections;
    ini.ReadSections(&sections);
    EXPECT_EQ(sections.ToStringList(), QStringList({ "RX", "Other" }));
}

TEST_F(PropMasterTest, ComponentListsStoreTheirItemClassesAndReadThemBack)
{
    TSlideShow show;
    TSlideItem* slide = show.AddFile(QStringLiteral("a.jpg"));
    auto* label = static_cast<TLabelItem*>(slide->ComponentList()->Add(&LabelItemClass));
    label->SetText(QStringLiteral("Hello & bye"));
    label->SetTurn(sr180);
    label->Font()->SetSize(20);
    slide->ComponentList()->Add(&PlainItemClass);

    TExMemIniFile ini;
    SaveSlideShowToIni(&show, &ini);
    EXPECT_EQ(ini.ReadString("a.jpg#000\\ComponentList\\Item0", "ClassName", ""), "TLabelItem");
    EXPECT_EQ(ini.ReadString("a.jpg#000\\ComponentList\\Item0", "Text", ""), "Hello &#x26; bye");
    EXPECT_EQ(ini.ReadString("a.jpg#000\\ComponentList\\Item1", "ClassName", ""), "TPlainItem");

    TSlideShow loaded;
    LoadSlideShowFromIni(&loaded, &ini);
    TComponentList* list = loaded.Items(0)->ComponentList();
    ASSERT_EQ(list->Count(), 2);
    auto* back = dynamic_cast<TLabelItem*>(list->Items(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Text(), "Hello & bye");
    EXPECT_EQ(back->Turn(), sr180);
    EXPECT_EQ(back->Font()->Size(), 20);
    EXPECT_NE(dynamic_cast<TPlainItem*>(list->Items(1)), nullptr);

    // An item class this program does not know is left out; the rest still loads.
    ini.WriteString("a.jpg#000\\ComponentList\\Item0", "ClassName", "TFutureItem");
    // Loading into a show that already has two items replaces its list rather than adding to it,
    // so only the plain item remains.
    LoadSlideShowFromIni(&loaded, &ini);
    ASSERT_EQ(loaded.Items(0)->ComponentList()->Count(), 1);
    EXPECT_NE(dynamic_cast<TPlainItem*>(loaded.Items(0)->ComponentList()->Items(0)), nullptr);
}

TEST_F(PropMasterTest, AssignMakesNewItemsOfTheSameClasses)
{
    TComponentList source;
    static_cast<TLabelItem*>(source.Add(&LabelItemClass))->SetText(QStringLiteral("x"));
    // Inserting at 0 puts the plain item first, so the copy must follow list order, not the order
    // in which items were added.
    source.Insert(0, &PlainItemClass);
    TComponentList copy;
    copy.Add(&LabelItemClass);
    // The copy's own label item is discarded: its count afterwards equals the source's.
    copy.Assign(&source);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_STREQ(copy.Items(0)->className(), "TPlainItem");
    ASSERT_STREQ(copy.Items(1)->className(), "TLabelItem");
    // Compares pointers: Assign creates new items instead of sharing the source's.
    EXPECT_NE(copy.Items(1), source.Items(1));
    EXPECT_EQ(static_cast<TLabelItem*>(copy.Items(1))->Text(), "x");
}

TEST_F(PropMasterTest, ComponentItemChecks)
{
    TComponentList list;
    try {
        list.Add(&NotAnItemClass);
        ADD_FAILURE() << "expected an error";
    } catch (const EComponentListError& e) {
        // The message is compared word for word, and the failed Add must leave the list empty.
        EXPECT_EQ(e.Message(),
            "TComponentList.CreateComponentItem: Cannot create \"TFont\" object. Class must inherit TComponentItem");
    }
    EXPECT_EQ(list.Count(), 0);

    TPlainItem plain;
    try {
        // Owned so that the object would be freed should the call return instead of throwing.
        std::unique_ptr<TObject> leaked(plain.CreateSlideComponent(nullptr));
        ADD_FAILURE() << "expected an error";
    } catch (const EComponentListError& e) {
        EXPECT_EQ(e.Message(), "Component \"TStringList\" must implement ISlideComponent interface");
    }
}

TEST_F(PropMasterTest, SlideComponentsReceiveTheItemsSettings)
{
    TLabelItem label;
    label.SetText(QStringLiteral("caption"));
    label.SetTurn(sr90Left);
    label.Font()->SetName(QStringLiteral("Serif"));
    std::unique_ptr<TObject> made(label.CreateSlideComponent(nullptr));
    auto* component = dynamic_cast<TTestComponent*>(made.get());
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->itemClass, "TLabelItem");
    // The names arrive in alphabetical order, not registration order, and include Unshared, which
    // the component does not have.
    EXPECT_EQ(component->propNames, QStringList({ "Font", "Text", "Turn", "Unshared" }));
    EXPECT_EQ(component->Text(), "caption");
    EXPECT_EQ(component->Turn(), sr90Left);
    EXPECT_EQ(component->Font()->Name(), "Serif");
}
