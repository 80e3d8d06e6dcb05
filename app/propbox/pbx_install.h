// Installs the property panel behind the core's property-panel interface
// and the message loop's Propbox key filter.
#pragma once

namespace pbx {

void InstallPropertyPanel();

}  // namespace pbx
