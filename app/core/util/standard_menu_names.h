// The names of the two menus every document has: the standard menu and the
// reduced one shown to users without design access. A view's menu reference
// names one of them or a custom menu of its document.
#pragma once

#include <string>

namespace app {

inline constexpr int kStringStandardMenuName = 309;
inline constexpr int kStringReducedMenuName = 177;

// Sets the holder to the standard menu's name: a new layout's menu reference.
// Empty when the language bundle has no such string.
void StrHolderLoadDefaultName(std::string* holder);

}  // namespace app
