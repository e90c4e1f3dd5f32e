// darta-server: the records server of the Darta/Chalani client. The program is
// its command line; everything else lives in the server library (see cli/).

#include "cli/commandline.h"

int main(int argc, char *argv[])
{
    return cli::run(argc, argv);
}
