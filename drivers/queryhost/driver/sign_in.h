// Sign-in: the connect string, the remembered values, the login dialog and
// its connect worker.
#pragma once

#include <string>
#include <vector>

#include "host_client.h"
#include "server_info.h"

namespace lqkld_driver {

// What DBLogin hands the login dialog and the connect worker.
struct LqkldLoginBlock {
    std::string server, database, userId, password;
    const std::vector<lqkld::AKccServerInfo>* servers = nullptr;
    int result = 0;
    uint32_t typeCode = 0;
    lqkld::KccClient* client = nullptr;
    std::vector<lqkld::AKccObjectInfo> objects;
};

// Server and database of "SRVR=<server>;DB=<database>"; false unless both
// markers are present.
bool ParseConnectString(const std::string& text, std::string& server, std::string& database);

// Makes and connects the host client and lists the objects of the block's type.
int ConnectAndListObjects(LqkldLoginBlock& block);

}  // namespace lqkld_driver
