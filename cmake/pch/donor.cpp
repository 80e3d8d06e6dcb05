// Compiled only to produce a precompiled header (see cmake/Vellomar.cmake).
