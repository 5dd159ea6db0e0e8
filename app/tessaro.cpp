// The program file: editor, command-line player and viewer of the shows it produces.

#include "platform/html/HtmlDocument.h"
#include "viewer/StartUp.h"

int main(int argc, char* argv[])
{
    // Before any thread makes a page document.
    InitializeHtmlParser();
    return RunProgram(argc, argv);
}
