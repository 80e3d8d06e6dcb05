// The program's sound events (start 9300, exit 9301, alert 9302): their
// registration under "AppEvents" and playing one.
#pragma once

namespace app {

// Registers the events with their labels (9400..9402). With application
// sound schemes: keys under "AppEvents\EventLabels" and the application's
// scheme "AppEvents\Schemes\Apps\<string 322>"; without them: a "Sounds"
// profile entry "," + label for each event that has none.
void AppSoundsRegister(bool applicationSchemes);
// Plays the event named by string `id` asynchronously, never the default
// sound. Returns the play result.
int AppPlaySound(int id, bool applicationSchemes);

}  // namespace app
