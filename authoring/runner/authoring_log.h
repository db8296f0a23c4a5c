#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace slidora {

// The authoring log (the hidden memo Memo2): the lines the authoring run appends and the job's verdict
// reads. Its line list is the memo's list of display lines: a text wider than the memo (384 pixels, an
// 8-point sans font, real font metrics) fills two or more lines, broken at word boundaries where there
// are any. Measuring needs a QGuiApplication; without one an average glyph width stands in.
// Used on the GUI thread only.
class AuthoringLog {
  public:
    static constexpr int kMemoWidth = 384;

    explicit AuthoringLog(int memoWidth = kMemoWidth);

    // Adds one log entry: one line per CR LF (or LF) separated segment, so a text ending in CR LF adds an
    // empty line after its last segment and an empty text adds one empty line. Lone CRs are dropped.
    void append(const std::string& text);
    void clear();

    const std::vector<std::string>& lines() const { return lines_; }
    std::size_t count() const { return lines_.size(); }
    // The lines as the tools printed them, before the display wrapped them.
    const std::vector<std::string>& printedLines() const { return printed_; }

    // Called with each display line as it is added (batch mode prints them).
    void setLineListener(std::function<void(const std::string&)> listener);

    // True when one of the last six printed lines (all of them when there are fewer) contains
    // "INFO: Scanning ": the authoring tool's mark of a finished run. Judged before wrapping, so the
    // length of the path the marker names cannot push it out of sight.
    bool hasSuccessMarker() const;

    // Splits one segment (no line breaks) into display lines no wider than widthPixels.
    static std::vector<std::string> wrapSegment(const std::string& segment, int widthPixels);

  private:
    void addSegment(const std::string& segment);
    void addLine(std::string line);

    int textWidth_;
    std::vector<std::string> lines_;
    std::vector<std::string> printed_;
    std::function<void(const std::string&)> listener_;
};

}  // namespace slidora
