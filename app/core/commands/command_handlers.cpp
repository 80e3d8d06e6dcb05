#include "command_handlers.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace app {
namespace {

// Sorted, inclusive ranges of the commands without a handler. When a
// handler lands, its command leaves this table.
constexpr std::pair<uint32_t, uint32_t> kWithoutHandler[] = {
    {850, 850},     // attach a macro to the selection
    {853, 855},     // selection font, lines, borders
    {1010, 1010},   // layout settings
    {1036, 1036},   // start routing
    {1531, 1533},   // view tabs, all bars
    {1541, 1542},   // icon-bar manager
    {1620, 1620},   // open an in-place document in its own window
    {2005, 2005},   // help of the suite
    {2011, 2011},   // query assistant
    {2013, 2013},   // named find list of the tool bar
    {2023, 2024},   // container update, suite overview
    {3424, 3424},   // chart tool
    {4217, 4218},   // object properties, insert a control
    {4250, 4250},   // chart tool
    {4252, 4253},   // replace with formula, worksheet ungroup
    {4256, 4256},   // worksheet refresh
    {4261, 4271},   // text style and rotation of the selection
    {4331, 4331},   // record display refresh
    {4348, 4348},
    {4439, 4444},   // worksheet columns and heading levels
    {4446, 4447},   // finds of the named find list
    {4504, 4504},   // new view
    {4507, 4508},   // parts
    {4520, 4520},   // new views
    {4522, 4522},
    {4524, 4526},   // new view, chart editing
    {4607, 4608},   // property panel, page number
    {4610, 4610},   // insert field names
    {5538, 5544},   // selection properties, formats, styles
    {5546, 5546},
    {10000, 10031}, // chart commands
    {10301, 10330},
};

CommandHandlerCheck installedCheck = nullptr;

template <size_t N>
bool OutsideTheTable(const std::pair<uint32_t, uint32_t> (&table)[N], uint32_t id) {
    const auto* after = std::upper_bound(std::begin(table), std::end(table), id,
                                         [](uint32_t value, const auto& range) { return value < range.first; });
    if (after == std::begin(table)) return true;
    return id > std::prev(after)->second;
}

}  // namespace

bool CommandHasHandler(uint32_t id) {
    return installedCheck ? installedCheck(id) : OutsideTheTable(kWithoutHandler, id);
}

bool CommandHasDesignHandler(uint32_t id) {
    // The design surface takes every command the other modes run.
    return installedCheck ? installedCheck(id) : true;
}

void InstallCommandHandlerCheck(CommandHandlerCheck check) { installedCheck = check; }

}  // namespace app
