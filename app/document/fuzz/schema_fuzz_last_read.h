// What the last input of the schema fuzz target gave, for the smoke run's
// check of its seeds.
#pragma once

namespace schemafuzz {
struct LastRead {
    int docInfo, calcFields, joins, formats, connections, fieldDefinitions;
};
extern LastRead last;
}  // namespace schemafuzz
