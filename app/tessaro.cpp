// The program file: editor, command-line player and viewer of the shows it produces.

#include "imaging/core/GraphicLib.h"
#include "imaging/core/QvDibGraphic.h"
#include "platform/html/HtmlDocument.h"
#include "platform/vcl/SysUtils.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    SetCommandLineParams(QApplication::arguments());
    InitializeHtmlParser();
    InitializeQvDibGraphic();
    RegisterAllFormats();
    const int exitCode = 0;
    UnregisterAllFormats();
    FinalizeQvDibGraphic();
    return exitCode;
}
