// Caption tags: where each "{kind:parameter}" is, how kinds group, and texts that are no tags.

#include "foundation/documents/QvStringInfoProps.h"
#include "tests/support/TestSupport.h"

namespace {

// Tags are compared with their 1-based position of the opening "{" and their length including both
// braces. For example, "{SlideInfo:FileDateShort}" is 1 + 9 + 1 + 13 + 1 = 25 long.
struct Tag {
    QString kind;
    QString name;
    int position;
    int length;
    friend bool operator==(const Tag&, const Tag&) = default;
    // Lets gtest print a mismatched tag as kind:name@position+length.
    friend std::ostream& operator<<(std::ostream& out, const Tag& tag)
    {
        return out << tag.kind.toStdString() << ":" << tag.name.toStdString() << "@" << tag.position << "+"
                   << tag.length;
    }
};

// Every tag, kind by kind.
std::vector<Tag> Tags(const QString& text)
{
    // Tags are listed kind group by kind group, so tags of one kind come together rather than in
    // text order.
    std::vector<Tag> tags;
    const std::unique_ptr<TPropKindCollection> kinds = ParseStringInfoProps(text);
    for (int k = 0; k < kinds->Count(); ++k) {
        const TPropKindItem* kind = kinds->Items(k);
        for (int d = 0; d < kind->Data()->Count(); ++d) {
            const TPropDataItem* data = kind->Data()->Items(d);
            tags.push_back({ kind->Name, data->Name, data->Position, data->Length });
        }
    }
    return tags;
}

} // namespace

TEST(CaptionTags, PlacesKindsAndParameters)
{
    // In the first case, "Taken " is 6 characters, so the first tag starts at 7; 6 + 25 + 4 = 35
    // characters come before the second tag, so it starts at 36. Spaces around the kind and name
    // are trimmed, "{}" gives an empty kind, text after a second colon is dropped, and quotes are
    // not special. A "}" outside a tag and an unclosed "{" yield nothing.
    const struct {
        const char* text;
        std::vector<Tag> tags;
    } cases[] = {
        { "Taken {SlideInfo:FileDateShort} on {SlideInfo:FilePath}",
            { { "SlideInfo", "FileDateShort", 7, 25 }, { "SlideInfo", "FilePath", 36, 20 } } },
        // Kinds differing only in letter case share the first spelling's item.
        { "{slideinfo:A}{Other:B}{SLIDEINFO:C}",
            { { "slideinfo", "A", 1, 13 }, { "slideinfo", "C", 23, 13 }, { "Other", "B", 14, 9 } } },
        { "{ Kind : Name }", { { "Kind", "Name", 1, 15 } } },
        { "{}", { { "", "", 1, 2 } } },
        { "{NoColon}", { { "NoColon", "", 1, 9 } } },
        { "{A:B:C}", { { "A", "B", 1, 7 } } },
        { "{\"a:b\":c}", { { "\"a:b\"", "c", 1, 9 } } },
        { "no tags } here {open", {} },
        { "}{A:B}", { { "A", "B", 2, 5 } } },
        // A stray "{" inside a tag belongs to the tag: its place is that of the first "{".
        { "x{a{b}y", { { "ab", "", 2, 5 } } },
        { "{S:a{b}c}", { { "S", "ab", 1, 7 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Tags(QString::fromUtf8(c.text)), c.tags);
    }
}

TEST(CaptionTags, CollectionsFindByKindAndCopy)
{
    std::unique_ptr<TPropKindCollection> kinds = ParseStringInfoProps("{SlideInfo:A} {Exif:B} {slideINFO:C}");
    // Kinds group without regard to letter case, so three tags make two kinds, and IndexOf and
    // Find also ignore case.
    EXPECT_EQ(kinds->Count(), 2);
    EXPECT_EQ(kinds->IndexOf("SLIDEINFO"), 0);
    EXPECT_EQ(kinds->IndexOf("exif"), 1);
    EXPECT_EQ(kinds->IndexOf("Missing"), -1);
    EXPECT_EQ(kinds->Find("Missing"), nullptr);
    ASSERT_NE(kinds->Find("slideinfo"), nullptr);
    EXPECT_EQ(kinds->Find("slideinfo")->Data()->Count(), 2);

    TPropKindCollection copy;
    copy.Add("stale");
    // Assign drops the stale kind and copies each kind with its own Data collection, not a shared
    // one.
    copy.Assign(kinds.get());
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(0)->Name, "SlideInfo");
    ASSERT_EQ(copy.Items(0)->Data()->Count(), 2);
    EXPECT_NE(copy.Items(0)->Data(), kinds->Items(0)->Data());
    const TPropDataItem* second = copy.Items(0)->Data()->Items(1);
    EXPECT_EQ(second->Name, "C");
    // "{SlideInfo:A} {Exif:B} " is 13 + 1 + 8 + 1 = 23 characters, so the third tag starts at 24.
    EXPECT_EQ(second->Position, 24);
    EXPECT_EQ(second->Length, 13);
}

TEST(CaptionTags, LongHostileTextsParseInLinearTime)
{
    // Many distinct kinds and a long unclosed tag: both stay cheap.
    QString text;
    // Twenty thousand distinct kinds, followed by 200001 opening braces that never close.
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("{k%1:v}").arg(i);
    text += u'{' + QString(200000, u'{');
    const std::unique_ptr<TPropKindCollection> kinds = ParseStringInfoProps(text);
    EXPECT_EQ(kinds->Count(), 20000);
    // The last tag's position is its 0-based index plus one, confirming that the unclosed braces
    // after it did not disturb the tags before them.
    EXPECT_EQ(kinds->Items(19999)->Data()->Items(0)->Position, text.indexOf(QStringLiteral("{k19999:")) + 1);
}
