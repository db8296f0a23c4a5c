#pragma once

#include <string>
#include <utility>
#include <vector>

namespace slidora::test {

// Points $TMPDIR at a fresh folder for this test binary, so that the office profiles we make can be
// told apart from other tests' and checked for leftovers. Returns the folder.
std::string UsePrivateTempFolder();

// Runs a program with a time limit, output discarded; returns its exit code (-1 on time-out, after
// killing it).
int RunProgram(const std::vector<std::string>& argv, int timeoutMs);

// Writes presentations with the fixture maker beside this test binary: pairs of file and slide text.
void MakePresentations(const std::vector<std::pair<std::string, std::string>>& files);

// A presentation of the given slide text and extension (".pptx", ".ppt", ".odp"), made once and kept
// in the build tree for later test processes (remade when the fixture maker changes). Makes every
// missing one of the list in one run of the maker; returns their paths in order.
std::vector<std::string> CachedPresentations(
    const std::vector<std::pair<std::string, std::string>>& slidesAndExt);

// Processes of an office started with a profile under tempFolder, i.e. started by this test binary or by a
// program it ran.
std::vector<int> OurOfficeProcesses(const std::string& tempFolder);
// Processes whose environment holds entry ("NAME=value"): what a program run with that entry started,
// whatever it became.
std::vector<int> ProcessesWithEnvironment(const std::string& entry);
// The X display (DISPLAY) an office of ours runs on; "" when none runs.
std::string OfficeDisplay(const std::string& tempFolder);
// Office profile folders left in tempFolder (or in a private folder the program made there).
std::vector<std::string> LeftoverProfiles(const std::string& tempFolder);

}  // namespace slidora::test
