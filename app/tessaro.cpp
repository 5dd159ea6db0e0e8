// The program file: editor, command-line player and viewer of the shows it produces.

#include "viewer/StartUp.h"

int main(int argc, char* argv[])
{
    return RunProgram(argc, argv);
}
