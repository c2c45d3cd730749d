// lightcycle-replay: runs the game headlessly from a script and prints its state every pass.
int main() { return 0; }
