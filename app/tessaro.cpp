// The program file: editor, command-line player and viewer of the shows it produces.

#include "platform/vcl/SysUtils.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    SetCommandLineParams(QApplication::arguments());
    return 0;
}
