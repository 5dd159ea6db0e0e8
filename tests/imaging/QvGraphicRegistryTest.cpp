/*
 * Tests a collection of picture formats, the process-wide registry of formats, and how TPicture
 * chooses a graphic class from a file's extension. Later registrations take precedence: inserted
 * formats go to the front of the collection, and the newest TPicture registration for an extension
 * is the one that loads the file. The global registry and the TPicture registrations outlive each
 * test, so registration is guarded against duplicates and undone where later checks need it gone.
 */
#include "imaging/core/QvDibGraphic.h"
#include "imaging/core/QvGraphicRegistry.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A picture format for the tests: "TST" followed by one colour byte.
class TTestGraphic : public TQvDibGraphic {
public:
    const char* className() const override { return "TTestGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TTestGraphic>(); }
    // Reads exactly four bytes and makes a 1 x 1 gray image whose index is the fourth byte; the
    // file "TST\x2A" gives index 0x2A, which reads back as the pixel 0x2A2A2A.
    void LoadFromStream(TStream* Stream) override
    {
        uint8_t bytes[4] = {};
        Stream->ReadBuffer(bytes, 4);
        NewImage(1, 1, TDibPixelFormat::dpf8BitGray, nullptr, 0, 0);
        SetPixelIndex(0, 0, bytes[3]);
    }
};

// Uses the same loader and differs only in class identity, so a lookup result shows which
// registration was chosen.
class TOtherGraphic : public TTestGraphic {
public:
    const char* className() const override { return "TOtherGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TOtherGraphic>(); }
};

constexpr GUID kTestFormat = MakeGUID("{11111111-2222-3333-4444-555555555555}");
constexpr GUID kOtherFormat = MakeGUID("{66666666-2222-3333-4444-555555555555}");

} // namespace

TEST(QvGraphicRegistry, NewestFirstAndLookups)
{
    TGraphicFormatCollection formats;
    formats.InsertFormat(GraphicClassOf<TTestGraphic>(), kTestFormat, QStringLiteral("tst;;test"), QStringLiteral("Test images"));
    formats.InsertFormat(GraphicClassOf<TOtherGraphic>(), kOtherFormat, QStringLiteral("oth"), QStringLiteral("Other"));
    ASSERT_EQ(formats.Count(), 2);
    // The newest insertion goes to index 0, so TTestGraphic, inserted first, ends up at Items(1).
    EXPECT_EQ(formats.Items(0)->GraphicClass(), GraphicClassOf<TOtherGraphic>());
    EXPECT_EQ(formats.Items(1)->Extensions()->Count(), 2);  // the empty piece is skipped

    // Extension matching ignores case, and a file name with no extension or an unregistered one
    // yields nullptr.
    EXPECT_EQ(formats.FindByExtension(QStringLiteral("TEST")), formats.Items(1));
    EXPECT_EQ(formats.FindByFileName(QStringLiteral("/a/Photo.TST")), formats.Items(1));
    EXPECT_EQ(formats.FindByFileName(QStringLiteral("/a/Photo")), nullptr);
    EXPECT_EQ(formats.FindByFileName(QStringLiteral("/a/Photo.xyz")), nullptr);
    // Exact class only, no descendants.
    EXPECT_EQ(formats.FindByClass(GraphicClassOf<TTestGraphic>()), formats.Items(1));
    EXPECT_EQ(formats.FindByClass(GraphicClassOf<TQvDibGraphic>()), nullptr);

    TGraphicFormatCollection copy;
    copy.Assign(&formats);
    EXPECT_EQ(copy.Items(1)->FormatID(), kTestFormat);
    EXPECT_EQ(copy.Items(1)->Description(), QStringLiteral("Test images"));
}

TEST(QvGraphicRegistry, GlobalRegistryAndRegisteringTwice)
{
    // The FindByClass guard keeps a second call from adding another entry, which the count of one
    // below relies on.
    auto registerTest = [] {
        if (!GraphicFormats()->FindByClass(GraphicClassOf<TTestGraphic>()))
            GraphicFormats()->InsertFormat(GraphicClassOf<TTestGraphic>(), kTestFormat, QStringLiteral("tst"),
                                           QStringLiteral("Test images"));
    };
    registerTest();
    registerTest();
    int items = 0;
    for (int i = 0; i < GraphicFormats()->Count(); ++i)
        items += GraphicFormats()->Items(i)->GraphicClass() == GraphicClassOf<TTestGraphic>();
    EXPECT_EQ(items, 1);
    EXPECT_EQ(GraphicClassForFile(QStringLiteral("Photo.TST")), GraphicClassOf<TTestGraphic>());
    EXPECT_EQ(GraphicClassForFile(QStringLiteral("Photo")), nullptr);
}

TEST(Picture, LoadsByExtensionWithTheNewestRegistration)
{
    testsupport::Sandbox sandbox;
    const QString file = sandbox.WriteFile(QStringLiteral("a.tst"), QByteArray("TST\x2A", 4));
    TPicture picture;
    EXPECT_THROW(picture.LoadFromFile(file), EInvalidGraphic);

    TPicture::RegisterFileFormat(QStringLiteral("tst"), QStringLiteral("Test"), GraphicClassOf<TTestGraphic>());
    // The upper-case "TST" still replaces the lower-case "tst" registration, so the newest class
    // for an extension wins regardless of its case.
    TPicture::RegisterFileFormat(QStringLiteral("TST"), QStringLiteral("Other"), GraphicClassOf<TOtherGraphic>());
    picture.LoadFromFile(file);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_STREQ(picture.Graphic()->className(), "TOtherGraphic");
    EXPECT_EQ(static_cast<TTestGraphic*>(picture.Graphic())->Pixels(0, 0), 0x2A2A2Au);

    // Removing the newer class uncovers the older one; removing both brings back the error, which
    // names the extension in lower case.
    TPicture::UnregisterGraphicClass(GraphicClassOf<TOtherGraphic>());
    picture.LoadFromFile(file);
    EXPECT_STREQ(picture.Graphic()->className(), "TTestGraphic");
    TPicture::UnregisterGraphicClass(GraphicClassOf<TTestGraphic>());
    try {
        picture.LoadFromFile(file);
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown picture file extension (.tst)"));
    }
    // The component library's own bitmap answers "bmp" from the start.
    EXPECT_EQ(TPicture::GraphicClassForExtension(QStringLiteral("BMP")), GraphicClassOf<TBitmap>());
}
