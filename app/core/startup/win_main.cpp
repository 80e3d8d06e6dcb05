/*
 * Runs the program from start to exit: it fills the shared StartupState from the arguments, loads
 * a language bundle, then calls the StartupSteps in a fixed order and hands over to Shutdown. A
 * broadcast or a failed InitWinApp ends early with code 0 and skips Shutdown, so those paths wipe
 * the default login themselves. From OleStart on, a failure still passes through Shutdown and
 * gives code 1.
 */
#include "win_main.h"

#include "command_line.h"
#include "startup_state.h"

namespace app {

namespace {
constexpr int kShowNormal = 1, kShowMaximized = 3, kShowShow = 5, kShowRestore = 9;
constexpr int kStartSound = 9300, kExitSound = 9301;

// OleStop runs only when OleStart succeeded, which is why the caller passes its result. The
// language bundle is freed after the other steps.
void Shutdown(StartupSteps& steps, bool oleStarted) {
    steps.PlayEventSound(kExitSound);
    steps.ClearViewHook();
    steps.CloseExtraConnections();
    steps.StopEngine();
    steps.DeleteAtoms();
    steps.ShutPropbox();
    steps.FreeRichText();
    steps.DeleteScriptQueue();
    if (oleStarted) steps.OleStop();
    steps.FreeLanguageBundle();
    WipeDefaultLogin();
}

// VLMRES<override>, then VLMRES<code>, then English.
bool LoadLanguage(StartupSteps& steps) {
    StartupState& s = Startup();
    if (!s.languageOverride.empty()) {
        if (steps.LoadLanguageBundle(s.languageOverride)) return true;
    }
    // An override that fails to load falls through to here: with override "DE" and code "FR" the
    // order tried is DE, FR, EN.
    if (steps.LoadLanguageBundle(s.languageCode)) return true;
    return steps.LoadLanguageBundle("EN") != nullptr;
}
}  // namespace

bool ShowCommandKeepsStartupDialog(int showCommand) {
    return showCommand == kShowNormal || showCommand == kShowMaximized || showCommand == kShowShow ||
           showCommand == kShowRestore;
}

int WinMain(const std::vector<std::string>& args, int showCommand, StartupSteps& steps) {
    StartupState& s = Startup();
    s.args = args;
    s.startFolder = CurrentFolder();
    s.showCommand = showCommand;
    const std::string language = steps.DefaultLanguage();
    // A default of fewer than two characters leaves languageCode as it was; a longer one is cut,
    // so "DEU" gives "DE".
    if (language.size() >= 2) {
        s.languageCode[0] = language[0];
        s.languageCode[1] = language[1];
        s.languageCode[2] = '\0';
    }
    const CommandLineOutcome outcome = ParseCommandLine(args, s, [&] { return steps.InstalledLanguages(); });
    if (outcome.broadcast) {
        if (outcome.broadcastValue) steps.PostBroadcast(*outcome.broadcastValue);
        WipeDefaultLogin();
        return 0;
    }
    // Embedded beside the spreadsheet product: its language wins.
    if (s.startedForEmbedding && steps.SpreadsheetQueryRunning()) {
        s.startedForEmbedding = 2;
        // Replaces an override set earlier; an empty answer makes LoadLanguage go on with
        // languageCode.
        s.languageOverride = steps.SpreadsheetLanguage();
    }
    if (!LoadLanguage(steps)) steps.NoLanguageBundle();
    steps.ReadPreference339();
    if (!steps.InitWinApp()) {
        WipeDefaultLogin();
        return 0;
    }
    const bool oleStarted = steps.OleStart();
    if (!steps.AddPropAtoms()) {
        Shutdown(steps, oleStarted);
        return 1;
    }
    // The splash's dialog procedure belongs to the dialog kit: without it,
    // start-up goes on as with the S switch.
    const bool splash = steps.OffersSplash();
    if (splash && s.startedNormally && !s.noSplash) steps.ShowSplash();
    steps.RegisterSounds();
    steps.PlayEventSound(kStartSound);
    // The && chain skips InitInstance when InitApplication fails, but StartScriptEngine below runs
    // in either case.
    bool ok = steps.InitApplication() && steps.InitInstance() && oleStarted;
    if (!steps.StartScriptEngine()) ok = false;
    steps.CreateScriptQueue();
    int code = 1;
    if (ok) {
        int show = s.showCommand;
        if (show == kShowNormal && steps.FrameWasMaximized()) show = kShowMaximized;
        const bool byOle = !s.startedNormally;
        if (byOle && s.hasFileArgs) {
            steps.SendStartupArgs(true);
            steps.ShowFrame(kShowNormal, false);
        } else {
            steps.ShowFrame(show, !ShowCommandKeepsStartupDialog(show));
            // After a normal start with the splash shown, no arguments are sent here.
            if (byOle || !splash || s.noSplash) steps.SendStartupArgs(false);
        }
        steps.StoreStartupPreference();
        code = steps.Run();
        steps.FreeStartupExpressions();
    }
    Shutdown(steps, oleStarted);
    return code;
}

}  // namespace app
