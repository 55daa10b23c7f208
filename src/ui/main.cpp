#include "Startup.h"

int main(int argc, char* argv[]) {
    return RunOrbalume(argc, argv);
}
