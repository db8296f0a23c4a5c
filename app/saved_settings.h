#pragma once

#include "job_settings.h"

namespace slidora {

class SettingsStore;

// The saved choices every job starts from, as the program reads them at start-up: the language, the
// disc, "show on my screen" and the sound; and the platform the shell runs on.
void ReadSavedSettings(const SettingsStore& store, JobSettings& settings);

// Wayland keeps one program's pixels from another: there the show is always recorded off screen.
bool OnWayland();

}  // namespace slidora
