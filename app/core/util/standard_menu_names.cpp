/*
 * Loads the standard menu's name into a caller's string, ignoring a null holder.
 */
#include "standard_menu_names.h"

#include "message_box.h"

namespace app {

void StrHolderLoadDefaultName(std::string* holder) {
    if (!holder) return;
    char text[256] = {};
    if (UtilLoadString(kStringStandardMenuName, text, sizeof text) <= 0) text[0] = '\0';
    *holder = text;
}

}  // namespace app
