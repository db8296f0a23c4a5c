#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "authoring_log.h"
#include "job_progress.h"
#include "job_settings.h"
#include "menu_pictures.h"
#include "recording_view.h"
#include "shell_command.h"
#include "stage_values.h"
#include "temp_folder.h"
#include "work_tree.h"

namespace slidora::test {

// One job's state: a work tree with its sub-folders and everything the authoring stage is handed.
struct Job {
    Job(const std::string& workRoot, const std::string& programFolder, const std::string& standard = "NTSC",
        int aspectCode = 2);
    JobSettings settings;
    WorkTree tree;
    std::vector<RecordedSegment> segments;
    AuthoringLog authoringLog;
    std::vector<SlideEntry> slides;
    JobProgress progress;
    RecordingView view;
    AuthoringJob authoring;
    // Adds n slide entries whose captions name the given segment files (or placeholders).
    void addSlides(const std::vector<std::string>& segmentFiles);
    // The converted segments the run reads, in order.
    void useSegments(const std::vector<std::string>& mpgFiles);
};

// The program folder of this build (with its shipped pictures), ending with '/'.
std::string ProgramFolder();

// Runs a shell command with a time limit; returns its exit status (-1 when it could not run) and output.
int RunShell(const std::string& command, std::string* output = nullptr, int timeLimitSeconds = 120);

// Makes a short DVD MPEG-2 segment of one solid colour ("red", "0x2040c0", ...) for the standard.
void MakeSegment(const std::string& path, const std::string& colour, const std::string& standard,
                 double seconds = 1.5);

// Three short segments (red, green, blue) of the standard, made once per test program; paths in order.
const std::vector<std::string>& FixtureSegments(const std::string& standard);

// Stands in for the converter: encodes the top-left frame-size part of the still as the job's
// 3-second menu video.
MenuStillConverter EncodeMenuStill(const Job& job);

#ifdef SLIDORA_HAVE_CONVERSION
// The program's own menu-still conversion, wired as the program wires it.
MenuStillConverter ConvertMenuStillOf(Job& job);
#endif

// The folder the system's FFmpeg libraries are loaded from.
std::string SystemFfmpegFolder();

// The folder of the authoring test programs (the libdvdnav walk).
std::string TestToolFolder();

}  // namespace slidora::test
