#include "app/window.h"

int main() {
    int exitCode = winMain(nullptr);
    platform::closeWindowSystem();
    return exitCode;
}
