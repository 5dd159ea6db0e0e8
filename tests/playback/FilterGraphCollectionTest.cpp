/*
 * Tests the filter graph collections. It covers finding a graph item by a file name's extension,
 * parsing an item's semicolon-separated extension list with quoted parts, the four-filter chain of
 * the standard collection, and deep copying of items and their chains through Assign and the
 * published FilterCollection property. The standard collection comes from
 * GetStandardFilterGraphCollection and is only read; every change is made to copies. Property
 * lookups go through the TypInfo helpers.
 */
#include "platform/vcl/TypInfo.h"
#include "playback/QvFilterGraphCollection.h"
#include "playback/StandardFilterGraphCollection.h"

#include <gtest/gtest.h>

TEST(FilterGraphCollection, FindsByExtensionWithoutRegardToCase)
{
    TFilterGraphCollection* standard = GetStandardFilterGraphCollection();
    ASSERT_EQ(standard->Count(), 1);
    // The upper-case MP3 still finds the mp3 item, while a name whose last part is mp3 with no dot
    // is not matched.
    TFilterGraphItem* mp3 = standard->FindByFileName(QStringLiteral("/music/Song.MP3"));
    ASSERT_NE(mp3, nullptr);
    EXPECT_EQ(mp3->Description(), QStringLiteral("MP3 Graph"));
    EXPECT_EQ(standard->FindByFileName(QStringLiteral("/music/song.wav")), nullptr);
    EXPECT_EQ(standard->FindByFileName(QStringLiteral("/music/mp3")), nullptr);
    // HasExtension accepts one optional leading dot, but a second dot makes a different extension.
    EXPECT_TRUE(mp3->HasExtension(QStringLiteral(".mp3")));
    EXPECT_TRUE(mp3->HasExtension(QStringLiteral("mp3")));
    EXPECT_FALSE(mp3->HasExtension(QStringLiteral("..mp3")));
}

TEST(FilterGraphCollection, ExtensionPartsMayBeQuoted)
{
    TFilterGraphCollection collection;
    TFilterGraphItem* item = collection.Add();
    // The quoted part keeps its semicolon, so the list holds three extensions: wav, a;b and Ogg.
    item->SetExtensions(QStringLiteral("wav;\"a;b\";Ogg"));
    // Neither half of the quoted part matches on its own, and the empty string matches nothing.
    struct Case {
        const char* ext;
        bool found;
    } cases[] = { { "wav", true }, { "a;b", true }, { "a", false }, { "b", false }, { "OGG", true }, { "", false } };
    for (const Case& c : cases)
        EXPECT_EQ(item->HasExtension(QString::fromLatin1(c.ext)), c.found) << c.ext;
}

TEST(FilterGraphCollection, StandardChainIsTheMp3Graph)
{
    // Item 0 is the standard collection's only item.
    const TFilterCollection* chain = GetStandardFilterGraphCollection()->Items(0)->FilterCollection();
    ASSERT_EQ(chain->Count(), 4);
    // Filters in chain order from source to renderer, each with the CLSID string and category it
    // must report.
    const struct {
        const char* name;
        const char* clsid;
        TFilterCategory category;
    } expected[] = {
        { "Source Filter (Async Reader)", "{E436EBB5-524F-11CE-9F53-0020AF0BA770}", fcSource },
        { "MPEG-1 Stream Splitter", "{336475D0-942A-11CE-A870-00AA002FEAB5}", fcTransform },
        { "MP3 Decoder", "{38BE3000-DBF4-11D0-860E-00A024CFEF6D}", fcTransform },
        { "Direct Sound Renderer", "{79376820-07D0-11CF-A24D-0020AFD79767}", fcRendering },
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chain->Items(i)->Name(), QString::fromLatin1(expected[i].name));
        EXPECT_EQ(chain->Items(i)->CLSID(), QString::fromLatin1(expected[i].clsid));
        EXPECT_EQ(chain->Items(i)->Category(), expected[i].category);
        EXPECT_FALSE(chain->Items(i)->DMO());
    }
}

TEST(FilterGraphCollection, CopyingAnItemCopiesItsWholeChain)
{
    TFilterGraphCollection copy;
    copy.Assign(GetStandardFilterGraphCollection());
    ASSERT_EQ(copy.Count(), 1);
    TFilterGraphItem* item = copy.Items(0);
    EXPECT_EQ(item->Extensions(), QStringLiteral("mp3"));
    ASSERT_EQ(item->FilterCollection()->Count(), 4);
    // The copy owns its own filter collection and does not share the original's pointer.
    EXPECT_NE(item->FilterCollection(), GetStandardFilterGraphCollection()->Items(0)->FilterCollection());
    // Changing the copy leaves the original alone.
    item->FilterCollection()->Items(3)->SetDMO(true);
    // Once the copy's source filter is deleted, its item 0 is the splitter, whose category is read
    // back below as fcTransform.
    item->FilterCollection()->Delete(0);
    const TFilterCollection* original = GetStandardFilterGraphCollection()->Items(0)->FilterCollection();
    EXPECT_EQ(original->Count(), 4);
    EXPECT_FALSE(original->Items(3)->DMO());

    // The chain is a published property; its setter copies too.
    const TPropInfo* chainProp = GetPropInfo(item, QStringLiteral("FilterCollection"));
    ASSERT_NE(chainProp, nullptr);
    // An item with no owning collection, used only to test the setter.
    TFilterGraphItem other(nullptr);
    other.SetFilterCollection(original);
    EXPECT_EQ(other.FilterCollection()->Count(), 4);
    EXPECT_NE(other.FilterCollection(), original);
    // Reads the category through the published-property helpers, as its enum name.
    EXPECT_EQ(GetPropValueText(item->FilterCollection()->Items(0),
                  GetPropInfo(item->FilterCollection()->Items(0), QStringLiteral("Category"))),
        QStringLiteral("fcTransform"));
}
