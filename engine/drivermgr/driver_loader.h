// Loading and binding driver libraries, and registering their types.
#pragma once

#include <string>

#include "../core/engine_internal.h"
#include "platform/win_files.h"

namespace qengine {

// Loads the library of a type (or of its first type), starts it and gives all
// its types their driver row. 0, -1000, -3002 or the driver's own code.
// For types taken from the driver list, a library that offers a different
// number of types than the list holds makes the list be rebuilt at the next
// start, and the listed types it does not offer stay unloaded.
int LoadDriver(int typeIndex, bool fromList);

// Registers a driver file found in the scan: one record per type the library
// describes. Returns the number of types added.
int RegisterDriverFile(const WIN32_FIND_DATAA& file, const std::string& path, uint32_t versionMs,
                       uint32_t versionLs);

// True when the file carries a version stamp of major 9, minor 5.
bool CheckDriverVersion(const std::string& path, uint32_t* versionMs, uint32_t* versionLs);

// True when the client libraries a driver needs are present.
bool CheckClientFiles(const char* fileName);

// Where a driver library of the engine folder lies (the folder or its vellomar/).
std::string DriverPath(const char* fileName);

// Calls ExitDB of every loaded driver and frees the libraries.
void UnloadDrivers();

// Makes a folder current for its lifetime and restores the previous one.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder);
    ~CurrentFolder();
    bool ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

}  // namespace qengine
