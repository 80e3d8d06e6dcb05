#include "scratch_fixture.h"
