// Compiled only to produce the programs' precompiled header (cmake/Vellomar.cmake).
int main() { return 0; }
