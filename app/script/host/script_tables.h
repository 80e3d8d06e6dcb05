// Tables a script makes and deletes by name (Application.CreateTable and
// DeleteTable): a data-source type given by its name, the table made with
// one numbered field "_index_" or deleted through its driver.
#pragma once

#include <string>

namespace app::script {

// The type code of a data-source type's name (any case, at most 24
// characters); -1 for a name not known.
int ScrDataSourceTypeByName(const std::string& name);

struct ScrTableRequest {
    std::string name;  // the table's path or name
    std::string type;  // the data-source type's name
    std::string user, password, server;
};
// True when the table was made: a numeric field "_index_" (width 5, no
// decimals) numbered from 1 by 1. Only tables without a connection (user,
// password and server empty) are made here.
bool ScrCreateTable(const ScrTableRequest& request);
// True when the deletion was asked of the table's driver (the table could
// be opened).
bool ScrDeleteTable(const ScrTableRequest& request);

}  // namespace app::script
