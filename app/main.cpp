#include "app/window.h"

int main() {
    int exitCode = winMain();
    platform::closeWindowSystem();
    return exitCode;
}
