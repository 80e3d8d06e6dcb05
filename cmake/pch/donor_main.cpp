// Compiled only to produce the programs' precompiled header.
int main() { return 0; }
