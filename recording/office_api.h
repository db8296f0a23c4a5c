#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "timeline.h"

namespace slidora {

// Variables set in the office's environment, over the program's own; an empty value removes the
// variable. This is how the office is put on a display (DISPLAY) without touching the program's.
using OfficeEnvironment = std::vector<std::pair<std::string, std::string>>;

// The size of a presentation's slides in 1/100 mm.
struct SlideSize {
    long width = 0;
    long height = 0;
};

// Where a running show is. running is false once the show has ended or shows its end screen, and when
// the office has gone.
struct ShowPosition {
    bool running = false;
    int slide = -1;  // index in the file, from 0
    int step = -1;   // click steps of that slide begun so far; -1 when the office does not tell
};

// A running office of our own, driven through its automation interface. It lives in a module loaded at
// run time so that the program starts without the office installed. Every operation throws
// std::runtime_error with a message text; the destructor always ends the office process it started.
class PresentationOffice {
  public:
    virtual ~PresentationOffice() = default;

    // Opens the presentation read-only with macros disabled; throws when it is missing, empty,
    // unreadable, protected by a password or not a presentation (never asking anyone anything). A
    // document opened earlier is closed first.
    virtual void openPresentation(const std::string& path) = 0;
    virtual int slideCount() = 0;
    // The size of the open presentation's slides.
    virtual SlideSize slideSize() = 0;
    // The main-sequence effects of every slide, in order.
    virtual std::vector<SlideTimeline> readTimeline() = 0;
    // Starts the full-screen show on the first slide and keeps its engine running until stopShow().
    virtual void startShow() = 0;
    virtual bool showRunning() = 0;
    // Where the show is now, as the show itself reports it.
    virtual ShowPosition showPosition() = 0;
    // Holds the show's clock (its animations and its moving on by itself) while true.
    virtual void pauseShow(bool paused) = 0;
    virtual void stopShow() = 0;
    // Ends the show and closes the document; the office keeps running.
    virtual void closePresentation() = 0;
};

// The module's entry point; the name is what the loader looks up.
using CreatePresentationOfficeFn = PresentationOffice* (*)(const OfficeEnvironment& environment,
                                                           std::string* error);
inline constexpr const char* kCreatePresentationOfficeSymbol = "SlidoraCreatePresentationOffice";
inline constexpr const char* kOfficeModuleName = "slidora_uno.so";

// Loads the module beside the program (or from $SLIDORA_UNO_MODULE) and starts an office with the
// program's environment changed by `environment`. Throws std::runtime_error when the module cannot be
// loaded or the office cannot be started.
std::unique_ptr<PresentationOffice> StartPresentationOffice(const OfficeEnvironment& environment = {});

}  // namespace slidora
