// kdscreen: the touch-screen user interface.
#include "gui.h"

int main(int argc, char** argv)
{
    return GuiMain(argc, argv);
}
