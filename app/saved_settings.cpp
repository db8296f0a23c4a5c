#include "saved_settings.h"

#include <cstdlib>

#include "app_paths.h"
#include "settings_store.h"

namespace slidora {

void ReadSavedSettings(const SettingsStore& store, JobSettings& settings) {
    settings.IsNtPlatform = IsNtPlatformName(OsPlatform());
    settings.LanguageCode = store.ReadSetting("Language");
    // The disc the DVD must fit: a dual layer only when the user's settings ask for it.
    settings.Disc = store.ReadSetting("Disc") == "dvd9" ? "dvd9" : "dvd5";
    settings.ShowOnScreen = store.ReadSetting("ShowOnScreen") == "1";
    settings.Sound = ParseSoundChoice(store.ReadSetting("Sound")).value_or(SoundChoice::Show);
}

bool OnWayland() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != '\0';
}

}  // namespace slidora
