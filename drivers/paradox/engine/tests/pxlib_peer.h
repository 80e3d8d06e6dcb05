// The peer library pxlib behind a small test-only interface: write a table
// of raw records (optionally under a password), read one back record by
// record, and decode single values the way pxlib does.
#pragma once

#include <string>
#include <vector>

struct PeerField {
    std::string name;
    char type;  // pxlib type code (the format's descriptor code)
    int length;
    int decimals = 0;
};

// Writes `records` (each the record size in bytes) into a new table.
bool PeerWriteTable(const std::string& path, const std::vector<PeerField>& fields,
                    const std::vector<std::string>& records, const std::string& password = "");
// Reads every record as pxlib returns it (decrypted); false when pxlib cannot
// open the file.
bool PeerReadTable(const std::string& path, std::vector<PeerField>* fields, std::vector<std::string>* records);

// pxlib's decoding of one value of `type` stored at `data`.
std::string PeerValueText(const std::string& path, char type, int length, int decimals, const std::string& data);
