// unixODBC's headers on top of the platform's Windows types: the driver
// manager's own stand-ins for those types are left out, and the few ODBC
// types it defines only beside them are given here.
#pragma once

#include "platform/win_types.h"

#define ALREADY_HAVE_WINDOWS_TYPE 1
#ifndef SQL_API
#define SQL_API
#endif
typedef signed char SCHAR;
typedef SCHAR SQLSCHAR;
typedef int SDWORD;
typedef unsigned int UDWORD;
typedef signed short int SWORD;
typedef unsigned short int UWORD;
typedef signed long SLONG;
typedef signed short SSHORT;
typedef double SDOUBLE;
typedef double LDOUBLE;
typedef float SFLOAT;
typedef void* PTR;
typedef signed short RETCODE;
typedef void* SQLHWND;

#include <sql.h>
#include <sqlext.h>
