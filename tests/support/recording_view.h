/*
 * Each JobView call is recorded in public fields a test can inspect. Previews, panel shows and
 * event runs are counters. Percents, progress pairs, cursor states, statuses and messages are
 * vectors in call order.
 */
#pragma once

// A JobView for tests of the stages: it keeps everything they showed.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "job_view.h"

namespace slidora::test {

class RecordingView : public JobView {
  public:
    void showPreview(const QImage& frame) override {
        ++previews;
        // copy() gives the stored image its own pixel data, apart from the caller's frame.
        lastPreview = frame.copy();
    }
    void setSegmentPercent(int percent) override { percents.push_back(percent); }
    void setTotalProgress(int step, int max) override { progress.push_back({step, max}); }
    void showAuthoringPanel() override { ++authoringPanelShown; }
    void setBusyCursor(bool busy) override { busyCursor.push_back(busy); }
    void processEvents() override {
        ++eventRuns;
        // onEvents lets a test run its own code each time a stage yields to events.
        if (onEvents)
            onEvents();
    }
    void reportStatus(const std::string& text) override { statuses.push_back(text); }
    void showMessage(const std::string& text) override { messages.push_back(text); }

    // rfind at position 0 matches only a status that starts with prefix.
    bool saidLineStarting(const std::string& prefix) const {
        for (const auto& s : statuses)
            if (s.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    int previews = 0;
    QImage lastPreview;
    std::vector<int> percents;
    std::vector<std::pair<int, int>> progress;
    int authoringPanelShown = 0;
    std::vector<bool> busyCursor;
    int eventRuns = 0;
    std::function<void()> onEvents;  // run on every processEvents
    std::vector<std::string> statuses;
    std::vector<std::string> messages;
};

}  // namespace slidora::test
