/*
 * Checks the format registry: registering every format twice leaves the count unchanged, file
 * extensions map to codec classes regardless of letter case, and an unknown extension yields
 * nullptr. UnregisterAllFormats removes the registrations before the test ends.
 */
#include "imaging/core/GraphicLib.h"
#include "imaging/core/QvGraphicRegistry.h"

#include <gtest/gtest.h>

TEST(GraphicLib, EveryFormatIsRegisteredOnce)
{
    RegisterAllFormats();
    const int count = GraphicFormats()->Count();
    // A second call must add nothing, so the count taken after the first call is the reference.
    RegisterAllFormats();
    EXPECT_EQ(GraphicFormats()->Count(), count);

    const struct {
        const char* fileName;
        const char* className;
    } cases[] = {
        { "a.gif", "TQvGifGraphic" },
        { "a.JPG", "TQvJpegGraphic" },
        { "a.jpe", "TQvJpegGraphic" },
        { "a.bmp", "TQvBmpGraphic" },
        { "a.DIB", "TQvBmpGraphic" },
        { "a.tif", "TQvTiffGraphic" },
        { "a.png", "TQvPngGraphic" },
        { "a.psd", "TQvPsdGraphic" },
        { "a.pdd", "TQvPsdGraphic" },
        { "a.pcd", "TQvPCDGraphic" },
    };
    for (const auto& c : cases) {
        TGraphicClass graphicClass = GraphicClassForFile(QString::fromLatin1(c.fileName));
        ASSERT_TRUE(graphicClass) << c.fileName;
        EXPECT_EQ(graphicClass->ClassName, QString::fromLatin1(c.className)) << c.fileName;
    }
    EXPECT_EQ(GraphicClassForFile(QStringLiteral("a.xyz")), nullptr);
    UnregisterAllFormats();
}
