// kdscreen: the touch-screen user interface.
#include "gui_main.h"

int main(int argc, char** argv)
{
    return GuiMain(argc, argv);
}
