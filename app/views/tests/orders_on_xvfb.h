// The program on a private Xvfb server with real X input, over a small
// ORDERS.DBF written by python3-dbf: three orders, ID and CUSTOMER.
#pragma once

#include <string>

#include "program_on_xvfb.h"

namespace views_xvfb {

using namespace platform::testing;

inline constexpr char kTitle[] = "Quarn Vellomar";
inline constexpr char kOrdersWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(3):
    t.append((i + 1, 'Customer %d' % (i + 1)))
t.close()
)";

class OrdersOnXvfb : public ProgramOnXvfb {
protected:
    // `name` names the test's folder; `display` is its own Xvfb display.
    OrdersOnXvfb(const char* name, int display) : ProgramOnXvfb(name, display, "dbf") {}

    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        table = (home / "data" / "ORDERS.DBF").string();
        ASSERT_EQ(RunPython("writer.py", kOrdersWriter, table), 0);
    }

    std::string table;
};

}  // namespace views_xvfb
