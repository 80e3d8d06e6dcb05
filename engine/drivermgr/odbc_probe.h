// The probe of the ODBC driver manager's configuration that the driver list
// keeps as its second probe record: the ODBC driver's types, one per
// installed ODBC driver, are taken from the list only while the driver
// manager's file of installed drivers is the one they were read from.
#pragma once

#include "driver_list.h"

namespace qengine {

// Find data of the installed-driver file (the file ODBCINSTINI names, else
// odbcinst.ini, in the folder ODBCSYSINI names, else in /etc) with its full
// path in the name field; all zero when there is no such file.
ProbeRecord OdbcConfigurationProbe();

// Whether two probes name the same file with the same last-write time and size.
bool SameProbe(const ProbeRecord& a, const ProbeRecord& b);

}  // namespace qengine
